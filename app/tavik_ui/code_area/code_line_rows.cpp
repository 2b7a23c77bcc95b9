/*
 * Stores line lengths and row counts in blocks, so that an edit rewrites a few blocks instead of
 * one long array. Each block carries the sum of its rows, and _lineStart and _rowStart hold
 * running totals over the blocks. Changes merely lower _valid, and the next query calls validate()
 * to rebuild the totals from there. Lookups first search the totals for the block and then work
 * within it.
 */
#include "app/tavik_ui/code_area/code_line_rows.h"

#include <algorithm>

namespace tavik {

void CodeLineRows::validate() const {
  const std::size_t n = _blocks.size();
  _lineStart.resize(n + 1);
  _rowStart.resize(n + 1);
  if (_valid == 0) _lineStart[0] = _rowStart[0] = 0;
  // Entry b is the sum over the blocks before b, so entry 0 is zero and the extra entry at the end
  // holds the totals. Entries below _valid are kept as they are.
  for (std::size_t b = std::max<std::size_t>(_valid, 1); b <= n; ++b) {
    _lineStart[b] = _lineStart[b - 1] + qsizetype(_blocks[b - 1].lines.size());
    _rowStart[b] = _rowStart[b - 1] + _blocks[b - 1].rows;
  }
  _valid = n + 1;
}

void CodeLineRows::recount(std::size_t fromBlock) {
  for (std::size_t b = fromBlock; b < _blocks.size(); ++b) {
    qsizetype rows = 0;
    for (const Line& l : _blocks[b].lines) rows += l.rows;
    _blocks[b].rows = rows;
  }
  _valid = std::min(_valid, fromBlock);
}

std::pair<std::size_t, std::size_t> CodeLineRows::locate(qsizetype line) const {
  validate();
  // The last block starting at or before `line`.
  const auto it = std::upper_bound(_lineStart.begin(), _lineStart.end() - 1, line);
  const auto b = std::size_t(std::max<std::ptrdiff_t>(it - _lineStart.begin() - 1, 0));
  return {b, std::size_t(line - _lineStart[b])};
}

CodeLineRows::Line CodeLineRows::at(qsizetype line) const {
  const auto [b, i] = locate(line);
  return _blocks[b].lines[i];
}

void CodeLineRows::setRows(qsizetype line, qsizetype rows) {
  const auto [b, i] = locate(line);
  Line& l = _blocks[b].lines[i];
  _blocks[b].rows += rows - l.rows;
  l.rows = rows;
  // The totals before block b + 1 do not include this block's rows, so they still hold.
  _valid = std::min(_valid, b + 1);
}

void CodeLineRows::assign(const std::vector<Line>& lines) {
  _blocks.clear();
  // Blocks start half full, which leaves room for inserted lines before a split is needed.
  for (std::size_t at = 0; at < lines.size(); at += kBlockLines / 2) {
    Block b;
    b.lines.assign(lines.begin() + qsizetype(at), lines.begin() + qsizetype(std::min(lines.size(), at + kBlockLines / 2)));
    _blocks.push_back(std::move(b));
  }
  _lines = qsizetype(lines.size());
  _valid = 0;
  recount(0);
}

void CodeLineRows::splice(qsizetype first, qsizetype end, const std::vector<Line>& lines) {
  first = std::clamp<qsizetype>(first, 0, _lines);
  end = std::clamp<qsizetype>(end, first, _lines);
  if (_blocks.empty()) _blocks.emplace_back();
  // The block holding `first`; at the end, the last block's end.
  const auto [b, i] = first == _lines ? std::pair{_blocks.size() - 1, _blocks.back().lines.size()} : locate(first);
  // The removal may run over the blocks that follow.
  std::size_t last = b;
  for (qsizetype left = end - first, at = qsizetype(i); left > 0; ++last, at = 0) {
    std::vector<Line>& ls = _blocks[last].lines;
    const qsizetype take = std::min(left, qsizetype(ls.size()) - at);
    ls.erase(ls.begin() + at, ls.begin() + at + take);
    left -= take;
    if (left == 0) break;
  }
  std::vector<Line>& into = _blocks[b].lines;
  into.insert(into.begin() + qsizetype(i), lines.begin(), lines.end());
  _lines += qsizetype(lines.size()) - (end - first);
  for (std::size_t k = b; k <= last; ++k) {
    qsizetype rows = 0;
    for (const Line& l : _blocks[k].lines) rows += l.rows;
    _blocks[k].rows = rows;
  }
  if (into.size() > kBlockLines) {
    // Split into half-full blocks, each with its sum.
    std::vector<Block> parts;
    // 1030 lines become blocks of 512, 512 and 6. The parts are copied out before the erase below,
    // which destroys the block `into` refers to.
    for (std::size_t at = 0; at < into.size(); at += kBlockLines / 2) {
      Block part;
      part.lines.assign(into.begin() + qsizetype(at), into.begin() + qsizetype(std::min(into.size(), at + kBlockLines / 2)));
      for (const Line& l : part.lines) part.rows += l.rows;
      parts.push_back(std::move(part));
    }
    _blocks.erase(_blocks.begin() + qsizetype(b));
    _blocks.insert(_blocks.begin() + qsizetype(b), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
  } else {
    // Blocks the removal emptied go; one empty block stays for an empty document.
    const auto from = _blocks.begin() + qsizetype(b);
    _blocks.erase(std::remove_if(from, from + qsizetype(last - b + 1), [](const Block& k) { return k.lines.empty(); }), from + qsizetype(last - b + 1));
    if (_blocks.empty()) _blocks.emplace_back();
  }
  _valid = std::min(_valid, b);
}

qsizetype CodeLineRows::totalRows() const {
  validate();
  return _rowStart.back();
}

qsizetype CodeLineRows::rowsAbove(qsizetype line) const {
  line = std::clamp<qsizetype>(line, 0, _lines);
  // The end has no line to locate, so the total answers for it.
  if (line == _lines) return totalRows();
  const auto [b, i] = locate(line);
  qsizetype rows = _rowStart[b];
  const std::vector<Line>& ls = _blocks[b].lines;
  for (std::size_t k = 0; k < i; ++k) rows += ls[k].rows;
  return rows;
}

qsizetype CodeLineRows::lineAtRow(qsizetype row) const {
  if (_lines == 0) return 0;
  validate();
  row = std::max<qsizetype>(row, 0);
  // The last line starting at or before `row` lies in the last block that does.
  const auto it = std::upper_bound(_rowStart.begin(), _rowStart.begin() + qsizetype(_blocks.size()), row);
  auto b = std::size_t(std::max<std::ptrdiff_t>(it - _rowStart.begin() - 1, 0));
  std::size_t last = 0;
  qsizetype at = _rowStart[b];
  const std::vector<Line>& ls = _blocks[b].lines;
  for (std::size_t k = 0; k < ls.size() && at <= row; ++k) {
    last = k;
    at += ls[k].rows;
  }
  // A hidden line gives way to the shown line above it.
  for (;;) {
    const std::vector<Line>& l = _blocks[b].lines;
    for (std::size_t k = last + 1; k-- > 0;)
      if (l[k].rows > 0) return _lineStart[b] + qsizetype(k);
    if (b == 0) return 0;
    --b;
    last = _blocks[b].lines.size() - 1;
  }
}

}  // namespace tavik
