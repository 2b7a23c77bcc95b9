#include "toolkit/painting/rich_text_painter.h"

#include "toolkit/painting/canvas.h"
#include "toolkit/text/text_editing.h"

#include <QFontMetricsF>
#include <QRawFont>
#include <QTextOption>
#include <cmath>

namespace tk {

namespace {

constexpr double kUnbounded = 1e9;

// QTextLayout breaks lines at U+2028, not at '\n'; the swap keeps every offset.
QString layoutText(QString t) {
  t.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return t;
}

}  // namespace

RichTextPainter::RichTextPainter() : _emojiPattern(defaultEmojiPattern()) {}

RichTextPainter::RichTextPainter(const RichTextPainter& o)
    : _span(o._span), _base(o._base), _align(o._align), _direction(o._direction), _maxLines(o._maxLines),
      _ellipsis(o._ellipsis), _scale(o._scale), _softWrap(o._softWrap), _emojiFamily(o._emojiFamily),
      _emojiPattern(o._emojiPattern) {}

QRegularExpression RichTextPainter::defaultEmojiPattern() {
  // Pictographs with their modifiers, variation selectors, keycaps, flags and ZWJ sequences.
  static const QRegularExpression re(QStringLiteral(
      "(?:[\\x{1F1E6}-\\x{1F1FF}]{2}"
      "|[#*0-9]\\x{FE0F}?\\x{20E3}"
      "|[\\x{1F000}-\\x{1FAFF}\\x{2600}-\\x{27BF}\\x{2B00}-\\x{2BFF}\\x{2300}-\\x{23FF}]"
      "[\\x{FE0F}\\x{1F3FB}-\\x{1F3FF}]*"
      "(?:\\x{200D}[\\x{1F000}-\\x{1FAFF}\\x{2600}-\\x{27BF}\\x{2640}\\x{2642}\\x{2695}\\x{2708}][\\x{FE0F}\\x{1F3FB}-\\x{1F3FF}]*)*)"));
  return re;
}

void RichTextPainter::markDirty() {
  _dirty = true;
  _minIntrinsic.reset();
  _maxIntrinsic.reset();
}

bool RichTextPainter::setText(TextSpan span) {
  if (span == _span) return false;
  _span = std::move(span);
  _formatsDirty = true;
  markDirty();
  return true;
}
bool RichTextPainter::setBaseStyle(TextStyle s) {
  if (s == _base) return false;
  _base = std::move(s);
  _formatsDirty = true;
  markDirty();
  return true;
}
bool RichTextPainter::setTextAlign(TextAlign a) {
  if (a == _align) return false;
  _align = a;
  _dirty = true;
  return true;
}
bool RichTextPainter::setTextDirection(TextDirection d) {
  if (d == _direction) return false;
  _direction = d;
  markDirty();
  return true;
}
bool RichTextPainter::setMaxLines(std::optional<int> n) {
  if (n == _maxLines) return false;
  _maxLines = n;
  _dirty = true;
  return true;
}
bool RichTextPainter::setEllipsis(QString e) {
  if (e == _ellipsis) return false;
  _ellipsis = std::move(e);
  _dirty = true;
  return true;
}
bool RichTextPainter::setTextScale(double s) {
  if (s == _scale) return false;
  _scale = s;
  _formatsDirty = true;
  markDirty();
  return true;
}
bool RichTextPainter::setSoftWrap(bool w) {
  if (w == _softWrap) return false;
  _softWrap = w;
  markDirty();
  return true;
}
bool RichTextPainter::setEmojiFont(QString family, QRegularExpression pattern) {
  if (family == _emojiFamily && pattern == _emojiPattern) return false;
  _emojiFamily = std::move(family);
  _emojiPattern = std::move(pattern);
  _formatsDirty = true;
  markDirty();
  return true;
}

void RichTextPainter::rebuildFormats() {
  if (!_formatsDirty) return;
  _formatsDirty = false;
  _flat = flatten(_span, _base);
  _baseFont = _base.toFont(_scale);
  _formats.clear();
  for (const StyledRun& r : _flat.runs) {
    QTextLayout::FormatRange f;
    f.start = r.start;
    f.length = r.length;
    f.format.setFont(r.style.toFont(_scale));
    f.format.setForeground(r.style.resolvedColor());
    _formats.push_back(f);
  }
  if (!_emojiFamily.isEmpty() && _emojiPattern.isValid()) {
    // Later ranges are merged over earlier ones: only the family changes.
    for (auto it = _emojiPattern.globalMatch(_flat.text); it.hasNext();) {
      const auto m = it.next();
      QTextLayout::FormatRange f;
      f.start = int(m.capturedStart());
      f.length = int(m.capturedLength());
      f.format.setFontFamilies({_emojiFamily});
      _formats.push_back(f);
    }
  }
}

QList<QTextLayout::FormatRange> RichTextPainter::formatsFor(int from, int length) const {
  QList<QTextLayout::FormatRange> out;
  for (const auto& f : _formats) {
    const int a = std::max(f.start, from), b = std::min(f.start + f.length, from + length);
    if (a >= b) continue;
    QTextLayout::FormatRange g = f;
    g.start = a - from;
    g.length = b - a;
    out.push_back(g);
  }
  return out;
}

QTextOption RichTextPainter::option(bool wrap) const {
  QTextOption opt;
  opt.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  opt.setTextDirection(_direction == TextDirection::rtl ? Qt::RightToLeft : Qt::LeftToRight);
  // Lines start at their own x; alignment is applied here, against the box width.
  opt.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  return opt;
}

double RichTextPainter::preferredLineHeight() const {
  if (_base.height) return *_base.height * _base.resolvedFontSize() * _scale;
  return QFontMetricsF(_base.toFont(_scale)).height();
}

double RichTextPainter::lineHeightFor(const QTextLine& l) const {
  double h = l.ascent() + l.descent();
  const int a = l.textStart(), b = a + l.textLength();
  for (const StyledRun& r : _flat.runs)
    if (r.style.height && r.start < b && r.start + r.length > a)
      h = std::max(h, *r.style.height * r.style.resolvedFontSize() * _scale);
  return h;
}

double RichTextPainter::naturalWidth(double wrapWidth) const {
  QTextLayout l(layoutText(_flat.text), _baseFont);
  QTextOption opt = option(true);
  if (wrapWidth == 0) opt.setWrapMode(QTextOption::WordWrap);
  l.setTextOption(opt);
  l.setFormats(_formats);
  l.beginLayout();
  double w = 0;
  for (;;) {
    QTextLine line = l.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(wrapWidth);
    w = std::max(w, line.naturalTextWidth());
  }
  l.endLayout();
  return std::ceil(w);
}

double RichTextPainter::minIntrinsicWidth() {
  rebuildFormats();
  if (!_minIntrinsic) _minIntrinsic = _softWrap ? naturalWidth(0) : maxIntrinsicWidth();
  return *_minIntrinsic;
}

double RichTextPainter::maxIntrinsicWidth() {
  rebuildFormats();
  if (!_maxIntrinsic) _maxIntrinsic = naturalWidth(kUnbounded);
  return *_maxIntrinsic;
}

void RichTextPainter::layout(double minWidth, double maxWidth) {
  rebuildFormats();
  if (!_dirty && minWidth == _laidMin && maxWidth == _laidMax) return;
  _dirty = false;
  _laidMin = minWidth;
  _laidMax = maxWidth;
  const QString& text = _flat.text;
  const double wrapWidth = (_softWrap && std::isfinite(maxWidth)) ? std::max(0.0, maxWidth) : kUnbounded;

  _layout = std::make_unique<QTextLayout>(layoutText(text), _baseFont);
  _layout->setTextOption(option(_softWrap));
  _layout->setFormats(_formats);
  _layout->setCacheEnabled(true);
  _tail.reset();
  _lines.clear();
  _exceeded = false;
  _layout->beginLayout();
  for (;;) {
    QTextLine line = _layout->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(wrapWidth);
    _lines.push_back({_layout.get(), line.lineNumber(), 0, -1});
    if (_maxLines && int(_lines.size()) >= *_maxLines) {
      _exceeded = line.textStart() + line.textLength() < text.size();
      break;
    }
  }
  _layout->endLayout();
  if (_lines.empty()) {
    // Empty text still has one line, for the caret and the height.
    _layout = std::make_unique<QTextLayout>(QString(), _baseFont);
    _layout->setTextOption(option(false));
    _layout->beginLayout();
    QTextLine l = _layout->createLine();
    l.setLineWidth(kUnbounded);
    _layout->endLayout();
    _lines.push_back({_layout.get(), 0, 0, -1});
  }

  // The last shown line ends in an ellipsis when text was cut, or when an unwrapped line runs
  // past the width.
  {
    QTextLine last = _layout->lineAt(_lines.back().index);
    const bool overflows = std::isfinite(maxWidth) && last.naturalTextWidth() > maxWidth + 0.01;
    if (!_ellipsis.isEmpty() && (_exceeded || overflows) && text.size() > 0) {
      const int start = last.textStart();
      QString rest = text.mid(start);
      rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
      const auto restFormats = formatsFor(start, int(rest.size()));
      QTextLayout probe(rest, _baseFont);
      probe.setTextOption(option(false));
      probe.setFormats(restFormats);
      probe.beginLayout();
      QTextLine pl = probe.createLine();
      pl.setLineWidth(kUnbounded);
      probe.endLayout();
      QFont ellipsisFont = _baseFont;
      for (const auto& f : restFormats)
        if (f.start == 0) ellipsisFont = f.format.font();
      const double avail =
          std::max(0.0, (std::isfinite(maxWidth) ? maxWidth : kUnbounded) - QFontMetricsF(ellipsisFont).horizontalAdvance(_ellipsis));
      int cut = _direction == TextDirection::rtl ? pl.xToCursor(pl.naturalTextWidth() - avail, QTextLine::CursorBetweenCharacters)
                                                 : pl.xToCursor(avail, QTextLine::CursorBetweenCharacters);
      // The cursor may land past the fit when a glyph straddles the edge; step back a grapheme.
      while (cut > 0 && pl.cursorToX(cut) - pl.cursorToX(0) > avail + 0.5 && _direction == TextDirection::ltr)
        cut = previousGrapheme(rest, cut);
      while (cut > 0 && rest.at(cut - 1).isSpace()) --cut;
      auto tailFormats = formatsFor(start, cut);
      QTextLayout::FormatRange ef;
      ef.start = cut;
      ef.length = int(_ellipsis.size());
      ef.format.setFont(ellipsisFont);
      ef.format.setForeground(tailFormats.isEmpty() ? QBrush(_base.resolvedColor()) : tailFormats.back().format.foreground());
      tailFormats.push_back(ef);
      _tail = std::make_unique<QTextLayout>(rest.left(cut) + _ellipsis, _baseFont);
      _tail->setTextOption(option(false));
      _tail->setFormats(tailFormats);
      _tail->beginLayout();
      QTextLine tl = _tail->createLine();
      tl.setLineWidth(kUnbounded);
      _tail->endLayout();
      _lines.back() = {_tail.get(), 0, start, cut};
      _exceeded = true;
    }
  }

  // Box width: the widest line within the constraints.
  double contentWidth = 0;
  for (const Line& l : _lines) contentWidth = std::max(contentWidth, l.layout->lineAt(l.index).naturalTextWidth());
  contentWidth = std::ceil(contentWidth);
  const double boxWidth =
      std::clamp(contentWidth, minWidth, std::isfinite(maxWidth) ? std::max(minWidth, maxWidth) : 1e18);

  TextAlign a = _align;
  if (a == TextAlign::start) a = _direction == TextDirection::rtl ? TextAlign::right : TextAlign::left;
  if (a == TextAlign::end) a = _direction == TextDirection::rtl ? TextAlign::left : TextAlign::right;
  _metrics.clear();
  auto block = std::make_shared<TextBlock>();
  block->_color = _base.resolvedColor();
  double y = 0;
  for (const Line& l : _lines) {
    QTextLine ql = l.layout->lineAt(l.index);
    const double w = ql.naturalTextWidth();
    double x = 0;
    if (a == TextAlign::right) x = boxWidth - w;
    if (a == TextAlign::center) x = (boxWidth - w) / 2.0;
    const double h = lineHeightFor(ql);
    const double lead = (h - (ql.ascent() + ql.descent())) / 2.0;
    ql.setPosition(QPointF(x, y + lead));
    LineMetrics m;
    m.start = l.textStart + ql.textStart();
    m.end = l.cut >= 0 ? int(text.size()) : m.start + ql.textLength();
    m.top = y;
    m.height = h;
    m.baseline = y + lead + ql.ascent();
    m.left = x;
    m.width = w;
    _metrics.push_back(m);
    TextBlock::Line bl;
    bl.origin = QPointF();
    // One glyph request per style run keeps each run's colour.
    const auto& formats = l.layout == _layout.get() ? _formats : l.layout->formats();
    for (const auto& f : formats) {
      if (!f.format.hasProperty(QTextFormat::ForegroundBrush)) continue;  // emoji family overlays
      const int from = std::max(f.start, ql.textStart()), to = std::min(f.start + f.length, ql.textStart() + ql.textLength());
      if (from >= to) continue;
      for (const QGlyphRun& run : ql.glyphRuns(from, to - from)) {
        bl.glyphs.push_back(run);
        bl.colors.push_back(f.format.foreground().color());
      }
    }
    block->_lines.push_back(std::move(bl));
    y += h;
  }
  _size = QSizeF(boxWidth, std::ceil(y));
  QRectF ink;
  for (const auto& l : block->_lines)
    for (const auto& run : l.glyphs) {
      const QRawFont raw = run.rawFont();
      const auto indexes = run.glyphIndexes();
      const auto positions = run.positions();
      for (qsizetype g = 0; g < indexes.size(); ++g) {
        const QRectF r = raw.boundingRect(indexes[g]).translated(positions[g]);
        if (!r.isEmpty()) ink = ink.isNull() ? r : ink.united(r);
      }
    }
  block->_bounds = ink.isNull() ? QRectF() : ink.adjusted(-1, -1, 1, 1);
  _block = std::move(block);
}

int RichTextPainter::lineAt(double y) const {
  for (size_t i = 0; i < _metrics.size(); ++i)
    if (y < _metrics[i].top + _metrics[i].height) return int(i);
  return int(_metrics.size()) - 1;
}

int RichTextPainter::toText(const Line& l, int cursor) const {
  if (l.cut < 0) return l.textStart + cursor;
  return l.textStart + std::min(cursor, l.cut);
}

TextPosition RichTextPainter::positionForOffset(QPointF p) const {
  if (_lines.empty()) return {};
  const int i = lineAt(p.y());
  const Line& l = _lines[size_t(i)];
  const QTextLine ql = l.layout->lineAt(l.index);
  const int offset = toText(l, ql.xToCursor(p.x(), QTextLine::CursorBetweenCharacters));
  // At the end of a wrapped line the caret stays on that line.
  const bool atEnd = i + 1 < int(_lines.size()) && offset >= _metrics[size_t(i) + 1].start;
  if (atEnd) return {_metrics[size_t(i) + 1].start, TextPosition::Affinity::upstream};
  return {offset, TextPosition::Affinity::downstream};
}

QRectF RichTextPainter::caretRect(TextPosition pos) const {
  if (_lines.empty()) return {};
  int i = int(_lines.size()) - 1;
  for (size_t k = 0; k < _metrics.size(); ++k) {
    const bool next = k + 1 < _metrics.size() && pos.offset >= _metrics[k + 1].start;
    const bool upstreamHere = k + 1 < _metrics.size() && pos.offset == _metrics[k + 1].start &&
                              pos.affinity == TextPosition::Affinity::upstream;
    if (!next || upstreamHere) {
      i = int(k);
      break;
    }
  }
  const Line& l = _lines[size_t(i)];
  const QTextLine ql = l.layout->lineAt(l.index);
  int cursor = pos.offset - l.textStart;
  if (l.cut >= 0) cursor = std::min(cursor, l.cut);
  cursor = std::clamp(cursor, ql.textStart(), ql.textStart() + ql.textLength());
  const double x = ql.cursorToX(cursor);
  const LineMetrics& m = _metrics[size_t(i)];
  return QRectF(x, m.top, 0, m.height);
}

std::vector<QRectF> RichTextPainter::boxesForRange(int start, int end) const {
  std::vector<QRectF> out;
  const QString& text = _flat.text;
  for (size_t i = 0; i < _lines.size(); ++i) {
    const Line& l = _lines[i];
    const LineMetrics& m = _metrics[i];
    const int a = std::max(start, m.start), b = std::min(end, m.end);
    if (a >= b) continue;
    const QTextLine ql = l.layout->lineAt(l.index);
    auto cursorOf = [&](int offset) {
      int c = offset - l.textStart;
      if (l.cut >= 0) c = std::min(c, l.cut);
      return c;
    };
    if (l.cut >= 0 && b > l.textStart + l.cut) {
      // The hidden part of a cut line is represented by the ellipsis.
      const double x1 = ql.cursorToX(cursorOf(std::min(a, l.textStart + l.cut)));
      const double x2 = ql.cursorToX(ql.textLength());
      out.emplace_back(QPointF(std::min(x1, x2), m.top), QPointF(std::max(x1, x2), m.top + m.height));
      continue;
    }
    // Grapheme by grapheme, so runs of either direction give their own boxes; touching
    // boxes merge.
    std::vector<QRectF> line;
    for (int g = a; g < b;) {
      const int n = std::min(b, nextGrapheme(text, g));
      const double x1 = ql.cursorToX(cursorOf(g)), x2 = ql.cursorToX(cursorOf(n));
      const QRectF r(QPointF(std::min(x1, x2), m.top), QPointF(std::max(x1, x2), m.top + m.height));
      if (!line.empty() && std::abs(line.back().right() - r.left()) < 0.5)
        line.back().setRight(r.right());
      else if (!line.empty() && std::abs(line.back().left() - r.right()) < 0.5)
        line.back().setLeft(r.left());
      else
        line.push_back(r);
      g = n;
    }
    // A wrapped line's trailing space may reach past the box; keep the boxes inside it.
    for (QRectF& r : line) {
      r.setLeft(std::clamp(r.left(), 0.0, _size.width()));
      r.setRight(std::clamp(r.right(), r.left(), _size.width()));
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

std::pair<int, int> RichTextPainter::wordBoundary(int offset) const {
  const TextSelection s = wordAt(_flat.text, offset);
  return {s.start(), s.end()};
}

void RichTextPainter::paint(Canvas& canvas, QPointF offset) const {
  if (_block) canvas.drawText(_block, offset);
}

}  // namespace tk
