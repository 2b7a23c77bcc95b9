#pragma once
#include "toolkit/foundation/small_object_pool.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/inline_span.h"

#include <QColor>
#include <QGlyphRun>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QVarLengthArray>
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

class Canvas;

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
// A laid-out text's lines, in the thread's small-object pool: most texts have one or two.
using LineMetricsList = std::vector<LineMetrics, PoolAllocator<LineMetrics>>;

// Laid-out text, immutable, shared between a paragraph and the pictures that draw it.
class TextBlock final {
 public:
  struct Line {
    QPointF origin;
    QList<QGlyphRun> glyphs;  // shaped once; drawing replays them
    std::vector<QColor> colors;  // per glyph run (text of several colours); empty: the block's colour
  };
  // A plain line's one run, kept as its glyphs and positions (in the line's box, whose origin
  // is the block's) instead of a QGlyphRun: a short label's glyphs live inside the block.
  struct PlainRun {
    QRawFont font;
    QGlyphRun::GlyphRunFlags flags;
    QVarLengthArray<quint32, 8> glyphs;
    QVarLengthArray<QPointF, 8> positions;
  };
  void draw(QPainter& painter, QPointF offset) const;
  // Calls `f(font, glyphs, positions, count, origin, decorated)` for every glyph run in drawing
  // order, `origin` being its line's; stops at the first call that answers false (and answers
  // false then).
  template <class F>
  bool forEachRun(F&& f) const {
    if (_plain) return f(_plain->font, _plain->glyphs.constData(), _plain->positions.constData(), _plain->glyphs.size(), QPointF(), false);
    for (const Line& line : _lines)
      for (const QGlyphRun& run : line.glyphs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (!f(run.rawFont(), glyphs.constData(), positions.constData(), std::min(glyphs.size(), positions.size()), line.origin,
               run.overline() || run.underline() || run.strikeOut()))
          return false;
      }
    return true;
  }
  const QRectF& bounds() const { return _bounds; }
  // The colour of every run when they share one and no glyph brings colours of its own.
  const std::optional<QColor>& uniformColor() const { return _uniformColor; }
  // Where a canvas first drew the block (sub-pixel spot and device scale), kept by the canvas:
  // text drawn once gets no coverage mask of its own, and most blocks are drawn at one spot.
  struct Spot {
    double fx = 0, fy = 0, sx = 0, sy = 0;
    bool operator==(const Spot&) const = default;
  };
  mutable std::optional<Spot> firstDrawnAt;

 private:
  friend class RichTextPainter;
  std::vector<Line> _lines;
  std::optional<PlainRun> _plain;  // set instead of `_lines` for a plain single line
  QColor _color;
  std::optional<QColor> _uniformColor;
  QRectF _bounds;
};

// Emoji sequences: pictographs with their modifiers, variation selectors, keycaps, flags and
// ZWJ sequences.
const QRegularExpression& defaultEmojiPattern();
// The installed colour emoji family ("Noto Color Emoji" first), looked up once; empty when
// none is installed. Text sets emoji in it unless told otherwise.
const QString& defaultEmojiFamily();

// How a span tree is laid out, apart from the constraints.
struct TextLayoutSettings {
  // The style under the span tree's own (the ambient default).
  TextStyle baseStyle;
  TextAlign align = TextAlign::start;
  TextDirection direction = TextDirection::ltr;
  std::optional<int> maxLines;
  QString ellipsis;  // empty: the cut line is clipped
  double scale = 1.0;
  bool softWrap = true;
  // Emoji sequences matching the pattern are set in this family; empty: no emoji runs (the
  // base font's own fallback, which often draws them as monochrome outlines).
  QString emojiFamily = defaultEmojiFamily();
  QRegularExpression emojiPattern = defaultEmojiPattern();
  bool operator==(const TextLayoutSettings&) const = default;
};

// The span tree resolved against the base style: plain text, runs and their formats.
struct PreparedText {
  FlatText flat;
  // A format per run, then the emoji family overlays; none when every run is set in the base
  // font and colour.
  QList<QTextLayout::FormatRange> formats;
  QFont baseFont;
  bool plainFont = false;  // one font, one colour, no emoji overlays
  // The colour shared by all runs; empty when they differ.
  std::optional<QColor> uniformColor;
};

// One layout of a span tree under fixed settings and constraints. Immutable once built, so
// painters and the layout cache share it.
struct ShapedText {
  struct Line {
    QTextLayout* layout;  // the main layout or, for an ellipsised line, its own
    int index;            // of the QTextLine within the layout
    int textStart;        // text offset of the layout's first character
    int cut;              // characters of the text shown on this line before the ellipsis (-1: all)
  };
  std::shared_ptr<const PreparedText> prepared;
  // A single plain line set without the shaper has no layout until a caret or hit query needs
  // one (its `lines` entry then has no layout either): `lazyWidth` and `lazyPosition` lay it
  // out again as it was.
  mutable std::unique_ptr<QTextLayout> layout;
  std::unique_ptr<QTextLayout> tail;
  mutable std::vector<Line, PoolAllocator<Line>> lines;
  double lazyWidth = 0;
  QPointF lazyPosition;
  bool lazyWrap = false;  // the plain line's wrap mode (its direction is left to right)
  LineMetricsList metrics;
  std::shared_ptr<const TextBlock> block;
  QSizeF size;
  bool exceeded = false;
};

// Lays out a span tree: runs of mixed styles on one QTextLayout (a format per run), wrapping,
// max lines with an ellipsis on the cut line, the exceeded-line flag, intrinsic widths,
// baselines, right-to-left text and emoji runs in the emoji font. Answers where a point falls
// in the text, where the caret of an offset sits and the boxes that cover a range. Layouts
// come from the shared TextLayoutCache when the same spans were laid out the same way before.
class RichTextPainter {
 public:
  RichTextPainter() = default;
  // Copies share the laid-out text; laying a copy out again under other constraints leaves
  // the original as it was.
  RichTextPainter(const RichTextPainter&) = default;
  RichTextPainter& operator=(const RichTextPainter&) = default;
  RichTextPainter(RichTextPainter&&) = default;
  RichTextPainter& operator=(RichTextPainter&&) = default;
  // Setters answer whether the value changed.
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

  const TextSpan& text() const { return _span; }
  const TextStyle& baseStyle() const { return _settings.baseStyle; }
  const TextLayoutSettings& settings() const { return _settings; }
  const QString& plainText() const { return prepared().flat.text; }
  const StyledRuns& runs() const { return prepared().flat.runs; }

  void layout(double minWidth = 0, double maxWidth = std::numeric_limits<double>::infinity());
  QSizeF size() const { return _shaped ? _shaped->size : QSizeF(); }
  double width() const { return size().width(); }
  double height() const { return size().height(); }
  bool didExceedMaxLines() const { return _shaped && _shaped->exceeded; }
  int lineCount() const { return _shaped ? int(_shaped->lines.size()) : 0; }
  const LineMetricsList& lineMetrics() const;
  double minIntrinsicWidth();
  double maxIntrinsicWidth();
  // Distance from the top to the first line's alphabetic baseline.
  double firstBaseline() const { return lineMetrics().empty() ? 0 : lineMetrics().front().baseline; }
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
  std::shared_ptr<const TextBlock> block() const { return _shaped ? _shaped->block : nullptr; }

 private:
  using Line = ShapedText::Line;
  void markDirty();
  const PreparedText& prepared() const;
  std::shared_ptr<const ShapedText> shape(double minWidth, double maxWidth) const;
  QList<QTextLayout::FormatRange> formatsFor(int from, int length) const;
  QTextOption option(bool wrap) const;
  double naturalWidth(double wrapWidth) const;
  double lineHeightFor(double natural, int start, int end) const;
  // Plain single-line text set from the font's checked glyphs and advances; null when the
  // text or its font needs the full shaper.
  std::shared_ptr<ShapedText> shapePlainLine(double minWidth, double maxWidth, double wrapWidth) const;
  // Line `i` of the laid-out text, laying out a plain line's QTextLayout on first use.
  QTextLine qtLine(size_t i) const;
  // The glyphs' ink bounds and, for single-coloured text without colour glyphs, the uniform colour.
  static void finishBlock(TextBlock& block, bool uniformColor);
  int lineAt(double y) const;

  TextSpan _span;
  TextLayoutSettings _settings;

  // Resolved on first use from the spans, the base style, the scale and the emoji font.
  mutable std::shared_ptr<const PreparedText> _prepared;
  std::shared_ptr<const ShapedText> _shaped;
  std::optional<double> _minIntrinsic, _maxIntrinsic;
  double _laidMin = -1, _laidMax = -1;
  bool _dirty = true;
};

}  // namespace tk
