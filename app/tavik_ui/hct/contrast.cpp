/*
 * Finds tones by contrast ratio by working in luminance: a tone becomes Y, the ratio formula is
 * applied or solved for the other Y, and the result becomes a tone again. lighter and darker
 * report failure as -1, which the Unsafe forms turn into the end of the scale.
 */
#include "app/tavik_ui/hct/contrast.h"

#include "app/tavik_ui/hct/color_utils.h"

#include <algorithm>
#include <cmath>

namespace tavik::Contrast {

namespace {
// Ratios a little short of the asked one still count: the solved tone is nudged by 0.4 anyway.
constexpr double kContrastRatioEpsilon = 0.04;
// Moves the returned tone away from the reference so that rounding to 8 bits keeps the ratio.
constexpr double kLuminanceGamutMapTolerance = 0.4;
}  // namespace

double ratioOfYs(double y1, double y2) {
  const double lighterY = std::max(y1, y2);
  const double darkerY = lighterY == y2 ? y1 : y2;
  return (lighterY + 5.0) / (darkerY + 5.0);
}

double ratioOfTones(double toneA, double toneB) {
  toneA = std::clamp(toneA, 0.0, 100.0);
  toneB = std::clamp(toneB, 0.0, 100.0);
  return ratioOfYs(ColorUtils::yFromLstar(toneA), ColorUtils::yFromLstar(toneB));
}

double lighter(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double darkY = ColorUtils::yFromLstar(tone);
  // The ratio formula solved for the lighter Y. From tone 0 at ratio 4.5 it gives 17.5, which is
  // L* 48.88, and the tolerance makes the answer 49.28.
  const double lightY = ratio * (darkY + 5.0) - 5.0;
  const double realContrast = ratioOfYs(lightY, darkY);
  const double delta = std::fabs(realContrast - ratio);
  if (realContrast < ratio && delta > kContrastRatioEpsilon) return -1.0;
  const double value = ColorUtils::lstarFromY(lightY) + kLuminanceGamutMapTolerance;
  if (value < 0 || value > 100) return -1.0;
  return value;
}

double darker(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double lightY = ColorUtils::yFromLstar(tone);
  const double darkY = (lightY + 5.0) / ratio - 5.0;
  const double realContrast = ratioOfYs(lightY, darkY);
  const double delta = std::fabs(realContrast - ratio);
  if (realContrast < ratio && delta > kContrastRatioEpsilon) return -1.0;
  const double value = ColorUtils::lstarFromY(darkY) - kLuminanceGamutMapTolerance;
  // The tolerance counts against the range too: tone 100 at ratio 21 solves to Y 0, so value is
  // about -0.4 and the answer is -1.
  if (value < 0 || value > 100) return -1.0;
  return value;
}

double lighterUnsafe(double tone, double ratio) {
  // The fallback can miss the ratio, so a caller that depends on it has to measure again, as
  // DynamicColor::foregroundTone does.
  const double v = lighter(tone, ratio);
  return v < 0.0 ? 100.0 : v;
}

double darkerUnsafe(double tone, double ratio) {
  const double v = darker(tone, ratio);
  return v < 0.0 ? 0.0 : v;
}

}  // namespace tavik::Contrast
