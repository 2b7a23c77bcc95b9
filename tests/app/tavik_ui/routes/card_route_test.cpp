// Card route motion on the manual frame clock: the push spring, popping mid-motion, covering by
// sliding aside or receding, and what the route publishes (snapshot rule, bar items).
#include "app/tavik_ui/routes/card_route.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/shapes/motion.h"
#include "toolkit/compositing/snapshot_layer.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tk;
using namespace tavik;
using namespace std::chrono_literals;

namespace {

// The push spring written out: critically damped, ω = 2π / 0.3 s, from x0 toward `to` at v0.
double criticalSpring(double x0, double to, double v0, double t) {
  const double w = 2 * std::numbers::pi / 0.3;
  const double c1 = x0 - to, c2 = v0 + w * c1;
  return to + (c1 + c2 * t) * std::exp(-w * t);
}

// A card route whose route below recedes, reporting an uncovering progress for bar items.
class RecedingCardRoute final : public CardPageRoute {
 public:
  using CardPageRoute::CardPageRoute;
  bool recede() const override { return true; }
  std::optional<double> barItemsUncovering() const override { return 0.25; }
};

RouteRef plainRoute(WidgetRef child) {
  return std::make_shared<PageRoute>([child](BuildContext&) { return child; });
}

std::shared_ptr<CardPageRoute> cardRoute(QColor color) {
  return std::make_shared<CardPageRoute>([color](BuildContext&) { return ColoredBox(color); });
}

// A navigator over a plain home page; the refresh rate decides the frame lead.
struct Stage {
  explicit Stage(double refreshRate = 0) : tester(QSizeF(400, 300)) {
    MediaQueryData m = tester.mediaData();
    m.refreshRate = refreshRate;
    tester.setMediaData(m);
    tester.pumpWidget(make<Navigator>(std::vector<PageRef>{}, nullptr,
                                      std::vector<RouteRef>{plainRoute(ColoredBox(QColor(Qt::gray)))}));
    nav = tester.findState<NavigatorState>();
  }
  ViewTester tester;
  NavigatorState* nav = nullptr;
  // Pushes `r` and draws its first frame, in which a pushed page is built and rests; it moves
  // from the next frame on.
  template <class R>
  R& push(std::shared_ptr<R> r) {
    nav->push(r);
    tester.pump();
    return *r;
  }
};

// The snapshot layer of the view that `controller` drives; null while none is painted.
const SnapshotLayer* snapshotLayerOf(ViewTester& tester, const SnapshotControllerRef& controller) {
  Element* e = tester.find([&](Element& el) {
    auto* r = dynamic_cast<RenderSnapshot*>(el.renderObject());
    return r && r->controller() == controller;
  });
  return e ? dynamic_cast<const SnapshotLayer*>(e->renderObject()->layer().get()) : nullptr;
}

}  // namespace

namespace tavik {
void PrintTo(const BarItems& b, std::ostream* os) {
  *os << "(lifted " << b.lifted << ", moving " << b.moving << ", shown " << b.shown << ", tracking "
      << (b.tracking ? std::to_string(*b.tracking) : std::string("none")) << ")";
}
}  // namespace tavik

TEST(CardMotionTest, SpringSettlingTimesAndRecedeGeometry) {
  // The push spring: 300 ms, no bounce.
  EXPECT_NEAR(pushSpring().stiffness, 438.649, 1e-3);
  EXPECT_NEAR(pushSpring().damping, 41.888, 1e-3);
  EXPECT_EQ(pushSpring().mass, 1);
  struct Settle {
    double velocity;
    int ms;
  };
  for (const Settle& c : {Settle{9, 449}, Settle{0, 475}}) {
    SCOPED_TRACE(c.velocity);
    EXPECT_EQ(_settlingTimeOf(pushSpring(), c.velocity), std::chrono::milliseconds(c.ms));
  }
  EXPECT_EQ(CardPageRoute::kDuration, _settlingTimeOf(pushSpring(), kSettleSpeedFactor));

  const QSizeF page(390, 844);
  const QRectF r(20, 100, 120, 40);
  EXPECT_EQ(recededRect(r, page, 0), r);
  for (double t : {0.25, 0.5, 1.0}) {
    const QRectF back = unrecededRect(recededRect(r, page, t), page, t);
    EXPECT_NEAR(back.left(), r.left(), 1e-9);
    EXPECT_NEAR(back.top(), r.top(), 1e-9);
    EXPECT_NEAR(back.right(), r.right(), 1e-9);
    EXPECT_NEAR(back.bottom(), r.bottom(), 1e-9);
  }
  // A 390-wide page fully receded is drawn at about 0.911 of its size, about its centre.
  const QRectF whole = recededRect(QRectF(QPointF(), page), page, 1);
  EXPECT_NEAR(whole.width() / page.width(), 1 - 34.667 / 390, 1e-12);
  EXPECT_NEAR(whole.center().x(), 195, 1e-9);
  EXPECT_NEAR(whole.center().y(), 422, 1e-9);
  // Narrow pages are capped at 0.8 (the double nearest 1 − 0.8, not 0.2).
  EXPECT_EQ(recedeShrink(QSizeF(100, 100)), 1 - 0.8);
  EXPECT_TRUE(std::isnan(recedeShrink(QSizeF(std::nan(""), 100))));
}

TEST(CardMotionTest, ArrivingSimulationStopsAtTheFirstCrossing) {
  // A bouncy spring would overshoot 1; the settle ends where it first reaches the target.
  auto bouncy = std::make_shared<SpringSimulation>(durationSpring(300ms, 0.5), 0, 1, 0, cardMotionTolerance(), true);
  ArrivingSimulation arriving(bouncy, 1);
  double t = 0;
  while (!arriving.isDone(t) && t < 2) t += 0.001;
  EXPECT_LT(t, 0.3) << "done at the crossing, long before the bounce settles";
  EXPECT_GE(arriving.x(t), 1);
  EXPECT_LT(arriving.x(t - 0.001), 1);
  EXPECT_FALSE(bouncy->isDone(t));
  // Downward as well.
  auto down = std::make_shared<SpringSimulation>(durationSpring(300ms, 0.5), 1, 0, 0, cardMotionTolerance(), true);
  ArrivingSimulation back(down, 0);
  t = 0;
  while (!back.isDone(t) && t < 2) t += 0.001;
  EXPECT_LE(back.x(t), 0);
  // Starting at the target the spring's own end decides.
  auto still = std::make_shared<SpringSimulation>(pushSpring(), 1, 1, 0, cardMotionTolerance(), true);
  EXPECT_TRUE(ArrivingSimulation(still, 1).isDone(0));
  // A lead starts the course that far in.
  auto lead = std::make_shared<SpringSimulation>(pushSpring(), 0, 1, 9, cardMotionTolerance(), true);
  EXPECT_DOUBLE_EQ(ArrivingSimulation(lead, 1, 0.033).x(0), lead->x(0.033));
}

TEST(CardMotionTest, HasComeByStatus) {
  struct Case {
    double value;
    AnimationStatus status;
    bool come;
  };
  for (const Case& c : {Case{0, AnimationStatus::dismissed, false}, Case{0.001, AnimationStatus::forward, true},
                        Case{0, AnimationStatus::forward, false}, Case{1, AnimationStatus::reverse, true},
                        Case{0.999, AnimationStatus::reverse, false}, Case{1, AnimationStatus::completed, true}}) {
    SCOPED_TRACE(testing::Message() << c.value << " " << int(c.status));
    EXPECT_EQ(hasCome(*constantAnimation(c.value, c.status)), c.come);
  }
}

TEST(CardRouteTest, APushSpringsInFromRestWithoutOvershoot) {
  // Without a frame lead and with the two-frame lead of a 60 Hz display.
  for (const double rate : {0.0, 60.0}) {
    SCOPED_TRACE(rate);
    Stage s(rate);
    const double lead = rate > 0 ? 2 / rate : 0;
    auto& route = s.push(cardRoute(Qt::white));
    s.tester.pump();
    EXPECT_EQ(route.animation()->status(), AnimationStatus::forward);
    double last = route.animation()->value();
    EXPECT_NEAR(last, criticalSpring(0, 1, 9, lead), 1e-5) << "the first frame already shows the lead";
    // The timing table of the push spring, one frame every 16 ms.
    int frames = 0;
    while (route.animation()->status() == AnimationStatus::forward && frames < 100) {
      s.tester.pump(16ms);
      ++frames;
      const double v = route.animation()->value();
      EXPECT_LE(v, 1);
      EXPECT_GE(v, last);
      if (route.animation()->status() == AnimationStatus::forward) {
        EXPECT_NEAR(v, criticalSpring(0, 1, 9, frames * 0.016 + lead), 1e-5) << frames;
      }
      last = v;
    }
    EXPECT_EQ(route.animation()->status(), AnimationStatus::completed);
    EXPECT_EQ(route.animation()->value(), 1);
    // Arrives within the settling time (449 ms) less the lead, to the frame.
    const double arrived = frames * 0.016;
    EXPECT_GT(arrived, 0.449 - lead - 0.016 - 1e-9);
    EXPECT_LE(arrived, 0.449 - lead + 0.016 + 1e-9);
  }
}

TEST(CardRouteTest, PoppingMidPushTurnsBackWithTheRunningSpeed) {
  Stage s;
  auto& route = s.push(cardRoute(Qt::white));
  s.tester.pump();
  s.tester.pump(96ms);
  const double x0 = route.animation()->value();
  const double v0 = route.controller()->velocity();
  ASSERT_GT(v0, 0);
  EXPECT_NEAR(v0, (criticalSpring(0, 1, 9, 0.096001) - criticalSpring(0, 1, 9, 0.095999)) / 0.000002, 1e-3);
  s.nav->pop();
  EXPECT_EQ(route.animation()->status(), AnimationStatus::reverse);
  s.tester.pump();
  s.tester.pump(32ms);
  // Still moving forward for a moment (the speed is kept), on the spring toward 0.
  EXPECT_NEAR(route.animation()->value(), criticalSpring(x0, 0, v0, 0.032), 1e-5);
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.nav->routes().size(), 1u);

  // A pop at rest starts at −9 per second.
  auto& again = s.push(cardRoute(Qt::white));
  s.tester.pumpAndSettle();
  s.nav->pop();
  s.tester.pump();
  s.tester.pump(48ms);
  EXPECT_NEAR(again.animation()->value(), criticalSpring(1, 0, -9, 0.048), 1e-5);
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.nav->routes().size(), 1u);
}

TEST(CardRouteTest, APopTakenByALocalHistoryEntryStartsNoMotion) {
  Stage s;
  auto& route = s.push(cardRoute(Qt::white));
  s.tester.pumpAndSettle();
  int removed = 0;
  auto entry = std::make_shared<LocalHistoryEntry>();
  entry->onRemove = [&] { ++removed; };
  route.addLocalHistoryEntry(entry);
  s.nav->pop();
  s.tester.pump(16ms);
  EXPECT_EQ(removed, 1);
  EXPECT_FALSE(route.controller()->isAnimating());
  EXPECT_EQ(route.animation()->value(), 1);
  EXPECT_EQ(s.nav->routes().size(), 2u);
}

TEST(CardRouteTest, ACoveringCardSlidesTheRouteBelowAsideUntilAThirdCovers) {
  Stage s;
  auto& a = s.push(cardRoute(Qt::white));
  s.tester.pumpAndSettle();
  CardRouteMotion& am = a.cardMotion();
  EXPECT_FALSE(am.coveredByOpaque()->value());
  EXPECT_EQ(am.barItems()->value(), (BarItems{false, false, true, std::nullopt}));

  auto& b = s.push(cardRoute(Qt::white));
  s.tester.pump();
  s.tester.pump(64ms);
  // A follows B's motion; it slides, it does not recede.
  EXPECT_EQ(a.secondaryAnimation()->value(), b.animation()->value());
  EXPECT_EQ(a.secondaryAnimation()->status(), AnimationStatus::forward);
  EXPECT_FALSE(am.recedes()->value());
  EXPECT_TRUE(am.coveredByOpaque()->value());
  EXPECT_EQ(am.nextCard(), &b);
  EXPECT_TRUE(am.motionSnapshot()->allowSnapshotting()) << "drawn from a snapshot while covered";
  EXPECT_FALSE(b.cardMotion().motionSnapshot()->allowSnapshotting()) << "an arriving page is drawn live";
  // Moving, and no longer the route on show once the cover has begun.
  EXPECT_EQ(am.barItems()->value(), (BarItems{false, true, false, std::nullopt}));
  s.tester.pumpAndSettle();
  EXPECT_TRUE(am.coveredByOpaque()->value());
  EXPECT_FALSE(am.motionSnapshot()->allowSnapshotting()) << "no snapshot at rest";
  EXPECT_EQ(am.barItems()->value(), (BarItems{false, false, false, std::nullopt}));

  // A third card covers B: A is no longer covered by an opaque card at rest.
  auto& c = s.push(cardRoute(Qt::white));
  s.tester.pump();
  EXPECT_FALSE(am.coveredByOpaque()->value());
  s.tester.pumpAndSettle();
  EXPECT_FALSE(am.coveredByOpaque()->value());
  s.nav->pop();
  s.tester.pump();
  EXPECT_FALSE(am.coveredByOpaque()->value());
  s.tester.pumpAndSettle();
  EXPECT_TRUE(am.coveredByOpaque()->value()) << "B uncovered again";
  (void)c;
  // B leaves: A's own page uncovers and rests shown.
  s.nav->pop();
  s.tester.pump();
  s.tester.pump(16ms);
  EXPECT_TRUE(am.motionSnapshot()->allowSnapshotting() == false) << "the uncovering secondary runs in reverse";
  s.tester.pumpAndSettle();
  EXPECT_EQ(a.secondaryAnimation()->status(), AnimationStatus::dismissed);
  EXPECT_EQ(am.barItems()->value(), (BarItems{false, false, true, std::nullopt}));
}

TEST(CardRouteTest, ARecedingCoverLiftsTheRouteBelow) {
  Stage s;
  auto& a = s.push(cardRoute(Qt::white));
  s.tester.pumpAndSettle();
  CardRouteMotion& am = a.cardMotion();
  auto b = std::make_shared<RecedingCardRoute>([](BuildContext&) { return ColoredBox(QColor(Qt::white)); });
  s.push(b);
  s.tester.pump();
  s.tester.pump(48ms);
  EXPECT_TRUE(am.recedes()->value());
  EXPECT_FALSE(am.coveredByOpaque()->value());
  EXPECT_EQ(am.barItems()->value(), (BarItems{true, true, false, 0.25}));
  EXPECT_TRUE(am.motionSnapshot()->allowSnapshotting()) << "a receding page is drawn from a snapshot while it recedes";
  s.tester.pumpAndSettle();
  EXPECT_EQ(am.barItems()->value(), (BarItems{true, true, false, 0.25}));
  EXPECT_FALSE(am.coveredByOpaque()->value());
  EXPECT_FALSE(am.motionSnapshot()->allowSnapshotting());
  // Uncovering: shown again as soon as the cover leaves its place.
  s.nav->pop();
  s.tester.pump();
  s.tester.pump(32ms);
  EXPECT_EQ(am.barItems()->value(), (BarItems{true, true, true, 0.25}));
  EXPECT_TRUE(am.motionSnapshot()->allowSnapshotting());
  s.tester.pumpAndSettle();
  EXPECT_EQ(am.barItems()->value(), (BarItems{false, false, true, std::nullopt}));
}

TEST(CardRouteTest, OnlyCardRoutesMoveTheCardBelow) {
  // A fade page or popup over a card page leaves it where it is.
  Stage s;
  auto& a = s.push(cardRoute(Qt::white));
  s.tester.pumpAndSettle();
  auto fade = std::make_shared<FadePageRoute>([](BuildContext&) { return ColoredBox(QColor(Qt::blue)); });
  s.nav->push(fade);
  s.tester.pump();
  s.tester.pump(100ms);
  EXPECT_EQ(a.secondaryAnimation()->value(), 0);
  EXPECT_EQ(a.secondaryAnimation()->status(), AnimationStatus::dismissed);
  EXPECT_EQ(a.cardMotion().nextCard(), nullptr);
  EXPECT_FALSE(a.cardMotion().coveredByOpaque()->value());
  s.tester.pumpAndSettle();
  s.nav->pop();
  s.tester.pump();
  s.tester.pump(50ms);
  EXPECT_EQ(a.secondaryAnimation()->value(), 0);
  s.tester.pumpAndSettle();
  EXPECT_EQ(a.cardMotion().barItems()->value(), (BarItems{false, false, true, std::nullopt}));
}

TEST(CardRouteTest, TheSnapshotRuleFollowsGesturesAndOwnMotion) {
  Stage s;
  auto& a = s.push(cardRoute(Qt::white));
  s.tester.pump();
  EXPECT_FALSE(a.cardMotion().motionSnapshot()->allowSnapshotting()) << "arriving without a gesture: live";
  s.nav->didStartUserGesture();
  EXPECT_TRUE(a.cardMotion().motionSnapshot()->allowSnapshotting()) << "moved by a gesture";
  s.nav->didStopUserGesture();
  EXPECT_FALSE(a.cardMotion().motionSnapshot()->allowSnapshotting());
  s.tester.pumpAndSettle();
  s.nav->pop();
  s.tester.pump();
  EXPECT_TRUE(a.cardMotion().motionSnapshot()->allowSnapshotting()) << "leaving: from a snapshot";
  s.tester.pumpAndSettle();
}

// A receding page takes one image for its whole recede; the cover popping mid-way retakes it
// (the page may have changed under the cover), and at rest the page is live again.
TEST(CardRouteTest, ARecedingPageIsDrawnFromOneImageAndTheCoverLeavingRetakesIt) {
  Stage s;
  auto& a = s.push(cardRoute(Qt::white));
  s.tester.pumpAndSettle();
  const SnapshotControllerRef& snap = a.cardMotion().motionSnapshot();
  s.push(std::make_shared<RecedingCardRoute>([](BuildContext&) { return ColoredBox(QColor(Qt::white)); }));
  for (int i = 0; i < 4; ++i) s.tester.pump(16ms);
  ASSERT_TRUE(snap->allowSnapshotting());
  int told = 0;
  const ListenerId id = snap->addListener([&] { ++told; });
  const SnapshotLayer* layer = snapshotLayerOf(s.tester, snap);
  ASSERT_NE(layer, nullptr);
  (void)s.tester.render();
  EXPECT_EQ(layer->captures(), 1);
  s.tester.pump(16ms);
  (void)s.tester.render();
  EXPECT_EQ(layer->captures(), 1) << "a later frame of the recede reuses the image";
  EXPECT_EQ(told, 0);

  s.nav->pop();
  s.tester.pump(16ms);
  EXPECT_TRUE(snap->allowSnapshotting()) << "coming back is still drawn from a snapshot";
  EXPECT_EQ(told, 2) << "dropped and allowed again";
  (void)s.tester.render();
  EXPECT_EQ(layer->captures(), 2) << "a fresh image";
  s.tester.pumpAndSettle();
  EXPECT_FALSE(snap->allowSnapshotting());
  EXPECT_FALSE(layer->hasImage());
  snap->removeListener(id);
}
