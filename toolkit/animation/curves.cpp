/*
 * Computes the easing curves. Curve::transform() pins 0 and 1 and passes the values in between to
 * the class's transformInternal(). The Bezier curves treat that input as an x coordinate and must
 * solve for the curve parameter before they can compute y; the elastic and bounce families use
 * closed formulas, chosen by direction. The named curves at the end are shared immutable objects
 * built once during static initialisation, in the order in which they are written.
 */
#include "toolkit/animation/curves.h"

#include <algorithm>
#include <cmath>

namespace tk {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Bezier coordinate at parameter s for control values p1, p2 (ends fixed at 0 and 1).
double bezier(double p1, double p2, double s) {
  const double u = 1 - s;
  return 3 * p1 * u * u * s + 3 * p2 * u * s * s + s * s * s;
}
double bezierSlope(double p1, double p2, double s) {
  const double u = 1 - s;
  return 3 * p1 * u * u + 6 * (p2 - p1) * u * s + 3 * (1 - p2) * s * s;
}

// Solves x(s) = x for s on [0, 1] (x is monotonic for control x in [0, 1]), Newton with a
// bisection fallback, to well below a thousandth of a pixel on any screen.
double solveCubicX(double a, double c, double x) {
  double s = x;
  for (int i = 0; i < 8; ++i) {
    const double err = bezier(a, c, s) - x;
    if (std::abs(err) < 1e-9) return s;
    const double d = bezierSlope(a, c, s);
    if (std::abs(d) < 1e-7) break;
    s -= err / d;
    // With control x values 1 and 0 the slope almost vanishes near the middle: at x = 0.51 it is
    // 0.0012, the step is about 8.3 and s leaves the interval, so bisection takes over.
    if (s < 0 || s > 1) break;
  }
  // Keeps the root between lo and hi, which relies on x rising with s.
  double lo = 0, hi = 1;
  s = x;
  for (int i = 0; i < 60; ++i) {
    const double v = bezier(a, c, s);
    if (std::abs(v - x) < 1e-10) break;
    if (v < x)
      lo = s;
    else
      hi = s;
    s = (lo + hi) / 2;
  }
  return s;
}

// Four parabolas with the factor 2.75 squared. The offsets make neighbouring arcs meet at height
// 1: the second is centred on 1.5/2.75 and extends 0.5/2.75 to either side, and 0.5 * 0.5 + 0.75 =
// 1. Centres, offsets and limits therefore have to change together.
double bounce(double t) {
  if (t < 1.0 / 2.75) return 7.5625 * t * t;
  if (t < 2 / 2.75) {
    t -= 1.5 / 2.75;
    return 7.5625 * t * t + 0.75;
  }
  if (t < 2.5 / 2.75) {
    t -= 2.25 / 2.75;
    return 7.5625 * t * t + 0.9375;
  }
  t -= 2.625 / 2.75;
  return 7.5625 * t * t + 0.984375;
}

double cubicBetween(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double x) {
  // Normalise the segment to the unit square, solve, map back.
  const double w = p3.x() - p0.x(), h = p3.y() - p0.y();
  // A segment without width cannot be scaled, so its end height is the answer.
  if (w <= 0) return p3.y();
  Cubic c((p1.x() - p0.x()) / w, (p1.y() - p0.y()) / h, (p2.x() - p0.x()) / w,
          (p2.y() - p0.y()) / h);
  return p0.y() + h * c.transformInternal((x - p0.x()) / w);
}
}  // namespace

double Curve::transform(double t) const {
  // Pinning the ends hides what the formulas do there: SawTooth would fall back to 0 at t = 1, and
  // an elastic-in curve is slightly off 0 at t = 0.
  if (t <= 0.0) return 0.0;
  if (t >= 1.0) return 1.0;
  return transformInternal(t);
}

double Cubic::transformInternal(double t) const {
  // t is a horizontal position, not the Bezier parameter: the parameter is found from the x
  // controls _a and _c, then the y controls _b and _d are evaluated there. The y controls may
  // leave 0..1, which allows overshoot.
  return bezier(_b, _d, solveCubicX(_a, _c, t));
}

double ThreePointCubic::transformInternal(double t) const {
  if (t < _mid.x()) return cubicBetween({0, 0}, _a1, _b1, _mid, t);
  return cubicBetween(_mid, _a2, _b2, {1, 1}, t);
}

double Interval::transformInternal(double t) const {
  // _begin must be below _end, as the width is the divisor. With 0.25 and 0.75, t = 0.4 becomes
  // 0.3.
  t = std::clamp((t - _begin) / (_end - _begin), 0.0, 1.0);
  if (t == 0.0 || t == 1.0 || !_curve) return t;
  return _curve->transform(t);
}

double SawTooth::transformInternal(double t) const {
  // With a count of 3, t = 0.5 becomes 1.5 and yields 0.5.
  t *= _count;
  return t - std::floor(t);
}

namespace detail {

double elasticTransform(EaseDirection direction, double period, double t) {
  // The quarter-period shift makes swing(0) equal -1, which puts the full-amplitude end on target:
  // out starts at 1 * -1 + 1 = 0, and both inOut branches meet at 0.5.
  const auto swing = [period](double x) { return std::sin((x - period / 4.0) * (kPi * 2.0) / period); };
  switch (direction) {
    case EaseDirection::in:
      t = t - 1.0;
      return -std::pow(2.0, 10.0 * t) * swing(t);
    case EaseDirection::out:
      return std::pow(2.0, -10 * t) * swing(t) + 1.0;
    case EaseDirection::inOut:
      t = 2.0 * t - 1.0;
      if (t < 0.0) return -0.5 * std::pow(2.0, 10.0 * t) * swing(t);
      return std::pow(2.0, -10.0 * t) * swing(t) * 0.5 + 1.0;
  }
  return t;
}

double bounceTransform(EaseDirection direction, double t) {
  switch (direction) {
    case EaseDirection::in:
      return 1.0 - bounce(1.0 - t);
    case EaseDirection::out:
      return bounce(t);
    case EaseDirection::inOut:
      // Each half is a half-size copy: t = 0.25 uses bounce(0.5) = 0.765625 and yields about
      // 0.117.
      if (t < 0.5) return (1.0 - bounce(1.0 - t * 2.0)) * 0.5;
      return bounce(t * 2.0 - 1.0) * 0.5 + 0.5;
  }
  return t;
}

}  // namespace detail

namespace {
CurveRef cubic(double a, double b, double c, double d) { return std::make_shared<Cubic>(a, b, c, d); }
// Each side of the midpoint, scaled to the unit square, matches an Easing curve below up to
// rounding: the first has controls (0.3, 0, 0.8, 0.15), as in emphasizedAccelerate, the second
// (0.05, 0.7, 0.1, 1), as in emphasizedDecelerate. It must stay above the constants that copy this
// pointer.
const CurveRef kEmphasized = std::make_shared<ThreePointCubic>(
    QPointF(0.05, 0), QPointF(0.133333, 0.06), QPointF(0.166666, 0.4), QPointF(0.208333, 0.82),
    QPointF(0.25, 1));
}  // namespace

const CurveRef Curves::linear = std::make_shared<Linear>();
const CurveRef Curves::decelerate = std::make_shared<DecelerateCurve>();
const CurveRef Curves::fastLinearToSlowEaseIn = cubic(0.18, 1.0, 0.04, 1.0);
const CurveRef Curves::fastEaseInToSlowEaseOut = kEmphasized;
const CurveRef Curves::ease = cubic(0.25, 0.1, 0.25, 1.0);
const CurveRef Curves::easeIn = cubic(0.42, 0.0, 1.0, 1.0);
const CurveRef Curves::easeInToLinear = cubic(0.67, 0.03, 0.65, 0.09);
const CurveRef Curves::easeInSine = cubic(0.47, 0.0, 0.745, 0.715);
const CurveRef Curves::easeInQuad = cubic(0.55, 0.085, 0.68, 0.53);
const CurveRef Curves::easeInCubic = cubic(0.55, 0.055, 0.675, 0.19);
const CurveRef Curves::easeInQuart = cubic(0.895, 0.03, 0.685, 0.22);
const CurveRef Curves::easeInQuint = cubic(0.755, 0.05, 0.855, 0.06);
const CurveRef Curves::easeInExpo = cubic(0.95, 0.05, 0.795, 0.035);
const CurveRef Curves::easeInCirc = cubic(0.6, 0.04, 0.98, 0.335);
const CurveRef Curves::easeInBack = cubic(0.6, -0.28, 0.735, 0.045);
const CurveRef Curves::easeOut = cubic(0.0, 0.0, 0.58, 1.0);
const CurveRef Curves::linearToEaseOut = cubic(0.35, 0.91, 0.33, 0.97);
const CurveRef Curves::easeOutSine = cubic(0.39, 0.575, 0.565, 1.0);
const CurveRef Curves::easeOutQuad = cubic(0.25, 0.46, 0.45, 0.94);
const CurveRef Curves::easeOutCubic = cubic(0.215, 0.61, 0.355, 1.0);
const CurveRef Curves::easeOutQuart = cubic(0.165, 0.84, 0.44, 1.0);
const CurveRef Curves::easeOutQuint = cubic(0.23, 1.0, 0.32, 1.0);
const CurveRef Curves::easeOutExpo = cubic(0.19, 1.0, 0.22, 1.0);
const CurveRef Curves::easeOutCirc = cubic(0.075, 0.82, 0.165, 1.0);
const CurveRef Curves::easeOutBack = cubic(0.175, 0.885, 0.32, 1.275);
const CurveRef Curves::easeInOut = cubic(0.42, 0.0, 0.58, 1.0);
const CurveRef Curves::easeInOutSine = cubic(0.445, 0.05, 0.55, 0.95);
const CurveRef Curves::easeInOutQuad = cubic(0.455, 0.03, 0.515, 0.955);
const CurveRef Curves::easeInOutCubic = cubic(0.645, 0.045, 0.355, 1.0);
const CurveRef Curves::easeInOutCubicEmphasized = kEmphasized;
const CurveRef Curves::easeInOutQuart = cubic(0.77, 0.0, 0.175, 1.0);
const CurveRef Curves::easeInOutQuint = cubic(0.86, 0.0, 0.07, 1.0);
const CurveRef Curves::easeInOutExpo = cubic(1.0, 0.0, 0.0, 1.0);
const CurveRef Curves::easeInOutCirc = cubic(0.785, 0.135, 0.15, 0.86);
const CurveRef Curves::easeInOutBack = cubic(0.68, -0.55, 0.265, 1.55);
const CurveRef Curves::fastOutSlowIn = cubic(0.4, 0.0, 0.2, 1.0);
const CurveRef Curves::slowMiddle = cubic(0.15, 0.85, 0.85, 0.15);
const CurveRef Curves::bounceIn = std::make_shared<BounceInCurve>();
const CurveRef Curves::bounceOut = std::make_shared<BounceOutCurve>();
const CurveRef Curves::bounceInOut = std::make_shared<BounceInOutCurve>();
const CurveRef Curves::elasticIn = std::make_shared<ElasticInCurve>();
const CurveRef Curves::elasticOut = std::make_shared<ElasticOutCurve>();
const CurveRef Curves::elasticInOut = std::make_shared<ElasticInOutCurve>();

const CurveRef Easing::emphasized = kEmphasized;
const CurveRef Easing::emphasizedAccelerate = cubic(0.3, 0.0, 0.8, 0.15);
const CurveRef Easing::emphasizedDecelerate = cubic(0.05, 0.7, 0.1, 1.0);
// Copies the pointer, so Curves::linear has to be initialised first; placed above it, this would
// hold an empty pointer.
const CurveRef Easing::linear = Curves::linear;
const CurveRef Easing::standard = cubic(0.2, 0.0, 0.0, 1.0);
const CurveRef Easing::standardAccelerate = cubic(0.3, 0.0, 1.0, 1.0);
const CurveRef Easing::standardDecelerate = cubic(0.0, 0.0, 0.0, 1.0);
// Same control values as Curves::fastOutSlowIn, but a separate object, so the pointers differ.
const CurveRef Easing::legacy = cubic(0.4, 0.0, 0.2, 1.0);
const CurveRef Easing::legacyAccelerate = cubic(0.4, 0.0, 1.0, 1.0);
const CurveRef Easing::legacyDecelerate = cubic(0.0, 0.0, 0.2, 1.0);

}  // namespace tk
