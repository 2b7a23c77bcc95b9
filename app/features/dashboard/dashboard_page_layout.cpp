/*
 * Works out the page's frame from plain sizes, without touching any widget. The density and the
 * factor come first; row heights, column widths and the bottom row are then computed from them in
 * unscaled logical pixels, which is why the fixed lengths are multiplied by the factor.
 */
#include "app/features/dashboard/dashboard_page_layout.h"

#include <algorithm>

namespace ov {

bool dashboardPageIsNarrow(QSizeF viewSize, double sideWidth, double platformScale) {
  return DashboardDensityExt::ofScaled(QSizeF(viewSize.width() - sideWidth, viewSize.height()), platformScale) ==
         DashboardDensity::mobile;
}

DashboardBodyLayout dashboardBodyLayoutOf(QSizeF room, double platformScale) {
  const double factor = DashboardDensityExt::textScaleFactor(platformScale);
  // The thresholds apply to the divided size: 1300 × 900 at scale 1.25 becomes 1040 × 720, which
  // is compact with four columns.
  const QSizeF divided = room / factor;
  const DashboardDensity density = DashboardDensityExt::of(divided);
  if (density == DashboardDensity::mobile) return {density, factor, 0};
  return {density, factor, divided.width() >= 860 ? 4 : 2};
}

DashboardRowHeights dashboardRowHeightsOf(DashboardDensity density, double factor) {
  const bool standard = density == DashboardDensity::standard;
  return {(standard ? 208 : 176) * factor, (standard ? 64 : 56) * factor, (standard ? 176 : 152) * factor,
          (standard ? 120 : 112) * factor};
}

DashboardGrid dashboardGridOf(double width, int columns, double spacing, double factor) {
  const double room = width - 40 - (columns - 1) * spacing;  // 40: start 16 + end 24
  // The cap leaves a remainder to centre: at width 2000 with 4 columns, spacing 16 and factor 1,
  // the room is 1912, the column 440 and `half` 76, giving paddings of 92 and 100.
  const double column = std::min(room / columns, 440 * factor);
  const double half = (room - columns * column) / 2;
  return {column, 16 + half, 24 + half};
}

double dashboardSpanWidth(const DashboardGrid& grid, int span, double spacing) { return span * grid.column + (span - 1) * spacing; }

DashboardBottomRow dashboardBottomRowOf(double height, double verticalPadding, const DashboardRowHeights& rows, double spacing,
                                        double tableMinHeight) {
  // Three gaps separate the four rows; the bottom row's own height is left out because each test
  // below adds a different one.
  const double fixed = verticalPadding + rows.h1 + rows.h2 + rows.h3 + 3 * spacing;
  if (height >= fixed + tableMinHeight) return DashboardBottomRow::table;
  if (height >= fixed + rows.h4) return DashboardBottomRow::summaryFilling;
  return DashboardBottomRow::summaryScrolling;
}

int dashboardServiceColumnsOf(double columnWidth, double factor) { return columnWidth >= 290 * factor ? 2 : 1; }

}  // namespace ov
