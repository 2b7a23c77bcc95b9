/*
 * Builds glyphs as shapes on a grid centred at (12, 12). playPause blends two four-cornered halves
 * of a triangle into two bars, and turned() rotates the blended points and closes them into an
 * outline.
 */
#include "app/common/ui/app_glyphs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov::AppGlyphs {

namespace {

struct P {
  double x, y;
};

constexpr double kCorner = 1.2;  // grid units

// Rotates about the centre; y grows downwards, so a positive angle turns clockwise.
GlyphShape turned(const std::initializer_list<P> points, double angle) {
  GlyphPolyline line;
  line.role = GlyphRole::body;
  line.closed = true;
  const double c = std::cos(angle), s = std::sin(angle);
  for (const P& p : points) {
    const double dx = p.x - 12, dy = p.y - 12;
    line.vertices.append(GlyphVertex{12 + dx * c - dy * s, 12 + dx * s + dy * c, kCorner});
  }
  return GlyphShape(line);
}

P mix(P a, P b, double m) { return {a.x + (b.x - a.x) * m, a.y + (b.y - a.y) * m}; }

}  // namespace

Glyph playPause(double t) {
  const double m = std::clamp(t, 0.0, 1.0);
  const double angle = t * std::numbers::pi / 2;
  Glyph glyph;
  // At rest a single triangle replaces the two halves, which would meet along y = 12 with corners
  // of their own.
  if (m == 0) {
    glyph.shapes = {turned({{8.3, 5.6}, {18.8, 12.0}, {8.3, 18.4}}, angle)};
    return glyph;
  }
  // Each half of the triangle becomes one bar, vertex by vertex.
  const P upper[4] = {{8.3, 5.6}, {18.8, 12.0}, {18.8, 12.0}, {8.3, 12.0}};
  // The bars lie flat here and stand upright after the quarter turn: (18.1, 6.9) ends at (17.1,
  // 18.1).
  const P upperBar[4] = {{5.9, 6.9}, {18.1, 6.9}, {18.1, 9.1}, {5.9, 9.1}};
  const P lower[4] = {{8.3, 12.0}, {18.8, 12.0}, {18.8, 12.0}, {8.3, 18.4}};
  const P lowerBar[4] = {{5.9, 14.9}, {18.1, 14.9}, {18.1, 17.1}, {5.9, 17.1}};
  auto half = [&](const P (&from)[4], const P (&to)[4]) {
    return turned({mix(from[0], to[0], m), mix(from[1], to[1], m), mix(from[2], to[2], m), mix(from[3], to[3], m)}, angle);
  };
  glyph.shapes = {half(upper, upperBar), half(lower, lowerBar)};
  return glyph;
}

Glyph alert() {
  GlyphCircle ring;
  ring.role = GlyphRole::body;
  ring.centerX = ring.centerY = 12;
  ring.radius = 9;
  GlyphPolyline stem;
  stem.role = GlyphRole::detail;
  // The stem ends at 12.8 and the dot begins at 16.2 - 1.1 = 15.1, which leaves a gap of 2.3.
  stem.vertices = {GlyphVertex{12, 7.5, 0}, GlyphVertex{12, 12.8, 0}};
  GlyphCircle dot;
  dot.role = GlyphRole::detail;
  dot.solid = true;
  dot.centerX = 12;
  dot.centerY = 16.2;
  dot.radius = 1.1;
  Glyph glyph;
  glyph.shapes = {GlyphShape(ring), GlyphShape(stem), GlyphShape(dot)};
  return glyph;
}

}  // namespace ov::AppGlyphs
