// Work held back while routes move, on the manual frame clock: updates held through a push, a
// drag and a motion that overtakes a settle; the wait for frame animations and its 500 ms cap;
// the widening cache extent of an arriving list; a child built one frame late.
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/routes/route_motion_hold.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;
using namespace tavik;
using namespace std::chrono_literals;

namespace {

// A view whose state holds its updates while its page moves.
class Probe final : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};

class ProbeState final : public RouteMotionHoldMixin<State<Probe>> {
 public:
  WidgetRef build(BuildContext&) override { return ColoredBox(QColor(Qt::white)); }
  // Asks for an update that records `value` with the status of the probe's route at that time.
  void request(int value) {
    updateWhenRouteSettled([this, value] { runs.push_back({value, routeOf(context())->animation()->status()}); });
  }
  struct Run {
    int value;
    AnimationStatus routeStatus;
    bool operator==(const Run&) const = default;
  };
  std::vector<Run> runs;
};

std::unique_ptr<StateBase> Probe::createState() const { return std::make_unique<ProbeState>(); }

RouteRef plainRoute() {
  return std::make_shared<PageRoute>([](BuildContext&) { return ColoredBox(QColor(Qt::gray)); });
}

std::shared_ptr<CardPageRoute> cardOver(WidgetRef page) {
  return std::make_shared<CardPageRoute>([page](BuildContext&) { return page; });
}

struct Stage {
  Stage() : tester(QSizeF(400, 300)) {
    MediaQueryData m = tester.mediaData();
    m.refreshRate = 0;
    tester.setMediaData(m);
    tester.pumpWidget(make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{plainRoute()}));
    nav = tester.findState<NavigatorState>();
  }
  ProbeState& pushProbe(bool settle) {
    route = cardOver(make<Probe>());
    nav->push(route);
    tester.pump();
    if (settle) tester.pumpAndSettle();
    return *tester.findState<ProbeState>();
  }
  ViewTester tester;
  NavigatorState* nav = nullptr;
  std::shared_ptr<CardPageRoute> route;
};

// An animation that keeps the scheduler busy, like an activity indicator.
struct Spinner {
  Spinner() { controller.repeat(); }
  AnimationController controller{PlainTickerProvider::shared(), 1s};
};

using Update = ProbeState::Run;

}  // namespace

TEST(RouteMotionHoldTest, UpdatesWaitForPushesAndDrags) {
  Stage s;
  ProbeState& probe = s.pushProbe(false);
  EXPECT_TRUE(isRouteMoving(probe.context()));
  // Three updates during the push: only the last runs, once the push has ended.
  for (int v : {1, 2, 3}) probe.request(v);
  s.tester.pump(100ms);
  EXPECT_TRUE(probe.runs.empty());
  EXPECT_TRUE(probe.holdsUpdate());
  s.tester.pumpAndSettle();
  EXPECT_EQ(probe.runs, (std::vector<Update>{{3, AnimationStatus::completed}}));
  EXPECT_FALSE(isRouteMoving(probe.context()));

  // At rest an update runs at once.
  probe.request(4);
  EXPECT_EQ(probe.runs.back(), (Update{4, AnimationStatus::completed}));

  // A drag back: the animation stands still, the navigator's gesture flag holds the update.
  s.nav->didStartUserGesture();
  EXPECT_TRUE(isRouteMoving(probe.context()));
  probe.request(5);
  s.tester.pump(16ms);
  s.tester.pump(16ms);
  EXPECT_EQ(probe.runs.size(), 2u);
  s.nav->didStopUserGesture();
  EXPECT_EQ(probe.runs.back(), (Update{5, AnimationStatus::completed})) << "nothing animates: at once";
}

TEST(RouteMotionHoldTest, ASettleOvertakenByNewMotionWaitsForIt) {
  Stage s;
  ProbeState& probe = s.pushProbe(true);
  // Another card covers the probe's page: its secondary animation moves it.
  auto cover = cardOver(ColoredBox(QColor(Qt::blue)));
  s.nav->push(cover);
  s.tester.pump();
  s.tester.pump(16ms);
  probe.request(1);
  {
    Spinner spinner;  // keeps the settle waiting once the cover has arrived
    while (cover->animation()->status() != AnimationStatus::completed) s.tester.pump(16ms);
    s.tester.pump(16ms);
    EXPECT_TRUE(probe.runs.empty()) << "settling while the spinner runs";
    // The cover leaves before the settle ends: the settle is void.
    s.nav->pop();
    s.tester.pump(16ms);
  }
  s.tester.pump(16ms);
  s.tester.pump(16ms);
  EXPECT_TRUE(probe.runs.empty()) << "the page moves again";
  s.tester.pumpAndSettle();
  ASSERT_EQ(probe.runs.size(), 1u);
  EXPECT_EQ(probe.runs[0].value, 1);
  EXPECT_FALSE(isRouteMoving(probe.context()));
}

TEST(RouteMotionHoldTest, AnEndlessAnimationDelaysAHeldUpdateByAtMost500ms) {
  Stage s;
  ProbeState& probe = s.pushProbe(false);
  probe.request(1);
  Spinner spinner;
  Duration arrived{-1}, ran{-1};
  for (int i = 0; i < 80 && ran.count() < 0; ++i) {
    s.tester.pump(16ms);
    if (arrived.count() < 0 && s.route->animation()->status() == AnimationStatus::completed)
      arrived = s.tester.clock().now();
    if (!probe.runs.empty()) ran = s.tester.clock().now();
  }
  ASSERT_GE(arrived.count(), 0);
  ASSERT_GE(ran.count(), 0);
  // Checked once per frame: the first frame end at or past 500 ms after the settle began.
  EXPECT_GE(ran - arrived, 500ms);
  EXPECT_LE(ran - arrived, 500ms + 2 * 16ms);
}

TEST(RouteMotionHoldTest, AnUpdateHeldByAStateThatGoesWhileSettlingNeverRuns) {
  Stage s;
  ProbeState& probe = s.pushProbe(false);
  bool ran = false;
  probe.updateWhenRouteSettled([&] { ran = true; });
  Spinner spinner;  // keeps the settle waiting once the page has arrived
  while (s.route->animation()->status() != AnimationStatus::completed) s.tester.pump(16ms);
  s.tester.pump(16ms);
  EXPECT_FALSE(ran);
  s.nav->removeRoute(*s.route);
  s.tester.pump(16ms);
  EXPECT_EQ(s.tester.findState<ProbeState>(), nullptr);
  for (int i = 0; i < 40; ++i) s.tester.pump(16ms);  // past the 500 ms cap of the wait
  EXPECT_FALSE(ran);
}

TEST(WhenNothingAnimatesTest, WaitsForRunningAnimationsBesidesTheGivenNumber) {
  ViewTester tester;
  bool idle = false;
  whenNothingAnimates().then([&](const Unit&) { idle = true; });
  EXPECT_TRUE(idle) << "nothing runs: at once";

  auto spinner = std::make_unique<Spinner>();
  bool besidesOne = false, none = false;
  whenNothingAnimates(1).then([&](const Unit&) { besidesOne = true; });
  whenNothingAnimates().then([&](const Unit&) { none = true; });
  EXPECT_TRUE(besidesOne);
  EXPECT_FALSE(none);
  tester.pump(16ms);
  tester.pump(16ms);
  EXPECT_FALSE(none);
  spinner.reset();
  tester.pump(16ms);
  EXPECT_TRUE(none) << "the first frame end without it";

  // An animation that never ends: the wait ends at the first frame end 500 ms after the call.
  Spinner endless;
  bool capped = false;
  whenNothingAnimates().then([&](const Unit&) { capped = true; });
  for (int frame = 1; frame <= 31; ++frame) tester.pump(16ms);  // 496 ms
  EXPECT_FALSE(capped);
  tester.pump(16ms);
  EXPECT_TRUE(capped);
}

TEST(ArrivalCacheExtentTest, AListWidensAfterItsPageHasArrived) {
  Stage s;
  struct Build {
    std::optional<double> extent;
    AnimationStatus route;
    Duration at;
  };
  auto builds = std::make_shared<std::vector<Build>>();
  auto route = std::make_shared<std::weak_ptr<CardPageRoute>>();
  ViewTester* tester = &s.tester;
  auto page = make<ArrivalCacheExtentBuilder>([builds, route, tester](std::optional<double> extent) -> WidgetRef {
    builds->push_back({extent, route->lock()->animation()->status(), tester->clock().now()});
    return ColoredBox(QColor(Qt::white));
  });
  auto card = cardOver(page);
  *route = card;
  s.nav->push(card);
  s.tester.pump();
  for (int i = 0; i < 60; ++i) s.tester.pump(16ms);
  ASSERT_EQ(card->animation()->status(), AnimationStatus::completed);
  ASSERT_GE(builds->size(), 3u);
  const size_t n = builds->size();
  for (size_t i = 0; i + 2 < n; ++i) {
    EXPECT_EQ((*builds)[i].extent, 0.0) << "only what is visible while arriving";
    EXPECT_NE((*builds)[i].route, AnimationStatus::completed);
  }
  // Widened in the frame the page settles in, to the default one frame later.
  const Build& first = (*builds)[n - 2];
  const Build& second = (*builds)[n - 1];
  EXPECT_EQ(first.extent, 120.0);
  EXPECT_EQ(first.route, AnimationStatus::completed);
  EXPECT_EQ(second.extent, std::nullopt);
  EXPECT_EQ(second.at - first.at, 16ms);
}

TEST(NextFrameTest, ShowsThePlaceholderInItsFirstFrameOnly) {
  ViewTester tester;
  auto child = valueKey("child"), placeholder = valueKey("placeholder");
  tester.pumpWidget(make<NextFrame>(make<SizedBox>(10.0, 10.0, nullptr, child), make<SizedBox>(5.0, 5.0, nullptr, placeholder)));
  EXPECT_NE(tester.findByKey(placeholder), nullptr);
  EXPECT_EQ(tester.findByKey(child), nullptr);
  tester.pump(16ms);
  EXPECT_EQ(tester.findByKey(placeholder), nullptr);
  EXPECT_NE(tester.findByKey(child), nullptr);
}
