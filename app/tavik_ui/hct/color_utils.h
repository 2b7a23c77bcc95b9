#pragma once
#include <array>
#include <cstdint>

namespace tavik {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Stateless vector maths of the colour science.
namespace MathUtils {
int signum(double x);
double lerp(double start, double stop, double amount);
double clampDouble(double lo, double hi, double x);
// The same angle in [0, 360).
double sanitizeDegreesDouble(double degrees);
Vec3 matrixMultiply(const Vec3& row, const Mat3& matrix);
}  // namespace MathUtils

// sRGB, XYZ, L*a*b* and L* conversions. Colours are 32-bit ARGB, alpha in the top byte; linear
// channels and Y are on a 0..100 scale.
namespace ColorUtils {
uint32_t argbFromRgb(int red, int green, int blue);
// Alpha forced to 0xFF; each channel delinearised to the nearest 8-bit code.
uint32_t argbFromLinrgb(const Vec3& linrgb);
int alphaFromArgb(uint32_t argb);
int redFromArgb(uint32_t argb);
int greenFromArgb(uint32_t argb);
int blueFromArgb(uint32_t argb);
Vec3 xyzFromArgb(uint32_t argb);
Vec3 labFromArgb(uint32_t argb);
// The grey of that L*, opaque.
uint32_t argbFromLstar(double lstar);
double lstarFromArgb(uint32_t argb);
double yFromLstar(double lstar);
double lstarFromY(double y);
// 8-bit channel to 0..100 linear, and back (rounded half away from zero, clamped to 0..255).
double linearized(int rgbComponent);
int delinearized(double rgbComponent);
// The D65 white point, Y = 100.
const Vec3& whitePointD65();
}  // namespace ColorUtils

}  // namespace tavik
