#pragma once
#include "toolkit/painting/canvas.h"

#include <QRectF>
#include <QSizeF>
#include <array>
#include <utility>
#include <vector>

namespace tavik {

// The rim of a glass menu or popup: a thin dark line just outside the outline, darker or
// lighter from the sides to the middle, and a shine just inside it, brightest at the middle of
// the top and bottom edges and gone at the middle of the left and right sides.
struct LiquidGlassRim {
  double sideLine = 0;    // dark line opacity at the far left and right
  double cornerLine = 0;  // where the corners begin
  double middleLine = 0;  // along the middle of the top and bottom
  double shine = 0;       // overall strength of the inner shine

  // Every strength times t clamped to 0..1.
  LiquidGlassRim scale(double t) const;
  // The dark line around the rounded superellipse of `rect` (corner radius `radius`).
  void paintLine(tk::Canvas& canvas, const QRectF& rect, double radius) const;
  // The nine shine rings inside that outline (the frost drawing's shine).
  void paintShine(tk::Canvas& canvas, const QRectF& rect, double radius) const;
  // The 40 rim inputs of the glass program.
  std::array<double, 40> uniforms(QSizeF size, double radius) const;

  bool operator==(const LiquidGlassRim&) const = default;

  // The corner radius used: radius clamped to 0..half the shorter side.
  static double roundOf(QSizeF size, double radius);
  // 8 (angle, light) pairs around one quarter: angle 0 straight up, π/2 the left middle.
  static std::array<std::pair<double, double>, 8> turns(QSizeF size, double r);
  // 29 (position 0..1 clockwise from the right, light) stops around the full turn.
  static std::vector<std::pair<double, double>> sweepStops(QSizeF size, double r);
};

// The rim input of a pane without a rim.
const std::array<double, 40>& glassNoShine();

// The rounded superellipse of `rect` with corners `radius`, deflated by `by` (negative inflates).
QPainterPath glassOutlinePath(const QRectF& rect, double radius, double by = 0);

}  // namespace tavik
