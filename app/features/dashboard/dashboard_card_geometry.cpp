/*
 * Works out the cards' measures from the arguments alone, with no state and no drawing; only the
 * trailing scale builds on another function here, its limit.
 */
#include "app/features/dashboard/dashboard_card_geometry.h"

#include <algorithm>

namespace ov {

double dashboardCardRadius(DashboardDensity density) { return density == DashboardDensity::mobile ? 34 : 32; }

DashboardPadding dashboardCardPadding(DashboardDensity density) {
  switch (density) {
    case DashboardDensity::mobile: return {22, 20};
    case DashboardDensity::compact: return {20, 16};
    case DashboardDensity::standard: return {20, 18};
  }
  return {20, 18};
}

double dashboardHeaderHeight(DashboardDensity density, double scale) {
  return (density == DashboardDensity::mobile ? 26 : 24) * scale;
}

double cappedTrailingLimit(double available, double gap, double share) {
  return std::max(0.0, share * (available - gap));
}

double cappedTrailingScale(double natural, double available, double gap, double share) {
  const double limit = cappedTrailingLimit(available, gap, share);
  if (natural <= limit) return 1;
  // The limit is never negative, so natural is above 0 here; 200 against a limit of 150 gives
  // 0.75.
  return limit / natural;
}

FitTextLayout fitTextLayout(double naturalWidth, double availableWidth) {
  // A width of 100 in 80 is scaled to 0.8; in 70 it is cut, because even 75 no longer fits.
  if (0.75 * naturalWidth > availableWidth) return {true, 1};
  if (naturalWidth <= availableWidth || naturalWidth <= 0) return {false, 1};
  return {false, availableWidth / naturalWidth};
}

double fadeOutStop(double height) {
  if (height <= 0) return 1;
  // Height 176 gives 132 / 176 = 0.75; at 44 or less the fade begins at the very top, 0.
  return std::clamp((height - 44) / height, 0.0, 1.0);
}

double switchRowTitleRoom(double paddingHorizontal, double iconSize, double width) {
  return width - paddingHorizontal - iconSize - 24 - 52;
}

std::optional<double> opaqueInteriorInset(double width, double height, const std::function<bool(QPointF)>& inside) {
  const double half = std::min(width, height) / 2;
  const double y = 1;
  if (!inside(QPointF(half, y))) return std::nullopt;
  double out = 0, in = half;
  // `in` stays inside the shape throughout; `out` starts at the edge, untested, and moves only to
  // points found outside.
  while (in - out > 0.25) {
    const double mid = (out + in) / 2;
    (inside(QPointF(mid, y)) ? in : out) = mid;
  }
  const double inset = in + 1;
  if (inset >= half) return std::nullopt;
  return inset;
}

}  // namespace ov
