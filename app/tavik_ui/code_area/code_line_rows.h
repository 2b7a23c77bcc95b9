#pragma once

// The length and row count of every line of a document, kept in blocks of a bounded number of
// lines with each block's row sum, so that an edit touches one or two blocks and the rows above
// a line are the sums of the blocks before it plus a part of its own block: no edit walks to
// the end of the file.

#include <QtGlobal>

#include <cstddef>
#include <utility>
#include <vector>

namespace tavik {

class CodeLineRows final {
 public:
  // A block splits in two above this many lines; blocks left empty go.
  static constexpr std::size_t kBlockLines = 1024;

  struct Line {
    qsizetype length = 0;  // UTF-16 units
    qsizetype rows = 1;    // 0 for a hidden line
    bool operator==(const Line&) const = default;
  };

  qsizetype size() const { return _lines; }
  Line at(qsizetype line) const;
  void setRows(qsizetype line, qsizetype rows);
  // Replaces lines [first, end) by `lines`.
  void splice(qsizetype first, qsizetype end, const std::vector<Line>& lines);
  void assign(const std::vector<Line>& lines);
  // Calls `f(line, Line&)` for every line, in order; row sums are counted again after.
  template <class F>
  void forEach(F f) {
    qsizetype index = 0;
    for (Block& b : _blocks)
      for (Line& l : b.lines) f(index++, l);
    recount(0);
  }

  qsizetype totalRows() const;
  // Rows above `line` (`size()` gives the total).
  qsizetype rowsAbove(qsizetype line) const;
  // The line whose rows hold `row`, the last one starting there where hidden lines start too;
  // past the end, size() - 1 (or 0 when empty). Hidden lines are never returned unless line 0 is.
  qsizetype lineAtRow(qsizetype row) const;

 private:
  struct Block {
    std::vector<Line> lines;
    qsizetype rows = 0;
  };
  // The block holding `line` and its index within it.
  std::pair<std::size_t, std::size_t> locate(qsizetype line) const;
  void recount(std::size_t fromBlock);
  void validate() const;

  std::vector<Block> _blocks;
  qsizetype _lines = 0;
  // Lines and rows before each block, valid below _valid.
  mutable std::vector<qsizetype> _lineStart, _rowStart;
  mutable std::size_t _valid = 0;
};

}  // namespace tavik
