#pragma once
#include "app/tavik_ui/shapes/rounded_polygon.h"

#include <memory>
#include <vector>

namespace tavik {

// A vertex with its corner rounding: the unit of the custom shapes.
struct _PointNRound {
  Point o;
  CornerRounding r;
};

using RoundedPolygonRef = std::shared_ptr<const RoundedPolygon>;

// The kit's named decorative shapes, each made once on first use and shared for the rest of the
// run (shared handles, so path caches can key on the object). All lie in the unit square.
namespace MaterialShapes {
const RoundedPolygonRef& circle();
const RoundedPolygonRef& cookie6Sided();
const RoundedPolygonRef& cookie9Sided();
const RoundedPolygonRef& cookie12Sided();
const RoundedPolygonRef& clover4Leaf();
// The illustrations' rounded square: 0.9 by 0.9 about (0.5, 0.5), radius 0.28, smoothing 1.
const RoundedPolygonRef& roundedSquare();

// One sector of points repeated round (0.5, 0.5), optionally mirrored within each sector.
std::vector<_PointNRound> _doRepeat(const std::vector<_PointNRound>& points, int repetitions, bool mirroring);
RoundedPolygon _customPolygon(const std::vector<_PointNRound>& points, int repetitions, bool mirroring = false);
// Turns about the origin by an angle in radians.
PointTransformer _rotated(double angle);
}  // namespace MaterialShapes

}  // namespace tavik
