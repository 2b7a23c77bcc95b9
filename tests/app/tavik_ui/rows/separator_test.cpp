/*
 * Checks when the separator lines between the rows of a group are drawn, where they run and how
 * thick they are, along with the rows' insets and FillsBoundedHeight. GroupFixture pumps a group
 * of rows, and lines reports for each separator, from top to bottom, whether it drew in the last
 * frame. A row that is pressed, emphasized or focused by key hides its own line and that of the
 * row above, so the tests change one row's state, pump a frame and read the whole pattern again.
 */
#include "app/tavik_ui/lists/sections.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/rows/separators.h"

#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

class GroupFixture : public ::testing::Test {
 protected:
  // The focus manager is shared by the whole process, so a flag left on would carry over into
  // later tests. This runs before the tester member is destroyed, while the rows are still there.
  ~GroupFixture() override { tk::FocusManager::instance().focusMovedByKey().setValue(false); }
  // A group of `n` rows in a window 401 wide; row `emphasized` drawn in its error colouring.
  void pump(int n, int emphasized = -1, tk::TextDirection direction = tk::TextDirection::ltr, bool trailing = false) {
    std::vector<tk::WidgetRef> rows;
    for (int i = 0; i < n; ++i) {
      auto row = tk::make<DecorationListItem>(tk::make<tk::Text>(QStringLiteral("Row %1").arg(i), std::nullopt, tk::valueKey(i)));
      // Gives the row something to do on a tap, so that it responds to a press.
      row->onTap = [] {};
      row->emphasized = i == emphasized;
      row->minHeight = 48;
      if (trailing) row->trailing = tk::make<tk::SizedBox>(20.0, 20.0, nullptr, tk::valueKey(100 + i));
      rows.push_back(row);
    }
    show(generateGroup(rows), direction);
  }
  void show(tk::WidgetRef content, tk::TextDirection direction = tk::TextDirection::ltr) {
    tester.pumpWidget(tk::make<Theme>(ThemeData::create(), tk::make<tk::Directionality>(
        direction, tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(401.0, std::nullopt, std::move(content))))));
  }
  std::vector<RenderListRowSeparator*> separators() {
    std::vector<RenderListRowSeparator*> out;
    // Compares the widget's exact type, so each separator is counted once, through its own
    // element, and the cast below gets the render object that belongs to it.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(ListRowSeparator); }))
      out.push_back(static_cast<RenderListRowSeparator*>(e->renderObject()));
    return out;
  }
  // Which rows drew a line in the last frame.
  std::vector<bool> lines() {
    // An empty rectangle means no line was painted. The value is from the last paint, so a state
    // change shows only after another pump.
    std::vector<bool> out;
    for (auto* s : separators()) out.push_back(!s->lastLine().isEmpty());
    return out;
  }
  // Rows are counted in tree order; the index must be that of a row now shown.
  DecorationListItemState* stateOf(int i) {
    auto all = tester.findAll([](tk::Element& x) { return dynamic_cast<DecorationListItemState*>(x.stateBase()) != nullptr; });
    return static_cast<DecorationListItemState*>(all[size_t(i)]->stateBase());
  }
  tk::ViewTester tester{QSizeF(401, 400)};
};

TEST_F(GroupFixture, OnlyRowsBeforeTheLastDrawLines) {
  pump(3);
  EXPECT_EQ(lines(), (std::vector<bool>{true, true, false}));
  auto seps = separators();
  // True asks for the next separator and false for the previous one. The last has no next, which
  // is why it draws no line.
  EXPECT_EQ(seps[0]->neighbour(true), seps[1]);
  EXPECT_EQ(seps[1]->neighbour(false), seps[0]);
  EXPECT_EQ(seps[2]->neighbour(true), nullptr);
}

// The line runs from under the title to one row inset before the end edge (mirrored in RTL).
TEST_F(GroupFixture, LineStartsUnderTheTitleAndEndsOneInsetBeforeTheEdge) {
  for (auto direction : {tk::TextDirection::ltr, tk::TextDirection::rtl}) {
    SCOPED_TRACE(direction == tk::TextDirection::rtl ? "rtl" : "ltr");
    pump(2, -1, direction);
    RenderListRowSeparator* s = separators()[0];
    tk::RenderBox* title = tester.renderBoxOf(tk::valueKey(0));
    // Taken in the separator's coordinates, the same ones lastLine uses.
    const QRectF titleRect(title->localToGlobal(QPointF(), s), title->size());
    const QRectF line = s->lastLine();
    if (direction == tk::TextDirection::ltr) {
      EXPECT_NEAR(line.left(), titleRect.left(), 1e-6);
      // With the title starting at 16, the line runs from 16 to 385 in left-to-right.
      // Right-to-left swaps the sides: it starts at 16 and ends at the title's right edge.
      EXPECT_NEAR(line.right(), 401 - 16, 1e-6);
    } else {
      EXPECT_NEAR(line.left(), 16, 1e-6);
      EXPECT_NEAR(line.right(), titleRect.right(), 1e-6);
    }
    EXPECT_NEAR(line.bottom(), s->size().height(), 1e-6);
    EXPECT_NEAR(line.height(), 1, 1e-6);
  }
}

TEST_F(GroupFixture, APressedRowHidesTheLinesOnBothItsSides) {
  pump(3);
  tk::PointerTester pointer(tester);
  tk::RenderBox* middle = tester.renderBoxOf(tk::valueKey(1));
  pointer.down(middle->localToGlobal(QPointF(2, 2)));
  // Gives the press time to show as a highlight before the lines are read.
  tester.pump(std::chrono::milliseconds(200));
  // Row 1 hides its own line and the one of row 0 above it; row 2 is last and has none anyway.
  EXPECT_EQ(lines(), (std::vector<bool>{false, false, false}));
  pointer.up();
  // Lets the highlight run out after the release, so the lines are back when they are read.
  tester.pumpAndSettle();
  EXPECT_EQ(lines(), (std::vector<bool>{true, true, false}));
}

// Focus hides the lines only when it came from the keyboard; emphasis always does.
TEST_F(GroupFixture, FocusByKeyAndEmphasisHighlight) {
  pump(3);
  auto& byKey = tk::FocusManager::instance().focusMovedByKey();
  // Sets the state directly without moving the real focus, so the by-key flag can be switched
  // separately.
  stateOf(1)->states().update(tk::WidgetState::focused, true);
  tester.pump();
  EXPECT_EQ(lines(), (std::vector<bool>{true, true, false}));
  byKey.setValue(true);
  tester.pump();
  EXPECT_EQ(lines(), (std::vector<bool>{false, false, false}));
  byKey.setValue(false);
  tester.pump();
  EXPECT_EQ(lines(), (std::vector<bool>{true, true, false}));

  pump(4, 2);
  EXPECT_EQ(lines(), (std::vector<bool>{true, false, false, false}));
}

// Rows of a scrolled list follow key navigation while shown, also after the list moved (as a
// page's content does when a sheet over it opens or closes); once they are gone, moving focus by
// key reaches none of them.
TEST_F(GroupFixture, RowsOfAListThatWentLeaveNoListenerOnKeyNavigation) {
  auto& byKey = tk::FocusManager::instance().focusMovedByKey();
  // Listeners registered elsewhere may already exist, so the test compares with this count and not
  // with zero.
  const int before = byKey.listenerCount();
  // The global key lets the list move under the new Padding with its elements and state kept,
  // instead of being built anew. Listeners must survive that move without being left behind.
  const tk::WidgetRef list = tk::make<tk::KeyedSubtree>(
      tk::make<tk::ListView>(
          [](tk::BuildContext&, int i) -> tk::WidgetRef {
            auto row = tk::make<DecorationListItem>(tk::make<tk::Text>(QStringLiteral("Row %1").arg(i)));
            row->onTap = [] {};
            return row;
          },
          3),
      tk::makeGlobalKey());
  show(list);
  show(tk::make<tk::Padding>(tk::EdgeInsets{}, list));
  ASSERT_EQ(separators().size(), 3u);
  EXPECT_GT(byKey.listenerCount(), before);
  show(tk::make<tk::SizedBox>(10.0, 10.0));
  EXPECT_EQ(byKey.listenerCount(), before);
  // Notifies whoever still listens, after the rows are gone.
  byKey.setValue(true);
  tester.pump();
}

TEST(SeparatorTest, ThicknessIsWholeDevicePixels) {
  struct Case {
    double dpr, logical;
  } cases[] = {{1, 1}, {1.5, 1 / 1.5}, {2, 1}, {3, 2.0 / 3}};
  // In device pixels the four cases are 1, 1, 2 and 2: at 1.5 one pixel is 1 / 1.5 logical, at 3
  // two pixels are 2 / 3.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(RenderListRowSeparator::thicknessFor(c.dpr), c.logical) << c.dpr;
}

TEST_F(GroupFixture, RowPaddingFollowsTheListInsets) {
  pump(1, -1, tk::TextDirection::ltr, true);
  tk::RenderBox* title = tester.renderBoxOf(tk::valueKey(0));
  tk::RenderBox* trailing = tester.renderBoxOf(tk::valueKey(100));
  EXPECT_NEAR(title->localToGlobal(QPointF()).x(), 16, 1e-6);
  // The first 20 is the trailing part's own width, the second the end inset, so its right edge
  // lies at 381.
  EXPECT_NEAR(trailing->localToGlobal(QPointF()).x() + 20, 401 - 20, 1e-6);
  // A lone row outside any group is not last: it keeps its separator.
  tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(
      401.0, std::nullopt, tk::make<DecorationListItem>(tk::make<tk::Text>(QStringLiteral("Alone"))))));
  EXPECT_EQ(lines(), (std::vector<bool>{true}));
}

TEST(FillsBoundedHeightTest, FillsABoundedHeightOnly) {
  tk::ViewTester tester(QSizeF(300, 300));
  auto row = [] { return tk::make<FillsBoundedHeight>(tk::make<tk::SizedBox>(50.0, 20.0, nullptr, tk::valueKey("child"))); };
  tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(100.0, 80.0, row())));
  // The box around it fixes the height at 80, and that overrides the child's own 20.
  EXPECT_EQ(tester.renderBoxOf(tk::valueKey("child"))->size().height(), 80);
  // A column gives its children unbounded height; there is nothing to fill, so the child keeps its
  // 20.
  tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::Column>(std::vector<tk::WidgetRef>{row()})));
  EXPECT_EQ(tester.renderBoxOf(tk::valueKey("child"))->size().height(), 20);
}

}  // namespace
}  // namespace tavik
