/*
 * Checks ExtentTree as a map between item indices and offsets: extents go in through reset, set
 * and resize, and come back as prefix sums, a total and an index search. Most expected values are
 * worked out by hand from a uniform estimate; the resize test sums the extents itself instead.
 */
#include "toolkit/rendering/sliver.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

ExtentTree uniform(int n, double e) {
  ExtentTree t;
  t.reset(n, e);
  return t;
}

}  // namespace

TEST(ExtentTree, PrefixSumsAndInverseSearchOverEstimates) {
  ExtentTree empty;
  empty.reset(0, 48);
  EXPECT_EQ(empty.total(), 0);
  EXPECT_EQ(empty.indexAtOrNone(0), -1);

  ExtentTree t = uniform(1000, 48);
  EXPECT_DOUBLE_EQ(t.total(), 48000);
  EXPECT_DOUBLE_EQ(t.offsetOf(10), 480);
  // Item 9 covers [432, 480), so a boundary belongs to the item that starts there, and the total
  // itself belongs to none.
  EXPECT_EQ(t.indexAtOrNone(479.9), 9);
  EXPECT_EQ(t.indexAtOrNone(480), 10);
  EXPECT_EQ(t.indexAtOrNone(48000), -1);
  EXPECT_EQ(t.indexAt(-5), 0);
}

TEST(ExtentTree, ZeroExtentItemsResolveToTheLastOfThem) {
  ExtentTree t = uniform(4, 0);
  const double extents[] = {10, 0, 0, 20};
  for (int i = 0; i < 4; ++i) t.set(i, extents[i]);
  // The starts are 0, 10, 10 and 10; of the items sharing offset 10, the search must pick the one
  // with room after it.
  EXPECT_EQ(t.indexAtOrNone(10), 3);
  EXPECT_EQ(t.indexAtOrNone(9.5), 0);
  EXPECT_DOUBLE_EQ(t.offsetOf(3), 10);
}

TEST(ExtentTree, AMeasuredExtentMovesEveryLaterStart) {
  ExtentTree t = uniform(100, 48);
  t.set(5, 60);
  EXPECT_DOUBLE_EQ(t.total(), 4800 + 12);
  EXPECT_DOUBLE_EQ(t.offsetOf(5), 240);
  EXPECT_DOUBLE_EQ(t.offsetOf(6), 300);
  EXPECT_DOUBLE_EQ(t.offsetOf(99), 99 * 48 + 12);
  EXPECT_TRUE(t.measured(5));
  EXPECT_FALSE(t.measured(4));
}

// Growing keeps what was measured and estimates the new items; shrinking drops the removed
// ones whichever way the total is recomputed (subtracting the few removed or summing the few kept).
TEST(ExtentTree, ResizeKeepsMeasuredExtents) {
  struct Case {
    int from, to;
  };
  // Going to 600 drops fewer items than it keeps (400), going to 300 drops more (700), and 1500
  // adds 500 estimated ones.
  for (const Case c : {Case{1000, 600}, Case{1000, 300}, Case{1000, 1500}}) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    ExtentTree t = uniform(c.from, 48);
    for (int i = 0; i < c.from; i += 7) t.set(i, 30 + i % 11);
    // Copied before the resize, so the old extents remain available for comparison.
    ExtentTree expected = t;
    t.resize(c.to, 64.0);
    ASSERT_EQ(t.count(), c.to);
    double sum = 0;
    for (int i = 0; i < c.to; ++i) {
      const double e = i < c.from ? expected.extent(i) : 64;
      EXPECT_EQ(t.extent(i), e) << i;
      sum += e;
    }
    EXPECT_NEAR(t.total(), sum, 1e-6);
    EXPECT_NEAR(t.offsetOf(c.to), sum, 1e-6);
  }
}

TEST(ExtentTree, PerItemEstimatesAndASnappedTotal) {
  ExtentTree t;
  t.reset(0, 0);
  t.resize(5, [](int i) { return i % 2 ? 4.0 : 48.0; });
  EXPECT_DOUBLE_EQ(t.total(), 3 * 48 + 2 * 4);
  EXPECT_DOUBLE_EQ(t.offsetOf(2), 52);

  // Adding and removing the same fractions leaves no residue.
  ExtentTree s = uniform(3, 0);
  s.set(0, 0.1);
  s.set(1, 0.2);
  s.set(2, 0.3);
  s.set(0, 0);
  s.set(1, 0);
  s.set(2, 0);
  // Compared exactly, because adding and subtracting these fractions in doubles can end slightly
  // off zero.
  EXPECT_EQ(s.total(), 0.0);
}
