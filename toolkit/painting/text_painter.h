#pragma once
#include "toolkit/painting/geometry.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

class Canvas;

struct TextStyle {
  std::optional<QColor> color;
  std::optional<double> fontSize;
  std::optional<int> fontWeight;  // 100..900
  std::optional<QString> fontFamily;
  std::optional<bool> italic;
  std::optional<double> letterSpacing;
  // Line height as a multiple of the font size.
  std::optional<double> height;
  std::optional<bool> tabularFigures;

  // `other`'s set fields win.
  TextStyle merge(const TextStyle& other) const;
  QColor resolvedColor() const { return color.value_or(QColor(0, 0, 0)); }
  double resolvedFontSize() const { return fontSize.value_or(14.0); }
  QFont toFont(double textScale = 1.0) const;
  bool operator==(const TextStyle&) const = default;
};

enum class TextAlign { left, right, center, justify, start, end };
enum class TextOverflow { clip, ellipsis, fade, visible };

// Laid-out text, immutable, shared between a paragraph and the pictures that draw it.
class TextBlock final {
 public:
  struct Line {
    std::unique_ptr<QTextLayout> layout;  // one laid-out line (ellipsised when cut)
    QPointF origin;
    QList<QGlyphRun> glyphs;  // shaped once; drawing replays them
    std::vector<QColor> colors;  // per glyph run (rich text); empty: the block's colour
  };
  void draw(QPainter& painter, QPointF offset) const;
  const QRectF& bounds() const { return _bounds; }

 private:
  friend class TextPainter;
  friend class RichTextPainter;
  std::vector<Line> _lines;
  QColor _color;
  QRectF _bounds;
};

// Lays out one run of plain text in one style: wrapping, max lines, ellipsis, alignment,
// intrinsic widths and baselines. Rich text and editing build on this later.
class TextPainter final {
 public:
  void setText(QString text);
  void setStyle(TextStyle style);
  void setTextAlign(TextAlign a);
  void setTextDirection(TextDirection d);
  void setMaxLines(std::optional<int> n);
  void setEllipsis(QString e);  // empty: no ellipsis
  void setTextScale(double s);
  void setSoftWrap(bool wrap);
  const QString& text() const { return _text; }
  const TextStyle& style() const { return _style; }

  void layout(double minWidth = 0, double maxWidth = std::numeric_limits<double>::infinity());
  QSizeF size() const { return _size; }
  double width() const { return _size.width(); }
  double height() const { return _size.height(); }
  bool didExceedMaxLines() const { return _exceeded; }
  int lineCount() const { return int(_block ? _block->_lines.size() : 0); }
  double minIntrinsicWidth();
  double maxIntrinsicWidth();
  // Distance from the top to the first line's alphabetic baseline.
  double firstBaseline() const { return _firstBaseline; }
  double preferredLineHeight() const;
  void paint(Canvas& canvas, QPointF offset) const;
  const std::shared_ptr<const TextBlock>& block() const { return _block; }

 private:
  void markDirty();
  double naturalWidth(double wrapWidth) const;

  QString _text;
  TextStyle _style;
  TextAlign _align = TextAlign::start;
  TextDirection _direction = TextDirection::ltr;
  std::optional<int> _maxLines;
  QString _ellipsis;
  double _scale = 1.0;
  bool _softWrap = true;
  std::shared_ptr<const TextBlock> _block;
  QFont _font;
  std::shared_ptr<QFontMetricsF> _metrics;  // with _font; reset when the style or scale changes
  QSizeF _size;
  bool _exceeded = false;
  double _firstBaseline = 0;
  std::optional<double> _minIntrinsic, _maxIntrinsic;
  double _laidMin = -1, _laidMax = -1;
  bool _dirty = true;
};

}  // namespace tk
