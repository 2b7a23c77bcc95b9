#include "app/tavik_ui/sort/sortable.h"

#include "app/tavik_ui/rows/decoration_list_item.h"
#include "tests/app/tavik_ui/sort/sort_fixture.h"
#include "toolkit/scrolling/reorderable_list.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

tk::KeyEvent key(int k, tk::KeyEvent::Type type = tk::KeyEvent::Type::down) { return tk::KeyEvent{type, k, Qt::NoModifier, {}}; }

// 30 rows of 50 in a 400 × 300 view; a reorder moves the row in the owner's list.
struct SortFixture {
  tk::ViewTester tester{QSizeF(400, 300)};
  tk::ScrollControllerRef controller = std::make_shared<tk::ScrollController>();
  std::vector<int> order;
  std::vector<std::pair<int, int>> reorders;
  bool sorting = true;
  bool dirty = false;
  int taps = 0;
  SortFixture() {
    for (int i = 0; i < 30; ++i) order.push_back(i);
  }
  void pump() {
    auto list = tk::make<tk::ReorderableList>(
        [this](tk::BuildContext&, int i) -> tk::WidgetRef {
          auto row = tk::make<DecorationListItem>(tk::make<tk::Text>(QStringLiteral("Row %1").arg(order[i])), tk::valueKey(order[i]));
          row->minHeight = 50;
          row->trailing = tk::make<tk::Text>(QStringLiteral("v"));
          row->onTap = [this] { ++taps; };
          return tk::make<SortableItem>(i, row);
        },
        int(order.size()),
        [this](int from, int to) {
          reorders.emplace_back(from, to);
          moveEntry(order, from, to);
          dirty = true;
        });
    list->controller = controller;
    list->itemExtent = 50;
    tester.pumpWidget(sortableScope(sorting, list));
  }
  // The owner rebuilds the list after a reorder.
  void frame(tk::Duration d = tk::Duration(0)) {
    if (dirty) {
      dirty = false;
      pump();
    }
    tester.pump(d);
  }
  tk::ReorderableListState& list() { return *tester.findState<tk::ReorderableListState>(); }
  // The on-screen centre of the row showing item `item`.
  QPointF centreOf(int item) {
    tk::RenderBox* b = tester.renderBoxOf(tk::valueKey(item));
    return b->localToGlobal(QPointF(b->size().width() / 3, b->size().height() / 2));
  }
  double topOf(int item) { return tester.renderBoxOf(tk::valueKey(item))->localToGlobal(QPointF()).y(); }
};

TEST(SortableListTest, DraggingARowInSortModeMovesIt) {
  SortFixture f;
  f.pump();
  f.tester.pumpAndSettle();
  tk::PointerTester mouse(f.tester);
  const QPointF start = f.centreOf(1);
  mouse.down(start);
  f.tester.pump(16ms);
  // Past the middles of rows 2 and 3: the row lands third; the two it passed close up.
  for (int i = 1; i <= 6; ++i) {
    mouse.moveTo(start + QPointF(0, 20 * i));
    f.tester.pump(16ms);
  }
  ASSERT_TRUE(f.list().isDragging());
  EXPECT_EQ(f.list().targetIndex(), 3);
  EXPECT_DOUBLE_EQ(f.topOf(2), 50);
  EXPECT_DOUBLE_EQ(f.topOf(3), 100);
  mouse.up();
  f.frame();
  EXPECT_EQ(f.reorders, (std::vector<std::pair<int, int>>{{1, 3}}));
  EXPECT_EQ(std::vector<int>(f.order.begin(), f.order.begin() + 5), (std::vector<int>{0, 2, 3, 1, 4}));
  EXPECT_FALSE(f.list().isDragging());
  EXPECT_EQ(f.taps, 0);
  EXPECT_DOUBLE_EQ(f.controller->offset(), 0);
}

TEST(SortableListTest, HoldingARowNearAnEdgeScrollsTheList) {
  SortFixture f;
  f.pump();
  f.tester.pumpAndSettle();
  tk::PointerTester mouse(f.tester);
  const QPointF start = f.centreOf(3);
  mouse.down(start);
  mouse.moveTo(QPointF(start.x(), 280));  // the row's bottom beyond the lower edge zone
  f.tester.pump(16ms);
  for (int i = 0; i < 60; ++i) f.tester.pump(16ms);
  EXPECT_GT(f.controller->offset(), 300);
  const int target = *f.list().targetIndex();
  EXPECT_GT(target, 8);
  mouse.up();
  f.frame();
  ASSERT_EQ(f.reorders.size(), 1u);
  EXPECT_EQ(f.reorders[0], std::make_pair(3, target));
  // Back up near the top edge the list scrolls the other way.
  const double offset = f.controller->offset();
  const QPointF again(100, 150);
  mouse.down(again);
  mouse.moveTo(QPointF(again.x(), 10));
  f.tester.pump(16ms);
  for (int i = 0; i < 10; ++i) f.tester.pump(16ms);
  EXPECT_LT(f.controller->offset(), offset);
  mouse.up();
  f.frame();
}

TEST(SortableListTest, EscapePutsTheRowBack) {
  SortFixture f;
  f.pump();
  f.tester.pumpAndSettle();
  tk::PointerTester mouse(f.tester);
  const QPointF start = f.centreOf(0);
  mouse.down(start);
  mouse.moveTo(start + QPointF(0, 120));
  f.tester.pump(16ms);
  ASSERT_TRUE(f.list().isDragging());
  EXPECT_EQ(tk::FocusManager::instance().handleKeyEvent(key(Qt::Key_Escape)), tk::KeyEventResult::handled);
  f.frame();
  EXPECT_FALSE(f.list().isDragging());
  EXPECT_DOUBLE_EQ(f.topOf(1), 50);
  mouse.moveTo(start + QPointF(0, 160));
  mouse.up();
  f.tester.pumpAndSettle();
  EXPECT_TRUE(f.reorders.empty());
  EXPECT_DOUBLE_EQ(f.controller->offset(), 0);  // the rest of the drag did not scroll either
}

TEST(SortableListTest, OutsideSortModeADragScrollsAndATapTaps) {
  SortFixture f;
  f.sorting = false;
  f.pump();
  f.tester.pumpAndSettle();
  tk::PointerTester mouse(f.tester);
  mouse.tap(f.centreOf(2));
  f.tester.pump(300ms);
  EXPECT_EQ(f.taps, 1);
  mouse.drag(QPointF(100, 250), QPointF(0, -150));
  f.tester.pumpAndSettle();
  EXPECT_GT(f.controller->offset(), 100);
  EXPECT_TRUE(f.reorders.empty());
  EXPECT_FALSE(f.list().isDragging());
}

TEST(SortableListTest, ATouchLiftsTheRowOnlyAfterALongPress) {
  SortFixture f;
  f.pump();
  f.tester.pumpAndSettle();
  tk::PointerTester finger(f.tester, tk::PointerDeviceKind::touch);
  // A quick swipe scrolls.
  finger.drag(QPointF(100, 250), QPointF(0, -100));
  f.tester.pumpAndSettle();
  EXPECT_FALSE(f.list().isDragging());
  EXPECT_GT(f.controller->offset(), 50);
  f.controller->jumpTo(0);
  f.frame();
  // Held still for 500 ms it lifts.
  const QPointF start = f.centreOf(0);
  finger.down(start);
  f.tester.pump(400ms);
  EXPECT_FALSE(f.list().isDragging());
  f.tester.pump(150ms);
  EXPECT_TRUE(f.list().isDragging());
  finger.moveTo(start + QPointF(0, 60));
  f.tester.pump(16ms);
  finger.up();
  f.frame();
  EXPECT_EQ(f.reorders, (std::vector<std::pair<int, int>>{{0, 1}}));
}

_SortHandleState* handleOf(SortFixture& f, int index) {
  for (tk::Element* e : f.tester.findAll([](tk::Element& x) { return dynamic_cast<_SortHandleState*>(x.stateBase()) != nullptr; })) {
    auto* s = static_cast<_SortHandleState*>(e->stateBase());
    if (static_cast<const SortHandle&>(s->widgetBase()).index == index) return s;
  }
  return nullptr;
}

TEST(SortHandleTest, KeysPickUpMoveAndPutDown) {
  SortFixture f;
  f.pump();
  f.tester.pumpAndSettle();
  auto& keys = tk::FocusManager::instance();
  _SortHandleState* h = handleOf(f, 1);
  ASSERT_TRUE(h);
  h->focusNode().requestFocus();
  f.frame();
  ASSERT_TRUE(h->focused());
  keys.handleKeyEvent(key(Qt::Key_Space));
  f.frame();
  EXPECT_TRUE(h->pickedUp());
  // A held Space repeats without toggling; its release changes nothing.
  keys.handleKeyEvent(key(Qt::Key_Space, tk::KeyEvent::Type::repeat));
  keys.handleKeyEvent(key(Qt::Key_Space, tk::KeyEvent::Type::up));
  f.frame();
  EXPECT_TRUE(h->pickedUp());
  // Left and Right are swallowed; Down moves the row one place, and again on repeat.
  EXPECT_EQ(keys.handleKeyEvent(key(Qt::Key_Left)), tk::KeyEventResult::handled);
  keys.handleKeyEvent(key(Qt::Key_Down));
  f.frame();
  keys.handleKeyEvent(key(Qt::Key_Down, tk::KeyEvent::Type::repeat));
  f.frame();
  EXPECT_EQ(f.reorders, (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}}));
  h = handleOf(f, 3);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->focused());
  EXPECT_TRUE(h->pickedUp());
  keys.handleKeyEvent(key(Qt::Key_Escape));
  f.frame();
  EXPECT_FALSE(h->pickedUp());
  // Put down, Down no longer moves the row (it is left to focus traversal).
  keys.handleKeyEvent(key(Qt::Key_Down));
  f.frame();
  EXPECT_EQ(f.reorders.size(), 2u);
}

TEST(SortHandleTest, TheEndsOfTheListStopTheRow) {
  struct Case {
    int index, keyCode;
  } cases[] = {{0, Qt::Key_Up}, {29, Qt::Key_Down}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    SortFixture f;
    f.pump();
    f.tester.pumpAndSettle();
    f.list().scrollController().jumpTo(c.index == 0 ? 0 : 1200);
    f.tester.pumpAndSettle();
    _SortHandleState* h = handleOf(f, c.index);
    ASSERT_TRUE(h);
    h->focusNode().requestFocus();
    auto& keys = tk::FocusManager::instance();
    keys.handleKeyEvent(key(Qt::Key_Return));
    f.frame();
    EXPECT_EQ(keys.handleKeyEvent(key(c.keyCode)), tk::KeyEventResult::handled);
    f.frame();
    EXPECT_TRUE(f.reorders.empty());
    EXPECT_TRUE(h->focused());
  }
}

TEST(SortableTrailingTest, TheHandleComesAndGoesWithSortMode) {
  for (bool animations : {true, false}) {
    SCOPED_TRACE(animations ? "animated" : "no animations");
    SortFixture f;
    f.sorting = false;
    tk::MediaQueryData data = f.tester.mediaData();
    data.disableAnimations = !animations;
    f.tester.setMediaData(data);
    f.pump();
    f.tester.pumpAndSettle();
    EXPECT_FALSE(handleOf(f, 0));
    f.sorting = true;
    f.pump();
    f.frame();
    EXPECT_TRUE(handleOf(f, 0));
    auto* slot = f.tester.findState<_SortableTrailingState>();
    if (animations) {
      f.tester.pump(325ms);
      EXPECT_NEAR(slot->controller().value(), 0.5, 0.03);
      f.tester.pump(330ms);
    }
    EXPECT_DOUBLE_EQ(slot->controller().value(), 1);
    f.sorting = false;
    f.pump();
    f.frame();
    if (animations) {
      EXPECT_TRUE(handleOf(f, 0));  // still sliding out
      f.tester.pump(430ms);
      f.frame();
    }
    EXPECT_FALSE(handleOf(f, 0));
  }
}

}  // namespace
}  // namespace tavik
