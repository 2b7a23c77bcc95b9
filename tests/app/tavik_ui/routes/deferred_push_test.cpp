// The deferred push on the manual frame clock: a pushed page moves only once its first frame is
// drawn and its arrival holds are released (at most 50 ms), every run two frames ahead; tickers
// turned off keep it still; a navigator that goes mid-wait leaves nothing behind.
#include "app/tavik_ui/routes/deferred_push.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/routes/open_container.h"
#include "app/tavik_ui/routes/route_motion_hold.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/sheets/paged_sheet.h"
#include "app/tavik_ui/sheets/snap_sheet.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/ticker_mode.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tk;
using namespace tavik;
using namespace std::chrono_literals;

namespace {

constexpr double kLead = 0.033333;  // two frames of a 60 Hz display, in whole microseconds

// Holds its route's push until it has been built `framesUntilReady` times (never with -1).
class SlowContent final : public StatefulWidget {
 public:
  explicit SlowContent(int framesUntilReady) : framesUntilReady(framesUntilReady) {}
  int framesUntilReady;
  std::unique_ptr<StateBase> createState() const override;
};

class SlowContentState final : public State<SlowContent> {
 public:
  WidgetRef build(BuildContext&) override {
    const int needed = widget().framesUntilReady;
    const bool ready = needed >= 0 && _builds >= needed;
    if (needed >= 0 && !ready) {
      ++_builds;
      Scheduler::instance().addPostFrameCallback([this](Duration) { setState(); });
    }
    return make<ArrivalHold>(ready, ColoredBox(QColor(Qt::white)));
  }

 private:
  int _builds = 0;
};

std::unique_ptr<StateBase> SlowContent::createState() const { return std::make_unique<SlowContentState>(); }

RouteRef plainRoute() {
  return std::make_shared<PageRoute>([](BuildContext&) { return ColoredBox(QColor(Qt::gray)); });
}

template <class R>
std::shared_ptr<R> routeOver(WidgetRef page) {
  return std::make_shared<R>([page](BuildContext&) { return page; });
}

// A navigator over a plain home page on a 60 Hz display, under a ticker mode and the kit's theme.
struct Stage {
  Stage() : tester(QSizeF(400, 300)) {
    MediaQueryData m = tester.mediaData();
    m.refreshRate = 60;
    tester.setMediaData(m);
    show(true);
    nav = tester.findState<NavigatorState>();
  }
  void show(bool tickersOn) {
    tester.pumpWidget(make<TickerMode>(
        tickersOn, make<Theme>(ThemeData::create(),
                               make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{home}))));
  }
  // Pumps 16 ms frames until the route's value leaves 0; the frame number (1 = the push's own
  // frame), or 0 when it has not moved after `limit` frames.
  int framesUntilMoving(TransitionRoute& route, int limit = 12) {
    tester.pump();
    for (int frame = 1; frame <= limit; ++frame) {
      if (route.animation()->value() > 0) return frame;
      tester.pump(16ms);
    }
    return 0;
  }
  RouteRef home = plainRoute();
  ViewTester tester;
  NavigatorState* nav = nullptr;
};

double criticalSpring(double x0, double to, double v0, double t) {
  const double w = 2 * std::numbers::pi / 0.3;
  const double c1 = x0 - to, c2 = v0 + w * c1;
  return to + (c1 + c2 * t) * std::exp(-w * t);
}

}  // namespace

TEST(DeferredPushTest, APushMovesOnceItsFirstFrameIsDrawnAndItsHoldsAreReleased) {
  struct Case {
    const char* name;
    WidgetRef page;
    int firstMovingFrame;  // frames 16 ms apart, the push's own frame being 1
  };
  const Case cases[] = {
      {"no hold", ColoredBox(QColor(Qt::white)), 2},
      {"ready in the next frame", make<SlowContent>(1), 3},
      {"ready two frames on", make<SlowContent>(2), 4},
      // The limit: 50 ms after the first frame, the first frame at or after it (64 ms) moves.
      {"never ready", make<SlowContent>(-1), 5},
      // Built only in the second frame: the hold comes too late to hold anything.
      {"hold after the first frame", make<NextFrame>(make<SlowContent>(-1), ColoredBox(QColor(Qt::white))), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage s;
    auto route = routeOver<CardPageRoute>(c.page);
    s.nav->push(route);
    EXPECT_TRUE(route->takesHolds());
    EXPECT_EQ(route->animation()->status(), AnimationStatus::forward) << "started, on a muted ticker";
    EXPECT_EQ(s.framesUntilMoving(*route), c.firstMovingFrame);
    EXPECT_FALSE(route->takesHolds());
    EXPECT_FALSE(route->deferring());
    // The first moving frame is already two frames into the spring.
    EXPECT_NEAR(route->animation()->value(), criticalSpring(0, 1, 9, kLead), 1e-5);
    s.tester.pump(16ms);
    EXPECT_NEAR(route->animation()->value(), criticalSpring(0, 1, 9, kLead + 0.016), 1e-5);
    s.tester.pumpAndSettle();
    EXPECT_EQ(route->animation()->status(), AnimationStatus::completed);
  }
}

TEST(DeferredPushTest, SheetAndContainerRoutesDeferTheirPushAndLeadOnce) {
  struct Kind {
    const char* name;
    std::function<std::shared_ptr<TransitionRoute>(WidgetRef page)> make;
    // The route's value `t` seconds into its push motion.
    std::function<double(double t)> pushAt;
  };
  const Kind kinds[] = {
      {"snap sheet",
       [](WidgetRef page) {
         return std::make_shared<SnapSheetRoute>(
             QStringLiteral("Close"), [page](BuildContext&, std::shared_ptr<ScrollController>) { return page; },
             QColor(0, 0, 0, 80));
       },
       // Critically damped from rest, as the presentation springs are.
       [](double t) { return _SheetSpring(1, 1, -1, 0, _SheetSpring::kPresentationTolerance).x(t); }},
      {"paged sheet page", [](WidgetRef page) { return routeOver<PagedSheetRoute>(page); },
       [](double t) { return criticalSpring(0, 1, 9, t); }},
      // Keys that lie nowhere: the container opens as a full-page frame.
      {"open container",
       [](WidgetRef page) {
         return std::make_shared<_OpenContainerRoute>(
             [](BuildContext&, const OpenContainerAction&) { return ColoredBox(QColor(Qt::green)); }, makeGlobalKey(),
             BorderRadius{}, makeGlobalKey(), [page](BuildContext&, const CloseContainerAction&) { return page; });
       },
       [](double t) {
         return SpringSimulation(_OpenContainerRoute::openSpring(), 0, 1, _OpenContainerRoute::openSpeed()).x(t);
       }},
  };
  struct Hold {
    const char* name;
    int framesUntilReady;  // -1: never
    int firstMovingFrame;
  };
  const Hold holds[] = {{"no hold", 0, 2}, {"ready in the next frame", 1, 3}, {"never ready", -1, 5}};
  for (const Kind& k : kinds) {
    for (const Hold& h : holds) {
      SCOPED_TRACE(std::string(k.name) + ", " + h.name);
      Stage s;
      auto route = k.make(make<SlowContent>(h.framesUntilReady));
      s.nav->push(route);
      auto* deferred = dynamic_cast<DeferredPushRoute*>(route.get());
      ASSERT_NE(deferred, nullptr);
      EXPECT_TRUE(deferred->takesHolds());
      EXPECT_EQ(s.framesUntilMoving(*route), h.firstMovingFrame);
      EXPECT_FALSE(deferred->deferring());
      // Two frames into the motion, from the capture alone: a lead of its own would add two more.
      EXPECT_NEAR(route->animation()->value(), k.pushAt(kLead), 1e-5);
      s.tester.pumpAndSettle();
      EXPECT_EQ(route->animation()->status(), AnimationStatus::completed);
    }
  }
}

TEST(DeferredPushTest, EveryRunOfTheRouteLeadsByTwoFrames) {
  // The fade page's linear controller shows the lead plainly: 33.3 ms of 200 ms.
  Stage s;
  auto fade = routeOver<FadePageRoute>(ColoredBox(QColor(Qt::white)));
  s.nav->push(fade);
  EXPECT_EQ(s.framesUntilMoving(*fade), 2);
  EXPECT_NEAR(fade->animation()->value(), kLead / 0.2, 1e-6);
  EXPECT_EQ(fade->tickerCapture()->lead(), frameIntervalOf(s.nav->context()));
  s.tester.pump(16ms);
  EXPECT_NEAR(fade->animation()->value(), (kLead + 0.016) / 0.2, 1e-6);
  s.tester.pumpAndSettle();

  // The pop is not deferred, and leads as well: its first frame is two frames in.
  s.nav->pop();
  s.tester.pump();
  EXPECT_NEAR(fade->animation()->value(), 1 - kLead / 0.2, 1e-6);
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.nav->routes().size(), 1u);

  // A card page popped at rest: the spring from 1 at −9 per second, two frames in.
  auto card = routeOver<CardPageRoute>(ColoredBox(QColor(Qt::white)));
  s.nav->push(card);
  s.tester.pumpAndSettle();
  s.nav->pop();
  s.tester.pump();
  EXPECT_NEAR(card->animation()->value(), criticalSpring(1, 0, -9, kLead), 1e-5);
  s.tester.pump(16ms);
  EXPECT_NEAR(card->animation()->value(), criticalSpring(1, 0, -9, kLead + 0.016), 1e-5);
  s.tester.pumpAndSettle();
}

TEST(DeferredPushTest, TickersTurnedOffKeepThePushStill) {
  {
    SCOPED_TRACE("off at the push: nothing is deferred");
    Stage s;
    s.show(false);
    auto route = routeOver<CardPageRoute>(make<SlowContent>(-1));
    s.nav->push(route);
    EXPECT_FALSE(route->takesHolds());
    EXPECT_FALSE(route->deferring());
    EXPECT_EQ(s.framesUntilMoving(*route, 6), 0);
    s.show(true);
    EXPECT_GT(s.framesUntilMoving(*route, 3), 0) << "moves once tickers are on";
  }
  {
    SCOPED_TRACE("off during the deferral: still muted when it ends");
    Stage s;
    auto route = routeOver<CardPageRoute>(make<SlowContent>(-1));
    s.nav->push(route);
    s.tester.pump();
    s.show(false);
    EXPECT_EQ(s.framesUntilMoving(*route, 8), 0) << "past the 50 ms limit";
    EXPECT_FALSE(route->deferring()) << "the deferral has ended";
    s.show(true);
    EXPECT_GT(s.framesUntilMoving(*route, 3), 0);
  }
}

TEST(DeferredPushTest, HoldsLeavingOrANavigatorGoingEndTheWaitSafely) {
  {
    SCOPED_TRACE("a hold disposed before it is ready releases the push");
    Stage s;
    auto shown = std::make_shared<ValueNotifier<bool>>(true);
    auto page = make<ValueListenableBuilder<bool>>(shown, [](BuildContext&, const bool& on, WidgetRef) -> WidgetRef {
      return on ? make<SlowContent>(-1) : ColoredBox(QColor(Qt::white));
    });
    auto route = routeOver<CardPageRoute>(page);
    s.nav->push(route);
    s.tester.pump();
    shown->setValue(false);
    s.tester.pump(16ms);  // the hold goes in this frame: the next one moves
    EXPECT_FALSE(route->deferring());
    s.tester.pump(16ms);
    EXPECT_NEAR(route->animation()->value(), criticalSpring(0, 1, 9, kLead), 1e-5);
  }
  {
    SCOPED_TRACE("the navigator goes during the wait");
    Stage s;
    auto route = routeOver<CardPageRoute>(make<SlowContent>(-1));
    s.nav->push(route);
    s.tester.pump();
    s.tester.pumpWidget(ColoredBox(QColor(Qt::black)));
    s.tester.pump(60ms);
    s.tester.pump(16ms);
    EXPECT_EQ(route->navigator(), nullptr);
    EXPECT_EQ(route->animation()->value(), 0) << "never moved";
    EXPECT_EQ(Scheduler::instance().transientCallbackCount(), 0) << "nothing left ticking";
  }
}
