// Context menus of a row: opened by a right click, a finger's long press and the menu keys.
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/sort/sortable.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// Each show() mounts a new page under a new navigator, so it starts with no menu open, while
// picked, childSecondaryTaps and sortState carry over from the call before. The builders read
// currentItems and sortState from the fixture when they run, so set sortState before show().
class ContextMenuFixture : public ::testing::Test {
 protected:
  // The focus manager is shared by the whole process. This body runs before the members are
  // destroyed, so focus leaves the row's node while it still exists and the next test starts from
  // the root scope.
  ~ContextMenuFixture() override { tk::FocusManager::instance().rootScope().requestFocus(); }

  // A 300 by 40 row at (50, 400) whose region has `items` (none: no items at all); inside it a
  // focusable box that, when asked, counts secondary taps of its own.
  void show(std::optional<std::vector<PopupMenuItem>> items, bool childTakesSecondaryTaps = false) {
    auto inner = tk::make<tk::GestureDetector>(tk::make<tk::SizedBox>(300.0, 40.0));
    // The box has no child and paints nothing, so opaque hit testing is what makes the whole 300
    // by 40 area answer to the pointer.
    inner->behavior = tk::HitTestBehavior::opaque;
    inner->onTap = [] {};
    if (childTakesSecondaryTaps) inner->onSecondaryTap = [this] { ++childSecondaryTaps; };
    // Focus gets a bare pointer, so a node must outlive the widget that uses it. Earlier nodes
    // stay in the list because the old page is still mounted until the pump below replaces it.
    rowFocusNodes.push_back(std::make_unique<tk::FocusNode>());
    auto focus = tk::make<tk::Focus>(inner, rowFocusNodes.back().get());
    currentItems = std::move(items);
    page = std::make_shared<tk::PageRoute>([this, focus](tk::BuildContext&) -> tk::WidgetRef {
      // Rebuilds just the region when version changes, with the page and its route left in place.
      // regionKey is the same on every build, so the region's state, with the menu it has open, is
      // carried over.
      auto region = tk::make<tk::ValueListenableBuilder<int>>(version, [this, focus](tk::BuildContext&, const int&, tk::WidgetRef) -> tk::WidgetRef {
        tk::WidgetRef r = tk::make<ContextMenuRegion>(currentItems, focus, regionKey);
        // The test is for a value, not for true: sortState holding false still wraps the region in
        // a scope, one that says no sorting is under way. Unset, there is no scope at all.
        return sortState ? tk::make<_SortableItemScope>(SortableItemRecord{0, *sortState}, r) : r;
      });
      auto placed = tk::make<tk::Positioned>(region);
      placed->left = 50;
      placed->top = 400;
      return tk::make<tk::Stack>(std::vector<tk::WidgetRef>{placed});
    });
    // The fresh key keeps the last call's NavigatorState from being reused with its old routes, so
    // nav has to be looked up again after the pump.
    tester.pumpWidget(tk::make<Theme>(theme, tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page},
                                                                     std::make_shared<tk::UniqueKey>())));
    nav = tester.findState<tk::NavigatorState>();
  }
  std::vector<PopupMenuItem> items() {
    PopupMenuItem copy;
    copy.label = "Copy";
    copy.onTap = [this] { picked.push_back("Copy"); };
    PopupMenuItem remove;
    remove.label = "Delete";
    remove.onTap = [this] { picked.push_back("Delete"); };
    return {copy, remove};
  }
  // The open menu's box in window coordinates, or none.
  std::optional<QRectF> menu() const {
    tk::Element* e = tester.findWidget<PopupMenu>();
    auto* b = e ? dynamic_cast<tk::RenderBox*>(e->renderObject()) : nullptr;
    if (!b) return std::nullopt;
    return QRectF(b->localToGlobal({}), b->size());
  }
  tk::KeyEventResult key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    auto& fm = tk::FocusManager::instance();
    const auto r = fm.handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, k, mods, {}});
    fm.handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::up, k, mods, {}});
    tester.pumpAndSettle();
    return r;
  }

  // Before the tester: the rows' Focus widgets let go of them while the tester tears down.
  std::vector<std::unique_ptr<tk::FocusNode>> rowFocusNodes;
  tk::ViewTester tester{QSizeF(800, 900)};
  ThemeDataRef theme = ThemeData::create();
  tk::KeyRef regionKey = std::make_shared<tk::UniqueKey>();
  // The region's items; a new version rebuilds it with them.
  std::optional<std::vector<PopupMenuItem>> currentItems;
  std::shared_ptr<tk::ValueNotifier<int>> version = std::make_shared<tk::ValueNotifier<int>>(0);
  std::shared_ptr<tk::PageRoute> page;
  tk::NavigatorState* nav = nullptr;
  std::vector<std::string> picked;
  int childSecondaryTaps = 0;
  // Inside a sortable row: whether its list is being sorted.
  std::optional<bool> sortState;
};

TEST_F(ContextMenuFixture, ARowBeingSortedOpensNoMenu) {
  // The second pass keeps the same scope with sorting off, which shows that it is the flag and not
  // the scope that holds the menu back.
  for (bool sorting : {true, false}) {
    SCOPED_TRACE(sorting ? "sorting" : "not sorting");
    sortState = sorting;
    show(items());
    tk::PointerTester mouse(tester);
    mouse.tap({120, 415}, tk::kSecondaryButton);
    tester.pumpAndSettle();
    EXPECT_EQ(menu().has_value(), !sorting);
    if (menu()) {
      key(Qt::Key_Escape);
      EXPECT_FALSE(menu());
    }
  }
}

TEST_F(ContextMenuFixture, ARightClickOpensTheMenuWithItsTopLeftAtThePointer) {
  show(items());
  tk::PointerTester mouse(tester);
  mouse.tap({120, 415}, tk::kSecondaryButton);
  tester.pumpAndSettle();
  const auto r = menu();
  ASSERT_TRUE(r);
  // From (120, 415) the 800 by 900 window leaves 680 to the right and 485 below, enough for two
  // rows, so the menu is neither moved nor flipped.
  EXPECT_NEAR(r->left(), 120, 0.5);
  EXPECT_NEAR(r->top(), 415, 0.5);
  // Picking a row closes the menu and runs it.
  tk::Element* del = tester.find([](tk::Element& e) {
    auto* t = dynamic_cast<const tk::Text*>(&e.widget());
    return t && t->data == "Delete";
  });
  ASSERT_TRUE(del);
  auto* b = dynamic_cast<tk::RenderBox*>(del->renderObject());
  mouse.tap(b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2)));
  tester.pumpAndSettle();
  EXPECT_FALSE(menu());
  EXPECT_EQ(picked, std::vector<std::string>{"Delete"});
  // The region lets go of the route once the menu has closed; a route kept here could be popped a
  // second time later.
  EXPECT_FALSE(tester.findState<_ContextMenuRegionState>()->route());
}

TEST_F(ContextMenuFixture, ARegionWithoutItemsOpensNothingAndTakesNoInput) {
  // No list and an empty list must act alike. The child's own secondary tap is the witness: a
  // region that claimed the click would leave the count at 0.
  for (const auto& none : {std::optional<std::vector<PopupMenuItem>>{}, std::optional<std::vector<PopupMenuItem>>{std::vector<PopupMenuItem>{}}}) {
    show(none, true);
    tk::PointerTester mouse(tester);
    mouse.tap({120, 415}, tk::kSecondaryButton);
    tester.pumpAndSettle();
    EXPECT_FALSE(menu());
    EXPECT_EQ(childSecondaryTaps, 1);
    childSecondaryTaps = 0;
  }
}

TEST_F(ContextMenuFixture, OnlyAFingerLongPressOpensTheMenuAndThenBesideTheRow) {
  show(items());
  tk::PointerTester mouse(tester);
  // Held for 600 ms, longer than the finger's 500 ms below, so it is the kind of device and not
  // the time that decides.
  mouse.down({120, 415});
  tester.pump(600ms);
  mouse.up();
  tester.pumpAndSettle();
  EXPECT_FALSE(menu());

  tk::PointerTester finger(tester, tk::PointerDeviceKind::touch);
  finger.down({120, 415});
  tester.pump(500ms);
  finger.up();
  tester.pumpAndSettle();
  const auto r = menu();
  ASSERT_TRUE(r);
  // Clear of the row (400..440), not over it.
  EXPECT_TRUE(r->bottom() <= 400 || r->top() >= 440) << r->left() << " " << r->top() << ".." << r->bottom();
}

TEST_F(ContextMenuFixture, ShiftF10AndTheMenuKeyOpenTheMenuUnderAFocusedRow) {
  struct KeyCase {
    int key;
    Qt::KeyboardModifiers mods;
    bool opens;
  };
  // Plain F10 is the counterexample: it must open nothing and come back unhandled, which leaves
  // the key free for other handlers.
  for (const KeyCase& c : {KeyCase{Qt::Key_F10, Qt::ShiftModifier, true}, KeyCase{Qt::Key_Menu, Qt::NoModifier, true},
                           KeyCase{Qt::Key_F10, Qt::NoModifier, false}}) {
    SCOPED_TRACE(c.key);
    show(items());
    tester.pumpAndSettle();  // the page's route has taken focus into its scope
    rowFocusNodes.back()->requestFocus();
    tester.pump();
    ASSERT_TRUE(rowFocusNodes.back()->hasFocus());
    const tk::KeyEventResult r = key(c.key, c.mods);
    EXPECT_EQ(r == tk::KeyEventResult::handled, c.opens);
    ASSERT_EQ(menu().has_value(), c.opens);
    if (!c.opens) continue;
    // Under (or above) the row, from its left edge, never over it.
    EXPECT_NEAR(menu()->left(), 50, 0.5);
    EXPECT_TRUE(menu()->bottom() <= 400 || menu()->top() >= 440);
    key(Qt::Key_Escape);
    EXPECT_FALSE(menu());
  }
}

// A reader opens the menu through the region's node, without a pointer or focus; the menu
// opens under the row as the keys open it. A region without items offers no such action.
TEST_F(ContextMenuFixture, AReaderOpensTheMenuThroughTheRegionsAction) {
  const auto menuAction = [this]() -> std::function<void()> {
    // Built on each call, since show() replaces the page and an older tree would still describe
    // the last one. The action is returned by value because the tree ends with the call.
    const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
    const tk::SemanticsNode* n = tree.find([](const tk::SemanticsNode& x) { return bool(x.onShowMenu); });
    return n ? n->onShowMenu : nullptr;
  };
  show(std::nullopt);
  tester.pumpAndSettle();
  EXPECT_FALSE(menuAction());
  show(items());
  tester.pumpAndSettle();
  std::function<void()> open = menuAction();
  ASSERT_TRUE(open);
  open();
  tester.pumpAndSettle();
  ASSERT_TRUE(menu());
  EXPECT_NEAR(menu()->left(), 50, 0.5);
  EXPECT_TRUE(menu()->bottom() <= 400 || menu()->top() >= 440);
}

TEST_F(ContextMenuFixture, ItemsFromTheBuilderAreTakenWhenTheMenuOpens) {
  int asked = 0;
  auto region = tk::make<ContextMenuRegion>(std::nullopt, tk::make<tk::SizedBox>(300.0, 40.0, tk::ColoredBox(Qt::gray)));
  region->itemsBuilder = [&](tk::BuildContext&) {
    ++asked;
    PopupMenuItem i;
    i.label = QStringLiteral("Opened %1").arg(asked);
    i.onTap = [] {};
    return std::vector<PopupMenuItem>{i};
  };
  auto home = std::make_shared<tk::PageRoute>([region](tk::BuildContext&) -> tk::WidgetRef { return tk::make<tk::Center>(region); });
  tester.pumpWidget(tk::make<Theme>(theme, tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{home})));
  // Centred in 800 by 900, the 300 by 40 row covers 250 to 550 across and 430 to 470 down, with
  // this point in its middle.
  const QPointF centre(400, 450);
  // Building the page must not run the builder; a run at that time would also shift the numbers in
  // the labels and fail the first round.
  EXPECT_EQ(asked, 0);
  tk::PointerTester mouse(tester);
  for (int round = 1; round <= 2; ++round) {
    mouse.tap(centre, tk::kSecondaryButton);
    tester.pumpAndSettle();
    EXPECT_TRUE(tester.find([&](tk::Element& e) {
      auto* t = dynamic_cast<const tk::Text*>(&e.widget());
      return t && t->data == QStringLiteral("Opened %1").arg(round);
    }));
    key(Qt::Key_Escape);
  }
}

TEST_F(ContextMenuFixture, AMenuTheUserClosedIsNotPoppedAgainWhenTheRegionGoes) {
  show(items());
  tk::PointerTester mouse(tester);
  mouse.tap({120, 415}, tk::kSecondaryButton);
  tester.pumpAndSettle();
  ASSERT_TRUE(menu());
  key(Qt::Key_Escape);
  ASSERT_FALSE(menu());
  ASSERT_EQ(nav->currentRoute(), page.get());
  // The page itself must stay: the region's going pops nothing.
  tester.pumpWidget(tk::make<Theme>(theme, tk::make<tk::SizedBox>(1.0, 1.0)));
  tester.pumpAndSettle();
  SUCCEED();
}

TEST_F(ContextMenuFixture, ARegionThatLosesItsItemsClosesItsOpenMenu) {
  show(items());
  tk::PointerTester mouse(tester);
  mouse.tap({120, 415}, tk::kSecondaryButton);
  tester.pumpAndSettle();
  ASSERT_TRUE(menu());
  // The same region, rebuilt without items (as when its list starts sorting).
  currentItems = std::vector<PopupMenuItem>{};
  // The value has to differ from the 0 it started with to make the builder run; changing
  // currentItems alone rebuilds nothing.
  version->setValue(1);
  tester.pumpAndSettle();
  EXPECT_FALSE(menu());
  EXPECT_EQ(nav->currentRoute(), page.get());
}

}  // namespace
}  // namespace tavik
