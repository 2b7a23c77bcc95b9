// The miniature's page changes: their timing, the way the pages move and fade, where a tap on
// the bar lands, and the page a change of the tab animation setting moves to.
#include "app/features/theme/preview_moves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ov {
namespace {

TEST(PreviewMovesTest, FadeRunsShorterAndEasedBothWays) {
  EXPECT_EQ(miniMoveTiming(TabAnimation::fade), (MiniMoveTiming{220, MiniMoveCurve::easeInOut}));
  EXPECT_EQ(miniMoveTiming(TabAnimation::slide), (MiniMoveTiming{300, MiniMoveCurve::easeOut}));
}

TEST(PreviewMovesTest, SlideMovesThePagesAwayFromTheIncomingSide) {
  struct Case {
    int from, to;
    double previousShift, currentShift;  // at progress 0.25 on a screen 100 wide
  };
  const Case cases[] = {
      {3, 0, 25, -75},  // tools to dashboard: the dashboard comes in from the left, the pages move right
      {0, 1, -25, 75},  // dashboard to proxies: proxies come in from the right, the pages move left
      {1, 3, -25, 75},
      {2, 1, 25, -75},
      {7, 4, 25, -75},  // numbers modulo 4: 3 to 0 again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    const MiniFrame f = miniFrame(c.to, c.from, 0.25, TabAnimation::slide, 100);
    ASSERT_TRUE(f.previous);
    EXPECT_EQ(f.previous->page, miniPageOf(c.from));
    EXPECT_EQ(f.current.page, miniPageOf(c.to));
    EXPECT_DOUBLE_EQ(f.previous->shift, c.previousShift);
    EXPECT_DOUBLE_EQ(f.current.shift, c.currentShift);
    EXPECT_EQ(f.previous->opacity, 1);
    EXPECT_EQ(f.current.opacity, 1);
  }
}

TEST(PreviewMovesTest, FadeCrossFadesInPlace) {
  const MiniFrame f = miniFrame(1, 0, 0.3, TabAnimation::fade, 100);
  ASSERT_TRUE(f.previous);
  EXPECT_DOUBLE_EQ(f.previous->opacity, 0.7);
  EXPECT_DOUBLE_EQ(f.current.opacity, 0.3);
  EXPECT_EQ(f.previous->shift, 0);
  EXPECT_EQ(f.current.shift, 0);
}

TEST(PreviewMovesTest, TheEndsOfAChangeAndOutOfRangeProgress) {
  struct Case {
    double progress;
    double currentShift;  // slide 0 -> 1, width 80
    double currentOpacity;  // fade 0 -> 1
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {{0, 80, 0}, {1, 0, 1}, {-2, 80, 0}, {5, 0, 1}, {nan, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    EXPECT_DOUBLE_EQ(miniFrame(1, 0, c.progress, TabAnimation::slide, 80).current.shift, c.currentShift);
    EXPECT_DOUBLE_EQ(miniFrame(1, 0, c.progress, TabAnimation::fade, 80).current.opacity, c.currentOpacity);
  }
  // Without a previous page the current one stands alone, whatever the progress says.
  EXPECT_EQ(miniFrame(2, std::nullopt, 0.4, TabAnimation::slide, 80), (MiniFrame{std::nullopt, {2, 0, 1}}));
}

TEST(PreviewMovesTest, ATabAnimationChangeAdvancesOnePageAndWraps) {
  const int cases[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {-1, 0}};
  for (const auto& [from, to] : cases) EXPECT_EQ(miniPageAfterAnimationChange(from), to) << from;
}

TEST(PreviewMovesTest, SelectingTheShownPageChangesNothing) {
  EXPECT_FALSE(miniSelect(0, 0).changes);
  EXPECT_FALSE(miniSelect(1, 5).changes);
  EXPECT_EQ(miniSelect(3, 0), (MiniSelect{true, 3, 0}));
}

TEST(PreviewMovesTest, TheBarSplitsIntoFourEqualQuarters) {
  struct Case {
    double x;
    std::optional<int> page;
  };
  // A bar from 10 to 90: quarters of 20.
  const Case cases[] = {{10, 0}, {29.9, 0}, {30, 1}, {50, 2}, {70, 3}, {89.9, 3}, {90, std::nullopt}, {9, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(miniBarQuarterAt(c.x, 10, 80), c.page) << c.x;
  EXPECT_EQ(miniBarQuarterAt(10, 10, 0), std::nullopt);
}

}  // namespace
}  // namespace ov
