// The snap sheet's model on its own: stops from detents, content and keyboard; drags with their
// rubber band and hand-off to the route; the stop a release picks; wheel steps; the settling
// spring on the manual frame clock.
#include "app/tavik_ui/sheets/snap_sheet_model.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// The route side: a presentation controller and a record of what the model asked of it.
struct FakeRoute final : SheetPresentation {
  FakeRoute() { controller->setValue(1); }
  tk::AnimationControllerRef controller =
      std::make_shared<tk::AnimationController>(tk::PlainTickerProvider::shared(), std::chrono::milliseconds(500));
  tk::AnimationRef<double> presentation() const override { return controller; }
  double _drag(double v) override {
    controller->setValue(v);
    return controller->value();
  }
  void _restore(double v) override { restored.push_back(v); }
  void _close(double v) override { closed.push_back(v); }
  std::vector<double> restored, closed;
};

struct Sheet {
  explicit Sheet(std::vector<double> detents = {0.5625, 0.9}, bool fits = false, double H = 1000, double W = 400,
                 double K = 0)
      : model(route, std::move(detents), fits, tk::PlainTickerProvider::shared()) {
    layout(H, W, K);
  }
  // One layout pass of a content box whose content is `content` px tall (unbounded: fills).
  void layout(double H, double W, double K, double content = 1e9) {
    const double room = model.beginLayout(H, W, K);
    if (model.pendingMeasure) {
      const double m = *std::exchange(model.pendingMeasure, std::nullopt);
      model._measured(std::min(content, m), m);
    }
    const double target = model.contentRoom + model.slackFor(model.contentRoom);
    model.laidOutContentHeight = model.fitsContent ? std::min(content, target) : target;
    model.releaseLimit();
    if (model.fitsContent) model.fitContent();
    (void)room;
    model.endLayout({});
  }
  void relayout(double content = 1e9) { layout(model.viewportHeight(), model.viewportWidth(), model.keyboardInset(), content); }
  // Frames of 16 ms until the sheet rests (at most 3 s).
  void settle() {
    for (int i = 0; i < 190 && model.settling->value(); ++i) tester.pump(16ms);
  }
  tk::ViewTester tester{QSizeF(400, 1000)};
  FakeRoute route;
  _SheetModel model;
};

// ---- stops

struct StopsCase {
  const char* name;
  bool fits;
  double content;  // natural content height (1e9: taller than any room)
  double keyboard;
  std::vector<double> stops;
  double top;  // total height
};
void PrintTo(const StopsCase& c, std::ostream* os) { *os << c.name; }

class SheetStops : public ::testing::TestWithParam<StopsCase> {};

TEST_P(SheetStops, FollowDetentsContentAndKeyboard) {
  const StopsCase& c = GetParam();
  Sheet s({0.5625, 0.9}, c.fits, 1000, 400, 0);
  s.layout(1000, 400, 0, c.content);
  // The content is measured at the tallest room before the sheet first moves.
  s.model.dragBy(0);
  s.model.dragEnd(0);
  s.relayout(c.content);
  s.layout(1000, 400, c.keyboard, c.content);
  const std::vector<double> stops = s.model.stops();
  ASSERT_EQ(stops.size(), c.stops.size());
  for (size_t i = 0; i < stops.size(); ++i) EXPECT_NEAR(stops[i], c.stops[i], 1e-9) << i;
  EXPECT_NEAR(s.model.top(), c.top, 1e-9);
}

// H 1000: top without a keyboard is the last detent, 900 (gap 90 to H − 10). With the short
// content the keyboard first eats the 162.5 px of slack: ramp(300 − 162.5, 81.25) = 137.5 px rise.
INSTANTIATE_TEST_SUITE_P(
    Table, SheetStops,
    ::testing::Values(StopsCase{"tallContent", false, 1e9, 0, {562.5, 900}, 900},
                      StopsCase{"fitsTallerThanFirst", true, 700, 0, {562.5, 700}, 900},
                      StopsCase{"fitsShorterThanFirst", true, 400, 0, {562.5, 562.5}, 900},
                      StopsCase{"keyboardUnderShortContent", true, 400, 300, {400, 400}, 990},
                      // gap 90, k 90: from K ≥ 180 the top is H − 10; the stops ride on it.
                      StopsCase{"tallKeyboardReachesTheTop", false, 1e9, 400, {562.5, 590}, 990}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SheetRadius, FloatsFromTheDisplayCornersToTheCard) {
  struct Case {
    double display, t, top, bottom;
  };
  for (const Case& c : {Case{0, 0, 28, 0}, Case{0, 1, 28, 28}, Case{0, 0.5, 28, 14}, Case{50, 0, 38, 38},
                        Case{20, 0, 20, 20}, Case{20, 1, 20, 38}}) {
    SCOPED_TRACE(testing::Message() << c.display << " " << c.t);
    const tk::BorderRadius r = floatingSheetRadius(tk::BorderRadius::circular(c.display), c.t);
    EXPECT_DOUBLE_EQ(r.topLeft.x, c.top);
    EXPECT_DOUBLE_EQ(r.topRight.x, c.top);
    EXPECT_DOUBLE_EQ(r.bottomLeft.x, c.bottom);
    EXPECT_DOUBLE_EQ(r.bottomRight.x, c.bottom);
  }
}

TEST(SheetGeometry, ReachFloatAndScale) {
  Sheet s;
  EXPECT_DOUBLE_EQ(s.model.height(), 562.5);
  EXPECT_DOUBLE_EQ(s.model.reach(), 0);
  EXPECT_DOUBLE_EQ(s.model.floatFactor(), 1);
  EXPECT_DOUBLE_EQ(s.model.scale(), 1 - 16.0 / 400);
  // A keyboard of 120 px or more docks the sheet whatever its reach.
  s.layout(1000, 400, 60, 1e9);
  EXPECT_DOUBLE_EQ(s.model.floatFactor(), 0.5);
  s.layout(1000, 400, 120, 1e9);
  EXPECT_DOUBLE_EQ(s.model.floatFactor(), 0);
  // One detent: at or above it the reach is 1, so it never floats.
  Sheet one({0.5});
  EXPECT_DOUBLE_EQ(one.model.reach(), 1);
  EXPECT_DOUBLE_EQ(one.model.floatFactor(), 0);
}

// ---- drags

TEST(SheetDrag, UpPastTheLastStopStretchesOnlyForTheSheetsOwnDrag) {
  Sheet s;
  s.model.fingerDown();
  s.model.dragBy(2000, true);
  // The band's room E is H − 10 − 900 = 90; 1582.5 px of raw stretch show as 81.6.
  const double over = s.model.height() - 900;
  EXPECT_NEAR(over, 90 * (1 - 1 / (0.55 * (0.96 * 2000 - 337.5) / 90 + 1)), 1e-9);
  EXPECT_LT(over, 90);
  s.model.dragEnd(0);
  s.settle();
  EXPECT_DOUBLE_EQ(s.model.height(), 900);
  EXPECT_EQ(std::get<_Resting>(s.model.activity()).index, 1);

  // A content drag never stretches.
  s.model.dragBy(300);
  EXPECT_DOUBLE_EQ(s.model.height(), 900);
  s.model.dragEnd(0);
}

TEST(SheetDrag, TheFingerDownScaleConvertsDeltas) {
  Sheet s;  // floating at the first stop: scale 0.96
  EXPECT_DOUBLE_EQ(s.model.fingerDown(), 0.96);
  // A drag of 100 px on screen moves the model by 96; the sheet reaches the last stop with
  // (900 − 562.5) / 0.96 px of finger travel, the rest is handed back in screen units.
  const double consumed = s.model.dragBy(400);
  EXPECT_DOUBLE_EQ(s.model.height(), 900);
  EXPECT_NEAR(consumed, 400 - (0.96 * 400 - 337.5) / 1.0, 1e-9);
}

TEST(SheetDrag, BelowTheFirstStopTheRouteSlidesAndLiftFollows) {
  Sheet s;
  const double base = 562.5;
  s.model.dragBy(-base / 4 / 0.96);
  EXPECT_NEAR(s.route.controller->value(), 0.75, 1e-9);
  EXPECT_DOUBLE_EQ(s.model.height(), 562.5);
  EXPECT_TRUE(s.model.liftFollowsPresentation());
  s.relayout();
  EXPECT_NEAR(s.model.lift->value(), 0.25 * base, 1e-6);
  // Near the first stop the presentation springs back with the velocity in its own units.
  s.model.dragEnd(-100);
  ASSERT_EQ(s.route.restored.size(), 1u);
  EXPECT_NEAR(s.route.restored[0], -100 * 0.96 / base, 1e-9);
  EXPECT_TRUE(s.route.closed.empty());
  // Pushing up first brings the presentation back to 1 before the sheet grows.
  s.model.dragBy(base / 8 / 0.96);
  EXPECT_NEAR(s.route.controller->value(), 0.875, 1e-9);
  EXPECT_DOUBLE_EQ(s.model.height(), 562.5);
}

TEST(SheetDrag, NothingMovesWhileTheRouteCloses) {
  Sheet s;
  s.route.controller->animateBack(0);
  EXPECT_DOUBLE_EQ(s.model.dragBy(50, true), 50);
  EXPECT_DOUBLE_EQ(s.model.height(), 562.5);
  s.route.controller->stop();
}

// ---- release

struct ReleaseCase {
  const char* name;
  double drag;      // model px from the first stop (upward positive), applied at scale 1
  double velocity;  // model px per second, upward positive
  int stop;         // −1: closes
};
void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class SheetRelease : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(SheetRelease, PicksTheNearestProjectedStop) {
  const ReleaseCase& c = GetParam();
  Sheet s({0.5625, 0.9}, false, 1000, 0);  // no width: scale 1, so the figures stay whole
  s.model.fingerDown();
  s.model.dragBy(c.drag);
  s.model.dragEnd(c.velocity);
  if (c.stop < 0) {
    EXPECT_EQ(s.route.closed.size(), 1u);
    return;
  }
  EXPECT_TRUE(s.route.closed.empty());
  s.settle();
  EXPECT_DOUBLE_EQ(s.model.height(), s.model.stops()[c.stop]);
}

// Projection: total height + v × 0.099 s. Stops' totals 562.5 and 900; closing is 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SheetRelease,
    ::testing::Values(ReleaseCase{"slowNearFirst", 100, 0, 0}, ReleaseCase{"slowPastHalfway", 200, 0, 1},
                      ReleaseCase{"flingUp", 20, 2000, 1}, ReleaseCase{"flingDownFromTop", 337.5, -4000, 0},
                      ReleaseCase{"hardFlingDownCloses", 0, -4000, -1},
                      // Slid down to presentation 0.5: 562.5 × 0.5 is exactly halfway between
                      // closing and the first stop, and closing wins the tie.
                      ReleaseCase{"halfwayTieCloses", -281.25, 0, -1},
                      ReleaseCase{"justAboveHalfwayStays", -281.0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SheetRelease, AFlingCloseFromTheTopSettlesTowardTheFirstStopAndFreezesOnExit) {
  Sheet s({0.5625, 0.9}, false, 1000, 0);
  s.model.dragBy(337.5);
  s.model.dragEnd(-8000);  // projects to 900 − 792 = 108, nearer to closing
  ASSERT_EQ(s.route.closed.size(), 1u);
  EXPECT_NEAR(s.route.closed[0], -8000 / 562.5, 1e-9);
  ASSERT_TRUE(std::holds_alternative<_Settling>(s.model.activity()));
  EXPECT_EQ(std::get<_Settling>(s.model.activity()).index, 0);
  s.tester.pump(16ms);
  s.tester.pump(16ms);
  const double h = s.model.height();
  s.route.controller->animateBack(0);
  s.model.stop();
  EXPECT_FALSE(s.model.settling->value());
  s.tester.pump(16ms);
  EXPECT_DOUBLE_EQ(s.model.height(), h);
  s.route.controller->stop();
}

TEST(SheetLaunch, KeepsOnlyVelocityTowardTheTarget) {
  struct Case {
    bool bounce;
    double distance, v, ratio, start;
  };
  const double w = _SheetSpring::_omega;
  for (const Case& c : {Case{true, 100, -500, 1, 0}, Case{true, 100, 0, 1, 0}, Case{true, 0, 300, 1, 0},
                        // f = v / (ω × 100): small, softened a little; large, capped at 0.75 ω d, ratio 0.8
                        Case{true, 100, 0.15 * w * 100, 0.9, 0.15 * w * 100}, Case{true, -100, -5 * w * 100, 0.8, -0.75 * w * 100},
                        Case{false, 1, 5 * w, 1, w}, Case{false, -1, -0.5 * w, 1, -0.5 * w}}) {
    SCOPED_TRACE(testing::Message() << c.bounce << " " << c.distance << " " << c.v);
    const auto [ratio, start] = _launch(c.bounce, c.distance, c.v);
    EXPECT_NEAR(ratio, c.ratio, 1e-12);
    EXPECT_NEAR(start, c.start, 1e-9);
  }
}

// ---- wheel steps and the settling spring

TEST(SheetWheel, StepsToTheNextStopEachWay) {
  Sheet s({0.3, 0.6, 0.9});
  s.model.settleTowards(1);
  s.settle();
  EXPECT_DOUBLE_EQ(s.model.height(), 600);
  s.model.settleTowards(1);
  s.settle();
  EXPECT_DOUBLE_EQ(s.model.height(), 900);
  s.model.settleTowards(1);  // from the last it stays
  EXPECT_FALSE(s.model.settling->value());
  s.model.settleTowards(-1);
  s.settle();
  EXPECT_DOUBLE_EQ(s.model.height(), 600);
}

TEST(SheetWheel, IsOpenTurnsTrueWhileSettlingTowardTheLastStop) {
  Sheet s;
  EXPECT_FALSE(s.model.isOpen());
  s.model.settleTowards(1);
  EXPECT_TRUE(s.model.isOpen());
  EXPECT_TRUE(s.model.open->value());
  EXPECT_LT(s.model.height(), 900);
}

TEST(SheetSpring, SettlesOnTheFrameClockWithoutOvershootWhenReleasedSlowly) {
  Sheet s;
  s.tester.pump(2s);  // the last frame is long past when the step comes
  s.model.settleTowards(1);
  std::vector<double> heights;
  for (int i = 0; i < 60 && s.model.settling->value(); ++i) {
    s.tester.pump(16ms);
    heights.push_back(s.model.height());
  }
  ASSERT_GE(heights.size(), 5u);
  // The first frame moves by one frame's worth, not to the stop.
  EXPECT_LT(heights.front(), 600);
  for (size_t i = 1; i < heights.size(); ++i) EXPECT_GE(heights[i], heights[i - 1]) << i;
  EXPECT_DOUBLE_EQ(heights.back(), 900);
  // Critically damped from rest over 337.5 px: within 0.5 px after about 0.42 s.
  EXPECT_GT(heights.size(), 24u);
  EXPECT_LT(heights.size(), 36u);
}

TEST(SheetSpring, FollowsTheFormulasBothSidesOfCriticalDamping) {
  const double w = _SheetSpring::_omega;
  const _SheetSpring critical(10, 1, -100, 0, _SheetSpring::kSettleTolerance);
  EXPECT_NEAR(critical.x(0.1), 10 + (-100 + w * -100 * 0.1) * std::exp(-w * 0.1), 1e-9);
  const _SheetSpring under(0, 0.8, 100, 0, _SheetSpring::kSettleTolerance);
  EXPECT_NEAR(under.x(0), 100, 1e-12);
  EXPECT_NEAR(under.dx(0), 0, 1e-9);
  double lowest = 0;
  for (double t = 0; t < 1; t += 0.005) lowest = std::min(lowest, under.x(t));
  EXPECT_LT(lowest, -0.5);  // an underdamped spring overshoots
  EXPECT_TRUE(under.isDone(3));
  EXPECT_EQ(under.x(3), 0);
}

TEST(SheetModelLifetime, PendingUpdatesAfterDisposeTouchNothing) {
  tk::ViewTester tester{QSizeF(400, 1000)};
  FakeRoute route;
  auto corners = std::make_shared<tk::ValueNotifier<tk::BorderRadius>>();
  {
    _SheetModel model(route, {0.5625, 0.9}, false, tk::PlainTickerProvider::shared());
    model.beginLayout(1000, 400, 0);
    model.endLayout({});  // schedules the corners for after the next frame
    corners = model.corners;
  }
  tk::Scheduler::instance().scheduleFrame();
  tester.pump(16ms);
  EXPECT_EQ(corners->value(), tk::BorderRadius{});
}

}  // namespace
}  // namespace tavik
