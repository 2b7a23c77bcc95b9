#pragma once

// Paints the lines of a code area that the viewport shows, and nothing else: the gutter with
// the line numbers, the find matches, the selections, the highlighted text row by row (soft
// wrap breaks at the layout's column), the input-method composition and the caret.

#include "app/tavik_ui/code_area/code_area_controller.h"

#include "toolkit/painting/rich_text_painter.h"
#include "toolkit/rendering/proxy_box.h"

#include <QColor>

#include <array>
#include <unordered_map>

namespace tavik {

struct CodeAreaColors {
  QColor background, text, gutter, gutterText, currentLine, selection, match, currentMatch, caret;
  std::array<QColor, 8> tokens;  // by CodeTokenKind
  bool operator==(const CodeAreaColors&) const = default;

  static CodeAreaColors light();
  static CodeAreaColors dark();
};

struct CodeAreaStyle {
  QString fontFamily = QStringLiteral("JetBrains Mono");
  double fontSize = 13;
  double gutterFontSize = 12;  // the line numbers keep their size when the text grows
  CodeAreaColors colors = CodeAreaColors::light();
  bool operator==(const CodeAreaStyle&) const = default;
};

// The monospaced advance and row height of the style's font.
CodeMetrics measureCodeFont(const CodeAreaStyle& style);

class CodeAreaPainter final : public tk::CustomPainter {
 public:
  struct Row;
  // Laid-out rows kept between the paints of one area, by line and row.
  using RowCache = std::unordered_map<quint64, std::shared_ptr<Row>>;

  CodeAreaPainter(std::shared_ptr<CodeAreaController> controller, CodeAreaStyle style, bool focused, bool caretOn,
                  std::shared_ptr<RowCache> cache = nullptr);

  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter&) const override { return true; }

  // How many rows the last paint laid out anew (the rest came from the cache).
  int rowsLaidOut() const { return _laidOut; }
  std::size_t cachedRows() const { return _cache->size(); }

 private:
  const tk::RichTextPainter& rowPainter(qsizetype line, qsizetype row, const QString& text, const QList<CodeToken>& tokens);

  std::shared_ptr<CodeAreaController> _controller;
  CodeAreaStyle _style;
  bool _focused, _caretOn;
  int _laidOut = 0;
  std::shared_ptr<RowCache> _cache;
};

struct CodeAreaPainter::Row {
  QString text;
  QList<CodeToken> tokens;
  tk::RichTextPainter painter;
};

}  // namespace tavik
