/*
 * Computes the filled, stroked and blended forms of a rectangle's outline. Blending is a
 * negotiation: the static lerp asks the target border, then the source, and a null answer passes
 * the question on until only a jump between the two is left. The concrete border answers for its
 * own kind and leaves the rest to the base class, which knows only how to scale. The inner path,
 * the insets and the stroke work from the same width and alignment, so what is drawn matches the
 * space reported.
 */
#include "toolkit/painting/shape_border.h"

#include "toolkit/animation/tween.h"

#include <algorithm>

namespace tk {

void ShapeBorder::paintInterior(Canvas& canvas, const QRectF& rect, const Paint& paint, TextDirection direction) const {
  canvas.drawPath(getOuterPath(rect, direction), paint);
}

// Null for a real border sends lerp on to the other side; with none, t = 0.25 gives this border at
// a quarter of its size.
ShapeBorderRef ShapeBorder::lerpFrom(const ShapeBorder* a, double t) const {
  return a ? nullptr : scale(t);
}

ShapeBorderRef ShapeBorder::lerpTo(const ShapeBorder* b, double t) const {
  return b ? nullptr : scale(1 - t);
}

// With one side null the other grows in or shrinks away; with both null the result is null. Two
// kinds that cannot blend give a at t = 0.4 and b at t = 0.5.
ShapeBorderRef ShapeBorder::lerp(const ShapeBorderRef& a, const ShapeBorderRef& b, double t) {
  ShapeBorderRef result;
  if (b) result = b->lerpFrom(a.get(), t);
  if (!result && a) result = a->lerpTo(b.get(), t);
  if (result) return result;
  return t < 0.5 ? a : b;
}

BorderSide scaleSide(const BorderSide& side, double t) {
  BorderSide s = side;
  s.width = std::max(0.0, side.width * t);
  return s;
}

BorderSide lerpValue(const BorderSide& a, const BorderSide& b, double t) {
  // Exact ends return the side untouched, so a zero-width side keeps its own colour there instead
  // of the transparent one used in between.
  if (t == 0) return a;
  if (t == 1) return b;
  BorderSide s;
  // A side of width 0 draws nothing, so its colour fades rather than blends.
  QColor ca = a.color, cb = b.color;
  if (a.width <= 0) ca.setAlpha(0);
  if (b.width <= 0) cb.setAlpha(0);
  s.color = lerpValue(ca, cb, t);
  s.width = std::max(0.0, a.width + (b.width - a.width) * t);
  s.strokeAlign = a.strokeAlign + (b.strokeAlign - a.strokeAlign) * t;
  return s;
}

// A negative delta shrinks: radius 8 with delta -3 becomes 5, with delta -10 it stops at 0. Only
// the radii are clamped; a delta below minus half the width leaves a rectangle of negative width.
RRect inflateRRect(const RRect& r, double delta) {
  auto grow = [delta](Radius x) { return Radius{std::max(0.0, x.x + delta), std::max(0.0, x.y + delta)}; };
  const BorderRadius& b = r.radii;
  return RRect(r.rect.adjusted(-delta, -delta, delta, delta),
               BorderRadius{grow(b.topLeft), grow(b.topRight), grow(b.bottomLeft), grow(b.bottomRight)});
}

// With width 4 and alignment -1 the path moves in by 2, so the stroke covers the 4 pixels inside
// the edge; alignment 1 moves it out by 2 instead.
void strokeRRectOutline(Canvas& canvas, const RRect& outline, const BorderSide& side, bool superellipse) {
  if (side.width <= 0) return;
  // The stroke is centred on its path: move the path by half the width towards the alignment.
  const RRect centre = inflateRRect(outline, side.strokeAlign * side.width / 2);
  Paint stroke = Paint::ofColor(side.color);
  stroke.style = PaintingStyle::stroke;
  stroke.strokeWidth = side.width;
  if (superellipse)
    canvas.drawPath(superellipsePath(centre), stroke);
  else
    canvas.drawRRect(centre, stroke);
}

// Width 4 takes 4, 2 or 0 pixels at alignment -1, 0 or 1; beyond 1 the inset would turn negative,
// hence the clamp.
EdgeInsets RoundedSuperellipseBorder::dimensions() const { return EdgeInsets::all(std::max(0.0, strokeInset(side))); }

QPainterPath RoundedSuperellipseBorder::getOuterPath(const QRectF& rect, TextDirection) const {
  return superellipsePath(borderRadius.toRRect(rect));
}

QPainterPath RoundedSuperellipseBorder::getInnerPath(const QRectF& rect, TextDirection) const {
  return superellipsePath(inflateRRect(borderRadius.toRRect(rect), -std::max(0.0, strokeInset(side))));
}

void RoundedSuperellipseBorder::paint(Canvas& canvas, const QRectF& rect, TextDirection) const {
  strokeRRectOutline(canvas, borderRadius.toRRect(rect), side, true);
}

ShapeBorderRef RoundedSuperellipseBorder::scale(double t) const {
  return std::make_shared<RoundedSuperellipseBorder>(lerpValue(BorderRadius{}, borderRadius, t), scaleSide(side, t));
}

// The cast gives null both for another kind and for a null a; the base call then tells the two
// apart.
ShapeBorderRef RoundedSuperellipseBorder::lerpFrom(const ShapeBorder* a, double t) const {
  if (const auto* o = dynamic_cast<const RoundedSuperellipseBorder*>(a))
    return std::make_shared<RoundedSuperellipseBorder>(lerpValue(o->borderRadius, borderRadius, t),
                                                       lerpValue(o->side, side, t));
  return ShapeBorder::lerpFrom(a, t);
}

ShapeBorderRef RoundedSuperellipseBorder::lerpTo(const ShapeBorder* b, double t) const {
  if (const auto* o = dynamic_cast<const RoundedSuperellipseBorder*>(b))
    return std::make_shared<RoundedSuperellipseBorder>(lerpValue(borderRadius, o->borderRadius, t),
                                                       lerpValue(side, o->side, t));
  return ShapeBorder::lerpTo(b, t);
}

// The class is final, so a successful cast means exactly the same kind.
bool RoundedSuperellipseBorder::equals(const ShapeBorder& other) const {
  const auto* o = dynamic_cast<const RoundedSuperellipseBorder*>(&other);
  return o && o->borderRadius == borderRadius && o->side == side;
}

}  // namespace tk
