// TickBuilder and LastUpdateTimeText follow their page, its animations and the app's lifecycle.
#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/common/ui/polling/active_polling.h"
#include "app/tavik_ui/goo/page_activity.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/ticker_mode.h"
#include "toolkit/widgets/view_tester.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

struct TickFixture : ::testing::Test {
  FakeClock clock;
  // Declared after clock, which it refers to, so it is destroyed first.
  ScopedAppClock scoped{clock};
  tk::ViewTester tester{QSizeF(200, 100)};
  // Starts at -1 to tell a builder that never ran from one that ran with tick 0.
  int shown = -1;

  // The lifecycle state is set through a free function, not held by the fixture, so it is set here
  // and put back at the end; a test that stops while paused would otherwise affect the next.
  TickFixture() { tk::setAppLifecycleState(tk::AppLifecycleState::resumed); }
  ~TickFixture() override {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
  }
  void show(bool active, bool animations) {
    auto ticks = tk::make<TickBuilder>(60s, [this](tk::BuildContext&, int tick) {
      shown = tick;
      return tk::WidgetRef(tk::make<tk::SizedBox>(0.0, 0.0));
    });
    // Both wrappers are there whatever the flags, so a later call updates the same tree and the
    // tick count carries on.
    tester.pumpWidget(tk::make<tavik::PageActivityScope>(active, tk::make<tk::TickerMode>(animations, ticks)));
    tester.pump();
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    tester.pump();
  }
};

TEST_F(TickFixture, TicksEveryIntervalWhileItsPageIsShown) {
  show(true, true);
  EXPECT_EQ(shown, 0);
  advance(59s);
  EXPECT_EQ(shown, 0);
  advance(1s);
  EXPECT_EQ(shown, 1);
  advance(60s);
  EXPECT_EQ(shown, 2);
}

TEST_F(TickFixture, AnInactivePageStopsAndTicksOneIntervalAfterComingBack) {
  show(true, true);
  advance(60s);
  ASSERT_EQ(shown, 1);
  // Either flag alone must stop the ticks, so each is turned off with the other left on.
  for (auto [active, animations] : {std::pair{false, true}, std::pair{true, false}}) {
    const int before = shown;
    show(active, animations);
    // Three whole intervals pass while hidden, and none is counted then or made up later.
    advance(180s);
    EXPECT_EQ(shown, before) << active << animations;
    show(true, true);
    EXPECT_EQ(shown, before);
    advance(59s);
    EXPECT_EQ(shown, before);
    advance(1s);
    EXPECT_EQ(shown, before + 1) << "one interval after coming back";
  }
}

TEST_F(TickFixture, BackFromTheBackgroundItTicksAtOnce) {
  show(true, true);
  advance(60s);
  ASSERT_EQ(shown, 1);
  // Leaves the interval half done. With the 120s in the background, 150s have passed since the
  // last tick, yet the return gives one tick and not two, and the next comes a full 60s after it.
  advance(30s);
  tk::setAppLifecycleState(tk::AppLifecycleState::paused);
  advance(120s);
  EXPECT_EQ(shown, 1);
  tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
  tester.pump();
  EXPECT_EQ(shown, 2);
  advance(59s);
  EXPECT_EQ(shown, 2);
  advance(1s);
  EXPECT_EQ(shown, 3);
}

}  // namespace
}  // namespace ov
