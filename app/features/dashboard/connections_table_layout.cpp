/*
 * Adds up the card's heights from its top edge down; the density scale affects the tab strip, rows
 * and table header, but neither the inset nor the gap of 12.
 */
#include "app/features/dashboard/connections_table_layout.h"

#include "app/features/dashboard/dashboard_card_geometry.h"

namespace ov {

double connectionsTableRowHeight(DashboardDensity density) { return density == DashboardDensity::compact ? 32 : 34; }

double connectionsTableTabHeight(DashboardDensity density) { return density == DashboardDensity::compact ? 32 : 36; }

double connectionsTableTabInset(DashboardDensity density) { return dashboardCardRadius(density) - connectionsTableTabHeight(density) / 2; }

double connectionsTableTop(DashboardDensity density, double scale) {
  return connectionsTableTabInset(density) + connectionsTableTabHeight(density) * scale + 12;
}

double connectionsTableMinHeight(DashboardDensity density, double scale) {
  // Standard at scale 1: the top is 14 + 36 + 12 = 62, the table 3 × 34 + 32 = 134, together 196.
  return connectionsTableTop(density, scale) + (3 * connectionsTableRowHeight(density) + 32) * scale;
}

}  // namespace ov
