#include "app/features/proxies/list_geometry.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

Group groupOf(const QString& name, int members) {
  Group g;
  g.name = name;
  for (int i = 0; i < members; ++i) g.all.append(Proxy{name + QString::number(i), "Http", std::nullopt, std::nullopt});
  return g;
}

TEST(ListLayoutFor, SpreadsGroupsOverUpToThreeLanesOfAtLeast360Pixels) {
  struct Case {
    double width;
    bool mobile;
    int lanes;
  };
  // page inset 16, spacing 12: d = width - 32
  const Case cases[] = {
      {300, false, 1}, {763, false, 1}, {764, false, 2},  // (732 + 12) / 372 = 2
      {1148, false, 3}, {4000, false, 3}, {4000, true, 1}, {0, false, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(listLayoutFor(c.width, 16, 12, c.mobile, ProxiesLayout::standard).lanes, c.lanes) << c.width;
  const ListLayout two = listLayoutFor(764, 16, 12, false, ProxiesLayout::standard);
  EXPECT_DOUBLE_EQ(two.laneWidth, (732 - 12) / 2.0 - 20);
  EXPECT_EQ(two.columns, 2);
  EXPECT_EQ(listLayoutFor(0, 16, 12, false, ProxiesLayout::loose), (ListLayout{1, 1, 0}));
}

TEST(GroupOffsets, AddHeadersAndUnfoldedRowsPerLaneInOrder) {
  const QList<Group> groups{groupOf("a", 7), groupOf("b", 3), groupOf("empty", 0), groupOf("d", 1), groupOf("e", 1)};
  const QSet<QString> unfolded{"a", "empty", "d"};
  // header 50, spacing 10, row 100, 3 columns
  const GroupOffsets one(groups, unfolded, 1, 3, 10, 50, 100);
  // a: 3 rows; b folded; empty unfolded adds nothing; d: 1 row
  EXPECT_EQ(one.offsets(), (QList<double>{0, 60 + 302, 60 + 302 + 60, 60 + 302 + 120, 60 + 302 + 180 + 102}));
  const GroupOffsets two(groups, unfolded, 2, 3, 10, 50, 100);
  EXPECT_EQ(two.offsets(), (QList<double>{0, 0, 362, 60, 422}));
  EXPECT_DOUBLE_EQ(two.offsetOf("e"), 422);
  EXPECT_DOUBLE_EQ(two.offsetOf("nowhere"), 0);
}

TEST(UnfoldPlan, AnimatesAScreenfulOfRowsPlusOne) {
  // row extent 100, screen 450: four rows fit, five animate
  EXPECT_EQ(unfoldPlanFor(100, 3, 100, 450), (UnfoldPlan{34, 5, 500}));
  // every row animates: the 2-pixel foot is part of the extent
  EXPECT_EQ(unfoldPlanFor(7, 3, 100, 450), (UnfoldPlan{3, 3, 302}));
  EXPECT_EQ(unfoldPlanFor(12, 3, 100, 450), (UnfoldPlan{4, 4, 402}));
  EXPECT_EQ(unfoldPlanFor(0, 3, 100, 450), (UnfoldPlan{0, 0, 2}));
}

TEST(UnfoldRowThreshold, BuildsRowsAsTheEdgeReachesThemAndLaterRowsTowardsTheEnd) {
  const UnfoldPlan plan = unfoldPlanFor(100, 3, 100, 450);  // 5 animated rows over 500
  const std::pair<int, double> cases[] = {
      {0, 0.8}, {1, 0.6}, {4, 0.0}, {5, 0.6}, {6, 0.7}, {8, 0.9}, {9, 0.95}, {33, 0.95},
  };
  for (const auto& [row, threshold] : cases) EXPECT_NEAR(unfoldRowThreshold(row, plan, 100), threshold, 1e-9) << row;
  const UnfoldPlan all = unfoldPlanFor(3, 3, 100, 450);  // one row over 102
  EXPECT_GE(unfoldRowThreshold(0, all, 100), 0.0);
  EXPECT_LT(unfoldRowThreshold(0, all, 100), 0.05);
}

TEST(HeaderRevealTarget, JumpsOnlyWhenTheHeaderIsNotFullyVisible) {
  // viewport 500 below the pinned padding, header 50
  const std::tuple<double, double, std::optional<double>> cases[] = {
      {0, 100, std::nullopt},    // visible
      {0, 450, std::nullopt},    // its bottom exactly at the visible bottom
      {0, 700, 700 + 50 - 500 + 24.0},  // below: bottom 24 above the edge
      {0, 470, 470 + 50 - 500 + 24.0},  // cut at the bottom
      {300, 100, 100.0},         // above: to its top
      {300, 280, 280.0},         // its top just above the offset
  };
  for (const auto& [offset, top, target] : cases) EXPECT_EQ(headerRevealTarget(offset, 500, top, 50), target) << offset << " " << top;
}

}  // namespace
}  // namespace ov
