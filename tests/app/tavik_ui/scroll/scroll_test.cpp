#include "app/tavik_ui/scroll/follow_end.h"
#include "app/tavik_ui/scroll/list_controller.h"

#include "app/tavik_ui/lists/tavik_list.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// Real heights differ from the 48 the list estimates: 36 to 60.
double heightOf(int i) { return 36 + (i * 7919 % 5) * 6; }

struct LongListFixture;
void toEnd(LongListFixture& f);

struct LongListFixture {
  tk::ViewTester tester{QSizeF(400, 600)};
  tk::ScrollControllerRef controller = std::make_shared<tk::ScrollController>();
  tk::SliverListControllerRef list = std::make_shared<tk::SliverListController>();
  tk::ScrollPhysicsRef physics;
  std::function<void(tk::WidgetRef&)> wrap;
  std::set<int> built;

  void pump(int count) {
    auto view = tk::make<TavikListView>(count, [this](tk::BuildContext&, int i) -> tk::WidgetRef {
      built.insert(i);
      return tk::make<tk::SizedBox>(std::nullopt, heightOf(i), nullptr, tk::valueKey(i));
    });
    view->estimatedExtent = 48;
    view->controller = controller;
    view->listController = list;
    view->physics = physics;
    tk::WidgetRef root = view;
    if (wrap) wrap(root);
    tester.pumpWidget(root);
  }
  tk::RenderSliverList& sliver() {
    tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<tk::RenderSliverList*>(x.renderObject()) != nullptr; });
    return *static_cast<tk::RenderSliverList*>(e->renderObject());
  }
  // Item i's centre on screen, if built.
  std::optional<double> centreOf(int i) {
    auto& l = sliver();
    auto it = l.children().find(i);
    if (it == l.children().end()) return std::nullopt;
    return l.childMainAxisPosition(*it->second) + it->second->size().height() / 2;
  }
};

// Jumps to the end until measuring the rows there stops moving it.
void toEnd(LongListFixture& f) {
  for (int i = 0; i < 10; ++i) {
    f.controller->jumpTo(f.controller->position().maxScrollExtent());
    f.tester.pump();
    if (FollowEndScrollPhysics::isAtEnd(f.controller->position().metrics())) return;
  }
}

TEST(JumpToItemTest, CentresAFarItemAfterCorrectingTheEstimates) {
  LongListFixture f;
  f.pump(1000);
  jumpToItem(*f.list, 900, *f.controller);
  // First by the extents known now (estimates of 48 beyond what was built), before anything
  // near item 900 is built.
  EXPECT_DOUBLE_EQ(f.controller->offset(), f.sliver().extents().offsetOf(900) - (600 - 48) / 2.0);
  EXPECT_NEAR(f.controller->offset(), 900 * 48 - (600 - 48) / 2.0, 40 * 12);
  EXPECT_EQ(f.built.count(900), 0u);
  f.tester.pump();
  ASSERT_TRUE(f.centreOf(900));
  EXPECT_NEAR(*f.centreOf(900), 300, 1e-6);
  // Only what lies around the target was built on the way.
  EXPECT_LT(f.built.size(), 60u);
}

TEST(JumpToItemTest, NothingToDoAtTheEdgeItAlreadyRestsOn) {
  LongListFixture f;
  f.pump(1000);
  jumpToItem(*f.list, 0, *f.controller);
  EXPECT_FALSE(f.sliver().hasPendingReveal());
  EXPECT_EQ(f.controller->offset(), 0);
  toEnd(f);
  const double end = f.controller->offset();
  ASSERT_DOUBLE_EQ(end, f.controller->position().maxScrollExtent());
  jumpToItem(*f.list, 999, *f.controller);
  EXPECT_FALSE(f.sliver().hasPendingReveal());
  EXPECT_EQ(f.controller->offset(), end);
}

// The owner's flag, switched by the box's callbacks as a screen does.
struct FollowFixture : LongListFixture {
  bool following = true;
  int count = 40;
  FollowFixture() {
    physics = std::make_shared<FollowEndScrollPhysics>([this] { return following; });
    wrap = [this](tk::WidgetRef& child) {
      auto box = tk::make<ScrollToEndBox>(controller, child, following);
      box->onLeaveEnd = [this] { following = false; };
      box->onReachEnd = [this] { following = true; };
      child = box;
    };
  }
  void grow(int by) {
    count += by;
    pump(count);
    tester.pump();
  }
  bool atEnd() { return FollowEndScrollPhysics::isAtEnd(controller->position().metrics()); }
};

TEST(FollowEndTest, GrowingListStaysAtItsEndWhileFollowing) {
  FollowFixture f;
  f.pump(f.count);
  toEnd(f);
  for (int i = 0; i < 5; ++i) {
    f.grow(20);
    EXPECT_TRUE(f.atEnd()) << i;
  }
  EXPECT_TRUE(f.following);
}

// Items arrive while the user drags back to read: following stops at the first move toward
// the start and the growth no longer moves the view; coming to rest at the end resumes it.
TEST(FollowEndTest, UserScrollingBackStopsFollowingUntilTheEnd) {
  FollowFixture f;
  f.pump(f.count);
  toEnd(f);
  tk::PointerTester pointer(f.tester, tk::PointerDeviceKind::touch);
  pointer.down(QPointF(200, 200));
  for (int i = 1; i <= 6; ++i) {
    pointer.moveTo(QPointF(200, 200 + i * 20));
    f.tester.pump(16ms);
  }
  EXPECT_FALSE(f.following);
  const double reading = f.controller->offset();
  f.grow(50);  // new rows while the finger is still down
  EXPECT_DOUBLE_EQ(f.controller->offset(), reading);
  pointer.up();
  f.tester.pumpAndSettle();
  f.grow(50);
  EXPECT_FALSE(f.atEnd());
  EXPECT_FALSE(f.following);

  // Back to the end by hand: the scroll ends there and following resumes.
  f.controller->position().animateTo(f.controller->position().maxScrollExtent(), 100ms);
  f.tester.pumpAndSettle();
  EXPECT_TRUE(f.following);
  f.grow(20);
  EXPECT_TRUE(f.atEnd());
}

TEST(FollowEndTest, SwitchingFollowingOnJumpsToTheEnd) {
  FollowFixture f;
  f.following = false;
  f.pump(200);
  f.tester.pump();
  EXPECT_EQ(f.controller->offset(), 0);
  f.following = true;
  f.pump(200);
  f.tester.pump();
  EXPECT_TRUE(f.atEnd());
}

// A long list opened while following shows its end, not the far side, and stays there as rows
// are built and it grows.
TEST(FollowEndTest, AListOpenedFollowingStartsAtItsEnd) {
  FollowFixture f;
  f.pump(200);
  f.tester.pump();
  EXPECT_TRUE(f.atEnd()) << f.controller->offset() << " of " << f.controller->position().maxScrollExtent();
  EXPECT_GT(f.controller->offset(), 0);
  EXPECT_TRUE(f.following);
  f.grow(20);
  EXPECT_TRUE(f.atEnd());
}

TEST(FollowEndTest, AFlingPastTheRangeReturnsToTheBoundaryAtOnce) {
  NextClampingScrollPhysics physics;
  tk::ScrollMetrics m;
  m.maxScrollExtent = 1000;
  m.viewportDimension = 600;
  m.pixels = 1040;
  auto sim = physics.createBallisticSimulation(m, 500);
  ASSERT_NE(sim, nullptr);
  EXPECT_DOUBLE_EQ(sim->x(0), 1000);
  m.pixels = 1000;
  EXPECT_EQ(physics.createBallisticSimulation(m, 500), nullptr);
}

}  // namespace
}  // namespace tavik
