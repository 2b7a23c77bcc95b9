/*
 * Converts colours between packed ARGB, linear RGB, XYZ, L*a*b* and lone L*, on top of a few
 * scalar and matrix helpers. A packed colour is split into 8-bit channels, linearized scales each,
 * and kSrgbToXyz turns the three into XYZ, from which labF leads to L*a*b* or L*. The way back
 * runs from L* to Y to an 8-bit code through delinearized. There is no mutable state, so calls may
 * come in any order.
 */
#include "app/tavik_ui/hct/color_utils.h"

#include <algorithm>
#include <cmath>

namespace tavik {

namespace {

constexpr Mat3 kSrgbToXyz = {{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};

// The cube root and the straight line of labF meet here: kKappa * kEpsilon is 8, and (8 + 16) /
// 116 equals 6/29, the cube root of 216/24389. Changing one constant alone puts a step in the
// curve.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }

double labInvf(double ft) {
  const double ft3 = ft * ft * ft;
  // The branch is picked by the cubed value because kEpsilon bounds labF's input, not its result.
  return ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
}

}  // namespace

namespace MathUtils {

int signum(double x) { return x < 0 ? -1 : (x == 0 ? 0 : 1); }

double lerp(double start, double stop, double amount) { return (1.0 - amount) * start + amount * stop; }

double clampDouble(double lo, double hi, double x) { return x < lo ? lo : (x > hi ? hi : x); }

double sanitizeDegreesDouble(double degrees) {
  // fmod keeps the sign of its argument, so -30 stays -30 here and becomes 330 below.
  degrees = std::fmod(degrees, 360.0);
  if (degrees < 0) degrees += 360.0;
  // fmod of a tiny negative angle plus 360 rounds to 360 itself.
  return degrees >= 360.0 ? 0.0 : degrees;
}

// Each result is the dot product of the vector with one row of m, so the vector acts as a column.
Vec3 matrixMultiply(const Vec3& row, const Mat3& m) {
  return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
          row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
          row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

}  // namespace MathUtils

namespace ColorUtils {

// Channels are masked, not clamped: 256 would become 0, so callers pass 0..255.
uint32_t argbFromRgb(int red, int green, int blue) {
  return 0xFF000000u | (uint32_t(red & 255) << 16) | (uint32_t(green & 255) << 8) | uint32_t(blue & 255);
}

uint32_t argbFromLinrgb(const Vec3& linrgb) {
  return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

int alphaFromArgb(uint32_t argb) { return int((argb >> 24) & 255); }
int redFromArgb(uint32_t argb) { return int((argb >> 16) & 255); }
int greenFromArgb(uint32_t argb) { return int((argb >> 8) & 255); }
int blueFromArgb(uint32_t argb) { return int(argb & 255); }

Vec3 xyzFromArgb(uint32_t argb) {
  return MathUtils::matrixMultiply(
      {linearized(redFromArgb(argb)), linearized(greenFromArgb(argb)), linearized(blueFromArgb(argb))},
      kSrgbToXyz);
}

Vec3 labFromArgb(uint32_t argb) {
  const Vec3 xyz = xyzFromArgb(argb);
  const Vec3& w = whitePointD65();
  const double fx = labF(xyz[0] / w[0]);
  const double fy = labF(xyz[1] / w[1]);
  const double fz = labF(xyz[2] / w[2]);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

uint32_t argbFromLstar(double lstar) {
  // For L* 50, Y is about 18.42 and c is 119.
  const int c = delinearized(yFromLstar(lstar));
  return argbFromRgb(c, c, c);
}

double lstarFromArgb(uint32_t argb) { return 116.0 * labF(xyzFromArgb(argb)[1] / 100.0) - 16.0; }

double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double linearized(int rgbComponent) {
  const double normalized = rgbComponent / 255.0;
  if (normalized <= 0.040449936) return normalized / 12.92 * 100.0;
  return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double rgbComponent) {
  const double normalized = rgbComponent / 100.0;
  const double d = normalized <= 0.0031308 ? normalized * 12.92
                                           : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
  return std::clamp(int(std::round(d * 255.0)), 0, 255);
}

const Vec3& whitePointD65() {
  static const Vec3 w = {95.047, 100.0, 108.883};
  return w;
}

}  // namespace ColorUtils

}  // namespace tavik
