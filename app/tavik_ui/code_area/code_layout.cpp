#include "app/tavik_ui/code_area/code_layout.h"

#include <algorithm>
#include <cmath>

namespace tavik {

namespace {
constexpr qsizetype kLinesPerRead = 4096;
}

CodeLayout::CodeLayout(std::shared_ptr<CodeDocument> document, CodeMetrics metrics)
    : _document(std::move(document)), _metrics(metrics) {
  rebuild();
  _document->addListener(this, [this](const CodeEdit& edit) {
    // Only the lines the splice touched: the first one, and as many as it removed or added.
    const auto first = std::size_t(_document->lineOf(edit.start));
    const qsizetype removedBreaks = edit.removed.count(u'\n');
    const qsizetype addedBreaks = edit.inserted.count(u'\n');
    const auto eraseEnd = std::min(_lengths.size(), first + std::size_t(removedBreaks) + 1);
    _lengths.erase(_lengths.begin() + qsizetype(first), _lengths.begin() + qsizetype(eraseEnd));
    _rows.erase(_rows.begin() + qsizetype(first), _rows.begin() + qsizetype(eraseEnd));
    const QList<QString> lines = _document->lines(qsizetype(first), qsizetype(first) + addedBreaks + 1);
    for (qsizetype i = 0; i < lines.size(); ++i) {
      _lengths.insert(_lengths.begin() + qsizetype(first) + i, lines[i].size());
      _rows.insert(_rows.begin() + qsizetype(first) + i, rowsFor(lines[i].size()));
    }
    _prefixValid = std::min(_prefixValid, first);
  });
}

CodeLayout::~CodeLayout() { _document->removeListener(this); }

void CodeLayout::rebuild() {
  _lengths.clear();
  const qsizetype count = _document->lineCount();
  _lengths.reserve(std::size_t(count));
  for (qsizetype first = 0; first < count; first += kLinesPerRead)
    for (const QString& line : _document->lines(first, first + kLinesPerRead)) _lengths.push_back(line.size());
  _rows.resize(_lengths.size());
  for (std::size_t i = 0; i < _lengths.size(); ++i) _rows[i] = rowsFor(_lengths[i]);
  _prefixValid = 0;
}

void CodeLayout::setHidden(qsizetype first, qsizetype end, bool hidden) {
  first = std::clamp<qsizetype>(first, 0, qsizetype(_rows.size()));
  end = std::clamp<qsizetype>(end, first, qsizetype(_rows.size()));
  for (auto i = std::size_t(first); i < std::size_t(end); ++i) _rows[i] = hidden ? 0 : rowsFor(_lengths[i]);
  _prefixValid = std::min(_prefixValid, std::size_t(first));
}

void CodeLayout::setMetrics(CodeMetrics metrics) {
  _metrics = metrics;
  _wrapColumns = -1;  // whatever width comes next counts the rows again
  for (qsizetype& rows : _rows) rows = rows == 0 ? 0 : 1;
  _prefixValid = 0;
}

void CodeLayout::setWrapWidth(double width) {
  const qsizetype columns = width > 0 ? std::max<qsizetype>(1, qsizetype(std::floor(width / _metrics.charWidth))) : 0;
  if (columns == _wrapColumns) return;
  _wrapColumns = columns;
  for (std::size_t i = 0; i < _lengths.size(); ++i)
    if (_rows[i] > 0) _rows[i] = rowsFor(_lengths[i]);
  _prefixValid = 0;
}

qsizetype CodeLayout::rowsFor(qsizetype length) const {
  if (_wrapColumns <= 0 || length <= _wrapColumns) return 1;
  return (length + _wrapColumns - 1) / _wrapColumns;
}

void CodeLayout::rebuildPrefix(std::size_t upTo) const {
  if (_rowStart.size() != _rows.size() + 1) {
    _rowStart.resize(_rows.size() + 1);
    _prefixValid = 0;
  }
  if (_prefixValid == 0) _rowStart[0] = 0;
  for (std::size_t i = std::max<std::size_t>(_prefixValid, 1); i <= upTo && i <= _rows.size(); ++i)
    _rowStart[i] = _rowStart[i - 1] + _rows[i - 1];
  _prefixValid = std::max(_prefixValid, std::min(upTo, _rows.size()));
}

qsizetype CodeLayout::totalRows() const {
  rebuildPrefix(_rows.size());
  return _rowStart[_rows.size()];
}

double CodeLayout::gutterWidth() const {
  const int digits = std::max(2, int(std::log10(double(std::max<std::size_t>(_rows.size(), 1)))) + 1);
  return digits * _metrics.charWidth + 2 * _metrics.gutterPadding;
}

double CodeLayout::lineTop(qsizetype line) const {
  line = std::clamp<qsizetype>(line, 0, qsizetype(_rows.size()));
  rebuildPrefix(std::size_t(line));
  return double(_rowStart[std::size_t(line)]) * _metrics.lineHeight;
}

qsizetype CodeLayout::lineAt(double y) const {
  rebuildPrefix(_rows.size());
  const auto row = qsizetype(std::floor(std::max(0.0, y) / _metrics.lineHeight));
  const auto it = std::upper_bound(_rowStart.begin(), _rowStart.end(), row);
  // The last of the lines starting at that row is the shown one; past the end, the last shown.
  qsizetype line = std::clamp<qsizetype>(qsizetype(it - _rowStart.begin()) - 1, 0, qsizetype(_rows.size()) - 1);
  while (line > 0 && _rows[std::size_t(line)] == 0) --line;
  return line;
}

std::pair<qsizetype, qsizetype> CodeLayout::visibleLines(double top, double height) const {
  const qsizetype first = lineAt(top);
  const qsizetype last = lineAt(top + std::max(0.0, height) - 0.001);
  return {first, std::min(qsizetype(_rows.size()), last + 1)};
}

std::pair<qsizetype, qsizetype> CodeLayout::rowAndColumn(qsizetype column) const {
  if (_wrapColumns <= 0) return {0, column};
  return {column / _wrapColumns, column % _wrapColumns};
}

qsizetype CodeLayout::positionAt(QPointF point) const {
  const qsizetype line = lineAt(point.y());
  const double rowInLine = std::floor((point.y() - lineTop(line)) / _metrics.lineHeight);
  const qsizetype row = std::clamp<qsizetype>(qsizetype(rowInLine), 0, std::max<qsizetype>(_rows[std::size_t(line)], 1) - 1);
  const auto column = qsizetype(std::lround(std::max(0.0, point.x()) / _metrics.charWidth));
  qsizetype within = row * std::max<qsizetype>(_wrapColumns, 0) + (softWrap() ? std::min(column, _wrapColumns) : column);
  within = std::min(within, _lengths[std::size_t(line)]);
  qsizetype position = _document->lineStart(line) + within;
  // Never between the halves of a pair.
  const QString text = _document->line(line);
  if (within > 0 && within < text.size() && text[within].isLowSurrogate()) --position;
  return position;
}

QRectF CodeLayout::caretRect(qsizetype position) const {
  const qsizetype line = _document->lineOf(position);
  const qsizetype column = position - _document->lineStart(line);
  auto [row, col] = rowAndColumn(column);
  // The end of a full row stands at the row's end, not at the next row's start.
  if (softWrap() && row > 0 && col == 0 && column == _lengths[std::size_t(line)]) {
    --row;
    col = _wrapColumns;
  }
  return QRectF(double(col) * _metrics.charWidth, lineTop(line) + double(row) * _metrics.lineHeight, 0, _metrics.lineHeight);
}

}  // namespace tavik
