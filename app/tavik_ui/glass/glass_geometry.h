#pragma once
#include "toolkit/painting/geometry.h"

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace tavik {

// A pane outline given by four corner radii (a rounded superellipse); the glass inputs read
// only the x radii.
struct LiquidGlassCorners {
  tk::BorderRadius radius;
  static LiquidGlassCorners circular(double r) { return {tk::BorderRadius::circular(r)}; }
  bool operator==(const LiquidGlassCorners&) const = default;
};

// An arbitrary closed outline in the pane's local coordinates.
struct LiquidGlassOutline {
  QPainterPath path;
};

// A merged blob: its outline and the member rectangles it was built from (both relative to the
// pane's top-left); joins[i] is the bridge between member i and i + 1.
struct LiquidGlassGoo {
  QPainterPath path;
  std::vector<QRectF> members;
  std::vector<double> joins;
  std::optional<double> cornerRadius;

  // The 68 goo inputs of the glass program.
  std::array<double, 68> uniforms() const;
  // The first member with its radius, offered as the flat interior; none without members.
  std::optional<std::pair<QRectF, double>> inscribed() const;
};

using LiquidGlassShape = std::variant<LiquidGlassCorners, LiquidGlassOutline, LiquidGlassGoo>;

// One eighth of a corner, centred on the shape's centre: a superellipse |x/a|^n + |y/a|^n = 1
// from the side's middle to `joint`, then a circular arc of `radius` around `center` to the
// diagonal. All zero for a missing corner.
struct GlassOctant {
  QPointF center, joint;
  double n = 0, radius = 0;
  bool operator==(const GlassOctant&) const = default;
};

struct OctantFit {
  double n, k;  // exponent; joint position as a fraction of the half side
};
// Superellipse fit of a corner by the ratio side ÷ corner radius (closed form, no iteration).
OctantFit glassOctantFit(double ratio);
// The octant of a side of half-length a ending in a corner of radius b.
GlassOctant glassSuperellipseOctant(double a, double b);
// 12 values of one corner: H from half the width, V from half the height.
std::array<double, 12> glassCornerCurve(double halfWidth, double halfHeight, double r);
// 48 values: the corners top-left, top-right, bottom-right, bottom-left.
std::array<double, 48> liquidGlassCornerCurves(QSizeF size, const tk::BorderRadius& radius);
// Distance from `center` to the outline at the angles i × π/32 (0 along +x, towards +y);
// angles no segment crosses stay 0.
std::array<double, 64> liquidGlassProfile(const QPainterPath& path, QPointF center);

// The profile of a pane without a path, and the goo inputs of a pane that is not a goo shape.
const std::array<double, 64>& glassFlatProfile();
const std::array<double, 68>& glassNoGoo();

}  // namespace tavik
