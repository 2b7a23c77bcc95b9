/*
 * Paints a card's shadows along its shape, skipping the area an opaque card will cover. The clip
 * is set up first and applies to every shadow drawn after it. The shadow list is held by pointer
 * and not owned, so it must outlive the painter.
 */
#include "app/features/dashboard/ui/card_shadow_painter.h"

#include "app/features/dashboard/dashboard_card_geometry.h"

namespace ov {

CardShadowPainter::CardShadowPainter(tk::ShapeBorderRef shape, const std::vector<tk::BoxShadow>* shadows,
                                     bool opaque, tk::TextDirection direction)
    : _shape(std::move(shape)), _shadows(shadows), _opaque(opaque), _direction(direction) {}

void CardShadowPainter::paint(tk::Canvas& canvas, QSizeF size) {
  const QRectF rect(QPointF(0, 0), size);
  const double w = size.width(), h = size.height();
  canvas.save();
  if (_opaque) {
    const QPainterPath outline = _shape->getOuterPath(rect, _direction);
    const auto inset = opaqueInteriorInset(w, h, [&outline](QPointF p) { return outline.contains(p); });
    if (inset) {
      const double i = *inset;
      // Everything the shadows can reach, less the two rectangles the card covers.
      double reach = 0;
      // Three sigmas cover practically all of a blur; spread and offset push it further out.
      for (const tk::BoxShadow& s : *_shadows)
        reach = std::max(reach, s.blurSigma() * 3 + s.spreadRadius + std::abs(s.offset.y()) + std::abs(s.offset.x()));
      QPainterPath area;
      area.addRect(rect.adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1));
      QPainterPath across, down;
      // For a 200 by 100 card with inset 12, this spans x 12 to 188 and the other x 1 to 199,
      // leaving the corners and a 1 px rim unclipped.
      across.addRect(QRectF(QPointF(i, 1), QPointF(w - i, h - 1)));
      down.addRect(QRectF(QPointF(1, i), QPointF(w - 1, h - i)));
      canvas.clipPath(area.subtracted(across.united(down)));
    }
  }
  for (const tk::BoxShadow& s : *_shadows) {
    tk::Paint p = tk::Paint::ofColor(s.color);
    p.maskBlurSigma = s.blurSigma();
    const QRectF r = rect.translated(s.offset).adjusted(-s.spreadRadius, -s.spreadRadius, s.spreadRadius, s.spreadRadius);
    canvas.drawPath(_shape->getOuterPath(r, _direction), p);
  }
  canvas.restore();
}

bool CardShadowPainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const CardShadowPainter*>(&old);
  if (!o) return true;
  // Shapes compare by value but shadows by address, so editing the same list in place does not
  // cause a repaint.
  return !(*o->_shape == *_shape) || o->_shadows != _shadows || o->_opaque != _opaque || o->_direction != _direction;
}

}  // namespace ov
