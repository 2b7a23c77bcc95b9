#pragma once
#include "app/tavik_ui/shapes/cubic.h"

#include <QPainterPath>
#include <optional>
#include <vector>

namespace tavik {

// How a corner is rounded: an arc radius and a 0..1 smoothing of its joins with the sides.
struct CornerRounding {
  double radius = 0;
  double smoothing = 0;
  static CornerRounding unrounded() { return {}; }
};

// A run of consecutive cubics of an outline: a straight side, or the cubics of one corner.
struct Feature {
  enum class Kind { edge, corner };
  Kind kind = Kind::edge;
  std::vector<Cubic> cubics;
  // Corners only: the turn at the vertex goes the same way as the outline's winding.
  bool convex = false;

  static Feature edge(Cubic c) { return {Kind::edge, {c}, false}; }
  static Feature corner(std::vector<Cubic> cubics, bool convex) { return {Kind::corner, std::move(cubics), convex}; }
  bool isCorner() const { return kind == Kind::corner; }
  Feature transformed(const PointTransformer& f) const;
};

// The named arguments of a polygon made from vertices.
struct PolygonVertexOptions {
  CornerRounding rounding{};
  std::vector<CornerRounding> perVertexRounding;  // empty: `rounding` for every vertex
  std::optional<double> centerX;
  std::optional<double> centerY;
};

// A closed outline of cubics whose corners are rounded and optionally smoothed. Immutable; the
// constructors throw std::invalid_argument on bad vertex lists.
class RoundedPolygon {
 public:
  using VertexOptions = PolygonVertexOptions;

  // Flat vertex list x0, y0, x1, y1, ...; the centre is the vertices' mean unless both are given.
  static RoundedPolygon fromVertices(const std::vector<double>& vertices, const VertexOptions& options = {});
  // A NaN centre coordinate becomes the mean of the cubics' first anchors.
  static RoundedPolygon fromFeatures(std::vector<Feature> features, double centerX = std::nan(""),
                                     double centerY = std::nan(""));
  // Regular polygon: vertex i at angle i·2π/n on a circle of `radius` about the centre.
  static RoundedPolygon fromVerticesNum(int numVertices, double radius = 1, double centerX = 0, double centerY = 0,
                                        CornerRounding rounding = {}, std::vector<CornerRounding> perVertex = {});
  // n circular arcs of radius r: the circle inscribed in the regular n-gon's incircle.
  static RoundedPolygon circle(int numVertices = 8, double radius = 1, double centerX = 0, double centerY = 0);
  static RoundedPolygon star(int numVerticesPerRadius, double radius = 1, double innerRadius = 0.5,
                             CornerRounding rounding = {}, double centerX = 0, double centerY = 0);
  // Vertices (right, bottom), (left, bottom), (left, top), (right, top) about the centre.
  static RoundedPolygon rectangle(double width = 2, double height = 2, CornerRounding rounding = {},
                                  double centerX = 0, double centerY = 0);

  const std::vector<Feature>& features() const { return _features; }
  const std::vector<Cubic>& cubics() const { return _cubics; }
  double centerX() const { return _center.x; }
  double centerY() const { return _center.y; }

  // minX, minY, maxX, maxY over the cubics' control boxes.
  std::array<double, 4> calculateBounds() const;
  // Scaled uniformly into the unit square, centred along the shorter side.
  RoundedPolygon normalized() const;
  // Features keep their kinds and convex flags; the outline is derived again.
  RoundedPolygon transformed(const PointTransformer& f) const;
  QPainterPath toPath() const;

 private:
  RoundedPolygon(std::vector<Feature> features, Point center);
  std::vector<Feature> _features;
  Point _center;
  std::vector<Cubic> _cubics;
};

// Move to the first anchor, one cubic segment per cubic, close.
QPainterPath pathOfCubics(const std::vector<Cubic>& cubics);

}  // namespace tavik
