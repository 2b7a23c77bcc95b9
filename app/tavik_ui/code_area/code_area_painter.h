#pragma once

// Paints the lines of a code area that the viewport shows, and nothing else: the gutter with
// the line numbers and fold markers, the find matches, the selections, the highlighted text row by row (soft
// wrap breaks at the layout's column), the input-method composition and the caret.

#include "app/tavik_ui/code_area/code_area_controller.h"
#include "app/tavik_ui/code_area/highlight_theme.h"

#include "toolkit/painting/rich_text_painter.h"
#include "toolkit/rendering/proxy_box.h"

#include <QColor>

#include <array>
#include <optional>
#include <vector>
#include <unordered_map>

namespace tavik {

struct CodeAreaColors {
  QColor background, text, gutter, gutterText, currentLine, selection, match, currentMatch, caret, bracket, guide;
  std::array<QColor, 8> tokens;  // by CodeTokenKind
  std::array<bool, 8> italic{};  // by CodeTokenKind
  bool operator==(const CodeAreaColors&) const = default;

  // The text, background and tokens of `theme` (a kind whose scope it lacks paints as the root
  // text) over the rest of `base`.
  static CodeAreaColors themed(const HighlightTheme& theme, CodeAreaColors base);
  // The published light and dark themes over the area's own light and dark chrome.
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

// The indent each line's guides reach to, in columns (a tab to the next stop of `tabSize`); a
// blank line takes the smaller indent of the nearest text lines around it among `lines`.
QList<qsizetype> guideIndents(const QList<QString>& lines, qsizetype tabSize);

// The monospaced advance and row height of the style's font.
CodeMetrics measureCodeFont(const CodeAreaStyle& style);

class CodeAreaPainter final : public tk::CustomPainter {
 public:
  struct Row;
  // Laid-out rows kept between the paints of one area, by line and row, and the gutter's line
  // numbers by number. Both are laid out with the area's style: clear it when the style changes.
  struct RowCache {
    std::unordered_map<quint64, std::shared_ptr<Row>> rows;
    std::unordered_map<qsizetype, std::shared_ptr<tk::RichTextPainter>> numbers;
    void clear() {
      rows.clear();
      numbers.clear();
    }
  };

  CodeAreaPainter(std::shared_ptr<CodeAreaController> controller, CodeAreaStyle style, bool focused, bool caretOn,
                  std::shared_ptr<RowCache> cache = nullptr);

  void paint(tk::Canvas& canvas, QSizeF size) override;
  bool shouldRepaint(const tk::CustomPainter&) const override { return true; }

  // How many rows the last paint laid out anew (the rest came from the cache).
  int rowsLaidOut() const { return _laidOut; }
  // How many line numbers the last paint laid out anew.
  int numbersLaidOut() const { return _numbersLaidOut; }
  std::size_t cachedRows() const { return _cache->rows.size(); }
  std::size_t cachedNumbers() const { return _cache->numbers.size(); }
  // How many of the kept rows are set token by token.
  std::size_t cachedRowsByToken() const;

 private:
  // The row laid out, from the cache when its text and tokens are as they were and it was laid
  // out at least `width` wide.
  const Row& row(qsizetype line, qsizetype row, const QString& text, const QList<CodeToken>& tokens, double width);
  // The row as one run per token, each set alone at the column the whole row's shaping puts it;
  // false where the row needs the shaper whole (characters past ASCII, a font's kerning or
  // ligature between two of its characters, an italic token).
  bool layOutPieces(Row& row, double width);
  // The gutter's figures in the gutter's colour.
  tk::TextStyle numberStyle() const;
  const tk::RichTextPainter& numberPainter(qsizetype number);
  void paintFoldMarker(tk::Canvas& canvas, QPointF center, bool folded) const;

  std::shared_ptr<CodeAreaController> _controller;
  CodeAreaStyle _style;
  bool _focused, _caretOn;
  int _laidOut = 0;
  int _numbersLaidOut = 0;
  std::shared_ptr<RowCache> _cache;
};

// A row's text laid out: whole, or as pieces (a token or the plain text between two), each a
// single-coloured line of the row's font standing at its offset from the row's left.
struct CodeAreaPainter::Row {
  struct Piece {
    double x = 0;
    tk::RichTextPainter painter;
  };
  QString text;
  QList<CodeToken> tokens;
  std::optional<tk::RichTextPainter> whole;
  std::vector<Piece> pieces;
  double laidOutTo = 0;  // pieces starting past this x were left out
  void paint(tk::Canvas& canvas, QPointF at, double lineHeight) const;
};

}  // namespace tavik
