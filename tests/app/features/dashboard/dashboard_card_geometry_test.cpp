// The card kit's arithmetic: metrics by density, capped rows, fit texts, faded edges, the room
// beside a switch row's icon, and the interior an opaque card keeps free of shadow paint.
#include <gtest/gtest.h>

#include <cmath>

#include "app/features/dashboard/dashboard_card_geometry.h"

namespace ov {
namespace {

TEST(DashboardCardGeometry, MetricsByDensity) {
  struct Case {
    DashboardDensity density;
    double radius;
    DashboardPadding padding;
    double header;  // at factor 1.5
  } cases[] = {{DashboardDensity::mobile, 34, {22, 20}, 39},
               {DashboardDensity::compact, 32, {20, 16}, 36},
               {DashboardDensity::standard, 32, {20, 18}, 36}};
  for (const Case& c : cases) {
    EXPECT_EQ(dashboardCardRadius(c.density), c.radius);
    EXPECT_EQ(dashboardCardPadding(c.density), c.padding);
    EXPECT_DOUBLE_EQ(dashboardHeaderHeight(c.density, 1.5), c.header);
    EXPECT_DOUBLE_EQ(dashboardHeaderHeight(c.density, 1), c.header / 1.5);
  }
}

TEST(DashboardCardGeometry, TrailingPartTakesAtMostItsShareAndOnlyShrinks) {
  struct Case {
    double natural, available, gap, share, limit, scale;
  } cases[] = {
      {100, 408, 8, 0.5, 200, 1},     // fits: drawn at its size, never enlarged
      {200, 408, 8, 0.5, 200, 1},     // exactly the limit
      {400, 408, 8, 0.5, 200, 0.5},   // twice too wide: half size
      {50, 4, 8, 0.5, 0, 0},          // less room than the gap: nothing left
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(cappedTrailingLimit(c.available, c.gap, c.share), c.limit) << c.natural;
    EXPECT_DOUBLE_EQ(cappedTrailingScale(c.natural, c.available, c.gap, c.share), c.scale) << c.natural;
  }
}

TEST(DashboardCardGeometry, FitTextScalesToThreeQuartersThenCuts) {
  struct Case {
    double natural, available;
    FitTextLayout layout;
  } cases[] = {
      {90, 100, {false, 1}},     // fits: not enlarged
      {100, 100, {false, 1}},
      {400, 300, {false, 0.75}},  // 4/3 of the room: three quarters
      {401, 300, {true, 1}},      // a little wider: cut with an ellipsis
      {0, 0, {false, 1}},
      {10, 0, {true, 1}},
  };
  for (const Case& c : cases) {
    const FitTextLayout got = fitTextLayout(c.natural, c.available);
    EXPECT_EQ(got.cut, c.layout.cut) << c.natural << " in " << c.available;
    EXPECT_DOUBLE_EQ(got.scale, c.layout.scale) << c.natural << " in " << c.available;
  }
}

TEST(DashboardCardGeometry, FadeOutCoversTheLast44Pixels) {
  struct Case {
    double height, stop;
  } cases[] = {{440, 0.9}, {44, 0}, {20, 0}, {0, 1}, {-3, 1}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(fadeOutStop(c.height), c.stop) << c.height;
}

TEST(DashboardCardGeometry, SwitchRowTitleRoom) {
  // 300 wide, 16 + 16 of padding, a 40 icon: 300 − 32 − 40 − 24 − 52.
  EXPECT_DOUBLE_EQ(switchRowTitleRoom(32, 40, 300), 152);
  EXPECT_LT(switchRowTitleRoom(44, 48, 150), 0);
}

// A rectangle with circular corners of radius r: the fixture's stand-in for the card shape.
auto roundedRect(double w, double h, double r) {
  return [w, h, r](QPointF p) {
    if (p.x() < 0 || p.y() < 0 || p.x() > w || p.y() > h) return false;
    const double cx = std::clamp(p.x(), r, w - r), cy = std::clamp(p.y(), r, h - r);
    return std::hypot(p.x() - cx, p.y() - cy) <= r;
  };
}

TEST(DashboardCardGeometry, OpaqueInteriorInsetFindsTheShapesEdgeBelowTheTop) {
  // On the line y = 1 a corner of radius 32 begins at 32 − √63 ≈ 24.06.
  const double entry = 32 - std::sqrt(63.0);
  const auto inset = opaqueInteriorInset(300, 200, roundedRect(300, 200, 32));
  ASSERT_TRUE(inset.has_value());
  EXPECT_GE(*inset, entry + 1);
  EXPECT_LE(*inset, entry + 1.25);
  const int probes = [] {
    int n = 0;
    const auto shape = roundedRect(300, 200, 32);
    opaqueInteriorInset(300, 200, [&](QPointF p) { ++n; return shape(p); });
    return n;
  }();
  EXPECT_LE(probes, 12) << "halving from 100 wide down to a quarter pixel";
}

TEST(DashboardCardGeometry, NothingIsCutWhenTheInteriorCannotBeFound) {
  // The midpoint of the line lies outside: a shape that misses it.
  EXPECT_EQ(opaqueInteriorInset(300, 200, [](QPointF) { return false; }), std::nullopt);
  // A card 2 high: the inset reaches half the shortest side, so only edges remain anyway.
  EXPECT_EQ(opaqueInteriorInset(300, 2, roundedRect(300, 2, 0)), std::nullopt);
  // A square card: the inset of a plain rectangle is the 1-pixel band.
  const auto square = opaqueInteriorInset(100, 100, roundedRect(100, 100, 0));
  ASSERT_TRUE(square.has_value());
  EXPECT_LE(*square, 1.25);
}

}  // namespace
}  // namespace ov
