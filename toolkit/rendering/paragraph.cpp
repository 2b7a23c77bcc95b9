#include "toolkit/rendering/paragraph.h"

namespace tk {

RenderParagraph::RenderParagraph(QString text, TextStyle style) {
  _painter.setText(std::move(text));
  _painter.setStyle(std::move(style));
}

void RenderParagraph::textChanged() { markNeedsLayout(); }

void RenderParagraph::setText(const QString& t) {
  if (t == _painter.text()) return;
  _painter.setText(t);
  textChanged();
}
void RenderParagraph::setStyle(const TextStyle& s) {
  if (s == _painter.style()) return;
  // A colour-only change needs a repaint of a fresh layout, not a new size.
  _painter.setStyle(s);
  textChanged();
}
void RenderParagraph::setTextAlign(TextAlign a) {
  _painter.setTextAlign(a);
  markNeedsPaint();
  markNeedsLayout();
}
void RenderParagraph::setTextDirection(TextDirection d) {
  _painter.setTextDirection(d);
  markNeedsLayout();
}
void RenderParagraph::setMaxLines(std::optional<int> n) {
  _painter.setMaxLines(n);
  markNeedsLayout();
}
void RenderParagraph::setOverflow(TextOverflow o) {
  if (o == _overflow) return;
  _overflow = o;
  _painter.setEllipsis(o == TextOverflow::ellipsis ? QStringLiteral("\u2026") : QString());
  markNeedsLayout();
}
void RenderParagraph::setSoftWrap(bool w) {
  _painter.setSoftWrap(w);
  markNeedsLayout();
}
void RenderParagraph::setTextScale(double s) {
  _painter.setTextScale(s);
  markNeedsLayout();
}

void RenderParagraph::performLayout() {
  const BoxConstraints& c = boxConstraints();
  _painter.layout(c.minWidth, c.hasBoundedWidth() ? c.maxWidth : kInfinity);
  setSize(c.constrain(_painter.size()));
  _needsClip = _overflow != TextOverflow::visible &&
               (_painter.width() > size().width() + 0.5 || _painter.height() > size().height() + 0.5 ||
                (_painter.didExceedMaxLines() && _overflow == TextOverflow::clip));
}

QSizeF RenderParagraph::computeDryLayout(const BoxConstraints& c) {
  TextPainter p = _painter;
  p.layout(c.minWidth, c.hasBoundedWidth() ? c.maxWidth : kInfinity);
  return c.constrain(p.size());
}

double RenderParagraph::computeMinIntrinsicHeight(double w) {
  TextPainter p = _painter;
  p.layout(0, w);
  return p.height();
}

void RenderParagraph::paint(PaintingContext& context, QPointF offset) {
  Canvas& c = context.canvas();
  if (_needsClip) {
    c.save();
    c.clipRect(QRectF(offset, size()));
    _painter.paint(c, offset);
    c.restore();
  } else {
    _painter.paint(c, offset);
  }
}

}  // namespace tk
