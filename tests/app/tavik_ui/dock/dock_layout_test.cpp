/*
 * Checks the arithmetic that turns label widths and a total width into the dock's slots, without
 * building any widget. A layout consists of an inset, a row of cells and a lens width for each
 * cell, the lens being its cell plus the inset on both sides. The tests first compare whole
 * layouts with worked tables, then query them for centres, pitch, lens size and the slot under a
 * point. The last ones cover empty and single layouts and equality.
 */
#include "app/tavik_ui/dock/dock_layout.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// The tables give values rounded to three decimals, so comparisons allow for that much.
constexpr double kEps = 1e-3;

// The size is asserted first so that the loop cannot index past the shorter list. The assertion
// returns from this helper only, and the calling test goes on.
void expectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], kEps) << what << " " << i;
}

struct LayoutCase {
  const char* name;
  std::vector<double> labels;
  double width;
  double inset;
  std::vector<double> cells;
  std::vector<double> lenses;
};

// Even slots share what the insets leave: (180 − 8) / 2 = 86. In "six squeezed" labels under 42
// count as 42, so the widths add up to 344, and the remaining 390 − 8.25 − 344 = 37.75 gives each
// slot 6.292 more.
TEST(DockLayout, ChoosesEvenOrTitledSlotsByTheLabels) {
  const double c4 = 352 - 28;  // titled room of four in 352 with the loose gap
  // Here 324 / 244 is about 1.328, which makes the narrow cells about 71.7 wide and the wide one
  // 108.9.
  const double s4 = c4 / (54 + 54 + 54 + 82);
  const std::vector<LayoutCase> cases = {
      {"two", {40, 50}, 180, 4, {86, 86}, {94, 94}},
      {"three at the cap", {40, 50, 60}, 266, 4, {86, 86, 86}, {94, 94, 94}},
      {"four compact", {30, 35, 40, 38}, 352, 20.0 / 3, std::vector<double>(4, 98 - 40.0 / 3), std::vector<double>(4, 98)},
      {"four, one wide", {30, 35, 40, 70}, 352, 14, {54 * s4, 54 * s4, 54 * s4, 82 * s4}, {54 * s4 + 28, 54 * s4 + 28, 54 * s4 + 28, 82 * s4 + 28}},
      {"five at the most overlap", {30, 40, 50, 60, 45}, 390, 10, std::vector<double>(5, 74), std::vector<double>(5, 94)},
      {"five, one wide", {70, 40, 40, 40, 40}, 390, 11, {101.262, 66.685, 66.685, 66.685, 66.685}, {123.262, 88.685, 88.685, 88.685, 88.685}},
      {"six squeezed", {80, 70, 60, 50, 40, 30}, 390, 4.125, {86.292, 76.292, 66.292, 56.292, 48.292, 48.292},
       {94.542, 84.542, 74.542, 64.542, 56.542, 56.542}},
      {"six to the floor", {120, 42, 42, 42, 42, 42}, 208.25, 4.125, {40, 32, 32, 32, 32, 32}, {48.25, 40.25, 40.25, 40.25, 40.25, 40.25}},
      {"one", {60}, 94, 4, {86}, {94}},
      {"none", {}, 300, 4, {}, {}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const _DockLayout l = _dockLayout(c.labels, c.width);
    EXPECT_NEAR(l.inset(), c.inset, kEps);
    expectNear(l.cells(), c.cells, "cells");
    expectNear(l.lensWidths(), c.lenses, "lenses");
    // Cells and the half gaps at both ends fill the width.
    if (!c.cells.empty() && c.cells.size() > 1) {
      double total = 2 * l.inset();
      for (double w : l.cells()) total += w;
      EXPECT_NEAR(total, c.width, kEps);
    }
  }
}

TEST(DockLayout, QueriesInterpolateBetweenSlotsAndExtendPastTheEnds) {
  const _DockLayout l = _dockLayout({40, 50, 60}, 266);
  expectNear(l.centers(), {47, 133, 219}, "centres");
  EXPECT_EQ(l.last(), 2);
  EXPECT_NEAR(l.cellStart(1), 90, kEps);
  struct Q {
    double p, center, pitch, lens;
  };
  // Positions are fractional slot indices. At 1.25 the centre is 133 + 0.25 × 86 = 154.5, and at
  // −0.5 it runs on past the first slot to 47 − 43 = 4.
  for (const Q& q : std::vector<Q>{{-0.5, 4, 86, 94}, {0, 47, 86, 94}, {1.25, 154.5, 86, 94}, {2, 219, 86, 94}, {2.5, 262, 86, 94}}) {
    SCOPED_TRACE(q.p);
    EXPECT_NEAR(l.centerAt(q.p), q.center, kEps);
    EXPECT_NEAR(l.pitchAt(q.p), q.pitch, kEps);
    EXPECT_NEAR(l.lensAt(q.p), q.lens, kEps);
    EXPECT_NEAR(l.positionOf(q.center), q.p, kEps);
  }
  // A point on a boundary belongs to the slot that starts there, so 90 gives slot 1. Points beyond
  // either end give the nearest slot.
  for (const auto& [x, index] : std::vector<std::pair<double, int>>{{-10, 0}, {89.9, 0}, {90, 1}, {175.9, 1}, {176, 2}, {500, 2}})
    EXPECT_EQ(l.indexAt(x), index) << x;

  // Full lift adds 16 to both dimensions, 94 to 110 and 54 to 70, and keeps the centre.
  const QRectF lifted = l.lensRect(54, 1, 1, 0);
  EXPECT_NEAR(lifted.center().x(), 133, kEps);
  EXPECT_NEAR(lifted.center().y(), 27, kEps);
  EXPECT_NEAR(lifted.width(), 110, kEps);
  EXPECT_NEAR(lifted.height(), 70, kEps);
  // Jelly widens and flattens; negative narrows and heightens.
  const QRectF wide = l.lensRect(54, 0, 0, 0.2), narrow = l.lensRect(54, 0, 0, -0.15);
  // The height changes 1.4 times as much as the width, the other way: 0.2 wider is 0.28 flatter,
  // and 0.15 narrower is 0.21 higher.
  EXPECT_NEAR(wide.width(), 94 * 1.2, kEps);
  EXPECT_NEAR(wide.height(), 54 * (1 - 0.28), kEps);
  EXPECT_NEAR(narrow.width(), 94 * 0.85, kEps);
  EXPECT_NEAR(narrow.height(), 54 * 1.21, kEps);
}

TEST(DockLayout, LensWidthBlendsBetweenUnequalSlots) {
  const _DockLayout l = _dockLayout({70, 40, 40, 40, 40}, 390);
  EXPECT_NEAR(l.lensAt(0.5), (123.262 + 88.685) / 2, kEps);
  // Past the ends the lens keeps the width of the end slot, while the centre goes on moving.
  EXPECT_NEAR(l.lensAt(-3), 123.262, kEps);
  EXPECT_NEAR(l.lensAt(9), 88.685, kEps);
  // The pitch of a titled layout varies by slot, and positionOf still inverts centerAt.
  for (double p : {-0.3, 0.4, 1.7, 3.2, 4.4}) EXPECT_NEAR(l.positionOf(l.centerAt(p)), p, kEps) << p;
}

TEST(DockLayout, EmptyLayoutsAnswerWithoutSlots) {
  const _DockLayout l = _dockLayout({}, 300);
  EXPECT_EQ(l.count(), 0);
  EXPECT_EQ(l.centerAt(2), 0);
  // The pitch is 1 rather than 0, so dividing a distance by it stays defined.
  EXPECT_EQ(l.pitchAt(2), 1);
  EXPECT_EQ(l.lensAt(2), 0);
  EXPECT_EQ(l.positionOf(50), 0);
  EXPECT_EQ(l.indexAt(50), 0);
  EXPECT_TRUE(_squeeze({}, 100).empty());
  // A layout of one slot moves its centre by the cell width per slot.
  const _DockLayout one = _dockLayout({60}, 94);
  EXPECT_NEAR(one.centerAt(0.5), 47 + 43, kEps);
  EXPECT_NEAR(one.positionOf(47 + 43), 0.5, kEps);
}

TEST(DockLayout, EqualityIgnoresNothingButTheCentres) {
  const _DockLayout a = _dockLayout({40, 50, 60}, 266), b = _dockLayout({10, 20, 30}, 266);
  EXPECT_EQ(a, b);  // the labels only chose the layout
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(a, _dockLayout({40, 50, 60}, 270));
  // Built directly from its parts with a single lens changed, to show that lens widths count in
  // the comparison.
  EXPECT_NE(a, _DockLayout(a.inset(), a.cells(), {94, 94, 95}));
}

}  // namespace
}  // namespace tavik
