// The proxy groups cards' arithmetic and decisions: metrics by density, columns at the boundary,
// the tiles' gap under the header, when the grid fades, the summary's icon stack, the time-out
// count, the selected line and the empty texts with the core running or not.
#include <gtest/gtest.h>

#include "app/features/dashboard/proxy_groups_card_layout.h"
#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

TEST(ProxyGroupsCardLayout, MetricsFollowTheDensityAndScale) {
  struct Case {
    DashboardDensity density;
    double scale;
    ProxyGroupsGridMetrics metrics;
  } cases[] = {
      {DashboardDensity::standard, 1, {20, 18, 18, 60, 8, 40}},
      {DashboardDensity::compact, 1, {20, 16, 16, 52, 6, 32}},
      {DashboardDensity::standard, 1.5, {20, 18, 18, 90, 8, 70}},  // the icon keeps 20 less than the tile
      {DashboardDensity::compact, 2, {20, 16, 16, 104, 6, 84}},
  };
  for (const Case& c : cases) EXPECT_EQ(proxyGroupsGridMetrics(c.density, c.scale), c.metrics) << int(c.density) << " " << c.scale;
}

TEST(ProxyGroupsCardLayout, TwoColumnsFromTwoTilesAndTheSpacing) {
  struct Case {
    double width, scale, spacing;
    int columns;
  } cases[] = {
      {352, 1, 8, 2},      // two tiles of 172 and the spacing, exactly
      {351.9, 1, 8, 1},
      {350, 1, 6, 2},      // compact spacing
      {516 + 8, 1.5, 8, 2},  // the tiles' minimum grows with the scale, the spacing does not
      {516 + 7, 1.5, 8, 1},
      {0, 1, 8, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(proxyGroupsColumns(c.width, c.scale, c.spacing), c.columns) << c.width << " at " << c.scale;
}

TEST(ProxyGroupsCardLayout, TheFirstRowStartsLevelWithTheTable) {
  // Table top 62 (standard), 60 (compact) at scale 1: the header (24) and the card's own top
  // padding come off it.
  EXPECT_DOUBLE_EQ(proxyGroupsTilesGap(62, 18, 1), 20);
  EXPECT_DOUBLE_EQ(proxyGroupsTilesGap(60, 16, 1), 20);
  EXPECT_DOUBLE_EQ(proxyGroupsTilesGap(80, 18, 1.5), 26);
}

TEST(ProxyGroupsCardLayout, TheGridFadesOnlyWhenItsRowsExceedTheHeight) {
  struct Case {
    int groups, columns;
    double height;
    bool overflows;
  } cases[] = {
      {0, 2, 0, false},
      {4, 2, 60 * 2 + 8 + 18, false},  // two rows fit exactly with the bottom padding
      {4, 2, 60 * 2 + 8 + 17.5, true},
      {5, 2, 60 * 2 + 8 + 18, true},   // a third row
      {3, 1, 60 * 3 + 16 + 18, false},
      {10000, 2, 400, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(proxyGroupsGridOverflows(c.groups, c.columns, 60, 8, 18, c.height), c.overflows) << c.groups << " in " << c.height;
}

TEST(ProxyGroupsCardLayout, TheIconStackShowsFourIconsAndTheRestAsABadge) {
  struct Case {
    int groups;
    ProxyGroupsIconStack stack;
  } cases[] = {
      {0, {0, 0, 0}},
      {1, {1, 0, 40}},
      {4, {4, 0, 4 * 40 - 3 * 8}},    // four icons, no badge
      {5, {4, 1, 5 * 40 - 4 * 8}},    // "+1"
      {10000, {4, 9996, 5 * 40 - 4 * 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(proxyGroupsIconStack(c.groups, 40), c.stack) << c.groups;
  EXPECT_DOUBLE_EQ(proxyGroupsIconOffset(0, 40), 0);
  EXPECT_DOUBLE_EQ(proxyGroupsIconOffset(3, 34), 3 * 26);
  EXPECT_DOUBLE_EQ(proxyGroupsFigureIconSize(DashboardDensity::compact), 34);
  EXPECT_DOUBLE_EQ(proxyGroupsFigureIconSize(DashboardDensity::standard), 40);
  EXPECT_DOUBLE_EQ(proxyGroupsFigureIconSize(DashboardDensity::mobile), 40);
}

TEST(ProxyGroupsCardLayout, OnlyMeasuredNegativeDelaysCountAsTimedOut) {
  EXPECT_EQ(timedOutGroupCount({}), 0);
  EXPECT_EQ(timedOutGroupCount({std::nullopt, 0, 120}), 0) << "untested, no result and measured";
  EXPECT_EQ(timedOutGroupCount({-1, std::nullopt, -2, 80}), 2) << "a time-out and a failure";
}

TEST(ProxyGroupsCardLayout, SelectedLineAndEmptyTexts) {
  EXPECT_EQ(selectedProxyLine(std::nullopt), "—");
  EXPECT_EQ(selectedProxyLine(QString()), "—");
  EXPECT_EQ(selectedProxyLine(QStringLiteral("HK 01")), "HK 01");

  const AppLocalizations en = AppLocalizationsEn();
  EXPECT_EQ(proxyGroupsEmptyTexts(en, true), (ProxyGroupsEmptyTexts{QStringLiteral("No Proxy group yet"), std::nullopt}));
  EXPECT_EQ(proxyGroupsEmptyTexts(en, false),
            (ProxyGroupsEmptyTexts{QStringLiteral("Core is not running"), QStringLiteral("Groups show up here once the core starts")}));
}

}  // namespace
}  // namespace ov
