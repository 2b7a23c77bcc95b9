#pragma once
#include "toolkit/painting/inline_span.h"

#include <QRegularExpression>

namespace tk {

// A place in the text: the UTF-16 offset and, at a line break, which side it belongs to
// (downstream: the start of the next line).
struct TextPosition {
  enum class Affinity { upstream, downstream };
  int offset = 0;
  Affinity affinity = Affinity::downstream;
  bool operator==(const TextPosition&) const = default;
};

struct LineMetrics {
  int start = 0, end = 0;  // text offsets of the line (end past its last character)
  double top = 0, height = 0, baseline = 0, left = 0, width = 0;
};

// Lays out a span tree: runs of mixed styles on one QTextLayout (a format per run), wrapping,
// max lines with an ellipsis on the cut line, the exceeded-line flag, intrinsic widths,
// baselines, right-to-left text and emoji runs in the emoji font. Answers where a point falls
// in the text, where the caret of an offset sits and the boxes that cover a range.
class RichTextPainter final {
 public:
  RichTextPainter();
  // Copies the settings, not the layout (for measuring under other constraints).
  RichTextPainter(const RichTextPainter& other);
  // Setters answer whether the value changed.
  RichTextPainter& operator=(const RichTextPainter&) = delete;
  bool setText(TextSpan span);
  // The style under the span tree's own (the ambient default).
  bool setBaseStyle(TextStyle style);
  bool setTextAlign(TextAlign a);
  bool setTextDirection(TextDirection d);
  bool setMaxLines(std::optional<int> n);
  bool setEllipsis(QString e);  // empty: the cut line is clipped
  bool setTextScale(double s);
  bool setSoftWrap(bool wrap);
  // Emoji sequences matching `pattern` are set in `family`; an empty family turns this off.
  bool setEmojiFont(QString family, QRegularExpression pattern = defaultEmojiPattern());
  static QRegularExpression defaultEmojiPattern();

  const TextSpan& text() const { return _span; }
  const QString& plainText() const { return _flat.text; }
  const std::vector<StyledRun>& runs() const { return _flat.runs; }

  void layout(double minWidth = 0, double maxWidth = std::numeric_limits<double>::infinity());
  QSizeF size() const { return _size; }
  double width() const { return _size.width(); }
  double height() const { return _size.height(); }
  bool didExceedMaxLines() const { return _exceeded; }
  int lineCount() const { return int(_lines.size()); }
  const std::vector<LineMetrics>& lineMetrics() const { return _metrics; }
  double minIntrinsicWidth();
  double maxIntrinsicWidth();
  double firstBaseline() const { return _metrics.empty() ? 0 : _metrics.front().baseline; }
  double preferredLineHeight() const;

  // The text position nearest to `point` (in the painter's box).
  TextPosition positionForOffset(QPointF point) const;
  // The caret's rectangle (zero width, line height) before the character at `offset`.
  QRectF caretRect(TextPosition position) const;
  // Rectangles covering [start, end), one or more per line (bidirectional runs split).
  std::vector<QRectF> boxesForRange(int start, int end) const;
  // The word around `offset` (for double-click selection).
  std::pair<int, int> wordBoundary(int offset) const;

  void paint(Canvas& canvas, QPointF offset) const;
  const std::shared_ptr<const TextBlock>& block() const { return _block; }

 private:
  struct Line {
    QTextLayout* layout;  // the main layout or, for an ellipsised line, its own
    int index;            // of the QTextLine within the layout
    int textStart;        // text offset of the layout's first character
    int cut;              // characters of the text shown on this line before the ellipsis (-1: all)
  };
  void markDirty();
  void rebuildFormats();
  QList<QTextLayout::FormatRange> formatsFor(int from, int length) const;
  QTextOption option(bool wrap) const;
  double naturalWidth(double wrapWidth) const;
  double lineHeightFor(const QTextLine& l) const;
  int lineAt(double y) const;
  int toText(const Line& l, int layoutCursor) const;

  TextSpan _span;
  TextStyle _base;
  FlatText _flat;
  QList<QTextLayout::FormatRange> _formats;
  QFont _baseFont;
  TextAlign _align = TextAlign::start;
  TextDirection _direction = TextDirection::ltr;
  std::optional<int> _maxLines;
  QString _ellipsis;
  double _scale = 1.0;
  bool _softWrap = true;
  QString _emojiFamily;
  QRegularExpression _emojiPattern;

  std::unique_ptr<QTextLayout> _layout, _tail;
  std::vector<Line> _lines;
  std::vector<LineMetrics> _metrics;
  std::shared_ptr<const TextBlock> _block;
  QSizeF _size;
  bool _exceeded = false;
  std::optional<double> _minIntrinsic, _maxIntrinsic;
  double _laidMin = -1, _laidMax = -1;
  bool _dirty = true, _formatsDirty = true;
};

}  // namespace tk
