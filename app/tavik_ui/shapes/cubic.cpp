/*
 * Does the point and cubic Bézier arithmetic that shapes are built from. Lines and arcs both
 * become the same eight doubles, x and y in turn from anchor 0 to anchor 1, so splitting,
 * reversing and transforming need no case for either. Curve operations return new values and leave
 * their source as it was.
 */
#include "app/tavik_ui/shapes/cubic.h"

#include <algorithm>
#include <numbers>

namespace tavik {

// With y pointing down, a positive angle turns clockwise: (1, 0.5) by 90 degrees becomes (0.5, 1).
Point Point::rotate(double degrees) const {
  const double a = degrees * std::numbers::pi / 180.0;
  const double dx = x - 0.5, dy = y - 0.5;
  return {dx * std::cos(a) - dy * std::sin(a) + 0.5, dx * std::sin(a) + dy * std::cos(a) + 0.5};
}

// The vector must not be zero, as 0 / 0 would make both parts NaN.
Point directionVector(double dx, double dy) {
  const double d = std::hypot(dx, dy);
  return {dx / d, dy / d};
}

Point directionVectorFromAngle(double angle) { return {std::cos(angle), std::sin(angle)}; }

Point interpolate(Point a, Point b, double t) { return {a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t}; }

// Controls at one and two thirds make the point move evenly with t: t = 0.25 lies a quarter of the
// way along.
Cubic Cubic::straightLine(double x0, double y0, double x1, double y1) {
  return Cubic({x0, y0, x0 + (x1 - x0) / 3.0, y0 + (y1 - y0) / 3.0, x0 + (x1 - x0) * 2.0 / 3.0,
                y0 + (y1 - y0) * 2.0 / 3.0, x1, y1});
}

// Both ends should lie at the same distance from the centre, since the radius is measured from the
// start alone.
Cubic Cubic::circularArc(double cx, double cy, double x0, double y0, double x1, double y1) {
  const Point p0d = directionVector(x0 - cx, y0 - cy);
  const Point p1d = directionVector(x1 - cx, y1 - cy);
  const Point r0 = p0d.rotate90(), r1 = p1d.rotate90();
  // Tests whether the end lies on the side that the start's quarter turn points to. This picks the
  // shorter way round, so an arc spans at most half a circle.
  const bool clockwise = r0.dot({x1 - cx, y1 - cy}) >= 0;
  const double cosa = p0d.dot(p1d);
  // Below about 2.6 degrees a line is close enough, and the division by 1 - cosa, which nears 0,
  // is avoided.
  if (cosa > 0.999) return straightLine(x0, y0, x1, y1);
  // The distance of each control from its anchor along the tangent. For a quarter circle of radius
  // 1, cosa is 0 and k is 4/3 * (√2 - 1), about 0.552; from (1, 0) to (0, 1) the controls are (1,
  // 0.552) and (0.552, 1).
  const double k = std::hypot(x0 - cx, y0 - cy) * 4.0 / 3.0 *
                   (std::sqrt(2.0 * (1.0 - cosa)) - std::sqrt(1.0 - cosa * cosa)) / (1.0 - cosa) *
                   (clockwise ? 1.0 : -1.0);
  return Cubic({x0, y0, x0 + r0.x * k, y0 + r0.y * k, x1 - r1.x * k, y1 - r1.y * k, x1, y1});
}

Point Cubic::pointOnCurve(double t) const {
  const double u = 1 - t;
  const double b0 = u * u * u, b1 = 3 * t * u * u, b2 = 3 * t * t * u, b3 = t * t * t;
  return {_p[0] * b0 + _p[2] * b1 + _p[4] * b2 + _p[6] * b3, _p[1] * b0 + _p[3] * b1 + _p[5] * b2 + _p[7] * b3};
}

bool Cubic::zeroLength() const {
  return std::fabs(_p[0] - _p[6]) < kDistanceEpsilon && std::fabs(_p[1] - _p[7]) < kDistanceEpsilon;
}

// De Casteljau's construction: repeated interpolation yields the controls of both halves. They
// share the one `mid` value, so they join without a gap.
std::pair<Cubic, Cubic> Cubic::split(double t) const {
  const Point a0 = anchor0(), c0{_p[2], _p[3]}, c1{_p[4], _p[5]}, a1 = anchor1();
  const Point ab = interpolate(a0, c0, t), bc = interpolate(c0, c1, t), cd = interpolate(c1, a1, t);
  const Point abc = interpolate(ab, bc, t), bcd = interpolate(bc, cd, t);
  const Point mid = pointOnCurve(t);
  return {Cubic(a0, ab, abc, mid), Cubic(mid, bcd, cd, a1)};
}

Cubic Cubic::reverse() const { return Cubic({_p[6], _p[7], _p[4], _p[5], _p[2], _p[3], _p[0], _p[1]}); }

Cubic Cubic::transformed(const PointTransformer& f) const {
  std::array<double, 8> out{};
  for (int i = 0; i < 8; i += 2) {
    const Point q = f({_p[i], _p[i + 1]});
    out[i] = q.x;
    out[i + 1] = q.y;
  }
  return Cubic(out);
}

std::array<double, 4> Cubic::calculateBounds() const {
  if (zeroLength()) return {_p[0], _p[1], _p[0], _p[1]};
  // A Bézier curve stays within the hull of its four points, so this box contains it but may be
  // larger.
  double minX = _p[0], minY = _p[1], maxX = _p[0], maxY = _p[1];
  for (int i = 2; i < 8; i += 2) {
    minX = std::min(minX, _p[i]);
    maxX = std::max(maxX, _p[i]);
    minY = std::min(minY, _p[i + 1]);
    maxY = std::max(maxY, _p[i + 1]);
  }
  return {minX, minY, maxX, maxY};
}

// Control 1 stays where it is, so a large move also changes the direction in which the curve
// arrives.
Cubic Cubic::withAnchor1(Point p) const {
  std::array<double, 8> out = _p;
  out[6] = p.x;
  out[7] = p.y;
  return Cubic(out);
}

}  // namespace tavik
