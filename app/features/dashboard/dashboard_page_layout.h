#pragma once

// The dashboard page's frame arithmetic: narrow or wide, the wide grid's columns, paddings and row
// heights, and which bottom row the four-column grid has room for. All lengths are logical pixels.

#include <QSizeF>

#include "app/features/dashboard/dashboard_density.h"

namespace ov {

// Whether the page counts as narrow (its top bar offers editing): the view size less the side
// navigation, divided by the text-scale factor, is mobile.
bool dashboardPageIsNarrow(QSizeF viewSize, double sideWidth, double platformScale);

// How the body lays out the room it actually gets (already clamped to its limits).
struct DashboardBodyLayout {
  DashboardDensity density = DashboardDensity::mobile;
  double factor = 1;  // the text-scale factor, at least 1
  int columns = 0;    // 0: the narrow column; else the wide grid's 2 or 4
  bool operator==(const DashboardBodyLayout&) const = default;
};
DashboardBodyLayout dashboardBodyLayoutOf(QSizeF room, double platformScale);

// The wide grid's row heights, already multiplied by the factor.
struct DashboardRowHeights {
  double h1 = 0, h2 = 0, h3 = 0, h4 = 0;
  bool operator==(const DashboardRowHeights&) const = default;
};
DashboardRowHeights dashboardRowHeightsOf(DashboardDensity density, double factor);

// The wide grid's column width and its start and end padding, the leftover split between them so
// that the grid is centred. Before centring the start is 16 and the end 24.
struct DashboardGrid {
  double column = 0, start = 0, end = 0;
  bool operator==(const DashboardGrid&) const = default;
};
DashboardGrid dashboardGridOf(double width, int columns, double spacing, double factor);
// The width of a card spanning `span` columns.
double dashboardSpanWidth(const DashboardGrid& grid, int span, double spacing);

// The four-column grid's bottom row: the connections table beside the groups when the height holds
// the table's least height; else the stats and groups summary filling the rest; else those two at
// H4 with the page scrolling.
enum class DashboardBottomRow { table, summaryFilling, summaryScrolling };
// `verticalPadding` is the grid's top plus bottom padding; `tableMinHeight` already scaled.
DashboardBottomRow dashboardBottomRowOf(double height, double verticalPadding, const DashboardRowHeights& rows, double spacing,
                                        double tableMinHeight);
// Service columns of the four-column grid's service status card: two from 290 × factor wide.
int dashboardServiceColumnsOf(double columnWidth, double factor);

}  // namespace ov
