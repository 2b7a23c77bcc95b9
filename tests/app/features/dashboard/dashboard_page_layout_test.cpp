// The dashboard page's frame arithmetic: narrow or wide, the grid's columns and centring, and the
// four-column grid's bottom row.
#include "app/features/dashboard/dashboard_page_layout.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using D = DashboardDensity;

TEST(DashboardPageLayout, BodyLayoutByTheRoomAndTheTextScale) {
  struct Case {
    QSizeF room;
    double scale;
    DashboardBodyLayout expected;
  };
  const Case cases[] = {
      {{860, 900}, 1, {D::compact, 1, 4}},     // four columns start at a divided width of 860
      {{859, 900}, 1, {D::standard, 1, 2}},    // just below: two columns
      {{859, 823}, 1, {D::compact, 1, 2}},
      {{640, 500}, 1, {D::compact, 1, 2}},     // two columns down to 640
      {{639, 900}, 1, {D::mobile, 1, 0}},      // the narrow column
      {{1280, 880}, 1, {D::standard, 1, 4}},
      {{900, 900}, 1.5, {D::mobile, 1.5, 0}},  // laid out as 600 wide
      {{1290, 1300}, 1.5, {D::compact, 1.5, 4}},
      {{1289, 1300}, 1.5, {D::standard, 1.5, 2}},
      {{700, 900}, 0.8, {D::standard, 1, 2}},  // a scale below 1 counts as 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(dashboardBodyLayoutOf(c.room, c.scale), c.expected) << c.room.width() << "x" << c.room.height() << " @" << c.scale;
}

// The page is narrow by the view less the side navigation, divided by the factor.
TEST(DashboardPageLayout, NarrowByTheViewLessTheSideNavigation) {
  struct Case {
    QSizeF view;
    double side, scale;
    bool narrow;
  };
  const Case cases[] = {{{600, 800}, 0, 1, true},   {{720, 800}, 80, 1, false}, {{719, 800}, 80, 1, true},
                        {{900, 800}, 0, 1.5, true}, {{960, 800}, 0, 1.5, false}, {{1040, 800}, 0, 1, false}};
  for (const Case& c : cases) EXPECT_EQ(dashboardPageIsNarrow(c.view, c.side, c.scale), c.narrow) << c.view.width() << " " << c.side;
}

// Columns fill the room until they reach 440 × factor; the leftover centres the grid.
TEST(DashboardPageLayout, ColumnsAreCappedAndTheGridCentred) {
  struct Case {
    double width;
    int columns;
    double spacing, factor;
    DashboardGrid grid;
  };
  const Case cases[] = {
      {1000, 4, 16, 1, {(1000 - 40 - 48) / 4.0, 16, 24}},
      {2000, 4, 16, 1, {440, 16 + (2000 - 40 - 48 - 1760) / 2.0, 24 + (2000 - 40 - 48 - 1760) / 2.0}},
      {1200, 2, 12, 1, {440, 16 + (1200 - 40 - 12 - 880) / 2.0, 24 + (1200 - 40 - 12 - 880) / 2.0}},
      {1200, 2, 12, 1.5, {(1200 - 40 - 12) / 2.0, 16, 24}},  // the cap grows with the factor
  };
  for (const Case& c : cases) {
    const DashboardGrid g = dashboardGridOf(c.width, c.columns, c.spacing, c.factor);
    EXPECT_DOUBLE_EQ(g.column, c.grid.column) << c.width;
    EXPECT_DOUBLE_EQ(g.start, c.grid.start) << c.width;
    EXPECT_DOUBLE_EQ(g.end, c.grid.end) << c.width;
    // Start, the columns with their gaps, and end add up to the width.
    EXPECT_DOUBLE_EQ(g.start + dashboardSpanWidth(g, c.columns, c.spacing) + g.end, c.width) << c.width;
  }
  EXPECT_DOUBLE_EQ(dashboardSpanWidth({200, 16, 24}, 2, 12), 412);
  EXPECT_DOUBLE_EQ(dashboardSpanWidth({200, 16, 24}, 1, 12), 200);
}

TEST(DashboardPageLayout, RowHeightsByDensityTimesTheFactor) {
  EXPECT_EQ(dashboardRowHeightsOf(D::standard, 1), (DashboardRowHeights{208, 64, 176, 120}));
  EXPECT_EQ(dashboardRowHeightsOf(D::compact, 1), (DashboardRowHeights{176, 56, 152, 112}));
  EXPECT_EQ(dashboardRowHeightsOf(D::compact, 1.5), (DashboardRowHeights{264, 84, 228, 168}));
}

// With F = padding + H1 + H2 + H3 + 3 s: the table from F + T, the summary filling from F + H4,
// else the summary at H4 and the page scrolling.
TEST(DashboardPageLayout, BottomRowByTheHeightLeft) {
  const DashboardRowHeights rows = dashboardRowHeightsOf(D::standard, 1);
  const double padding = 100, spacing = 16, table = 300;
  const double fixed = padding + 208 + 64 + 176 + 48;
  struct Case {
    double height;
    DashboardBottomRow row;
  };
  const Case cases[] = {{fixed + table, DashboardBottomRow::table},
                        {fixed + table - 0.5, DashboardBottomRow::summaryFilling},
                        {fixed + 120, DashboardBottomRow::summaryFilling},
                        {fixed + 119.5, DashboardBottomRow::summaryScrolling},
                        {0, DashboardBottomRow::summaryScrolling}};
  for (const Case& c : cases) EXPECT_EQ(dashboardBottomRowOf(c.height, padding, rows, spacing, table), c.row) << c.height;
}

TEST(DashboardPageLayout, TwoServiceColumnsFrom290TimesTheFactor) {
  EXPECT_EQ(dashboardServiceColumnsOf(290, 1), 2);
  EXPECT_EQ(dashboardServiceColumnsOf(289.9, 1), 1);
  EXPECT_EQ(dashboardServiceColumnsOf(290, 1.5), 1);
  EXPECT_EQ(dashboardServiceColumnsOf(435, 1.5), 2);
}

}  // namespace
}  // namespace ov
