/*
 * Filters the stored cards down to one platform's and pads the column that holds them; a width of
 * 800 leaves (800 - 560) / 2 = 120 on each side.
 */
#include "app/features/dashboard/dashboard_column_layout.h"

#include <algorithm>

namespace ov {

QList<DashboardWidget> shownDashboardWidgets(const QList<DashboardWidget>& stored, SupportPlatform platform) {
  QList<DashboardWidget> shown;
  for (DashboardWidget w : stored)
    if (dashboardWidgetPlatforms(w).contains(platform)) shown.append(w);
  return shown;
}

double dashboardColumnSidePadding(double width) { return std::max(16.0, (width - 560) / 2); }

}  // namespace ov
