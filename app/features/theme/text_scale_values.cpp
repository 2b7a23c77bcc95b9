/*
 * Derives what the text scaling section shows and what the app applies, both through one clamp so
 * they share a range.
 */
#include "app/features/theme/text_scale_values.h"

#include <algorithm>
#include <cmath>

namespace ov::TextScaleValues {

double clamped(double factor) {
  // std::clamp would hand NaN back unchanged.
  if (std::isnan(factor)) return 1.0;
  return std::clamp(factor, kMin, kMax);
}

double shown(const TextScale& stored, double systemScale, std::optional<double> dragged) {
  if (dragged) return clamped(*dragged);
  return clamped(stored.enable ? stored.scale : systemScale);
}

QString percentLabel(double shownValue) {
  // Rounded because 1.15 * 100 falls just under 115 in binary, and truncating would show 114.
  return QString::number(std::lround(shownValue * 100)) + QLatin1Char('%');
}

bool offersReset(const TextScale& stored) { return stored.enable && !(stored.scale == 1.0); }

std::optional<double> applied(const TextScale& stored) {
  if (!stored.enable) return std::nullopt;
  return clamped(stored.scale);
}

}  // namespace ov::TextScaleValues
