#pragma once

// Where the lines of a CodeDocument stand in the area, in a monospaced font: the rows each line
// takes with soft wrap, the lines a viewport shows, the gutter's width, and the text position
// under a point. Rows follow edits line by line; nothing reads the whole text after opening.

#include "app/tavik_ui/code_area/code_document.h"
#include "app/tavik_ui/code_area/code_line_rows.h"

#include <QPointF>
#include <QRectF>

#include <memory>
#include <vector>

namespace tavik {

struct CodeMetrics {
  double charWidth = 8;    // the advance of one character of the monospaced font
  double lineHeight = 18;  // one row
  double gutterPadding = 12;  // on each side of the line numbers
};

class CodeLayout final {
 public:
  CodeLayout(std::shared_ptr<CodeDocument> document, CodeMetrics metrics);
  ~CodeLayout();
  CodeLayout(const CodeLayout&) = delete;
  CodeLayout& operator=(const CodeLayout&) = delete;

  const CodeMetrics& metrics() const { return _metrics; }
  // Rows are counted again at the next wrap width.
  void setMetrics(CodeMetrics metrics);
  // The width the text wraps at; zero or less turns soft wrap off.
  void setWrapWidth(double width);
  // The wrap width of a view `viewWidth` wide, as the area paints it: the text starts one cell
  // right of the gutter and keeps one cell free at the right.
  void setViewWidth(double viewWidth, bool softWrap) {
    setWrapWidth(softWrap ? viewWidth - gutterWidth() - 2 * _metrics.charWidth : 0);
  }
  bool softWrap() const { return _wrapColumns > 0; }
  // The characters a row holds with soft wrap on.
  qsizetype wrapColumns() const { return _wrapColumns; }

  double gutterWidth() const;
  double contentHeight() const { return double(totalRows()) * _metrics.lineHeight; }
  qsizetype totalRows() const;
  // No rows for a hidden line.
  qsizetype rowsOf(qsizetype line) const { return _lines.at(line).rows; }
  // Hides or shows lines [first, end) (a folded region's body); lines an edit writes show.
  void setHidden(qsizetype first, qsizetype end, bool hidden);
  bool isHidden(qsizetype line) const { return line >= 0 && line < _lines.size() && _lines.at(line).rows == 0; }
  double lineTop(qsizetype line) const;
  // The shown line at height y (clamped to the document).
  qsizetype lineAt(double y) const;
  // Lines [first, end) that meet the band [top, top + height).
  std::pair<qsizetype, qsizetype> visibleLines(double top, double height) const;

  // The text position nearest to a point of the text (x from the text's left edge, y from the
  // document's top). Columns are UTF-16 units, one character wide each.
  qsizetype positionAt(QPointF point) const;
  // The caret's box before `position`, in the same coordinates.
  QRectF caretRect(qsizetype position) const;
  // Where (row within its line, column within the row) a column of a line stands.
  std::pair<qsizetype, qsizetype> rowAndColumn(qsizetype column) const;

 private:
  qsizetype rowsFor(qsizetype length) const;
  void rebuild();

  std::shared_ptr<CodeDocument> _document;
  CodeMetrics _metrics;
  qsizetype _wrapColumns = 0;
  // Each line's length and rows; 0 rows for a hidden one (a shown line has 1 or more).
  CodeLineRows _lines;
};

}  // namespace tavik
