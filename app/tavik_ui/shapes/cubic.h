#pragma once
#include <array>
#include <cmath>
#include <functional>

namespace tavik {

// Shape geometry works in a unit square; distances below this are the same point.
inline constexpr double kDistanceEpsilon = 1e-5;

struct Point {
  double x = 0;
  double y = 0;

  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator*(double k) const { return {x * k, y * k}; }
  Point operator/(double k) const { return {x / k, y / k}; }
  bool operator==(const Point&) const = default;
  double dot(Point o) const { return x * o.x + y * o.y; }
  double distance() const { return std::hypot(x, y); }
  double distanceSquared() const { return x * x + y * y; }
  Point rotate90() const { return {-y, x}; }
  Point getDirection() const { return *this / distance(); }
  // Turned about (0.5, 0.5) by an angle in degrees.
  Point rotate(double degrees) const;
  Point transformed(const std::function<Point(Point)>& f) const { return f(*this); }
};

using PointTransformer = std::function<Point(Point)>;

Point directionVector(double dx, double dy);
Point directionVectorFromAngle(double angle);
Point interpolate(Point a, Point b, double t);

// One cubic Bézier: anchor 0, control 0, control 1, anchor 1, as eight doubles.
class Cubic {
 public:
  Cubic() = default;
  explicit Cubic(const std::array<double, 8>& points) : _p(points) {}
  Cubic(Point a0, Point c0, Point c1, Point a1) : _p{a0.x, a0.y, c0.x, c0.y, c1.x, c1.y, a1.x, a1.y} {}

  static Cubic straightLine(double x0, double y0, double x1, double y1);
  static Cubic circularArc(double centerX, double centerY, double x0, double y0, double x1, double y1);
  static Cubic empty(double x, double y) { return Cubic({x, y, x, y, x, y, x, y}); }

  const std::array<double, 8>& points() const { return _p; }
  double anchor0X() const { return _p[0]; }
  double anchor0Y() const { return _p[1]; }
  double control0X() const { return _p[2]; }
  double control0Y() const { return _p[3]; }
  double control1X() const { return _p[4]; }
  double control1Y() const { return _p[5]; }
  double anchor1X() const { return _p[6]; }
  double anchor1Y() const { return _p[7]; }
  Point anchor0() const { return {_p[0], _p[1]}; }
  Point anchor1() const { return {_p[6], _p[7]}; }

  Point pointOnCurve(double t) const;
  // Both anchors closer than the tolerance in x and in y; controls are ignored.
  bool zeroLength() const;
  std::pair<Cubic, Cubic> split(double t) const;
  Cubic reverse() const;
  Cubic transformed(const PointTransformer& f) const;
  // The box of the anchors and controls (not the curve's exact extent): minX, minY, maxX, maxY.
  std::array<double, 4> calculateBounds() const;
  Cubic withAnchor1(Point p) const;
  bool operator==(const Cubic&) const = default;

 private:
  std::array<double, 8> _p{};
};

}  // namespace tavik
