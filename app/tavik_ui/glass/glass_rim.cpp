/*
 * Paints the rim of a glass pane and also packs it as numbers for the glass program, both from the
 * same two tables. turns() turns the light points into angles over one quarter of the outline;
 * sweepStops() mirrors that quarter around the full turn for paintShine(), and uniforms() hands
 * the same pairs to the program. Those two entry points and paintLine() clamp the radius with
 * roundOf() first, while turns() and sweepStops() use the radius exactly as given.
 */
#include "app/tavik_ui/glass/glass_rim.h"

#include "toolkit/painting/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavik {

namespace {

// depth is where a band starts, measured inwards from the outline; each start is the previous
// depth plus width, so there are no gaps or overlaps.
struct Band {
  double depth, lit, width;
};
// Tiles the first 5 logical pixels inside the outline.
constexpr Band kBands[] = {
    {0, 1.0, 1.0 / 3},      {1.0 / 3, 0.7, 1.0 / 3}, {2.0 / 3, 0.47, 1.0 / 3},
    {1, 0.18, 2.0 / 3},     {5.0 / 3, 0.12, 2.0 / 3}, {7.0 / 3, 0.085, 2.0 / 3},
    {3, 0.065, 2.0 / 3},    {11.0 / 3, 0.045, 2.0 / 3}, {13.0 / 3, 0.035, 2.0 / 3},
};

struct LightPoint {
  double along, down, lit;  // in corner radii from the top-left corner
};
// Ordered from the top edge round the corner to the side; turns() relies on this order to get
// rising angles.
constexpr LightPoint kLights[] = {
    {1.53, 0, 0.68}, {1.0, 0, 0.48}, {0.3, 0.3, 0.38}, {0, 1.0, 0.17}, {0, 1.5, 0.07}, {0, 2.0, 0.03},
};

QColor white(double a) { return QColor::fromRgbF(1, 1, 1, float(std::clamp(a, 0.0, 1.0))); }
QColor black(double a) { return QColor::fromRgbF(0, 0, 0, float(std::clamp(a, 0.0, 1.0))); }

}  // namespace

// The radius shrinks by the same amount as the rectangle, which keeps nested corners parallel. A
// rectangle used up by the deflation gives an empty path: height 8 with by 4 leaves nothing.
QPainterPath glassOutlinePath(const QRectF& rect, double radius, double by) {
  const QRectF r = rect.adjusted(by, by, -by, -by);
  if (r.width() <= 0 || r.height() <= 0) return {};
  return tk::superellipsePath(tk::RRect(r, tk::BorderRadius::circular(std::max(radius - by, 0.0))));
}

const std::array<double, 40>& glassNoShine() {
  static const std::array<double, 40> none{};
  return none;
}

LiquidGlassRim LiquidGlassRim::scale(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  return {sideLine * t, cornerLine * t, middleLine * t, shine * t};
}

double LiquidGlassRim::roundOf(QSizeF size, double radius) {
  return std::clamp(radius, 0.0, std::min(size.width(), size.height()) / 2);
}

std::array<std::pair<double, double>, 8> LiquidGlassRim::turns(QSizeF size, double r) {
  std::array<std::pair<double, double>, 8> out;
  out[0] = {0, 1.0};
  const double hw = size.width() / 2, hh = size.height() / 2;
  for (int i = 0; i < 6; ++i) {
    const double x = std::min(kLights[i].along * r, hw), y = std::min(kLights[i].down * r, hh);
    // Points are held at the pane's middle, and the running maximum stops angles from going back.
    // For 100 x 40 with r 20, the first point gives atan2(19.4, 20) = 0.77, and the last three all
    // land on π/2.
    const double angle = std::max(std::atan2(hw - x, hh - y), out[i].first);
    out[i + 1] = {angle, kLights[i].lit};
  }
  out[7] = {std::numbers::pi / 2, 0};
  return out;
}

std::vector<std::pair<double, double>> LiquidGlassRim::sweepStops(QSizeF size, double r) {
  const auto t = turns(size, r);
  constexpr double pi = std::numbers::pi, turn = 2 * std::numbers::pi;
  std::vector<std::pair<double, double>> out;
  out.reserve(29);
  // Clockwise from the right, the bottom middle is at 0.25, the left at 0.5 and the top at 0.75.
  // Later loops skip the stop they share with the one before, giving 8 + 7 + 7 + 7. Both ends
  // carry light 0, so the seam does not show.
  for (int i = 7; i >= 0; --i) out.emplace_back((pi / 2 - t[i].first) / turn, t[i].second);
  for (int i = 1; i <= 7; ++i) out.emplace_back((pi / 2 + t[i].first) / turn, t[i].second);
  for (int i = 6; i >= 0; --i) out.emplace_back((3 * pi / 2 - t[i].first) / turn, t[i].second);
  for (int i = 1; i <= 7; ++i) out.emplace_back((3 * pi / 2 + t[i].first) / turn, t[i].second);
  return out;
}

void LiquidGlassRim::paintShine(tk::Canvas& canvas, const QRectF& rect, double radius) const {
  const double a = roundOf(rect.size(), radius);
  const auto stops = sweepStops(rect.size(), a);
  for (const Band& band : kBands) {
    const double c = shine * band.lit;
    if (c <= 0) continue;
    QPainterPath ring = glassOutlinePath(rect, a, band.depth);
    ring.addPath(glassOutlinePath(rect, a, band.depth + band.width));
    // Odd-even filling leaves only the area between the two outlines. If the inner one is empty on
    // a small pane, the outer one is filled whole.
    ring.setFillRule(Qt::OddEvenFill);
    std::vector<QColor> colors;
    std::vector<double> positions;
    for (const auto& [pos, light] : stops) {
      colors.push_back(white(std::min(c * light, 1.0)));
      positions.push_back(pos);
    }
    tk::Paint paint;
    paint.shader = tk::Shader::sweep(rect.center(), std::move(colors), std::move(positions));
    paint.blendMode = tk::BlendMode::plus;
    canvas.drawPath(ring, paint);
  }
}

void LiquidGlassRim::paintLine(tk::Canvas& canvas, const QRectF& rect, double radius) const {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  const double a = roundOf(rect.size(), radius);
  // The cap keeps f below 1 - f, so the stops stay in order even when the radius is half the
  // width. Width 100 and radius 20 give 0, 0.05, 0.2, 0.8, 0.95, 1.
  const double f = std::min(a / rect.width(), 0.4);
  tk::Paint paint;
  paint.style = tk::PaintingStyle::stroke;
  paint.strokeWidth = 0.67;
  paint.shader = tk::Shader::linear(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()),
                                    {black(sideLine), black(cornerLine), black(middleLine), black(middleLine),
                                     black(cornerLine), black(sideLine)},
                                    {0, f / 4, f, 1 - f, 1 - f / 4, 1});
  // Half the stroke width outwards, so the stroke's inner edge rests on the outline and the line
  // does not cover the glass.
  canvas.drawPath(glassOutlinePath(rect, a, -0.335), paint);
}

std::array<double, 40> LiquidGlassRim::uniforms(QSizeF size, double radius) const {
  std::array<double, 40> out{};
  const auto t = turns(size, roundOf(size, radius));
  for (int i = 0; i < 8; ++i) {
    out[i] = t[i].first;
    out[8 + i] = t[i].second * shine;
  }
  // Twelve slots for nine bands: the spare three repeat the last end, 5, with strength 0. Slots 16
  // to 27 hold where bands end, 28 to 39 their strengths without shine, which is already in the
  // lights.
  for (int k = 0; k < 12; ++k) {
    const Band& b = kBands[std::min(k, 8)];
    out[16 + k] = b.depth + b.width;
    out[28 + k] = k <= 8 ? kBands[k].lit : 0;
  }
  return out;
}

}  // namespace tavik
