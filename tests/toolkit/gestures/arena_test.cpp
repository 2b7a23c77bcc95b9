/*
 * Plays timed scripts of pointer events against gesture recognizers and compares the resulting
 * callbacks with the expected ones. A test lists its recognizers in the fixture's Offer, which
 * enters them on each down that hits it. run() then moves a manual clock and feeds the shared
 * GestureBinding, while the callbacks write to the log or to local variables. Time passes only as
 * a script asks, so holds and timeouts need no real waiting. The velocity tracker is tested by
 * itself on computed samples.
 */
#include "toolkit/gestures/drag.h"
#include "toolkit/gestures/gesture_binding.h"
#include "toolkit/gestures/long_press.h"
#include "toolkit/gestures/scale.h"
#include "toolkit/gestures/tap.h"
#include "toolkit/scheduler/frame_clock.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

// Offers every down to the recognizers, like a gesture detector on the hit path.
class Offer final : public HitTestTarget {
 public:
  // Borrowed pointers to recognizers that live in the test body, entered for a pointer in list
  // order.
  std::vector<GestureRecognizer*> recognizers;
  void handleEvent(const PointerEvent& e, const HitTestEntry&) override {
    // Only the down is acted on here; the router brings the pointer's later events to the
    // recognizers that entered.
    if (e.type == PointerEventType::down)
      for (auto* r : recognizers) r->addPointer(e);
  }
};

// One step of a script: an event (or only a wait) at a time in ms.
struct Step {
  char what;  // d down, m move, u up, c cancel, w wait
  int pointer;
  double x, y;
  int atMs;
  int buttons = kPrimaryButton;
};

class GestureTest : public ::testing::Test {
 protected:
  // The scheduler and the binding are shared across tests, so each test installs its own clock and
  // starts from a reset binding. The hit tester ignores the position, so the offer is hit wherever
  // a script puts the pointer.
  void SetUp() override {
    Scheduler::instance().setClock(&clock);
    GestureBinding::instance().reset();
    GestureBinding::instance().hitTester = [this](HitTestResult& r, QPointF) { r.add(&offer); };
  }
  // The hit tester captures this and the scheduler points at the fixture's clock, so both are
  // detached before the fixture is destroyed.
  void TearDown() override {
    GestureBinding::instance().hitTester = nullptr;
    GestureBinding::instance().reset();
    Scheduler::instance().setClock(nullptr);
  }
  void run(const std::vector<Step>& script, PointerDeviceKind kind = PointerDeviceKind::touch) {
    for (const Step& s : script) {
      const Duration at = milliseconds(s.atMs);
      // Step times are absolute and the clock only moves forward, also across several scripts in
      // one test. With the clock at 40, a step at 50 pumps 10 ms, and a second step at 50 pumps
      // nothing.
      if (at > clock.now()) clock.pump(at - clock.now());
      if (s.what == 'w') continue;
      PointerEvent e;
      e.type = s.what == 'd' ? PointerEventType::down
               : s.what == 'm' ? PointerEventType::move
               : s.what == 'u' ? PointerEventType::up
                               : PointerEventType::cancel;
      e.pointer = s.pointer;
      e.kind = kind;
      e.position = {s.x, s.y};
      e.buttons = s.what == 'c' ? 0 : s.buttons;
      // Stamped from the manual clock, so that velocities worked out from the events match the
      // script's times.
      e.timeStamp = clock.now();
      GestureBinding::instance().handlePointerEvent(e);
      // Drained after each event, so that work deferred to a microtask is done before the next
      // step plays.
      Scheduler::instance().drainMicrotasks();
    }
  }
  ManualFrameClock clock;
  Offer offer;
  std::vector<std::string> log;
};

// A tap, a horizontal drag, a long press and a double tap compete; each script says who wins.
struct ArenaCase {
  const char* name;
  std::vector<Step> script;
  std::vector<std::string> expected;
  // The tap takes part in every case. The cases set these flags by position, so a trailing false,
  // false, true means a double tap without drag or long press.
  bool withDrag = true, withLongPress = false, withDoubleTap = false;
};

class ArenaOutcome : public GestureTest, public ::testing::WithParamInterface<ArenaCase> {};

TEST_P(ArenaOutcome, WinnerAndCallbacks) {
  const ArenaCase& c = GetParam();
  TapGestureRecognizer tap;
  tap.onTapDown = [&](const TapDetails&) { log.push_back("tapDown"); };
  tap.onTap = [&] { log.push_back("tap"); };
  tap.onTapCancel = [&] { log.push_back("tapCancel"); };
  HorizontalDragGestureRecognizer drag;
  drag.onStart = [&](const DragStartDetails&) { log.push_back("dragStart"); };
  drag.onEnd = [&](const DragEndDetails&) { log.push_back("dragEnd"); };
  LongPressGestureRecognizer longPress;
  longPress.onLongPress = [&] { log.push_back("longPress"); };
  longPress.onLongPressUp = [&] { log.push_back("longPressUp"); };
  longPress.onLongPressMoveUpdate = [&](const LongPressDetails&) { log.push_back("longPressMove"); };
  DoubleTapGestureRecognizer doubleTap;
  doubleTap.onDoubleTap = [&] { log.push_back("doubleTap"); };
  // The order of entry matters for a quick tap: nobody has claimed the pointer by its up, and the
  // tap, entered ahead of the drag, is expected to win. The double tap goes in ahead of the tap.
  if (c.withDoubleTap) offer.recognizers.push_back(&doubleTap);
  offer.recognizers.push_back(&tap);
  if (c.withDrag) offer.recognizers.push_back(&drag);
  if (c.withLongPress) offer.recognizers.push_back(&longPress);
  run(c.script);
  EXPECT_EQ(log, c.expected) << c.name;
}

// A tap down is reported after 100 ms, or earlier if the tap wins. In the vertical case the 50 px
// move at 30 ms ends the tap before that report, so no tapCancel is logged, and the drag wins as
// the last one left although x never changed. Where the script first waits until 120 ms, the tap
// down is already out, so tapCancel must come before dragStart.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ArenaOutcome,
    ::testing::Values(
        ArenaCase{"quick tap beats drag at the sweep", {{'d', 1, 10, 10, 0}, {'u', 1, 10, 10, 50}}, {"tapDown", "tap"}},
        ArenaCase{"held tap reports down at 100 ms",
                  {{'d', 1, 10, 10, 0}, {'w', 0, 0, 0, 150}, {'u', 1, 12, 10, 200}},
                  {"tapDown", "tap"}},
        ArenaCase{"drag past the slop wins and cancels a reported tap down",
                  {{'d', 1, 10, 10, 0}, {'w', 0, 0, 0, 120}, {'m', 1, 40, 10, 130}, {'u', 1, 60, 10, 160}},
                  {"tapDown", "tapCancel", "dragStart", "dragEnd"}},
        ArenaCase{"movement past the slop breaks the tap; the drag left alone wins",
                  {{'d', 1, 10, 10, 0}, {'m', 1, 10, 60, 30}, {'u', 1, 10, 60, 60}},
                  {"dragStart", "dragEnd"}},
        ArenaCase{"a lone tap, won at once, slid past the slop is cancelled and never taps",
                  {{'d', 1, 10, 10, 0}, {'w', 0, 0, 0, 120}, {'m', 1, 90, 10, 130}, {'u', 1, 90, 10, 160}},
                  {"tapDown", "tapCancel"},
                  false},
        ArenaCase{"long press wins after 500 ms",
                  {{'d', 1, 10, 10, 0}, {'w', 0, 0, 0, 600}, {'u', 1, 10, 10, 700}},
                  {"tapDown", "tapCancel", "longPress", "longPressUp"},
                  false,
                  true},
        ArenaCase{"a long press moved far after 500 ms drags on",
                  {{'d', 1, 10, 10, 0}, {'w', 0, 0, 0, 600}, {'m', 1, 90, 10, 650}, {'u', 1, 90, 10, 700}},
                  {"tapDown", "tapCancel", "longPress", "longPressMove", "longPressUp"},
                  false,
                  true},
        ArenaCase{"release before 500 ms is a tap",
                  {{'d', 1, 10, 10, 0}, {'u', 1, 10, 10, 300}},
                  {"tapDown", "tap"},
                  false,
                  true},
        ArenaCase{"two taps within 300 ms are a double tap",
                  {{'d', 1, 10, 10, 0}, {'u', 1, 10, 10, 50}, {'d', 2, 12, 12, 150}, {'u', 2, 12, 12, 200}},
                  {"doubleTap"},
                  false,
                  false,
                  true},
        ArenaCase{"a single tap waits out the double-tap window",
                  {{'d', 1, 10, 10, 0}, {'u', 1, 10, 10, 50}, {'w', 0, 0, 0, 200}, {'w', 0, 0, 0, 400}},
                  {"tapDown", "tap"},
                  false,
                  false,
                  true},
        ArenaCase{"a second tap far away is no double tap",
                  {{'d', 1, 10, 10, 0}, {'u', 1, 10, 10, 50}, {'d', 2, 300, 300, 150}, {'u', 2, 300, 300, 200},
                   {'w', 0, 0, 0, 800}},
                  {"tapDown", "tap", "tapDown", "tap"},
                  false,
                  false,
                  true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(GestureTest, SecondaryTapAndButtonFilter) {
  TapGestureRecognizer tap;
  tap.onTap = [&] { log.push_back("tap"); };
  tap.onSecondaryTap = [&] { log.push_back("secondary"); };
  offer.recognizers = {&tap};
  // The last value of each step is its button. The secondary press must not reach onTap, and the
  // middle one matches neither callback.
  run({{'d', 1, 5, 5, 0, kSecondaryButton}, {'u', 1, 5, 5, 40, kSecondaryButton},
       {'d', 1, 5, 5, 100, kMiddleButton}, {'u', 1, 5, 5, 140, kMiddleButton}},
      PointerDeviceKind::mouse);
  EXPECT_EQ(log, (std::vector<std::string>{"secondary"}));
}

TEST_F(GestureTest, LongPressDeviceFilterAndOverriddenRejection) {
  struct CountingTap : TapGestureRecognizer {
    int rejections = 0;
    // Counts the loss, then passes it on so that the base class still handles it.
    void rejectGesture(int p) override {
      ++rejections;
      TapGestureRecognizer::rejectGesture(p);
    }
  } tap;
  tap.onTap = [&] { log.push_back("tap"); };
  LongPressGestureRecognizer longPress;
  longPress.supportedDevices = {PointerDeviceKind::touch};
  longPress.onLongPress = [&] { log.push_back("longPress"); };
  offer.recognizers = {&tap, &longPress};
  // A mouse is filtered out of the long press; the lone tap wins though held long.
  run({{'d', 1, 5, 5, 0}, {'w', 0, 0, 0, 700}, {'u', 1, 5, 5, 710}}, PointerDeviceKind::mouse);
  EXPECT_EQ(log, (std::vector<std::string>{"tap"}));
  log.clear();
  // Times carry on from the first script: down at 1000 and held until 1600 makes 600 ms, past the
  // long press's 500.
  run({{'d', 1, 5, 5, 1000}, {'w', 0, 0, 0, 1600}, {'u', 1, 5, 5, 1610}}, PointerDeviceKind::touch);
  EXPECT_EQ(log, (std::vector<std::string>{"longPress"}));
  // The tap won the mouse script unopposed and lost only the touch script, hence one rejection.
  EXPECT_EQ(tap.rejections, 1);
}

TEST_F(GestureTest, DragSlopAcceptTestAndFlingVelocity) {
  std::vector<double> deltas;
  // Optional, so that an end with zero velocity can be told from no end at all.
  std::optional<double> flingVelocity;
  HorizontalDragGestureRecognizer drag;
  drag.onUpdate = [&](const DragUpdateDetails& d) { deltas.push_back(*d.primaryDelta); };
  drag.onEnd = [&](const DragEndDetails& d) { flingVelocity = d.primaryVelocity; };
  offer.recognizers = {&drag};
  // Touch slop is 18 when the device settings are unknown: 10 px is not yet a drag.
  TapGestureRecognizer tap;  // a competitor, so the drag must earn the pointer
  tap.onTap = [] {};
  offer.recognizers.push_back(&tap);
  run({{'d', 1, 0, 0, 0}, {'m', 1, 10, 0, 10}});
  EXPECT_TRUE(deltas.empty());
  // Continues the gesture left down by the script above. The move to 20 px passes the slop and
  // claims the pointer without an update, so only the moves to 30 and 40 report, 10 px each. At 10
  // px per 10 ms the fling is 1000 px/s.
  run({{'m', 1, 20, 0, 20}, {'m', 1, 30, 0, 30}, {'m', 1, 40, 0, 40}, {'u', 1, 40, 0, 40}});
  EXPECT_EQ(deltas, (std::vector<double>{10, 10}));
  ASSERT_TRUE(flingVelocity);
  EXPECT_NEAR(*flingVelocity, 1000, 1);
  // Held still for more than 40 ms before lifting: no fling, however fast the moves were.
  flingVelocity.reset();
  run({{'d', 1, 0, 0, 50}, {'m', 1, 20, 0, 60}, {'m', 1, 40, 0, 70}, {'m', 1, 60, 0, 80}, {'w', 0, 0, 0, 200},
       {'u', 1, 60, 0, 200}});
  ASSERT_TRUE(flingVelocity);
  EXPECT_EQ(*flingVelocity, 0);

  // A custom accept test claims after 4 px.
  deltas.clear();
  drag.acceptTest = [](double moved, PointerDeviceKind, double) { return std::abs(moved) > 4; };
  // The move to 5 px claims the pointer, and the move to 8 px reports the 3 px after it.
  run({{'d', 1, 0, 0, 100}, {'m', 1, 5, 0, 110}, {'m', 1, 8, 0, 120}, {'u', 1, 8, 0, 130}});
  EXPECT_EQ(deltas, (std::vector<double>{3}));

  // The device's own slop replaces the default.
  deltas.clear();
  drag.acceptTest = nullptr;
  drag.gestureSettings = DeviceGestureSettings{40};
  run({{'d', 1, 0, 0, 200}, {'m', 1, 30, 0, 210}, {'u', 1, 30, 0, 220}});
  EXPECT_TRUE(deltas.empty());
}

TEST_F(GestureTest, ScaleFromTwoPointers) {
  std::vector<double> scales;
  ScaleGestureRecognizer scale;
  scale.onUpdate = [&](const ScaleUpdateDetails& d) { scales.push_back(d.scale); };
  offer.recognizers = {&scale};
  // The pointers start 100 px apart. Moving one to x = 300 and the other to x = 0 leaves them 300
  // px apart, a scale of 3.
  run({{'d', 1, 100, 100, 0}, {'d', 2, 200, 100, 5}, {'m', 2, 300, 100, 20}, {'m', 1, 0, 100, 30},
       {'u', 1, 0, 100, 40}, {'u', 2, 300, 100, 40}});
  ASSERT_FALSE(scales.empty());
  EXPECT_NEAR(scales.back(), 3.0, 1e-9);
}

TEST(VelocityTrackerTest, LeastSquaresOnConstantAndAcceleratingMotion) {
  VelocityTracker constant;
  for (int i = 0; i <= 5; ++i) constant.addPosition(milliseconds(i * 10), QPointF(i * 5.0, -i * 2.0));
  EXPECT_NEAR(constant.getVelocity().pixelsPerSecond.x(), 500, 1e-6);
  EXPECT_NEAR(constant.getVelocity().pixelsPerSecond.y(), -200, 1e-6);
  // x = 1000 t^2: velocity at the newest sample (t = 0.05 s) is 100 px/s.
  VelocityTracker accel;
  // The last two samples, 1.6 and 2.5 px, differ by 0.9 px in 10 ms, which is only 90 px/s.
  // Reaching 100 takes a fit that follows the curve.
  for (int i = 0; i <= 5; ++i) {
    const double t = i * 0.01;
    accel.addPosition(milliseconds(i * 10), QPointF(1000 * t * t, 0));
  }
  EXPECT_NEAR(accel.getVelocity().pixelsPerSecond.x(), 100, 1e-6);
  // A pause longer than 40 ms means the pointer stopped before the newest sample.
  VelocityTracker paused;
  paused.addPosition(0ms, {0, 0});
  paused.addPosition(10ms, {10, 0});
  // This sample comes 90 ms after the one before, so the 1000 px/s of the first two must not show.
  paused.addPosition(100ms, {10, 0});
  EXPECT_EQ(paused.getVelocity().pixelsPerSecond, QPointF());
}

}  // namespace

// A target hit under a transform hears the whole gesture in its own coordinates, not the
// window's: the down, and the moves and the up the router sends after it.
TEST_F(GestureTest, EveryEventOfAGestureReachesTheTargetInItsOwnCoordinates) {
  // Replaces the fixture's hit tester. The offer is added between push and pop, so its entry is
  // recorded under the transform.
  GestureBinding::instance().hitTester = [this](HitTestResult& r, QPointF) {
    r.pushTransform(QTransform(2, 0, 0, 2, -200, -100));
    r.add(&offer);
    r.popTransform();
  };
  std::vector<QPointF> drags;
  PanGestureRecognizer pan;
  pan.onDown = [&](const DragDownDetails& d) { drags.push_back(d.localPosition); };
  pan.onUpdate = [&](const DragUpdateDetails& d) { drags.push_back(d.localPosition); };
  offer.recognizers = {&pan};
  // The pan has no competitor, so no slop has to be passed first and both moves arrive as updates
  // after the down.
  run({{'d', 1, 110, 60, 0}, {'m', 1, 150, 60, 10}, {'m', 1, 170, 80, 20}, {'u', 1, 170, 80, 30}});
  // Window (x, y) is local ((x - 100) * 2, (y - 50) * 2) under the transform above.
  EXPECT_EQ(drags, (std::vector<QPointF>{{20, 20}, {100, 20}, {140, 60}}));

  std::optional<QPointF> tapUp;
  TapGestureRecognizer tap;
  tap.onTapUp = [&](const TapDetails& t) { tapUp = t.localPosition; };
  offer.recognizers = {&tap};
  // The down maps to (40, 40) and the up to (42, 42), so the check below also shows that onTapUp
  // reports the up's position.
  run({{'d', 1, 120, 70, 100}, {'u', 1, 121, 71, 140}});
  ASSERT_TRUE(tapUp);
  EXPECT_EQ(*tapUp, QPointF(42, 42));
}
