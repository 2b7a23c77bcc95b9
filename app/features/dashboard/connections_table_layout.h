#pragma once

// The connections table card's measures, in logical pixels: where its table begins and the
// height that shows the table's header and three rows.

#include "app/features/dashboard/dashboard_density.h"

namespace ov {

// Row height of the card's table before the density scale: 32 in compact, 34 otherwise.
double connectionsTableRowHeight(DashboardDensity density);
// Height of the segment strip before the scale: 32 in compact, 36 otherwise.
double connectionsTableTabHeight(DashboardDensity density);
// Card radius − tab height / 2: 16 in mobile and compact, 14 in standard.
double connectionsTableTabInset(DashboardDensity density);
// From the card's top edge to the table's top: tab inset + tab height × scale + 12.
double connectionsTableTop(DashboardDensity density, double scale);
// connectionsTableTop + (3 rows + a 32 px header) × scale.
double connectionsTableMinHeight(DashboardDensity density, double scale);

}  // namespace ov
