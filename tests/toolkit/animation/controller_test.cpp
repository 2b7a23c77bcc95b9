/*
 * Checks tickers, animation controllers, derived animations and timers against exact times on a
 * hand-driven clock. The fixture installs that clock in the shared Scheduler, and frames come only
 * when a test pumps it, so the expected values follow from the pumped durations. A ticker counts
 * from its first frame after a start, which is why several tests pump 0 ms before the first real
 * step.
 */
#include "toolkit/animation/animation_controller.h"
#include "toolkit/animation/tween.h"
#include "toolkit/scheduler/frame_clock.h"
#include "toolkit/scheduler/scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

using namespace tk;

namespace {

class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override { Scheduler::instance().setClock(&clock); }
  // Takes the clock out of the process-wide Scheduler before the fixture, and `clock` with it, is
  // destroyed.
  void TearDown() override { Scheduler::instance().setClock(nullptr); }
  void pumpFrames(int n, Duration step = 16ms) {
    for (int i = 0; i < n; ++i) clock.pump(step);
  }
  ManualFrameClock clock;
};

}  // namespace

using TickerTest = ManualClockTest;
using ControllerTest = ManualClockTest;

// The first frame after a start reads 0 however long the clock ran before it, so the 10 ms and 7
// ms pumps both give 0. The 100 ms frame falls between stop and start and adds no entry.
TEST_F(TickerTest, ElapsedRestartsAtZeroOnEachStart) {
  std::vector<qint64> seen;
  Ticker ticker([&](Duration e) { seen.push_back(e.count() / 1000); });
  clock.elapse(5s);
  ticker.start();
  clock.pump(10ms);
  clock.pump(16ms);
  clock.pump(16ms);
  ticker.stop();
  clock.pump(100ms);
  ticker.start();
  clock.pump(7ms);
  clock.pump(16ms);
  EXPECT_EQ(seen, (std::vector<qint64>{0, 16, 32, 0, 16}));
}

// Muting drops the frame callback but keeps the start time: after the tick at 0, two silent frames
// of 16 ms and a third one heard give 48, not 16.
TEST_F(TickerTest, MutedTickerKeepsTimeButSkipsCallbacks) {
  std::vector<qint64> seen;
  Ticker ticker([&](Duration e) { seen.push_back(e.count() / 1000); });
  ticker.start();
  clock.pump(0ms);
  ticker.setMuted(true);
  clock.pump(16ms);
  clock.pump(16ms);
  EXPECT_EQ(Scheduler::instance().transientCallbackCount(), 0);
  ticker.setMuted(false);
  clock.pump(16ms);
  EXPECT_EQ(seen, (std::vector<qint64>{0, 48}));
  EXPECT_EQ(Scheduler::instance().transientCallbackCount(), 1);
}

// Two tickers due in the same frame: the first one's callback stops the second (a status
// listener stopping a sibling animation). The second must not tick in that frame.
TEST_F(TickerTest, ATickerStoppedByAnEarlierCallbackOfTheSameFrameDoesNotTick) {
  int secondTicks = 0;
  Ticker second([&](Duration) { ++secondTicks; });
  Ticker first([&](Duration) { second.stop(); });
  // Callbacks run in start order, so `first` has to start first for its stop to come ahead of the
  // other's due tick.
  first.start();
  second.start();
  clock.pump(16ms);
  EXPECT_EQ(secondTicks, 0);
  EXPECT_FALSE(second.isActive());
}

// Restarted by an earlier callback of the same frame, a ticker counts from this frame's time stamp,
// ticks first in the next frame and then once a frame: the tick it had due in this frame is gone.
TEST_F(TickerTest, ATickerRestartedByAnEarlierCallbackOfTheSameFrameTicksOnceAFrame) {
  std::vector<qint64> seen;
  Ticker second([&](Duration e) { seen.push_back(e.count() / 1000); });
  bool restart = true;
  Ticker first([&](Duration) {
    // Only the first frame restarts `second`. A restart in every frame would drop its due tick
    // each time, and it would never report.
    if (!std::exchange(restart, false)) return;
    second.stop();
    second.start();
  });
  first.start();
  second.start();
  clock.pump(16ms);
  EXPECT_TRUE(seen.empty());
  pumpFrames(3);
  EXPECT_EQ(seen, (std::vector<qint64>{16, 32, 48}));
  EXPECT_EQ(Scheduler::instance().transientCallbackCount(), 2) << "one tick due for each ticker";
}

// Destroyed by an earlier callback of the same frame, a ticker is not reached again.
TEST_F(TickerTest, ATickerDestroyedByAnEarlierCallbackOfTheSameFrameIsNotReached) {
  int secondTicks = 0;
  auto second = std::make_unique<Ticker>([&](Duration) { ++secondTicks; });
  Ticker first([&](Duration) { second.reset(); });
  first.start();
  second->start();
  clock.pump(16ms);
  clock.pump(16ms);
  EXPECT_EQ(secondTicks, 0);
}

// Each start gives its own future. stop(false) completes the first, so `then` runs and the flag is
// true; stop(true) cancels the second, so its `then` stays silent and the flag is false. Both
// counters therefore end at 1.
TEST_F(TickerTest, FutureSettlesOnStopAndCancel) {
  Ticker ticker([](Duration) {});
  int completed = 0, cancelled = 0;
  auto f = ticker.start();
  f.then([&] { ++completed; });
  f.whenCompleteOrCancel([&](bool c) { c ? void() : void(++cancelled); });
  ticker.stop(false);
  auto g = ticker.start();
  g.then([&] { ++completed; });
  g.whenCompleteOrCancel([&](bool c) { c ? void() : void(++cancelled); });
  ticker.stop(true);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(cancelled, 1);
}

TEST_F(ControllerTest, ForwardReverseWithSeparateDurations) {
  AnimationController c(PlainTickerProvider::shared(), 100ms, 200ms);
  std::vector<AnimationStatus> statuses;
  c.addStatusListener([&](AnimationStatus s) { statuses.push_back(s); });
  c.forward();
  clock.pump(0ms);
  clock.pump(50ms);
  EXPECT_NEAR(c.value(), 0.5, 1e-9);
  EXPECT_NEAR(c.velocity(), 10.0, 1e-3);  // one unit per 100 ms
  // 50 + 60 = 110 ms overruns the 100 ms run, yet the value stops at exactly 1.0. The way back
  // takes 200 ms, so its half is reached at 100 ms.
  clock.pump(60ms);
  EXPECT_EQ(c.value(), 1.0);
  EXPECT_EQ(c.status(), AnimationStatus::completed);
  c.reverse();
  clock.pump(0ms);
  clock.pump(100ms);
  EXPECT_NEAR(c.value(), 0.5, 1e-9);
  clock.pump(101ms);
  EXPECT_EQ(c.value(), 0.0);
  EXPECT_EQ(statuses, (std::vector<AnimationStatus>{AnimationStatus::forward, AnimationStatus::completed,
                                                    AnimationStatus::reverse, AnimationStatus::dismissed}));
}

TEST_F(ControllerTest, AnimateToScalesDurationByDistanceAndAppliesCurve) {
  AnimationController c(PlainTickerProvider::shared(), 200ms);
  c.setValue(0.5);
  c.animateTo(1.0);  // half the range: 100 ms
  clock.pump(0ms);
  clock.pump(50ms);
  EXPECT_NEAR(c.value(), 0.75, 1e-9);
  // An explicit duration is not scaled by distance: 50 ms is half of the run although only 0.75 of
  // the range is covered.
  c.animateTo(0.0, 100ms, Curves::easeIn);
  const double from = c.value();
  clock.pump(0ms);
  clock.pump(50ms);
  EXPECT_NEAR(c.value(), from * (1 - Curves::easeIn->transform(0.5)), 1e-9);
}

TEST_F(ControllerTest, RepeatWithReverseBouncesAndStopHolds) {
  AnimationController c(PlainTickerProvider::shared(), 100ms);
  c.repeat(std::nullopt, std::nullopt, true);
  clock.pump(0ms);
  // 150 ms is one full run up and half of the run down. 75 ms more make 225: two runs done and a
  // quarter of the third, upwards again.
  clock.pump(150ms);
  EXPECT_NEAR(c.value(), 0.5, 1e-9);
  EXPECT_EQ(c.status(), AnimationStatus::reverse);
  clock.pump(75ms);
  EXPECT_NEAR(c.value(), 0.25, 1e-9);
  EXPECT_EQ(c.status(), AnimationStatus::forward);
  c.stop();
  clock.pump(50ms);
  EXPECT_NEAR(c.value(), 0.25, 1e-9);
  EXPECT_FALSE(c.isAnimating());
}

TEST_F(ControllerTest, UnboundedAnimateWithSimulation) {
  auto c = AnimationController::unbounded(PlainTickerProvider::shared());
  auto sim = std::make_shared<SpringSimulation>(SpringDescription{1, 100, 20}, 0, 300, 0);
  c->animateWith(sim);
  clock.pump(0ms);
  clock.pump(100ms);
  EXPECT_NEAR(c->value(), sim->x(0.1), 1e-9);
  EXPECT_NEAR(c->velocity(), sim->dx(0.1), 1e-9);
  // The cap of 200 frames, 3.2 s, makes a spring that never settles fail the test instead of
  // hanging it.
  for (int i = 0; i < 200 && c->isAnimating(); ++i) clock.pump(16ms);
  EXPECT_FALSE(c->isAnimating());
  EXPECT_NEAR(c->value(), 300, 0.01);
}

TEST_F(ControllerTest, TweensAndDerivedAnimations) {
  auto c = std::make_shared<AnimationController>(PlainTickerProvider::shared(), 100ms);
  auto tween = std::make_shared<Tween<double>>(std::nullopt, std::nullopt);
  auto driven = drive<double>(c, tween);
  // `driven` shares the tween, so ends set after drive() still count: 10 + 0.25 * 10 = 12.5.
  tween->begin = 10.0;  // ends set lazily
  tween->end = 20.0;
  c->setValue(0.25);
  EXPECT_DOUBLE_EQ(driven->value(), 12.5);
  ReverseAnimation reversed(c);
  EXPECT_DOUBLE_EQ(reversed.value(), 0.75);
  auto curvedAnim = curved(c, Curves::easeIn, Curves::easeOut);
  EXPECT_DOUBLE_EQ(curvedAnim->value(), Curves::easeIn->transform(0.25));
  // A direction change mid-run keeps the curve; after settling, reverse uses the reverse curve.
  c->reverse();
  EXPECT_DOUBLE_EQ(curvedAnim->value(), Curves::easeIn->transform(0.25));
  // Reaching 0 settles the animation, so the next reverse, begun at 0.25, picks easeOut.
  c->setValue(0.0);
  c->reverse(0.25);
  EXPECT_DOUBLE_EQ(curvedAnim->value(), Curves::easeOut->transform(0.25));
  ProxyAnimation proxy(c);
  int notified = 0;
  proxy.addListener([&] { ++notified; });
  proxy.setParent(constantAnimation(0.9));
  EXPECT_DOUBLE_EQ(proxy.value(), 0.9);
  EXPECT_EQ(notified, 1);
  AnimationMax mx(c, constantAnimation(0.6));
  EXPECT_DOUBLE_EQ(mx.value(), 0.6);
  Tween<QColor> colour(QColor(0, 0, 0), QColor(255, 255, 255));
  // Half of 255 is 127.5, so the channel has to be rounded, not cut off to 127.
  EXPECT_EQ(colour.transform(0.5).red(), 128);
}

// One pump of 50 ms fires the timers by due time, not by creation. The microtask queued by the 10
// ms timer runs before the 30 ms one, and the stopwatch reads pumped time, not real time.
TEST_F(ControllerTest, TimersMicrotasksAndEndOfFrame) {
  std::vector<int> order;
  Timer a(30ms, [&] { order.push_back(30); });
  Timer b(10ms, [&] {
    order.push_back(10);
    Scheduler::instance().scheduleMicrotask([&] { order.push_back(11); });
  });
  Timer cancelled(20ms, [&] { order.push_back(20); });
  cancelled.cancel();
  bool ended = false;
  Scheduler::instance().endOfFrame().then([&](const Unit&) { ended = true; });
  Stopwatch sw;
  sw.start();
  clock.pump(50ms);
  EXPECT_EQ(order, (std::vector<int>{10, 11, 30}));
  EXPECT_TRUE(ended);
  EXPECT_EQ(sw.elapsed(), Duration(50ms));
}
