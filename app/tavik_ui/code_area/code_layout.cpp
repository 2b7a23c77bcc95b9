/*
 * Maps between text positions and points in a monospaced grid. Each line's length and row count
 * live in _lines, filled once by rebuild() and then patched by the document listener for the lines
 * an edit touched. Heights, carets and hit tests are worked out from those row counts on demand,
 * so a change of wrap width, metrics or folding has only to update the counts. A row count of 0
 * marks a hidden line, and the recounting passes keep it at 0.
 */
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
    const qsizetype first = _document->lineOf(edit.start);
    const qsizetype removedBreaks = edit.removed.count(u'\n');
    const qsizetype addedBreaks = edit.inserted.count(u'\n');
    std::vector<CodeLineRows::Line> written;
    for (const QString& line : _document->lines(first, first + addedBreaks + 1)) written.push_back({line.size(), rowsFor(line.size())});
    _lines.splice(first, std::min(_lines.size(), first + removedBreaks + 1), written);
  });
}

CodeLayout::~CodeLayout() { _document->removeListener(this); }

void CodeLayout::rebuild() {
  std::vector<CodeLineRows::Line> lines;
  // Counted by the loader off the event loop, when it did; else read here.
  const std::vector<qsizetype> counted = _document->takeLineLengths();
  if (!counted.empty()) {
    lines.reserve(counted.size());
    for (const qsizetype length : counted) lines.push_back({length, rowsFor(length)});
  } else {
    const qsizetype count = _document->lineCount();
    lines.reserve(std::size_t(count));
    for (qsizetype first = 0; first < count; first += kLinesPerRead)
      for (const QString& line : _document->lines(first, first + kLinesPerRead)) lines.push_back({line.size(), rowsFor(line.size())});
  }
  _lines.assign(lines);
}

void CodeLayout::setHidden(qsizetype first, qsizetype end, bool hidden) {
  first = std::clamp<qsizetype>(first, 0, _lines.size());
  end = std::clamp<qsizetype>(end, first, _lines.size());
  // The length stays stored while a line is hidden, so showing it can count its rows without
  // reading the text.
  for (qsizetype i = first; i < end; ++i) _lines.setRows(i, hidden ? 0 : rowsFor(_lines.at(i).length));
}

void CodeLayout::setMetrics(CodeMetrics metrics) {
  _metrics = metrics;
  // No width yields -1 columns, so the early return in setWrapWidth() cannot skip the recount.
  // Until then each shown line has one row.
  _wrapColumns = -1;  // whatever width comes next counts the rows again
  _lines.forEach([](qsizetype, CodeLineRows::Line& l) { l.rows = l.rows == 0 ? 0 : 1; });
}

void CodeLayout::setWrapWidth(double width) {
  // At least one column, since 0 means wrapping is off. A width of 100 with characters 8 wide
  // gives 12 columns.
  const qsizetype columns = width > 0 ? std::max<qsizetype>(1, qsizetype(std::floor(width / _metrics.charWidth))) : 0;
  if (columns == _wrapColumns) return;
  _wrapColumns = columns;
  _lines.forEach([this](qsizetype, CodeLineRows::Line& l) {
    if (l.rows > 0) l.rows = rowsFor(l.length);
  });
}

qsizetype CodeLayout::rowsFor(qsizetype length) const {
  if (_wrapColumns <= 0 || length <= _wrapColumns) return 1;
  // Rounds up: 25 characters in 10 columns take 3 rows.
  return (length + _wrapColumns - 1) / _wrapColumns;
}

qsizetype CodeLayout::totalRows() const { return _lines.totalRows(); }

double CodeLayout::gutterWidth() const {
  // 1000 lines need 4 digits. The floor of one line keeps log10 away from zero.
  const int digits = std::max(2, int(std::log10(double(std::max<qsizetype>(_lines.size(), 1)))) + 1);
  return digits * _metrics.charWidth + 2 * _metrics.gutterPadding;
}

double CodeLayout::lineTop(qsizetype line) const { return double(_lines.rowsAbove(line)) * _metrics.lineHeight; }

qsizetype CodeLayout::lineAt(double y) const {
  // The last of the lines starting at that row is the shown one; past the end, the last shown.
  return _lines.lineAtRow(qsizetype(std::floor(std::max(0.0, y) / _metrics.lineHeight)));
}

std::pair<qsizetype, qsizetype> CodeLayout::visibleLines(double top, double height) const {
  const qsizetype first = lineAt(top);
  // The small step back keeps out a line that starts exactly at the band's lower edge: with rows
  // 18 high, a band from 0 to 36 gives {0, 2}.
  const qsizetype last = lineAt(top + std::max(0.0, height) - 0.001);
  return {first, std::min(_lines.size(), last + 1)};
}

std::pair<qsizetype, qsizetype> CodeLayout::rowAndColumn(qsizetype column) const {
  if (_wrapColumns <= 0) return {0, column};
  return {column / _wrapColumns, column % _wrapColumns};
}

qsizetype CodeLayout::positionAt(QPointF point) const {
  const qsizetype line = lineAt(point.y());
  const double rowInLine = std::floor((point.y() - lineTop(line)) / _metrics.lineHeight);
  const CodeLineRows::Line shown = _lines.at(line);
  const qsizetype row = std::clamp<qsizetype>(qsizetype(rowInLine), 0, std::max<qsizetype>(shown.rows, 1) - 1);
  // Rounding picks the nearer character boundary: x = 13 with characters 8 wide gives column 2.
  const auto column = qsizetype(std::lround(std::max(0.0, point.x()) / _metrics.charWidth));
  qsizetype within = row * std::max<qsizetype>(_wrapColumns, 0) + (softWrap() ? std::min(column, _wrapColumns) : column);
  within = std::min(within, shown.length);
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
  if (softWrap() && row > 0 && col == 0 && column == _lines.at(line).length) {
    --row;
    col = _wrapColumns;
  }
  return QRectF(double(col) * _metrics.charWidth, lineTop(line) + double(row) * _metrics.lineHeight, 0, _metrics.lineHeight);
}

}  // namespace tavik
