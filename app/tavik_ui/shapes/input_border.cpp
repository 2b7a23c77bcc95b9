/*
 * Two input borders, one with a stroked rounded outline and one with none. AppInputBorder builds a
 * temporary shape from its radius and side for the outer path, the stroke and the fill, so these
 * three agree on the outline, and it computes only the inner path itself. Scaling, copying and
 * blending return new objects and leave the existing border unchanged. NoInputBorder has no state
 * of its own and hands out a shared instance instead.
 */
#include "app/tavik_ui/shapes/input_border.h"

namespace tavik {

tk::EdgeInsets AppInputBorder::dimensions() const { return tk::EdgeInsets::all(borderSide.width); }

QPainterPath AppInputBorder::getOuterPath(const QRectF& rect, tk::TextDirection direction) const {
  return _shape().getOuterPath(rect, direction);
}

QPainterPath AppInputBorder::getInnerPath(const QRectF& rect, tk::TextDirection) const {
  // The negative inflation moves the edge inward by the side's width, the same inset that
  // dimensions() reports.
  return tk::superellipsePath(tk::inflateRRect(borderRadius.toRRect(rect), -borderSide.width));
}

void AppInputBorder::paint(tk::Canvas& canvas, const QRectF& rect, tk::TextDirection direction) const {
  _shape().paint(canvas, rect, direction);
}

void AppInputBorder::paintInterior(tk::Canvas& canvas, const QRectF& rect, const tk::Paint& paint,
                                   tk::TextDirection direction) const {
  canvas.drawPath(_shape().getOuterPath(rect, direction), paint);
}

tk::ShapeBorderRef AppInputBorder::scale(double t) const {
  // Interpolating from a default radius stands in for multiplying the radius by t.
  return std::make_shared<AppInputBorder>(tk::scaleSide(borderSide, t), tk::lerpValue(tk::BorderRadius{}, borderRadius, t));
}

std::shared_ptr<const AppInputBorder> AppInputBorder::copyWith(std::optional<tk::BorderRadius> radius,
                                                               std::optional<tk::BorderSide> side) const {
  // The constructor takes the side first and the radius second, the reverse of this method's
  // parameters.
  return std::make_shared<AppInputBorder>(side.value_or(borderSide), radius.value_or(borderRadius));
}

std::shared_ptr<const tk::InputBorder> AppInputBorder::copyWithSide(const tk::BorderSide& side) const {
  return copyWith(std::nullopt, side);
}

tk::ShapeBorderRef AppInputBorder::lerpFrom(const tk::ShapeBorder* a, double t) const {
  if (const auto* o = dynamic_cast<const AppInputBorder*>(a))
    return std::make_shared<AppInputBorder>(tk::lerpValue(o->borderSide, borderSide, t),
                                            tk::lerpValue(o->borderRadius, borderRadius, t));
  // A null a also fails the cast above, so it must be told apart here from a border of another
  // kind, which gets null.
  if (!a) return scale(t);
  return nullptr;
}

tk::ShapeBorderRef AppInputBorder::lerpTo(const tk::ShapeBorder* b, double t) const {
  // Here this border is the t = 0 end, so the operands are swapped compared with lerpFrom. A null
  // b or another kind goes to the base class.
  if (const auto* o = dynamic_cast<const AppInputBorder*>(b))
    return std::make_shared<AppInputBorder>(tk::lerpValue(borderSide, o->borderSide, t),
                                            tk::lerpValue(borderRadius, o->borderRadius, t));
  return tk::ShapeBorder::lerpTo(b, t);
}

bool AppInputBorder::equals(const tk::ShapeBorder& other) const {
  // The pointer form of the cast gives null on a mismatch instead of throwing, and the next line
  // tests it before reading any field.
  const auto* o = dynamic_cast<const AppInputBorder*>(&other);
  return o && o->borderSide == borderSide && o->borderRadius == borderRadius;
}

const std::shared_ptr<const NoInputBorder>& NoInputBorder::instance() {
  // Built on the first call and kept until exit, so the returned reference stays valid for callers
  // that hold it.
  static const auto shared = std::make_shared<const NoInputBorder>();
  return shared;
}

QPainterPath NoInputBorder::getOuterPath(const QRectF& rect, tk::TextDirection) const {
  QPainterPath p;
  p.addRect(rect);
  return p;
}

QPainterPath NoInputBorder::getInnerPath(const QRectF& rect, tk::TextDirection direction) const {
  return getOuterPath(rect, direction);
}

void NoInputBorder::paintInterior(tk::Canvas& canvas, const QRectF& rect, const tk::Paint& paint, tk::TextDirection) const {
  canvas.drawRect(rect, paint);
}

}  // namespace tavik
