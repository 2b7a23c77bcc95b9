/*
 * Computes the hue, chroma and tone of a packed ARGB colour. Hue and chroma come from the CAM16
 * model, by way of XYZ, cone responses and their compressed forms, while tone is the L* of the
 * same colour. Colours asked for by hue, chroma and tone are first solved to ARGB and then
 * measured like the others.
 */
#include "app/tavik_ui/hct/hct.h"

#include "app/tavik_ui/hct/color_utils.h"
#include "app/tavik_ui/hct/hct_solver.h"
#include "app/tavik_ui/hct/viewing_conditions.h"

#include <cmath>
#include <numbers>

namespace tavik {

HueChroma _hueAndChroma(uint32_t argb) {
  const ViewingConditions& vc = ViewingConditions::sRgb();
  const Vec3 xyz = ColorUtils::xyzFromArgb(argb);
  const double x = xyz[0], y = xyz[1], z = xyz[2];

  const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
  const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
  const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
  const double rD = vc.rgbD[0] * rC;
  const double gD = vc.rgbD[1] * gC;
  const double bD = vc.rgbD[2] * bC;
  auto adapt = [&](double v) {
    // The power is taken of the magnitude and the sign put back after it, since pow of a negative
    // base with a fractional exponent is NaN.
    const double af = std::pow(vc.fl * std::fabs(v) / 100.0, 0.42);
    return MathUtils::signum(v) * 400.0 * af / (af + 27.13);
  };
  const double rA = adapt(rD), gA = adapt(gD), bA = adapt(bD);

  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
  const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
  const double hue = MathUtils::sanitizeDegreesDouble(std::atan2(b, a) * 180.0 / std::numbers::pi);

  const double ac = p2 * vc.nbb;
  const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
  const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
  const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
  const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
  // The 0.305 keeps the divisor above zero for black, where the responses are all 0 and the result
  // is hue 0 and chroma 0.
  const double t = p1 * std::hypot(a, b) / (u + 0.305);
  // Depends on the viewing conditions only, which are fixed.
  static const double kAlphaCoefficient = std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  const double alpha = kAlphaCoefficient * std::pow(t, 0.9);
  return {hue, alpha * std::sqrt(j / 100.0)};
}

Hct::Hct(uint32_t argb) : _argb(argb) {
  const HueChroma hc = _hueAndChroma(argb);
  _hue = hc.hue;
  _chroma = hc.chroma;
  _tone = ColorUtils::lstarFromArgb(argb);
}

Hct Hct::fromInt(uint32_t argb) { return Hct(argb); }

Hct Hct::from(double hue, double chroma, double tone) {
  // Rounding to 8 bits shifts the properties a little: asking for chroma 0 and tone 50 gives grey
  // 119, whose tone reads 50.03.
  return Hct(HctSolver::solveToInt(hue, chroma, tone));
}

}  // namespace tavik
