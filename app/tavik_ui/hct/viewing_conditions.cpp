/*
 * Derives the CAM16 constants once, on the first sRgb() call. Later calls hand out that same
 * object. The steps of _make() build on each other: the white's cone responses, the surround
 * factors, the degree of adaptation, the luminance terms, and last the white's achromatic
 * response.
 */
#include "app/tavik_ui/hct/viewing_conditions.h"

#include <cmath>
#include <numbers>

namespace tavik {

const ViewingConditions& ViewingConditions::sRgb() {
  static const ViewingConditions vc = _make();
  return vc;
}

ViewingConditions ViewingConditions::_make() {
  const Vec3& white = ColorUtils::whitePointD65();
  const double adaptingLuminance = 200.0 / std::numbers::pi * ColorUtils::yFromLstar(50.0) / 100.0;
  const double backgroundLstar = 50.0;
  const double surround = 2.0;

  // XYZ to the CAM16 cone space.
  const double rW = white[0] * 0.401288 + white[1] * 0.650173 + white[2] * -0.051461;
  const double gW = white[0] * -0.250268 + white[1] * 1.204414 + white[2] * 0.045854;
  const double bW = white[0] * -0.002079 + white[1] * 0.048952 + white[2] * 0.953127;

  // A surround of 2 makes f 1.0, so c lands on the far end of the first lerp, 0.69.
  const double f = 0.8 + surround / 10.0;
  const double c = f >= 0.9 ? MathUtils::lerp(0.59, 0.69, (f - 0.9) * 10.0)
                            : MathUtils::lerp(0.525, 0.59, (f - 0.8) * 10.0);
  double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
  d = MathUtils::clampDouble(0.0, 1.0, d);

  ViewingConditions vc;
  vc.nc = f;
  vc.c = c;
  // Each gain runs from 1 at d = 0 to 100 / response at d = 1, where the white would come out as
  // 100 in all three channels.
  vc.rgbD = {d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
  const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
  const double k4 = k * k * k * k;
  const double k4F = 1.0 - k4;
  vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
  vc.n = ColorUtils::yFromLstar(backgroundLstar) / white[1];
  vc.z = 1.48 + std::sqrt(vc.n);
  vc.nbb = 0.725 / std::pow(vc.n, 0.2);
  vc.ncb = vc.nbb;
  const Vec3 rgbW = {rW, gW, bW};
  Vec3 rgbA{};
  for (int i = 0; i < 3; ++i) {
    const double af = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
    rgbA[i] = 400.0 * af / (af + 27.13);
  }
  vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
  return vc;
}

}  // namespace tavik
