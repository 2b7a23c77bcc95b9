/*
 * Builds a small set of decorative outlines, each as a function-local static that is created on
 * first call and then returned by reference. Custom shapes start from a few points of one sector,
 * which are repeated round (0.5, 0.5), flattened into vertex and rounding lists and turned into a
 * polygon. Shapes whose raw points leave the unit square are normalized as the last step.
 */
#include "app/tavik_ui/shapes/material_shapes.h"

#include <cmath>
#include <numbers>

namespace tavik::MaterialShapes {

namespace {
constexpr double kPi = std::numbers::pi;
}

// Sine and cosine are computed once and captured by value, so the returned function can outlive
// this call. For -π/2 it maps (x, y) to (y, -x), taking (1, 0) to (0, -1).
PointTransformer _rotated(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return [=](Point p) { return Point{c * p.x - s * p.y, s * p.x + c * p.y}; };
}

std::vector<_PointNRound> _doRepeat(const std::vector<_PointNRound>& points, int reps, bool mirroring) {
  const Point center{0.5, 0.5};
  const size_t n = points.size();
  std::vector<_PointNRound> out;
  if (!mirroring) {
    for (size_t k = 0; k < n * size_t(reps); ++k) {
      const _PointNRound& p = points[k % n];
      // k / n is deliberately an integer division: it gives the repetition number, not a fraction.
      // With 2 points and 6 repetitions, k = 5 gives 2, a turn of 120 degrees. This branch works
      // in degrees, the mirrored one in radians.
      out.push_back({p.o.rotate(double(k / n) * 360.0 / reps), p.r});
    }
    return out;
  }
  // Mirroring is easier in polar form: each point becomes an angle and a distance from the centre,
  // and only the angle changes between sections.
  std::vector<double> angles, distances;
  for (const auto& p : points) {
    const Point d = p.o - center;
    angles.push_back(std::atan2(d.y, d.x));
    distances.push_back(d.distance());
  }
  const int sections = 2 * reps;
  const double sectionAngle = 2 * kPi / sections;
  for (int s = 0; s < sections; ++s) {
    const bool even = s % 2 == 0;
    // Odd sections run the points backwards and leave out the first, which the even one placed.
    for (size_t k = even ? 0 : 1; k < n; ++k) {
      const size_t i = even ? k : n - k;
      // An odd section reflects the one before it about the ray at s * sectionAngle + angles[0].
      // For the clover the angles are about -90 and -69.4 degrees and a section is 45, so section
      // 1 puts its point at -20.6, the mirror image of -69.4 about -45.
      const double a = even ? s * sectionAngle + angles[i] : s * sectionAngle + sectionAngle - angles[i] + 2 * angles[0];
      out.push_back({center + directionVectorFromAngle(a) * distances[i], points[i].r});
    }
  }
  return out;
}

RoundedPolygon _customPolygon(const std::vector<_PointNRound>& points, int repetitions, bool mirroring) {
  const auto repeated = _doRepeat(points, repetitions, mirroring);
  // The vertices are flat x, y pairs, so this list is twice as long as the roundings, which hold
  // one entry per vertex in the same order.
  std::vector<double> vertices;
  std::vector<CornerRounding> roundings;
  for (const auto& p : repeated) {
    vertices.push_back(p.o.x);
    vertices.push_back(p.o.y);
    roundings.push_back(p.r);
  }
  return RoundedPolygon::fromVertices(vertices, {{}, roundings, 0.5, 0.5});
}

const RoundedPolygonRef& circle() {
  static const RoundedPolygonRef p = std::make_shared<const RoundedPolygon>(
      RoundedPolygon::circle(10, 0.5, 0.5, 0.5));
  return p;
}

const RoundedPolygonRef& cookie6Sided() {
  static const RoundedPolygonRef p = std::make_shared<const RoundedPolygon>(
      _customPolygon({{{0.723, 0.884}, {0.394, 0}}, {{0.5, 1.099}, {0.398, 0}}}, 6).normalized());
  return p;
}

const RoundedPolygonRef& cookie9Sided() {
  static const RoundedPolygonRef p = std::make_shared<const RoundedPolygon>(
      RoundedPolygon::star(9, 1, 0.8, {0.5, 0}).transformed(_rotated(-kPi / 2)).normalized());
  return p;
}

const RoundedPolygonRef& cookie12Sided() {
  static const RoundedPolygonRef p = std::make_shared<const RoundedPolygon>(
      RoundedPolygon::star(12, 1, 0.8, {0.5, 0}).transformed(_rotated(-kPi / 2)).normalized());
  return p;
}

const RoundedPolygonRef& clover4Leaf() {
  static const RoundedPolygonRef p = std::make_shared<const RoundedPolygon>(
      _customPolygon({{{0.5, 0.074}, {0, 0}}, {{0.725, -0.099}, {0.476, 0}}}, 4, true).normalized());
  return p;
}

const RoundedPolygonRef& roundedSquare() {
  static const RoundedPolygonRef p = std::make_shared<const RoundedPolygon>(
      RoundedPolygon::rectangle(0.9, 0.9, {0.28, 1}, 0.5, 0.5));
  return p;
}

}  // namespace tavik::MaterialShapes
