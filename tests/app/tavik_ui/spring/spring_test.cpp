#include "app/tavik_ui/spring/elastic_press.h"
#include "app/tavik_ui/spring/spring.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavik {
namespace {

using namespace std::chrono_literals;

TEST(SpringTest, TheKitsSpringsFromTheirDescriptions) {
  struct Case {
    const char* name;
    tk::SpringDescription spring;
    double stiffness, damping;
  } cases[] = {
      {"press", ElasticPress::pressSpring(), 311, 20.9153},
      {"track: 120 ms", ElasticPress::trackSpring(), 2741.56, 104.72},
      {"settle: 500 ms, bounce 0.32", ElasticPress::settleSpring(), 157.91, 17.09},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.spring.mass, 1);
    EXPECT_NEAR(c.spring.stiffness, c.stiffness, 0.01);
    EXPECT_NEAR(c.spring.damping, c.damping, 0.01);
  }
}

TEST(SpringTest, RubberBand) {
  struct Case {
    double d, limit, expected;
  } cases[] = {{0, 14, 0}, {1, 14, 14 * (1 - 1 / (0.55 / 14 + 1))}, {-1, 14, -14 * (1 - 1 / (0.55 / 14 + 1))}, {14, 14, 14 * (1 - 1 / 1.55)}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(_rubberBand(c.d, c.limit), c.expected) << c.d;
  // Small pulls follow at 0.55 of the travel; huge ones never reach the limit.
  EXPECT_NEAR(_rubberBand(0.01, 14) / 0.01, 0.55, 1e-3);
  EXPECT_LT(_rubberBand(1e6, 14), 14);
  EXPECT_GT(_rubberBand(1e6, 14), 13.99);
}

struct SpringRig {
  tk::ViewTester tester;
  tk::PlainTickerProvider& vsync = tk::PlainTickerProvider::shared();
  _Spring spring{vsync, 0};
  int heard = 0;
  SpringRig() {
    spring.addListener([this] { ++heard; });
  }
};

TEST(SpringTest, ASpringAtItsTargetLandsOnTheFirstFrame) {
  SpringRig r;
  EXPECT_EQ(r.spring.acceleration(), 0);
  r.spring.springTo(ElasticPress::pressSpring(), 0);
  EXPECT_TRUE(r.spring.isMoving());
  r.tester.pump();
  EXPECT_FALSE(r.spring.isMoving());
  EXPECT_EQ(r.spring.value(), 0);
  EXPECT_EQ(r.heard, 1);
  EXPECT_EQ(r.spring.acceleration(), 0);
}

TEST(SpringTest, SwellingFromRestOvershootsThenLandsExactly) {
  SpringRig r;
  r.spring.springTo(ElasticPress::pressSpring(), 1);
  r.tester.pump();
  double peak = 0;
  int frames = 0;
  while (r.spring.isMoving() && frames++ < 5000) {
    r.tester.pump(1ms);
    peak = std::max(peak, r.spring.value());
  }
  EXPECT_NEAR(peak, 1.099, 0.001);
  EXPECT_EQ(r.spring.value(), 1);
  EXPECT_LT(frames, 2000);
}

TEST(SpringTest, ARetargetKeepsTheVelocityAndStartsAtTheLastFrame) {
  SpringRig r;
  r.spring.springTo(ElasticPress::pressSpring(), 1);
  r.tester.pump();
  r.tester.pump(50ms);
  const double value = r.spring.value(), velocity = r.spring.velocity();
  ASSERT_GT(velocity, 0);
  r.spring.springTo(ElasticPress::pressSpring(), 0);
  EXPECT_DOUBLE_EQ(r.spring.velocity(), velocity);
  EXPECT_DOUBLE_EQ(r.spring.value(), value);
  // The acceleration now pulls back toward 0.
  EXPECT_LT(r.spring.acceleration(), 0);
  r.tester.pump(16ms);
  tk::SpringSimulation expected(ElasticPress::pressSpring(), value, 0, velocity);
  EXPECT_NEAR(r.spring.value(), expected.x(0.016), 1e-9);

  r.spring.jumpTo(0.5);
  EXPECT_FALSE(r.spring.isMoving());
  EXPECT_EQ(r.spring.value(), 0.5);
  EXPECT_EQ(r.spring.velocity(), 0);
}

// ---- the elastic press

class PressFixture : public ::testing::Test {
 protected:
  // A press around a box of `size` placed at (100, 100).
  void pumpPress(QSizeF size, std::function<void(ElasticPress&)> configure = {}) {
    auto press = tk::make<ElasticPress>(tk::make<tk::SizedBox>(size.width(), size.height(), tk::ColoredBox(Qt::red), childKey), pressKey);
    if (configure) configure(*press);
    auto positioned = tk::make<tk::Positioned>(press);
    positioned->left = 100;
    positioned->top = 100;
    tester.pumpWidget(tk::make<tk::Stack>(std::vector<tk::WidgetRef>{positioned}));
  }
  _ElasticPressState& state() { return *tester.findState<_ElasticPressState>(); }
  _RenderPressTransform& render() {
    tk::RenderObject* r = tester.renderBoxOf(childKey);
    while (r && !dynamic_cast<_RenderPressTransform*>(r)) r = r->parent();
    return *static_cast<_RenderPressTransform*>(r);
  }
  void settle() { tester.pumpAndSettle(); }
  tk::ViewTester tester{QSizeF(600, 400)};
  tk::PointerTester pointer{tester};
  tk::KeyRef pressKey = tk::valueKey("press"), childKey = tk::valueKey("child");
};

TEST_F(PressFixture, AQuickTapStillShowsNearlyTheFullSwell) {
  pumpPress({80, 40});
  pointer.down({120, 120});
  tester.pump(16ms);
  pointer.up();
  double peak = 0;
  for (int i = 0; i < 200 && state().liftValue() >= peak; ++i) {
    tester.pump(4ms);
    peak = std::max(peak, state().liftValue());
  }
  EXPECT_GE(peak, 0.975);
  settle();
  EXPECT_EQ(state().liftValue(), 0);
}

TEST_F(PressFixture, OnlyTheFirstPointerActs) {
  pumpPress({80, 40});
  pointer.down({110, 110}, tk::kPrimaryButton, 1);
  settle();
  EXPECT_EQ(state().liftValue(), 1);
  pointer.down({150, 130}, tk::kPrimaryButton, 2);
  pointer.moveTo({300, 300}, 2);
  pointer.up(2);
  settle();
  EXPECT_EQ(state().liftValue(), 1);
  EXPECT_EQ(state().pullValue(), QPointF());
  pointer.up(1);
  settle();
  EXPECT_EQ(state().liftValue(), 0);
}

TEST_F(PressFixture, ASecondaryButtonDoesNotPress) {
  pumpPress({80, 40});
  pointer.down({110, 110}, tk::kSecondaryButton);
  settle();
  EXPECT_EQ(state().liftValue(), 0);
}

TEST_F(PressFixture, PullsAreRubberBandedTowardThePointer) {
  struct Case {
    const char* what;
    bool fromEdge;
    bool pressFirst;
    QPointF pointer;  // window coordinates; the box spans (100, 100) to (228, 164)
    QPointF expected;
  } cases[] = {
      // No press: the origin is the box's top-left corner.
      {"drag alone", false, false, {110, 100}, {_rubberBand(10, 14), 0}},
      {"after a press at (150, 120)", false, true, {150, 140}, {0, _rubberBand(20, 14)}},
      {"from the edge, inside", true, false, {150, 130}, {0, 0}},
      {"from the edge, beyond the right", true, false, {238, 130}, {_rubberBand(10, 14), 0}},
      {"far away: below the limit of 14", false, false, {100, 1000}, {0, _rubberBand(900, 14)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pumpPress({128, 64}, [&](ElasticPress& p) { p.pullFromEdge = c.fromEdge; });
    if (c.pressFirst) state().press({150, 120});
    state().drag(c.pointer);
    settle();
    EXPECT_NEAR(state().pullValue().x(), c.expected.x(), 1e-9);
    EXPECT_NEAR(state().pullValue().y(), c.expected.y(), 1e-9);
    EXPECT_LT(std::abs(state().pullValue().y()), 14);
    state().release();
    settle();
    EXPECT_EQ(state().pullValue(), QPointF());
    tester.pumpWidget(tk::make<tk::SizedBox>(1.0, 1.0));  // a fresh press for the next case
  }
}

TEST_F(PressFixture, HoverSwellsByFortyPercentWhileAnySourceStays) {
  pumpPress({80, 40});
  state().hover(true);
  state().hover(true);
  settle();
  EXPECT_DOUBLE_EQ(render().lift(), 0.4);
  EXPECT_EQ(render().press(), 0);
  state().hover(false);
  settle();
  EXPECT_DOUBLE_EQ(render().lift(), 0.4);
  state().hover(false);
  state().hover(false);  // never below zero: one enter is enough again
  settle();
  EXPECT_EQ(render().lift(), 0);
  state().hover(true);
  settle();
  EXPECT_DOUBLE_EQ(render().lift(), 0.4);
}

TEST_F(PressFixture, AHoverRegionInsideReportsToTheEnclosingPress) {
  auto press = tk::make<ElasticPress>(tk::make<tk::Center>(tk::make<ElasticHover>(tk::make<tk::SizedBox>(40.0, 40.0, tk::ColoredBox(Qt::red)))), pressKey);
  tester.pumpWidget(tk::make<tk::Center>(tk::make<tk::SizedBox>(120.0, 120.0, press)));
  pointer.hover({300, 200});  // the inner box's centre
  settle();
  EXPECT_DOUBLE_EQ(state().hoverValue(), 0.4);
  pointer.hover({245, 145});  // inside the press, outside the hover region
  settle();
  EXPECT_EQ(state().hoverValue(), 0);
  // Leaving the tree lets go of the press.
  pointer.hover({300, 200});
  settle();
  tester.pumpWidget(tk::make<tk::Center>(tk::make<tk::SizedBox>(120.0, 120.0, tk::make<ElasticPress>(tk::make<tk::SizedBox>(40.0, 40.0), pressKey))));
  settle();
  EXPECT_EQ(state().hoverValue(), 0);
}

TEST_F(PressFixture, ADisabledPressOnlyPulls) {
  pumpPress({80, 40}, [](ElasticPress& p) { p.enabled = false; });
  pointer.down({120, 120});
  state().press({120, 120});
  state().hover(true);
  settle();
  EXPECT_EQ(render().lift(), 0);
  state().drag({100, 200});
  settle();
  EXPECT_GT(state().pullValue().y(), 0);
}

TEST_F(PressFixture, TheSwellScalesByTheLongerSide) {
  struct Case {
    QSizeF size;
    double scale;
  } cases[] = {{{40, 20}, 1.25}, {{128, 64}, 1.125}};
  for (const Case& c : cases) {
    pumpPress(c.size);
    // The first column left of the box's swollen left edge, half way down.
    const QPoint edge(int(100 + c.size.width() / 2 * (1 - c.scale)) + 1, int(100 + c.size.height() / 2));
    EXPECT_NE(tester.render().pixelColor(edge), QColor(Qt::red));
    state().press({101, 101});
    settle();
    EXPECT_EQ(tester.render().pixelColor(edge), QColor(Qt::red));
    const QTransform t = render().pressTransform();
    EXPECT_DOUBLE_EQ(t.m11(), c.scale) << c.size.width();
    EXPECT_DOUBLE_EQ(t.m22(), c.scale);
    // About the centre.
    EXPECT_EQ(t.map(QPointF(c.size.width() / 2, c.size.height() / 2)), QPointF(c.size.width() / 2, c.size.height() / 2));
    state().release();
    settle();
    EXPECT_NE(tester.render().pixelColor(edge), QColor(Qt::red));
    tester.pumpWidget(tk::make<tk::SizedBox>(1.0, 1.0));
  }
}

TEST_F(PressFixture, AZeroSizedBoxPaintsItsChildUntransformed) {
  pumpPress({0, 40});
  state().press({100, 110});
  settle();
  EXPECT_EQ(render().lift(), 1);
  const QImage frame = tester.render();  // paints without a transform of a zero-wide box
  EXPECT_FALSE(frame.isNull());
}

TEST_F(PressFixture, ASwollenElementTakesHitsOnItsVisibleArea) {
  pumpPress({40, 40});  // swells by 1.25: 5 pixels beyond each side
  const QPointF justOutside(97, 120);
  auto hitsChild = [&](QPointF at) {
    tk::HitTestResult hits = tester.hitTest(at);
    for (const auto& entry : hits.path())
      if (entry.target == tester.renderBoxOf(childKey)) return true;
    return false;
  };
  EXPECT_FALSE(hitsChild(justOutside));
  state().press({120, 120});
  settle();
  EXPECT_TRUE(hitsChild(justOutside));
  EXPECT_FALSE(hitsChild({90, 120}));
}

TEST_F(PressFixture, PaintBoundsCarryEveryEnclosingPressAndFollowersHearThem) {
  auto innerKey = tk::valueKey("inner");
  auto inner = tk::make<ElasticPress>(tk::make<tk::SizedBox>(40.0, 40.0, nullptr, childKey), innerKey);
  auto outer = tk::make<ElasticPress>(tk::make<tk::Center>(inner), pressKey);
  tester.pumpWidget(tk::make<tk::Center>(tk::make<tk::SizedBox>(80.0, 80.0, outer)));
  tk::RenderBox& box = *tester.renderBoxOf(childKey);
  EXPECT_EQ(ElasticPress::paintBoundsOf(box), QRectF(0, 0, 40, 40));

  int heard = 0;
  std::function<void()> unfollow = ElasticPress::followPresses(box, [&] { ++heard; });
  auto* innerState = static_cast<_ElasticPressState*>(tester.findByKey(innerKey)->stateBase());
  auto* outerState = static_cast<_ElasticPressState*>(tester.findByKey(pressKey)->stateBase());
  innerState->press({300, 300});
  settle();
  EXPECT_GT(heard, 0);
  // The inner press swells 40 by 1.25 about its centre (20, 20).
  EXPECT_EQ(ElasticPress::paintBoundsOf(box), QRectF(-5, -5, 50, 50));
  outerState->press({300, 300});
  settle();
  // The outer 80-wide press adds 1.2 about its centre, 20 pixels from the inner box's origin:
  // -5 → 20 + (-5 − 20) × 1.2 = −10, 45 → 20 + 25 × 1.2 = 50.
  const QRectF both = ElasticPress::paintBoundsOf(box);
  EXPECT_NEAR(both.left(), -10, 1e-9);
  EXPECT_NEAR(both.right(), 50, 1e-9);

  unfollow();
  const int before = heard;
  innerState->release();
  settle();
  EXPECT_EQ(heard, before);
}

}  // namespace
}  // namespace tavik
