/*
 * Turns pane outlines into the flat number arrays that the glass drawing reads. A corner is fitted
 * by table to a superellipse and closed off with a circular arc, and four corners make 48 values.
 * An arbitrary path is instead sampled into 64 distances around a centre, and a merged shape into
 * 68 values that reuse the corner fit for its members. The functions share no state beyond
 * constant tables and two zero arrays.
 */
#include "app/tavik_ui/glass/glass_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavik {

namespace {

struct FitRow {
  double r, n, s;
};
// Rows must stay in ascending order of r, as the lookup walks forward; their spacing may differ.
// The last row equals the starting values of the linear formula in glassOctantFit(), so the two
// meet without a jump at 5.
constexpr FitRow kFit[] = {
    {2.0, 2.0, 1.13276676},        {2.1, 2.18349805, 1.20311921}, {2.2, 2.33888662, 1.28698796},
    {2.3, 2.48660575, 1.36351941}, {2.4, 2.62226596, 1.44717976}, {2.5, 2.7514899, 1.53385819},
    {3.0, 3.36298265, 1.98288283}, {3.5, 4.08649929, 2.23811846}, {4.0, 4.85481134, 2.47563463},
    {4.5, 5.62945551, 2.72948597}, {5.0, 6.43023796, 2.98020421},
};

constexpr double kSteps = std::numbers::pi / 32;

// Feeds one segment of the outline to the profile: every whole angle step it spans gets the
// distance along that direction to the segment's line.
void crossing(std::array<double, 64>& out, QPointF p0, QPointF p1) {
  const double a0 = std::atan2(p0.y(), p0.x());
  double diff = std::atan2(p1.y(), p1.x()) - a0;
  // Folds the turn into the shorter way round: from 170 to -170 degrees the raw difference is
  // -340, which becomes 20, so the segment fills the steps near 180 and not the rest of the
  // circle.
  if (diff > std::numbers::pi) diff -= 2 * std::numbers::pi;
  else if (diff <= -std::numbers::pi) diff += 2 * std::numbers::pi;
  const double a1 = a0 + diff;
  const QPointF d = p1 - p0;
  for (int i = int(std::ceil(std::min(a0, a1) / kSteps)); i <= int(std::floor(std::max(a0, a1) / kSteps)); ++i) {
    const double th = i * kSteps;
    const double den = std::cos(th) * d.y() - std::sin(th) * d.x();
    // The index may be negative or past 63, and % keeps the sign, so it is wrapped twice: -3 gives
    // 61.
    const int slot = ((i % 64) + 64) % 64;
    // Cuts the ray with the segment's line: from (10, -1) to (10, 1) at angle 0 this is 20 / 2 =
    // 10. A divisor near zero means the segment runs along the ray, and the farther end is taken.
    // A later segment on the same angle overwrites an earlier one.
    out[slot] = std::abs(den) >= 1e-9 ? (p0.x() * d.y() - p0.y() * d.x()) / den
                                      : std::max(std::hypot(p0.x(), p0.y()), std::hypot(p1.x(), p1.y()));
  }
}

}  // namespace

OctantFit glassOctantFit(double ratio) {
  double n, s;
  if (ratio - 5.0 > 0) {
    n = 6.43023796 + 1.559599389 * (ratio - 5.0);
    s = 2.98020421 + 0.522807185 * (ratio - 5.0);
  } else {
    int i = 0;
    while (i < 9 && ratio > kFit[i + 1].r) ++i;
    // Ratios below 2 clamp to the first row. For 2.25 the loop stops at the 2.2 row and e is 0.5,
    // so n is about 2.413.
    const double e = std::max((ratio - kFit[i].r) / (kFit[i + 1].r - kFit[i].r), 0.0);
    n = kFit[i].n + (kFit[i + 1].n - kFit[i].n) * e;
    s = kFit[i].s + (kFit[i + 1].s - kFit[i].s) * e;
  }
  return {n, 1 - 1 / s};
}

GlassOctant glassSuperellipseOctant(double a, double b) {
  if (b <= 0.001) return {};
  const auto [n, k] = glassOctantFit(2 * a / b);
  const QPointF joint(k * a, a * std::pow(1 - std::pow(k, n), 1 / n));
  const double h = std::pow(joint.x() / joint.y(), n - 1);
  // (d, d) is where a corner circle of radius b meets the diagonal, the factor being 1 - 1/√2. (q,
  // q) is where the superellipse's normal at the joint meets that diagonal, and the distance
  // between the two is the arc's radius.
  const double d = a - b * 0.2928932188134524;
  const double q = (joint.x() - joint.y() * h) / (1 - h);
  const double radius = std::numbers::sqrt2 * (d - q);
  const QPointF v = QPointF(d, d) - joint;
  const double len = std::hypot(v.x(), v.y());
  const QPointF mid = (joint + QPointF(d, d)) / 2;
  const double lift = std::sqrt(std::max(radius * radius - len * len / 4, 0.0));
  const QPointF center = len > 0 ? mid + QPointF(v.y(), -v.x()) / len * lift : mid;
  return {center, joint, n, radius};
}

std::array<double, 12> glassCornerCurve(double halfWidth, double halfHeight, double r) {
  const GlassOctant h = glassSuperellipseOctant(halfWidth, r), v = glassSuperellipseOctant(halfHeight, r);
  return {h.n, h.joint.x(), h.joint.y(), h.radius, v.n, v.joint.x(), v.joint.y(), v.radius,
          h.center.x(), h.center.y(), v.center.x(), v.center.y()};
}

std::array<double, 48> liquidGlassCornerCurves(QSizeF size, const tk::BorderRadius& radius) {
  std::array<double, 48> out{};
  const double radii[] = {radius.topLeft.x, radius.topRight.x, radius.bottomRight.x, radius.bottomLeft.x};
  for (int c = 0; c < 4; ++c) {
    const auto curve = glassCornerCurve(size.width() / 2, size.height() / 2, radii[c]);
    std::copy(curve.begin(), curve.end(), out.begin() + 12 * c);
  }
  return out;
}

std::array<double, 64> liquidGlassProfile(const QPainterPath& path, QPointF center) {
  std::array<double, 64> out{};
  // Flattened at 64 times the size, so small curves keep their shape to well under a pixel.
  constexpr double kFine = 64;
  for (QPolygonF contour : path.toSubpathPolygons(QTransform::fromScale(kFine, kFine))) {
    for (QPointF& p : contour) p /= kFine;
    if (contour.size() < 2) continue;
    std::vector<double> at(contour.size(), 0.0);  // arc length at each vertex
    for (qsizetype i = 1; i < contour.size(); ++i)
      at[i] = at[i - 1] + std::hypot(contour[i].x() - contour[i - 1].x(), contour[i].y() - contour[i - 1].y());
    const double length = at.back();
    if (length <= 0) continue;
    // At least 256 samples, or about one per unit of length on longer outlines: 300.4 gives 301.
    const int count = std::max(int(std::ceil(length)), 256);
    size_t seg = 1;
    QPointF prev;
    for (int i = 0; i <= count; ++i) {
      const double s = i * length / count;
      while (seg + 1 < at.size() && at[seg] < s) ++seg;
      const double span = at[seg] - at[seg - 1];
      const double f = span > 0 ? std::clamp((s - at[seg - 1]) / span, 0.0, 1.0) : 0.0;
      const QPointF p = contour[seg - 1] + (contour[seg] - contour[seg - 1]) * f - center;
      if (i > 0) crossing(out, prev, p);
      prev = p;
    }
  }
  return out;
}

const std::array<double, 64>& glassFlatProfile() {
  static const std::array<double, 64> flat{};
  return flat;
}

const std::array<double, 68>& glassNoGoo() {
  static const std::array<double, 68> none{};
  return none;
}

std::array<double, 68> LiquidGlassGoo::uniforms() const {
  std::array<double, 68> out{};
  const size_t shown = std::min<size_t>(members.size(), 6);
  for (size_t i = 0; i < shown; ++i) {
    const QRectF& m = members[i];
    out[4 * i] = m.center().x();
    out[4 * i + 1] = m.center().y();
    out[4 * i + 2] = m.width() / 2;
    out[4 * i + 3] = m.height() / 2;
  }
  // Holds the full count even though at most six members are described: eight members store 8.
  out[24] = double(members.size());
  for (size_t i = 1; i <= 5; ++i) out[24 + i] = i < members.size() && i - 1 < joins.size() ? joins[i - 1] : 0;
  out[30] = cornerRadius.value_or(0);
  out[31] = 0;
  for (size_t i = 0; i < shown; ++i) {
    const double w = std::abs(members[i].width()), h = std::abs(members[i].height());
    // Members are treated as fully rounded: 40 by 20 gives halves of 20 and 10, a ratio of 4.
    const GlassOctant o = glassSuperellipseOctant(std::max(w, h) / 2, std::min(w, h) / 2);
    out[32 + 4 * i] = o.n;
    out[33 + 4 * i] = o.joint.x();
    out[34 + 4 * i] = o.joint.y();
    out[35 + 4 * i] = o.radius;
    out[56 + 2 * i] = o.center.x();
    out[57 + 2 * i] = o.center.y();
  }
  return out;
}

std::optional<std::pair<QRectF, double>> LiquidGlassGoo::inscribed() const {
  if (members.empty()) return std::nullopt;
  const QRectF& m = members.front();
  const double half = std::min(m.width(), m.height()) / 2;
  // Caps the radius at half the shorter side: 15 on a 40 by 20 member becomes 10, as does a
  // missing or zero one.
  const double r = cornerRadius && *cornerRadius > 0 ? std::min(*cornerRadius, half) : half;
  return std::pair{m, r};
}

}  // namespace tavik
