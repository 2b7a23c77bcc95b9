#pragma once
#include "toolkit/painting/decoration.h"

#include <memory>

namespace tk {

class ShapeBorder;
using ShapeBorderRef = std::shared_ptr<const ShapeBorder>;

// The outline of a shape that can be filled, stroked, clipped to, scaled and blended with
// another outline. Immutable; shared by reference.
class ShapeBorder {
 public:
  virtual ~ShapeBorder() = default;

  // How far the border eats into the rectangle it is given.
  virtual EdgeInsets dimensions() const = 0;
  virtual QPainterPath getOuterPath(const QRectF& rect, TextDirection direction = TextDirection::ltr) const = 0;
  // The outer path shrunk by the part of the stroke that lies inside it.
  virtual QPainterPath getInnerPath(const QRectF& rect, TextDirection direction = TextDirection::ltr) const = 0;
  virtual void paint(Canvas& canvas, const QRectF& rect, TextDirection direction = TextDirection::ltr) const = 0;
  // Fills the outer path with `paint`.
  virtual void paintInterior(Canvas& canvas, const QRectF& rect, const Paint& paint,
                             TextDirection direction = TextDirection::ltr) const;
  virtual ShapeBorderRef scale(double t) const = 0;

  // Blending from `a` (none allowed) to this border: the default handles only none, as this
  // border scaled by t; null means "no answer".
  virtual ShapeBorderRef lerpFrom(const ShapeBorder* a, double t) const;
  // Blending from this border to `b`: the default handles only none, as this border scaled by 1 − t.
  virtual ShapeBorderRef lerpTo(const ShapeBorder* b, double t) const;
  // b's lerpFrom, else a's lerpTo, else a jump at t = 0.5.
  static ShapeBorderRef lerp(const ShapeBorderRef& a, const ShapeBorderRef& b, double t);

  virtual bool equals(const ShapeBorder& other) const = 0;
  bool operator==(const ShapeBorder& other) const { return equals(other); }
};

// A border side scaled by t: the width times t, never negative; colour and alignment kept.
BorderSide scaleSide(const BorderSide& side, double t);
BorderSide lerpValue(const BorderSide& a, const BorderSide& b, double t);
// The part of a side's stroke that lies inside the edge, in logical pixels.
inline double strokeInset(const BorderSide& side) { return side.width * (1 - side.strokeAlign) / 2; }
// A rounded rectangle grown by `delta` on every side, the radii with it (never below zero).
RRect inflateRRect(const RRect& r, double delta);

// A rectangle with continuous (superellipse) corners, optionally outlined. A side of width 0
// outlines nothing, so the border only clips.
class RoundedSuperellipseBorder final : public ShapeBorder {
 public:
  explicit RoundedSuperellipseBorder(BorderRadius borderRadius = {}, BorderSide side = none())
      : borderRadius(borderRadius), side(side) {}
  static BorderSide none() { return BorderSide{QColor(0, 0, 0), 0.0, -1.0}; }

  const BorderRadius borderRadius;
  const BorderSide side;

  EdgeInsets dimensions() const override;
  QPainterPath getOuterPath(const QRectF& rect, TextDirection direction = TextDirection::ltr) const override;
  QPainterPath getInnerPath(const QRectF& rect, TextDirection direction = TextDirection::ltr) const override;
  void paint(Canvas& canvas, const QRectF& rect, TextDirection direction = TextDirection::ltr) const override;
  ShapeBorderRef scale(double t) const override;
  ShapeBorderRef lerpFrom(const ShapeBorder* a, double t) const override;
  ShapeBorderRef lerpTo(const ShapeBorder* b, double t) const override;
  bool equals(const ShapeBorder& other) const override;
};

// Strokes the outline of `outline` (superellipse or circular corners) with `side`, so that the
// stroke lies inside, on or outside the edge as the side's alignment says.
void strokeRRectOutline(Canvas& canvas, const RRect& outline, const BorderSide& side, bool superellipse);

}  // namespace tk
