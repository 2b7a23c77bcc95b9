/*
 * Turns a box description into canvas drawings, a hit test and an in-between value for animation.
 * Shadows, fills and border all get their geometry from shapeFor, each with its own rectangle.
 * They are painted back to front: shadows, colour, gradient, then border.
 */
#include "toolkit/painting/decoration.h"

#include "toolkit/animation/tween.h"

#include <cmath>

namespace tk {

ShaderRef Gradient::createShader(const QRectF& r) const {
  switch (kind) {
    case Kind::linear: return Shader::linear(begin.withinRect(r), end.withinRect(r), colors, stops);
    case Kind::radial:
      // The radius is a fraction of the shorter side: 0.5 on a 200 x 80 box gives 40.
      return Shader::radial(center.withinRect(r), radius * std::min(r.width(), r.height()), colors, stops);
    case Kind::sweep: return Shader::sweep(center.withinRect(r), colors, stops, startAngle, endAngle);
  }
  return nullptr;
}

namespace {
Shape shapeFor(const BoxDecoration& d, const QRectF& r) {
  switch (d.shape) {
    case BoxShape::circle: {
      const double s = std::min(r.width(), r.height());
      return Shape::ofOval(QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s));
    }
    case BoxShape::superellipse: return Shape::ofPath(superellipsePath(RRect(r, d.borderRadius)));
    case BoxShape::rectangle:
      if (d.borderRadius.isZero()) return Shape::ofRect(r);
      return Shape::ofRRect(RRect(r, d.borderRadius));
  }
  return Shape::ofRect(r);
}
}  // namespace

QPainterPath BoxDecoration::outerPath(const QRectF& rect) const { return shapeFor(*this, rect).toPath(); }

void BoxDecoration::paint(Canvas& canvas, const QRectF& rect) const {
  for (const auto& s : boxShadow) {
    Paint p = Paint::ofColor(s.color);
    p.maskBlurSigma = s.blurSigma();
    const QRectF r = rect.translated(s.offset).adjusted(-s.spreadRadius, -s.spreadRadius, s.spreadRadius, s.spreadRadius);
    canvas.drawShape(shapeFor(*this, r), p);
  }
  const Shape shape = shapeFor(*this, rect);
  if (color) {
    Paint p = Paint::ofColor(*color);
    p.blendMode = backgroundBlendMode;
    canvas.drawShape(shape, p);
  }
  if (gradient) {
    Paint p;
    p.shader = gradient->createShader(rect);
    canvas.drawShape(shape, p);
  }
  if (border && border->width > 0) {
    // Stroke centred on an outline moved by the alignment.
    const double shift = border->width * border->strokeAlign / 2.0;
    const QRectF r = rect.adjusted(-shift, -shift, shift, shift);
    BoxDecoration inner = *this;
    auto grow = [shift](Radius x) { return Radius{std::max(0.0, x.x + shift), std::max(0.0, x.y + shift)}; };
    inner.borderRadius = {grow(borderRadius.topLeft), grow(borderRadius.topRight), grow(borderRadius.bottomLeft),
                          grow(borderRadius.bottomRight)};
    Paint p = Paint::ofColor(border->color);
    p.style = PaintingStyle::stroke;
    p.strokeWidth = border->width;
    canvas.drawShape(shapeFor(inner, r), p);
  }
}

EdgeInsets BoxDecoration::paintOutsets() const {
  EdgeInsets e;
  for (const auto& s : boxShadow) {
    // Three sigmas cover nearly all of a Gaussian. With sigma 4, spread 2 and a downward offset of
    // 6, reach is 14, giving 8 at the top and 20 at the bottom.
    const double reach = s.blurSigma() * 3 + s.spreadRadius;
    e.left = std::max(e.left, reach - s.offset.x());
    e.right = std::max(e.right, reach + s.offset.x());
    e.top = std::max(e.top, reach - s.offset.y());
    e.bottom = std::max(e.bottom, reach + s.offset.y());
  }
  if (border) {
    // The part of the stroke outside the edge: none at -1, half the width at 0, all of it at 1.
    const double o = border->width * (border->strokeAlign + 1) / 2;
    e = EdgeInsets{std::max(e.left, o), std::max(e.top, o), std::max(e.right, o), std::max(e.bottom, o)};
  }
  return e;
}

bool BoxDecoration::hitTest(QSizeF size, QPointF position) const {
  const QRectF r(QPointF(), size);
  switch (shape) {
    case BoxShape::circle: return QLineF(r.center(), position).length() <= std::min(r.width(), r.height()) / 2;
    case BoxShape::superellipse: return superellipsePath(RRect(r, borderRadius)).contains(position);
    case BoxShape::rectangle: return RRect(r, borderRadius).contains(position);
  }
  return true;
}

BoxDecoration lerpValue(const BoxDecoration& a, const BoxDecoration& b, double t) {
  // Fields not blended below, such as gradient, border and shape, switch from a to b at t = 0.5.
  BoxDecoration r = t < 0.5 ? a : b;
  // A missing colour counts as transparent black, so a fill on one side only fades in or out.
  const QColor ca = a.color.value_or(QColor(0, 0, 0, 0)), cb = b.color.value_or(QColor(0, 0, 0, 0));
  if (a.color || b.color) r.color = lerpValue(ca, cb, t);
  r.borderRadius = lerpValue(a.borderRadius, b.borderRadius, t);
  // Lists of different lengths are not blended; the copy chosen above keeps its own.
  if (a.boxShadow.size() == b.boxShadow.size()) {
    for (size_t i = 0; i < a.boxShadow.size(); ++i) {
      const auto &x = a.boxShadow[i], &y = b.boxShadow[i];
      r.boxShadow[i] = {lerpValue(x.color, y.color, t), lerpValue(x.offset, y.offset, t),
                        lerpValue(x.blurRadius, y.blurRadius, t), lerpValue(x.spreadRadius, y.spreadRadius, t)};
    }
  }
  return r;
}

}  // namespace tk
