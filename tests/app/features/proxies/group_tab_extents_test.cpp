#include "app/features/proxies/group_tab_extents.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

// minimum 64, padding 32
TEST(GroupTabExtents, WidthsAreTheCutLabelPlusPaddingAtLeastTheMinimumAndStart8Apart) {
  const GroupTabExtents e = groupTabExtents({10, 100.2, 240, 500}, 64, 32);
  EXPECT_EQ(e.widths, (QList<double>{64, 133, 272, 272}));  // 500 is cut to 240
  EXPECT_EQ(e.starts, (QList<double>{0, 72, 213, 493}));
  EXPECT_DOUBLE_EQ(e.total(), 765);
  EXPECT_DOUBLE_EQ(groupTabExtents({}, 64, 32).total(), 0);
}

TEST(GroupTabExtents, RevealCentresTheTabClampedToTheStripsEnds) {
  const GroupTabExtents e = groupTabExtents({100, 100, 100, 100, 100}, 64, 32);  // 132 wide, 140 apart
  // strip 300 wide, content 16 + 692 + 0 = 708: max scroll 408
  const std::pair<int, double> cases[] = {
      {0, 0},                      // never before the start
      {2, 280 + 16 + 66 - 150.0},  // 212
      {4, 408},                    // clamped at the end
      {7, 0},                      // outside the tabs
  };
  for (const auto& [index, offset] : cases) EXPECT_DOUBLE_EQ(groupTabRevealOffset(e, index, 300, 408), offset) << index;
}

TEST(GroupTabEdgeFade, FadesAsFarAsContentLiesBeyondTheEnd) {
  const std::tuple<double, double, double> cases[] = {
      {0, 0, 0}, {408, 408, 0}, {408, 396, 0.5}, {408, 0, 1}, {408, 500, 0},
  };
  for (const auto& [max, offset, fade] : cases) EXPECT_DOUBLE_EQ(groupTabEdgeFade(max, offset), fade) << max << " " << offset;
}

TEST(GroupTabHighlight, ASwipeMovesTheHighlightHalfWay) {
  EXPECT_EQ(groupTabHighlight(false, 2, 2.49), 2);
  EXPECT_EQ(groupTabHighlight(false, 2, 2.5), 3);
  EXPECT_EQ(groupTabHighlight(false, 2, 1.6), 2);
  EXPECT_EQ(groupTabHighlight(true, 5, 2.7), 5);  // a programmatic move names its target
}

}  // namespace
}  // namespace ov
