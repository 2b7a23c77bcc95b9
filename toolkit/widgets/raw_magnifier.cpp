/*
 * Draws a magnifier by pushing a compositing layer that is kept from one paint to the next and
 * given fresh geometry each time. The setters skip equal values and otherwise ask for a repaint
 * only, since none of these properties affects layout.
 */
#include "toolkit/widgets/raw_magnifier.h"

namespace tk {

void RenderRawMagnifier::setFocalPointOffset(QPointF p) {
  if (p == _focal) return;
  _focal = p;
  markNeedsPaint();
}

void RenderRawMagnifier::setMagnification(double m) {
  if (m == _magnification) return;
  _magnification = m;
  markNeedsPaint();
}

void RenderRawMagnifier::setBorderRadius(double r) {
  if (r == _radius) return;
  _radius = r;
  markNeedsPaint();
}

void RenderRawMagnifier::paint(PaintingContext& context, QPointF offset) {
  // The cast yields null on the first paint, when no layer is stored yet; later paints reuse the
  // one saved by setLayer below.
  auto l = std::dynamic_pointer_cast<MagnifierLayer>(layer());
  if (!l) l = std::make_shared<MagnifierLayer>();
  const QRectF rect(offset, size());
  QPainterPath clip;
  if (_radius > 0) {
    // Held to half the shorter side so opposite corners cannot overlap: a radius of 30 on a 100 x
    // 40 box becomes 20. With radius 0 the clip path stays empty.
    const double r = std::min(_radius, std::min(rect.width(), rect.height()) / 2);
    clip.addRoundedRect(rect, r, r);
  }
  l->setGeometry(rect, _focal, _magnification, clip);
  context.pushLayer(l, [this](PaintingContext& c, QPointF o) {
    if (_child) c.paintChild(*_child, o);
  }, offset);
  setLayer(l);
}

std::unique_ptr<RenderObject> RawMagnifier::createRenderObject(BuildContext& c) const {
  return createConfigured<RenderRawMagnifier>(*this, c);
}

void RawMagnifier::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& m = static_cast<RenderRawMagnifier&>(r);
  m.setFocalPointOffset(focalPointOffset);
  m.setMagnification(magnification);
  m.setBorderRadius(borderRadius);
}

}  // namespace tk
