// TrackerClock ticks its listeners once a second only while they listen, its page is shown and
// the app is in the foreground; a start catches up at once, and a tick rebuilds at most four a frame.
#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/features/connection/ui/tracker_clock.h"
#include "app/tavik_ui/goo/page_activity.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/ticker_mode.h"
#include "toolkit/widgets/view_tester.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

struct ClockFixture : ::testing::Test {
  FakeClock clock;
  ScopedAppClock scoped{clock};
  tk::ViewTester tester{QSizeF(200, 100)};
  // Null until show has built the probe, then set again on each build of it; the fixture doesn't
  // own it.
  _SecondClock* second = nullptr;
  int ticks = 0;

  ClockFixture() { tk::setAppLifecycleState(tk::AppLifecycleState::resumed); }
  ~ClockFixture() override {
    // Listeners capture the fixture and some tests never remove theirs, so the tree is replaced
    // while ticks still exists.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
  }
  void show(bool active, bool animations = true) {
    auto probe = tk::make<tk::Builder>([this](tk::BuildContext& context) {
      second = TrackerClock::of(context);
      return tk::WidgetRef(tk::make<tk::SizedBox>(0.0, 0.0));
    });
    // The clock sits below both the page scope and the ticker mode, so it can follow either, and
    // the probe sits below the clock so that the lookup finds it.
    tester.pumpWidget(
        tk::make<tavik::PageActivityScope>(active, tk::make<tk::TickerMode>(animations, tk::make<TrackerClock>(probe))));
    tester.pump();
  }
  _SecondClock::Id listen() {
    return second->addListener([this] { ++ticks; });
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    tester.pump();
  }
};

TEST_F(ClockFixture, RunsOnlyWhileSomeoneListens) {
  show(true);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->running());
  // Three seconds without a listener must later show up as one catch-up tick, not three.
  advance(3s);
  const _SecondClock::Id id = listen();
  EXPECT_TRUE(second->running());
  tester.pump();
  EXPECT_EQ(ticks, 1) << "a first listener is brought up to date at once";
  advance(999ms);
  EXPECT_EQ(ticks, 1);
  advance(1ms);
  EXPECT_EQ(ticks, 2);
  advance(1s);
  EXPECT_EQ(ticks, 3);
  second->removeListener(id);
  EXPECT_FALSE(second->running());
  advance(5s);
  EXPECT_EQ(ticks, 3);
}

TEST_F(ClockFixture, StopsOffScreenOrInTheBackgroundAndCatchesUpAtOnceOnReturn) {
  show(true);
  listen();
  // Takes the catch-up tick first, so the second that follows brings the count to 2.
  tester.pump();
  advance(1s);
  ASSERT_EQ(ticks, 2);
  struct Case {
    const char* name;
    std::function<void()> leave, back;
  };
  // Each way of leaving is paired with its own return, so every case starts with the clock running
  // again.
  const Case cases[] = {
      {"page inactive", [&] { show(false); }, [&] { show(true); }},
      {"animations off", [&] { show(true, false); }, [&] { show(true); }},
      {"app paused", [] { tk::setAppLifecycleState(tk::AppLifecycleState::paused); },
       [] { tk::setAppLifecycleState(tk::AppLifecycleState::resumed); }},
  };
  for (const Case& c : cases) {
    const int before = ticks;
    c.leave();
    tester.pump();
    EXPECT_FALSE(second->running()) << c.name;
    // Ten seconds away are worth a single tick on return.
    advance(10s);
    EXPECT_EQ(ticks, before) << c.name;
    c.back();
    // Frames pass here but the fake clock stands still, so the tick counted below can only be the
    // catch-up.
    tester.pump();
    tester.pump();
    EXPECT_TRUE(second->running()) << c.name;
    EXPECT_EQ(ticks, before + 1) << c.name << ": at once on return";
    advance(1s);
    EXPECT_EQ(ticks, before + 2) << c.name << ": then every second";
  }
}

TEST_F(ClockFixture, ATickRebuildsAtMostFourAFrame) {
  show(true);
  // The first of the ten starts the clock; the other nine join one already running and wait for
  // its next tick.
  for (int i = 0; i < 10; ++i) listen();
  // At four a frame ten listeners need three frames, so five would have revealed any further
  // catch-up still waiting.
  for (int frames = 0; frames < 5; ++frames) tester.pump();
  ASSERT_EQ(ticks, 1) << "only the listener that started the clock is caught up";
  // All ten are now due and are served over three frames as 4, 4 and 2, which takes the count from
  // 1 to 5, 9 and 11.
  advance(1s);
  EXPECT_EQ(ticks, 5);
  tester.pump();
  EXPECT_EQ(ticks, 9);
  tester.pump();
  EXPECT_EQ(ticks, 11);
  // One more frame shows that nobody is served twice for the same tick.
  tester.pump();
  EXPECT_EQ(ticks, 11);
}

TEST_F(ClockFixture, NoneOutsideAClock) {
  // Kept so the lookup can be made after the build; no frame is pumped in between, so the builder
  // it belongs to is still mounted.
  tk::BuildContext* seen = nullptr;
  tester.pumpWidget(tk::make<tk::Builder>([&](tk::BuildContext& context) {
    seen = &context;
    return tk::WidgetRef(tk::make<tk::SizedBox>(0.0, 0.0));
  }));
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(TrackerClock::of(*seen), nullptr);
}

}  // namespace
}  // namespace ov
