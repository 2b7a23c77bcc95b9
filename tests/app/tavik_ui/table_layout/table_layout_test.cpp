// Column widths from defaults, flex weights and saved widths; a dragged boundary; the cells and
// the header's handles in both reading directions.
#include "app/tavik_ui/table_layout/table_layout.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>
#include <numeric>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// A set width makes the column fixed; flexible() leaves it as nullopt, and the column then gets
// its width from the flex weight.
TableColumn fixed(const char* id, double w, bool end = false) { return {QString::fromLatin1(id), w, 1, end}; }
TableColumn flexible(const char* id, double flex) { return {QString::fromLatin1(id), std::nullopt, flex, false}; }

// time 76, domain flexible 1.3, 60, 52, result flexible 1, elapsed 72.
const QList<TableColumn> kColumns = {fixed("time", 76), flexible("domain", 1.3), fixed("a", 60), fixed("b", 52),
                                     flexible("result", 1), fixed("elapsed", 72, true)};

// The 0.0 matters: with an integer start value std::accumulate would cut off the fraction at each
// addition.
double sum(const QList<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// Without saved widths, fixed columns keep their defaults and flexible ones share the rest, down
// to 0. Once a width is saved, a row that does not fit is scaled as a whole, with each flexible
// column counted as 48.
TEST(TableColumnWidths, ShareTheRestOrScaleToFill) {
  // The fixed columns of kColumns add up to 76 + 60 + 52 + 72 = 260, so 700 leaves 440 to share at
  // 1.3 to 1. With `time` saved and 250 available, the widths add up to 260 + 2 * 48 = 356 and
  // each is multiplied by 250 / 356. Saving 100 for `time` raises the fixed part to 284 and leaves
  // 416.
  struct Case {
    const char* name;
    QList<TableColumn> columns;
    TableWidths saved;
    double available;
    QList<double> expected;
  } cases[] = {
      {"nothing saved: the flexible columns share 440", kColumns, {}, 700, {76, 1.3 * 440 / 2.3, 60, 52, 440 / 2.3, 72}},
      {"nothing saved, too narrow: no minimum, the row overflows", kColumns, {}, 250, {76, 0, 60, 52, 0, 72}},
      {"one saved width, too narrow: flexible count 48, all scaled to fill",
       kColumns, {{"time", 76}}, 250,
       {76 * 250 / 356., 48 * 250 / 356., 60 * 250 / 356., 52 * 250 / 356., 48 * 250 / 356., 72 * 250 / 356.}},
      {"a saved width with room: it replaces the default", kColumns, {{"time", 100}}, 700,
       {100, 1.3 * 416 / 2.3, 60, 52, 416 / 2.3, 72}},
      {"every column saved: scaled to fill exactly", {fixed("x", 10), fixed("y", 30)}, {{"x", 100}, {"y", 300}}, 200,
       {50, 150}},
      {"no flexible columns, nothing saved: as given", {fixed("x", 10), fixed("y", 30)}, {}, 200, {10, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<double> got = tableColumnWidths(c.columns, c.saved, c.available);
    ASSERT_EQ(got.size(), c.expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-9) << i;
  }
  // The fixed columns alone overflow the 250 by 10 when nothing is saved; a single saved width
  // makes the row fit exactly, even though it equals the default.
  EXPECT_NEAR(sum(tableColumnWidths(kColumns, {}, 250)), 260, 1e-9);
  EXPECT_NEAR(sum(tableColumnWidths(kColumns, {{"time", 76}}, 250)), 250, 1e-9);
}

// Columns keep at least 48. Growing by 100 takes 80 - 48 = 32 from b and the other 68 from c,
// while shrinking a from 70 can free only 22, which goes to b alone. The result holds the earlier
// saved entries plus the columns whose width changed.
TEST(ResizedTableColumns, GrowingTakesFromLaterColumnsShrinkingGivesToTheNext) {
  // The default widths of 0 play no part in the results; the function works from the current
  // widths passed in with each case.
  const QList<TableColumn> cols = {fixed("a", 0), fixed("b", 0), fixed("c", 0), fixed("d", 0)};
  struct Case {
    const char* name;
    QList<double> widths;
    TableWidths saved;
    int index;
    double delta;
    TableWidths expected;
  } cases[] = {
      {"grow by 100: b gives 32, c gives 68", {100, 80, 200, 60}, {}, 0, 100, {{"a", 200}, {"b", 48}, {"c", 132}}},
      {"grow past what the later columns have: only what they have", {100, 50, 49, 48}, {}, 0, 100, {{"a", 103}, {"b", 48}, {"c", 48}}},
      {"shrink by 50 at 70: only 22, to the next column", {70, 80, 200, 60}, {}, 0, -50, {{"a", 48}, {"b", 102}}},
      {"every later column at the minimum: nothing changes", {100, 48, 48, 48}, {{"d", 48}}, 0, 30, {{"d", 48}}},
      {"the last boundary shrinks into nothing behind it", {100, 80, 200, 60}, {{"a", 100}}, 3, -10, {{"a", 100}}},
      {"unchanged columns keep their saved entry", {100, 80, 200, 60}, {{"d", 60}}, 1, -10, {{"b", 70}, {"c", 210}, {"d", 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TableWidths got = resizedTableColumns(cols, c.widths, c.saved, c.index, c.delta);
    EXPECT_EQ(got, c.expected);
    // The row's total stays the same.
    QList<double> after = c.widths;
    // A column missing from the result has kept its current width, so overlaying the result on the
    // old widths gives the full row again.
    for (int i = 0; i < cols.size(); ++i)
      if (got.contains(cols[i].id)) after[i] = got[cols[i].id];
    EXPECT_NEAR(sum(after), sum(c.widths), 1e-9);
  }
}

class TableFixture : public ::testing::Test {
 protected:
  // Pins a 300 by 40 area to the physical top left in both directions, so the right-to-left
  // positions expected below can be counted back from 300.
  void pump(tk::WidgetRef child, tk::TextDirection direction = tk::TextDirection::ltr) {
    tester.pumpWidget(tk::make<tk::Directionality>(
        direction, tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(300.0, 40.0, std::move(child)))));
  }
  tk::ViewTester tester{QSizeF(300, 100)};
};

TEST_F(TableFixture, CellsHaveTheirColumnsWidthsAndEndAlignedContentSitsAtTheEnd) {
  const QList<TableColumn> cols = {fixed("name", 120), fixed("size", 80, true)};
  for (const tk::TextDirection dir : {tk::TextDirection::ltr, tk::TextDirection::rtl}) {
    SCOPED_TRACE(dir == tk::TextDirection::rtl ? "rtl" : "ltr");
    auto cells = tk::make<TableCells>(cols, QList<double>{120, 80},
                                      std::vector<tk::WidgetRef>{tk::make<tk::SizedBox>(20.0, 10.0, nullptr, tk::valueKey("n")),
                                                                 tk::make<tk::SizedBox>(20.0, 10.0, nullptr, tk::valueKey("s"))});
    // The inner Align lets the cells take their own 200 instead of being stretched to 300. Its
    // start corner follows the direction, so a right-to-left row begins at the right edge.
    pump(tk::make<tk::Align>(tk::AlignmentDirectional::topStart(), cells), dir);
    const QPointF n = tester.renderBoxOf(tk::valueKey("n"))->localToGlobal({});
    const QPointF s = tester.renderBoxOf(tk::valueKey("s"))->localToGlobal({});
    EXPECT_EQ(n.y(), 13);  // centred in the 36 row
    if (dir == tk::TextDirection::ltr) {
      EXPECT_EQ(n.x(), 8);              // start of the first cell, after its padding
      EXPECT_EQ(s.x(), 120 + 80 - 8 - 20);  // end of the second cell
    } else {
      // Mirrored, the first cell spans 180 to 300 and its content starts at 300 - 8 - 20 = 272.
      // The second spans 100 to 180, and its end is now the left side, so its content begins at
      // 108.
      EXPECT_EQ(n.x(), 300 - 8 - 20);
      EXPECT_EQ(s.x(), 300 - 120 - 80 + 8);
    }
  }
}

TEST_F(TableFixture, HandlesSitOnTheBoundariesAndReportDragsEndsAndResets) {
  const QList<TableColumn> cols = {fixed("a", 100), fixed("b", 80), fixed("c", 120)};
  for (const tk::TextDirection dir : {tk::TextDirection::ltr, tk::TextDirection::rtl}) {
    const bool rtl = dir == tk::TextDirection::rtl;
    SCOPED_TRACE(rtl ? "rtl" : "ltr");
    std::vector<std::pair<int, double>> resized;
    int ends = 0, resets = 0;
    auto resizer = tk::make<TableColumnResizer>(cols, QList<double>{100, 80, 120}, tk::make<tk::SizedBox>(300.0, 40.0));
    resizer->onResize = [&](int i, double d) { resized.emplace_back(i, d); };
    resizer->onResizeEnd = [&] { ++ends; };
    resizer->onReset = [&] { ++resets; };
    pump(resizer, dir);

    std::vector<double> lefts;
    // Compares the exact widget type, so just the handles are collected and not the widgets built
    // inside them.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(_ResizeHandle); }))
      lefts.push_back(static_cast<tk::RenderBox*>(e->findRenderObject())->localToGlobal({}).x());
    // Right to left, the first boundary is the rightmost one; sorting by screen position gives a
    // fixed order for both directions.
    std::sort(lefts.begin(), lefts.end());
    // Two boundaries (none behind the last column), each handle 12 wide and centred on it.
    EXPECT_EQ(lefts, rtl ? (std::vector<double>{300 - 180 - 6, 300 - 100 - 6}) : (std::vector<double>{100 - 6, 180 - 6}));

    // Boundary 0 lies 100 from the start of the row, which is x = 200 when the row runs from right
    // to left.
    const double boundary0 = rtl ? 300 - 100 : 100;
    tk::PointerTester pointer(tester);
    pointer.drag({boundary0, 20}, {40, 0});
    tester.pump(16ms);
    ASSERT_FALSE(resized.empty());
    // A drag arrives as a series of small deltas, so they are added up before the sign and the
    // size are judged.
    double total = 0;
    for (const auto& [i, d] : resized) {
      EXPECT_EQ(i, 0);
      total += d;
    }
    // A drag to the right widens column 0 in a left-to-right row and narrows it in a right-to-left one.
    EXPECT_GT(rtl ? -total : total, 0);
    // Some of the movement may be used up before the drag is recognised, so the total may fall
    // short of 40 but must not exceed it.
    EXPECT_LE(std::abs(total), 40);
    EXPECT_EQ(ends, 1);

    // Two taps on the handle 50 ms apart count as one double tap, hence a single reset.
    pointer.tap({boundary0, 20});
    tester.pump(50ms);
    pointer.tap({boundary0, 20});
    tester.pump(400ms);
    EXPECT_EQ(resets, 1);
  }
}

TEST_F(TableFixture, TheGripShowsWhileHoveredOrDragged) {
  const QList<TableColumn> cols = {fixed("a", 100), fixed("b", 200)};
  pump(tk::make<TableColumnResizer>(cols, QList<double>{100, 200}, tk::make<tk::SizedBox>(300.0, 40.0)));
  tk::PointerTester pointer(tester);
  // Two columns have a single inner boundary, so the one state found here belongs to the handle at
  // x = 100.
  auto* state = tester.findState<_ResizeHandleState>();
  ASSERT_NE(state, nullptr);
  EXPECT_FALSE(state->hovered());
  // The handle is 12 wide and covers 94 to 106, so x = 100 hits it and x = 40 further down is
  // clear of it.
  pointer.hover({100, 20});
  tester.pump(16ms);
  EXPECT_TRUE(state->hovered());
  pointer.hover({40, 20});
  tester.pump(16ms);
  EXPECT_FALSE(state->hovered());
  pointer.down({100, 20});
  // No onResize is set, so the boundary stays at 100 and the pointer ends up outside the handle.
  // The drag goes on regardless, because it belongs to the press and ends only when the pointer is
  // released.
  pointer.moveTo({130, 20});
  tester.pump(16ms);
  EXPECT_TRUE(state->dragging());
  pointer.up();
  tester.pump(16ms);
  EXPECT_FALSE(state->dragging());
}

}  // namespace
}  // namespace tavik
