#include "toolkit/painting/text_painter.h"

#include "toolkit/painting/canvas.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QTextOption>
#include <cmath>

namespace tk {

TextStyle TextStyle::merge(const TextStyle& o) const {
  TextStyle r = *this;
  if (o.color) r.color = o.color;
  if (o.fontSize) r.fontSize = o.fontSize;
  if (o.fontWeight) r.fontWeight = o.fontWeight;
  if (o.fontFamily) r.fontFamily = o.fontFamily;
  if (o.italic) r.italic = o.italic;
  if (o.letterSpacing) r.letterSpacing = o.letterSpacing;
  if (o.height) r.height = o.height;
  if (o.tabularFigures) r.tabularFigures = o.tabularFigures;
  return r;
}

QFont TextStyle::toFont(double textScale) const {
  QFont f(fontFamily.value_or(QStringLiteral("Noto Sans")));
  f.setPixelSize(std::max(1, int(std::lround(resolvedFontSize() * textScale))));
  // Fractional sizes matter for scaled text; pixelSize is integral, so prefer point size at
  // 72 dpi equivalence when fractional.
  const double px = resolvedFontSize() * textScale;
  if (std::abs(px - std::round(px)) > 0.01) f.setPointSizeF(px * 72.0 / 96.0);
  f.setWeight(QFont::Weight(std::clamp(fontWeight.value_or(400), 100, 900)));
  f.setItalic(italic.value_or(false));
  if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing * textScale);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

void TextBlock::draw(QPainter& p, QPointF offset) const {
  p.setPen(_color);
  for (const auto& l : _lines)
    for (qsizetype i = 0; i < l.glyphs.size(); ++i) {
      if (size_t(i) < l.colors.size()) p.setPen(l.colors[size_t(i)]);
      p.drawGlyphRun(offset + l.origin, l.glyphs[i]);
    }
}

void TextPainter::markDirty() {
  _dirty = true;
  _metrics.reset();
  _minIntrinsic.reset();
  _maxIntrinsic.reset();
}

void TextPainter::setText(QString t) {
  if (t == _text) return;
  _text = std::move(t);
  markDirty();
}
void TextPainter::setStyle(TextStyle s) {
  if (s == _style) return;
  _style = std::move(s);
  markDirty();
}
void TextPainter::setTextAlign(TextAlign a) {
  if (a == _align) return;
  _align = a;
  _dirty = true;
}
void TextPainter::setTextDirection(TextDirection d) {
  if (d == _direction) return;
  _direction = d;
  markDirty();
}
void TextPainter::setMaxLines(std::optional<int> n) {
  if (n == _maxLines) return;
  _maxLines = n;
  _dirty = true;
}
void TextPainter::setEllipsis(QString e) {
  if (e == _ellipsis) return;
  _ellipsis = std::move(e);
  _dirty = true;
}
void TextPainter::setTextScale(double s) {
  if (s == _scale) return;
  _scale = s;
  markDirty();
}
void TextPainter::setSoftWrap(bool w) {
  if (w == _softWrap) return;
  _softWrap = w;
  markDirty();
}

double TextPainter::preferredLineHeight() const {
  if (_style.height) return *_style.height * _style.resolvedFontSize() * _scale;
  if (_metrics) return _metrics->height();
  return QFontMetricsF(_style.toFont(_scale)).height();
}

double TextPainter::naturalWidth(double wrapWidth) const {
  QTextLayout l(_text, _style.toFont(_scale));
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  if (wrapWidth == 0) opt.setWrapMode(QTextOption::WordWrap);
  l.setTextOption(opt);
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

double TextPainter::minIntrinsicWidth() {
  if (!_minIntrinsic) _minIntrinsic = _softWrap ? naturalWidth(0) : maxIntrinsicWidth();
  return *_minIntrinsic;
}

double TextPainter::maxIntrinsicWidth() {
  if (!_maxIntrinsic) _maxIntrinsic = naturalWidth(1e9);
  return *_maxIntrinsic;
}

void TextPainter::layout(double minWidth, double maxWidth) {
  if (!_dirty && minWidth == _laidMin && maxWidth == _laidMax) return;
  _dirty = false;
  _laidMin = minWidth;
  _laidMax = maxWidth;
  if (!_metrics) {
    _font = _style.toFont(_scale);
    _metrics = std::make_shared<QFontMetricsF>(_font);
  }
  const QFont& font = _font;
  const QFontMetricsF& fm = *_metrics;
  const double wrapWidth = (_softWrap && std::isfinite(maxWidth)) ? std::max(0.0, maxWidth) : 1e9;
  const double lineHeight = preferredLineHeight();
  // With a height factor, the extra leading is split above and below the glyphs.
  const double leadingTop = (lineHeight - fm.height()) / 2.0;

  auto block = std::make_shared<TextBlock>();
  block->_color = _style.resolvedColor();
  QTextOption opt;
  opt.setWrapMode(_softWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  opt.setTextDirection(_direction == TextDirection::rtl ? Qt::RightToLeft : Qt::LeftToRight);

  // Break into lines first, on a scratch layout, to know where each one starts.
  std::vector<std::pair<int, int>> ranges;
  std::vector<double> widths;
  auto scratch = std::make_unique<QTextLayout>(_text, font);
  scratch->setTextOption(opt);
  scratch->beginLayout();
  for (;;) {
    QTextLine line = scratch->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(wrapWidth);
    line.setPosition(QPointF(0, 0));
    ranges.emplace_back(line.textStart(), line.textLength());
    widths.push_back(line.naturalTextWidth());
  }
  scratch->endLayout();
  // One line shown as laid out (the common label): keep the scratch layout as the line.
  const bool reuseScratch = ranges.size() == 1 && !_text.contains(QLatin1Char('\n'));
  if (ranges.empty()) ranges.emplace_back(0, 0), widths.push_back(0);
  _exceeded = _maxLines && int(ranges.size()) > *_maxLines;
  const size_t shown = _exceeded ? size_t(*_maxLines) : ranges.size();

  double contentWidth = 0;
  std::vector<QString> lineTexts;
  for (size_t i = 0; i < shown; ++i) {
    QString t = _text.mid(ranges[i].first, ranges[i].second);
    const bool last = i + 1 == shown;
    if (last && _exceeded && !_ellipsis.isEmpty()) {
      // The cut line takes the rest of the text, elided to fit.
      t = fm.elidedText(_text.mid(ranges[i].first).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                        _direction == TextDirection::rtl ? Qt::ElideLeft : Qt::ElideRight,
                        std::isfinite(maxWidth) ? maxWidth : 1e9);
      widths[i] = fm.horizontalAdvance(t);
    }
    while (t.endsWith(QLatin1Char('\n'))) t.chop(1);
    lineTexts.push_back(t);
    contentWidth = std::max(contentWidth, widths[i]);
  }
  contentWidth = std::ceil(contentWidth);
  const double boxWidth = std::clamp(contentWidth, minWidth, std::isfinite(maxWidth) ? std::max(minWidth, maxWidth) : 1e18);
  double y = 0;
  for (size_t i = 0; i < shown; ++i) {
    TextBlock::Line line;
    double w = 0;
    if (reuseScratch) {
      line.layout = std::move(scratch);
      w = widths[0];
    } else {
      line.layout = std::make_unique<QTextLayout>(lineTexts[i], font);
      QTextOption lo = opt;
      lo.setWrapMode(QTextOption::NoWrap);
      line.layout->setTextOption(lo);
      line.layout->beginLayout();
      QTextLine ql = line.layout->createLine();
      if (ql.isValid()) {
        ql.setLineWidth(1e9);
        ql.setPosition(QPointF(0, 0));
        w = ql.naturalTextWidth();
      }
      line.layout->endLayout();
    }
    line.glyphs = line.layout->glyphRuns();
    TextAlign a = _align;
    if (a == TextAlign::start) a = _direction == TextDirection::rtl ? TextAlign::right : TextAlign::left;
    if (a == TextAlign::end) a = _direction == TextDirection::rtl ? TextAlign::left : TextAlign::right;
    double x = 0;
    if (a == TextAlign::right) x = boxWidth - w;
    if (a == TextAlign::center) x = (boxWidth - w) / 2.0;
    line.origin = QPointF(x, y + leadingTop);
    if (i == 0) _firstBaseline = leadingTop + fm.ascent();
    block->_lines.push_back(std::move(line));
    y += lineHeight;
  }
  _size = QSizeF(boxWidth, std::ceil(y));
  // The glyphs' ink, from the shaped runs (accents and italics may overhang the line box).
  QRectF ink;
  for (const auto& l : block->_lines)
    for (const auto& run : l.glyphs) {
      const QRawFont raw = run.rawFont();
      const auto indexes = run.glyphIndexes();
      const auto positions = run.positions();
      for (qsizetype g = 0; g < indexes.size(); ++g) {
        const QRectF r = raw.boundingRect(indexes[g]).translated(positions[g] + l.origin);
        if (r.isEmpty()) continue;
        ink = ink.isNull() ? r : ink.united(r);
      }
    }
  block->_bounds = ink.isNull() ? QRectF() : ink.adjusted(-1, -1, 1, 1);
  _block = std::move(block);
}

void TextPainter::paint(Canvas& canvas, QPointF offset) const {
  if (_block) canvas.drawText(_block, offset);
}

}  // namespace tk
