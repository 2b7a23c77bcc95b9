#include "app/tavik_ui/lists/tavik_reorderable_list.h"

#include "app/tavik_ui/drag/proxy_decorator.h"
#include "app/tavik_ui/lists/list_header.h"
#include "app/tavik_ui/rows/decoration_list_item.h"
#include "app/tavik_ui/sort/sortable.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/scrolling/scroll_physics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"
#include "tests/app/tavik_ui/sort/sort_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace tavik {
namespace {

using namespace std::chrono_literals;

tk::KeyEvent key(int k) { return tk::KeyEvent{tk::KeyEvent::Type::down, k, Qt::NoModifier, {}}; }

// A reorderable list of `count` 50-high rows in a 400 × 300 view, with a header, a closing
// footer and padding; a reorder moves the row in the owner's list and rebuilds.
struct ReorderFixture {
  explicit ReorderFixture(int count = 30) {
    for (int i = 0; i < count; ++i) order.push_back(i);
  }
  tk::ViewTester tester{QSizeF(400, 300)};
  tk::ScrollControllerRef controller = std::make_shared<tk::ScrollController>();
  bool ownController = true;
  bool sortable = false;  // rows in sort mode with handles, else a drag listener on the whole row
  std::optional<double> velocityFactor;
  bool asSlivers = false;  // the items sliver below a header sliver in a plain scroll view
  std::vector<int> order;
  std::vector<std::pair<int, int>> reorders;
  std::set<int> built;  // items built since the last clear
  tk::EdgeInsets padding{16, 10, 16, 20};

  void pump() {
    auto view = tk::make<TavikReorderableListView>(
        int(order.size()),
        [this](tk::BuildContext&, int i) -> tk::WidgetRef {
          built.insert(order[size_t(i)]);
          auto row = tk::make<DecorationListItem>(tk::make<tk::Text>(QStringLiteral("Row %1").arg(order[size_t(i)])),
                                                  tk::valueKey(order[size_t(i)]));
          row->minHeight = 50;
          row->onTap = [] {};
          if (sortable) return tk::WidgetRef(tk::make<SortableItem>(i, row));
          return tk::WidgetRef(tk::make<tk::ReorderDragStartListener>(i, row));
        },
        [this](int from, int to) {
          reorders.emplace_back(from, to);
          moveEntry(order, from, to);
          pump();
        });
    auto& v = static_cast<TavikReorderableListView&>(*view);
    v.header = tk::make<tk::SizedBox>(std::nullopt, 40.0, tk::make<tk::Text>(QStringLiteral("Header")), tk::valueKey("header"));
    v.footer = QStringLiteral("The closing footer");
    v.itemExtent = 50;
    v.padding = padding;
    if (ownController) v.controller = controller;
    tk::WidgetRef content = view;
    if (velocityFactor || asSlivers) {
      // The sliver itself in a scroll view of the caller's, below a header sliver (and with the
      // factor the view fixes).
      auto sliver = tk::make<SliverTavikReorderableList>(v.itemCount, v.itemBuilder, v.onReorder);
      auto& s = static_cast<SliverTavikReorderableList&>(*sliver);
      s.itemExtent = 50;
      s.itemPadding = padding;
      if (velocityFactor) s.autoScrollVelocityFactor = *velocityFactor;
      s.proxyDecorator = [](tk::WidgetRef child, int, tk::AnimationRef<double> lift) {
        return commonProxyDecorator(std::move(child), std::move(lift));
      };
      std::vector<tk::WidgetRef> slivers{tk::make<tk::SliverToBoxAdapter>(v.header), sliver};
      content = tk::make<tk::Scrollable>(
          [slivers](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef { return tk::make<tk::Viewport>(&p, slivers); },
          controller);
    }
    tester.pumpWidget(sortableScope(sortable, content));
  }
  tk::SliverReorderableListState& list() { return *tester.findState<tk::SliverReorderableListState>(); }
  tk::RenderBox* box(int item) { return tester.renderBoxOf(tk::valueKey(item)); }
  QPointF centreOf(int item) { return box(item)->localToGlobal(QPointF(box(item)->size().width() / 3, 25)); }
  QPointF topLeftOf(int item) { return box(item)->localToGlobal(QPointF()); }
  // Lifts `item` with the mouse (at its first movement) and moves it by `by`.
  QPointF liftWithMouse(tk::PointerTester& mouse, int item, QPointF by) {
    const QPointF start = centreOf(item);
    mouse.down(start);
    mouse.moveTo(start + QPointF(0, 10));
    tester.pump(16ms);
    mouse.moveTo(start + by);
    return start;
  }
  const ProxyDecoratorProvider* proxy() {
    tk::Element* e = tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(ProxyDecoratorProvider); });
    return e ? &static_cast<const ProxyDecoratorProvider&>(e->widget()) : nullptr;
  }
};

TEST(TavikReorderableListViewTest, HeaderItemsAndClosingFooterSitInsideThePadding) {
  ReorderFixture f(3);
  f.pump();
  f.tester.pumpAndSettle();
  // Top padding, then the 40-high header, then the rows, each inset by the side padding.
  EXPECT_EQ(f.tester.renderBoxOf(tk::valueKey("header"))->localToGlobal(QPointF()), QPointF(16, 10));
  EXPECT_EQ(f.topLeftOf(0), QPointF(16, 50));
  EXPECT_EQ(f.topLeftOf(2), QPointF(16, 150));
  EXPECT_DOUBLE_EQ(f.box(0)->size().width(), 400 - 32);
  tk::Element* footer = f.tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(ListFooter); });
  ASSERT_TRUE(footer);
  const auto& w = static_cast<const ListFooter&>(footer->widget());
  EXPECT_EQ(w.text, QStringLiteral("The closing footer"));
  EXPECT_TRUE(w.last);  // nothing hangs below the last footer: it keeps its full height
  auto* footerBox = dynamic_cast<tk::RenderBox*>(footer->findRenderObject());
  ASSERT_TRUE(footerBox);
  EXPECT_EQ(footerBox->localToGlobal(QPointF()), QPointF(16, 200));
}

TEST(TavikReorderableListViewTest, AMouseDragLiftsTheRowWithTheKitsMotionAndDropsIt) {
  ReorderFixture f;
  f.pump();
  f.tester.pumpAndSettle();
  tk::PointerTester mouse(f.tester);
  const QPointF start = f.centreOf(1);
  mouse.down(start);
  f.tester.pump(16ms);
  EXPECT_FALSE(f.list().isDragging());  // a mouse lifts at the first movement, not on press
  mouse.moveTo(start + QPointF(0, 10));
  f.tester.pump(16ms);
  ASSERT_TRUE(f.list().isDragging());
  // The copy is the kit's: lifted over the lift time, scaled up to 1.02, at the row's side inset.
  const ProxyDecoratorProvider* p = f.proxy();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->dragged);
  EXPECT_LT(p->progress, 1);
  f.tester.pump(300ms);
  ASSERT_TRUE(f.proxy());
  EXPECT_DOUBLE_EQ(f.proxy()->progress, 1);
  for (int i = 1; i <= 6; ++i) {
    mouse.moveTo(start + QPointF(0, 10 + 20 * i));
    f.tester.pump(16ms);
  }
  EXPECT_EQ(f.list().targetIndex(), 3);
  mouse.up();
  f.tester.pump();
  EXPECT_EQ(f.reorders, (std::vector<std::pair<int, int>>{{1, 3}}));
  EXPECT_EQ(std::vector<int>(f.order.begin(), f.order.begin() + 4), (std::vector<int>{0, 2, 3, 1}));
  EXPECT_FALSE(f.proxy());
}

TEST(TavikReorderableListViewTest, TheCopyFollowsThePointerAtTheRowsInset) {
  ReorderFixture f;
  f.pump();
  f.tester.pumpAndSettle();
  tk::PointerTester mouse(f.tester);
  const QPointF start = f.centreOf(0);
  mouse.down(start);
  mouse.moveTo(start + QPointF(0, 30));
  f.tester.pump(300ms);
  tk::Element* e = f.tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(ProxyDecoratorProvider); });
  ASSERT_TRUE(e);
  auto* copy = dynamic_cast<tk::RenderBox*>(e->findRenderObject());
  ASSERT_TRUE(copy);
  // Scaled about its centre: the unscaled box starts at the row's inset, 30 below the row.
  const QPointF at = copy->localToGlobal(QPointF(copy->size().width() / 2, copy->size().height() / 2));
  EXPECT_NEAR(at.x(), 16 + (400 - 32) / 2.0, 0.01);
  EXPECT_NEAR(at.y(), 50 + 30 + 25, 0.01);
  mouse.up();
  f.tester.pump();
}

// In the kit's view and as a sliver of a scroll view of the caller's.
TEST(TavikReorderableListViewTest, TheKeyboardMovesARowThroughItsSortHandle) {
  for (const bool asSlivers : {false, true}) {
    SCOPED_TRACE(asSlivers ? "slivers" : "view");
    ReorderFixture f;
    f.asSlivers = asSlivers;
    f.sortable = true;
    f.pump();
    f.tester.pumpAndSettle();
    _SortHandleState* handle = nullptr;
    for (tk::Element* e : f.tester.findAll([](tk::Element& x) { return dynamic_cast<_SortHandleState*>(x.stateBase()) != nullptr; })) {
      auto* s = static_cast<_SortHandleState*>(e->stateBase());
      if (static_cast<const SortHandle&>(s->widgetBase()).index == 2) handle = s;
    }
    ASSERT_TRUE(handle);
    handle->focusNode().requestFocus();
    f.tester.pump();
    auto& keys = tk::FocusManager::instance();
    keys.handleKeyEvent(key(Qt::Key_Space));
    f.tester.pump();
    keys.handleKeyEvent(key(Qt::Key_Up));
    f.tester.pump();
    keys.handleKeyEvent(key(Qt::Key_Up));
    f.tester.pump();
    // At the top it stays put: there is no place above the first row.
    keys.handleKeyEvent(key(Qt::Key_Up));
    f.tester.pump();
    EXPECT_EQ(f.reorders, (std::vector<std::pair<int, int>>{{2, 1}, {1, 0}}));
    EXPECT_EQ(std::vector<int>(f.order.begin(), f.order.begin() + 3), (std::vector<int>{2, 0, 1}));
    keys.handleKeyEvent(key(Qt::Key_Escape));
    f.tester.pump();
  }
}

// Beside a header sliver in a scroll view scrolled part way, a row lifted with the mouse is
// drawn as a copy in the overlay (outside the viewport and its clip), at the row's place moved
// with the pointer, and dropping it reorders.
TEST(SliverTavikReorderableListTest, ADragInsideAScrollViewWithAHeaderLiftsACopyIntoTheOverlay) {
  ReorderFixture f;
  f.asSlivers = true;
  f.pump();
  f.tester.pumpAndSettle();
  f.controller->jumpTo(70);  // the 40-high header and 30 of the first row scrolled off
  f.tester.pump();
  EXPECT_EQ(f.topLeftOf(2), QPointF(16, 40 + 2 * 50 - 70));
  tk::PointerTester mouse(f.tester);
  f.liftWithMouse(mouse, 2, QPointF(0, 60));
  f.tester.pump(300ms);
  ASSERT_TRUE(f.list().isDragging());
  EXPECT_EQ(f.list().targetIndex(), 3);
  tk::Element* e = f.tester.find([](tk::Element& x) { return typeid(x.widget()) == typeid(ProxyDecoratorProvider); });
  ASSERT_TRUE(e);
  auto* copy = dynamic_cast<tk::RenderBox*>(e->findRenderObject());
  ASSERT_TRUE(copy);
  bool inViewport = false, inOverlay = false;
  for (const tk::RenderObject* r = copy; r; r = r->parent()) {
    inViewport = inViewport || dynamic_cast<const tk::RenderViewport*>(r);
    inOverlay = inOverlay || r->debugName() == QStringLiteral("RenderPortalStage");
  }
  EXPECT_FALSE(inViewport);
  EXPECT_TRUE(inOverlay);
  // Scaled about its centre: the unscaled box starts at the row's inset, 60 below the row.
  const QPointF at = copy->localToGlobal(QPointF(copy->size().width() / 2, copy->size().height() / 2));
  EXPECT_NEAR(at.x(), 16 + (400 - 32) / 2.0, 0.01);
  EXPECT_NEAR(at.y(), 40 + 2 * 50 - 70 + 60 + 25, 0.01);
  mouse.up();
  f.tester.pump();
  EXPECT_EQ(f.reorders, (std::vector<std::pair<int, int>>{{2, 3}}));
  EXPECT_FALSE(f.proxy());
  EXPECT_FALSE(f.list().isDragging());
}

// Escape puts a lifted row back: no reorder, the copy leaves the overlay.
TEST(SliverTavikReorderableListTest, EscapePutsTheLiftedRowBack) {
  ReorderFixture f;
  f.asSlivers = true;
  f.pump();
  f.tester.pumpAndSettle();
  tk::PointerTester mouse(f.tester);
  f.liftWithMouse(mouse, 1, QPointF(0, 80));
  f.tester.pump(16ms);
  ASSERT_TRUE(f.list().isDragging());
  ASSERT_TRUE(f.proxy());
  tk::FocusManager::instance().handleKeyEvent(key(Qt::Key_Escape));
  f.tester.pump();
  EXPECT_FALSE(f.list().isDragging());
  EXPECT_FALSE(f.proxy());
  mouse.up();
  f.tester.pump();
  EXPECT_TRUE(f.reorders.empty());
}

TEST(TavikReorderableListViewTest, AThousandRowsBuildOnlyNearTheView) {
  ReorderFixture f(1000);
  f.pump();
  f.tester.pumpAndSettle();
  // 300 visible plus the cache area: a few dozen rows at most, never the list.
  EXPECT_LT(f.built.size(), 40u);
  EXPECT_TRUE(f.built.count(0));
  EXPECT_FALSE(f.built.count(100));
  f.built.clear();
  f.controller->jumpTo(f.controller->position().maxScrollExtent());
  f.tester.pump();
  EXPECT_LT(f.built.size(), 40u);
  EXPECT_TRUE(f.built.count(999));
  EXPECT_FALSE(f.built.count(500));
  // Fixed extents: the scroll extent is exact without building the rows between.
  EXPECT_GT(f.controller->position().maxScrollExtent(), 10 + 40 + 1000 * 50 - 300);
}

TEST(TavikReorderableListViewTest, ScrollPhysicsByController) {
  TavikReorderableListView own(0, nullptr, nullptr);
  own.controller = std::make_shared<tk::ScrollController>();
  EXPECT_EQ(own.effectivePhysics(), nullptr);
  TavikReorderableListView none(0, nullptr, nullptr);
  EXPECT_TRUE(std::dynamic_pointer_cast<const tk::AlwaysScrollableScrollPhysics>(none.effectivePhysics()));
  // Without a controller a list that fits still takes a drag (and springs back).
  ReorderFixture f(2);
  f.ownController = false;
  f.pump();
  f.tester.pumpAndSettle();
  tk::ScrollPosition& p = f.tester.findState<tk::ScrollableState>()->position();
  EXPECT_TRUE(p.physics()->shouldAcceptUserOffset(p.metrics()));
}

// Held at the lower edge for the same time, a list scrolls in proportion to its factor.
TEST(SliverTavikReorderableListTest, AutoScrollSpeedFollowsTheFactor) {
  auto scrolled = [](double factor) {
    ReorderFixture f;
    f.velocityFactor = factor;
    f.pump();
    f.tester.pumpAndSettle();
    tk::PointerTester mouse(f.tester);
    const QPointF start = f.centreOf(2);
    mouse.down(start);
    mouse.moveTo(QPointF(start.x(), 295));  // the dragged row reaches past the view's bottom
    f.tester.pump(16ms);
    for (int i = 0; i < 20; ++i) f.tester.pump(16ms);
    const double offset = f.controller->offset();
    mouse.up();
    f.tester.pump();
    return offset;
  };
  const double slow = scrolled(10), fast = scrolled(20);
  EXPECT_GT(slow, 0);
  EXPECT_NEAR(fast / slow, 2.0, 0.1);
}

}  // namespace
}  // namespace tavik
