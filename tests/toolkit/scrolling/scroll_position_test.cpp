/*
 * Exercises scroll positions without widgets: a fake context stands in for the view and a manual
 * clock supplies the frames. Tests make a position with chosen physics, start a drag, fling, wheel
 * step or animation, then pump 16 ms frames until it rests. The context collects notifications,
 * and the position's activity name tells whether it is idle or still moving. The clock must be
 * installed before a position starts to move, which the fixture does in SetUp.
 */
#include "toolkit/scheduler/frame_clock.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_position.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

struct PlainTickers final : TickerProvider {
  std::unique_ptr<Ticker> createTicker(TickerCallback cb) override { return std::make_unique<Ticker>(std::move(cb)); }
};

// A scroll context that records the kinds of notifications it is given.
struct RecordingContext final : ScrollContext {
  PlainTickers tickers;
  std::vector<std::string> seen;
  // Sum of the reported overscroll, negative when the drag pushed past the start.
  double overscroll = 0;
  TickerProvider& vsync() override { return tickers; }
  AxisDirection axisDirection() const override { return AxisDirection::down; }
  void dispatchScrollNotification(ScrollNotification& n) override {
    if (dynamic_cast<ScrollStartNotification*>(&n)) seen.push_back("start");
    else if (dynamic_cast<ScrollUpdateNotification*>(&n)) seen.push_back("update");
    else if (auto* o = dynamic_cast<OverscrollNotification*>(&n)) overscroll += o->overscroll, seen.push_back("over");
    else if (dynamic_cast<ScrollEndNotification*>(&n)) seen.push_back("end");
  }
};

class ScrollTest : public ::testing::Test {
 protected:
  void SetUp() override { Scheduler::instance().setClock(&clock); }
  // The scheduler is shared by the whole process and the clock is a member of the fixture, so the
  // pointer is cleared before the clock is destroyed.
  void TearDown() override { Scheduler::instance().setClock(nullptr); }
  // A 600 px viewport over 10,600 px of content.
  std::unique_ptr<ScrollPosition> makePosition(ScrollPhysicsRef physics, double pixels = 0) {
    auto p = std::make_unique<ScrollPosition>(std::move(physics), ctx, pixels);
    // Both dimensions are applied before a test uses the position; the largest offset is 10,600 -
    // 600 = 10,000.
    p->applyViewportDimension(600);
    p->applyContentDimensions(0, 10000);
    return p;
  }
  // Pumps frames until the position rests and returns how many it took. The cap of 2000 frames, 32
  // seconds of clock time, keeps a motion that never ends from hanging the test; the position is
  // then still scrolling on return.
  int settle(ScrollPosition& p) {
    int frames = 0;
    while (p.isScrolling() && frames < 2000) clock.pump(16ms), ++frames;
    return frames;
  }
  ManualFrameClock clock;
  RecordingContext ctx;
};

TEST_F(ScrollTest, ClampingFlingDeceleratesAndStopsAtTheEdge) {
  auto p = makePosition(std::make_shared<ClampingScrollPhysics>());
  p->goBallistic(2000);
  EXPECT_STREQ(p->activity()->name(), "ballistic");
  double last = 0;
  std::vector<double> steps;
  for (int i = 0; i < 10; ++i) {
    clock.pump(16ms);
    steps.push_back(p->pixels() - last);
    last = p->pixels();
  }
  // Starts by comparing the third step with the second, so the first frame's step plays no part.
  for (size_t i = 2; i < steps.size(); ++i) EXPECT_LT(steps[i], steps[i - 1]) << i;  // slowing down
  settle(*p);
  EXPECT_STREQ(p->activity()->name(), "idle");
  // Friction would rest at v0 / ln(1 / drag); the fling stops once slower than the tolerance.
  EXPECT_NEAR(p->pixels(), 2000.0 / std::log(1 / kScrollFriction), 12.0);

  // A fling that would pass the end stops exactly at it.
  p->jumpTo(9900);
  // Only 100 pixels remain, far less than this speed would cover, so the edge and not friction
  // ends the fling.
  p->goBallistic(5000);
  settle(*p);
  EXPECT_DOUBLE_EQ(p->pixels(), 10000);
  EXPECT_FALSE(p->isScrolling());
}

TEST_F(ScrollTest, ClampingDragHoldsAtEdgesAndReportsOverscroll) {
  auto p = makePosition(std::make_shared<ClampingScrollPhysics>());
  ScrollDrag* d = p->drag();
  // Drag deltas run against the offset: +50 asks for offset -50. Clamping refuses the whole move,
  // so pixels stay at 0 and the -50 is reported as overscroll.
  d->update(50);  // pulling down at the top
  EXPECT_EQ(p->pixels(), 0);
  EXPECT_EQ(ctx.overscroll, -50);
  d->update(-120);
  EXPECT_EQ(p->pixels(), 120);
  EXPECT_EQ(p->userScrollDirection(), ScrollDirection::reverse);
  // In range and without speed there is nothing to settle, so the position goes idle rather than
  // ballistic.
  d->end(0);
  clock.pump(16ms);
  EXPECT_STREQ(p->activity()->name(), "idle");
  EXPECT_EQ(ctx.seen.front(), "start");
  EXPECT_EQ(ctx.seen.back(), "end");
}

TEST_F(ScrollTest, BouncingOverscrollsWithResistanceAndSpringsBack) {
  auto p = makePosition(std::make_shared<BouncingScrollPhysics>());
  ScrollDrag* d = p->drag();
  d->update(100);
  const double first = p->pixels();
  EXPECT_LT(first, 0);
  d->update(100);
  // The same 100 pixel drag must now move the content by less than 52 pixels, though still
  // outward.
  EXPECT_GT(p->pixels() - first, -100 * 0.52);  // more resistance the further out
  EXPECT_LT(p->pixels(), first);
  // Even with no speed, letting go out of range starts a ballistic activity that returns to the
  // edge.
  d->end(0);
  EXPECT_STREQ(p->activity()->name(), "ballistic");
  settle(*p);
  EXPECT_DOUBLE_EQ(p->pixels(), 0);

  // A fling past the end overshoots, then comes back to rest at the end.
  p->jumpTo(9950);
  p->goBallistic(3000);
  double furthest = 0;
  // Pumps by hand instead of calling settle, because the peak of the overshoot has to be caught
  // frame by frame.
  for (int i = 0; i < 2000 && p->isScrolling(); ++i) clock.pump(16ms), furthest = std::max(furthest, p->pixels());
  EXPECT_GT(furthest, 10000);
  EXPECT_DOUBLE_EQ(p->pixels(), 10000);
}

TEST_F(ScrollTest, PhysicsChainsDecideFromTheNearestThatKnows) {
  auto chain = std::make_shared<AlwaysScrollableScrollPhysics>()->applyTo(std::make_shared<ClampingScrollPhysics>());
  ASSERT_TRUE(chain->parent);
  // The fields are least offset, greatest offset, current offset and viewport size. Here the
  // content fits, so there is nothing to scroll.
  ScrollMetrics fits{0, 0, 0, 600};
  EXPECT_TRUE(chain->shouldAcceptUserOffset(fits));
  EXPECT_FALSE(ClampingScrollPhysics().shouldAcceptUserOffset(fits));
  EXPECT_EQ(chain->applyBoundaryConditions(ScrollMetrics{0, 100, 0, 600}, -10), -10);  // from the clamping parent
  auto never = std::make_shared<NeverScrollableScrollPhysics>()->applyTo(chain);
  // There are 100 pixels to scroll and the chain below accepts dragging, yet the outermost physics
  // decides first and refuses.
  EXPECT_FALSE(never->shouldAcceptUserOffset(ScrollMetrics{0, 100, 50, 600}));
  EXPECT_FALSE(never->allowImplicitScrolling());
}

TEST_F(ScrollTest, WheelStepsAreClampedToTheContent) {
  auto p = makePosition(std::make_shared<BouncingScrollPhysics>(), 9990);
  // 9990 + 100 would be 10,090. A wheel step stops at 10,000 even under bouncing physics, and
  // starts no activity that would have to settle.
  p->pointerScroll(100);
  EXPECT_EQ(p->pixels(), 10000);
  p->pointerScroll(-300);
  EXPECT_EQ(p->pixels(), 9700);
  EXPECT_FALSE(p->isScrolling());
}

TEST_F(ScrollTest, ContentChangesAndCorrections) {
  auto p = makePosition(std::make_shared<ClampingScrollPhysics>(), 9000);
  // A correction moves pixels at the next dimension pass and asks for another layout.
  p->correctBy(-40);
  EXPECT_FALSE(p->applyContentDimensions(0, 10000));
  EXPECT_EQ(p->pixels(), 8960);
  // The correction was used up by the previous call, so the same dimensions are now accepted.
  EXPECT_TRUE(p->applyContentDimensions(0, 10000));
  // Content shrinking below the offset: the idle position springs back into range.
  EXPECT_TRUE(p->applyContentDimensions(0, 5000));
  EXPECT_STREQ(p->activity()->name(), "ballistic");
  settle(*p);
  EXPECT_DOUBLE_EQ(p->pixels(), 5000);
}

TEST_F(ScrollTest, AnimateToReachesTargetAndControllerFollows) {
  ScrollController controller;
  auto p = makePosition(std::make_shared<ClampingScrollPhysics>());
  controller.attach(*p);
  int notified = 0;
  controller.addListener([&] { ++notified; });
  bool done = false;
  controller.animateTo(1500, 300ms).then([&] { done = true; });
  EXPECT_TRUE(p->isScrolling());
  settle(*p);
  EXPECT_TRUE(done);
  EXPECT_DOUBLE_EQ(controller.offset(), 1500);
  // 300 ms at 16 ms a frame is about 19 frames, so more than 5 notifications shows a gradual move
  // and not a single jump.
  EXPECT_GT(notified, 5);
  controller.detach(*p);
  EXPECT_FALSE(controller.hasClients());
}

}  // namespace
