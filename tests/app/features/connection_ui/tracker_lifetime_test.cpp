// An open connection's lifetime runs with the clock above it; a closed one stands still and
// keeps the clock from running.
#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/features/connection/ui/tracker_clock.h"
#include "app/features/connection/ui/tracker_lifetime.h"
#include "app/tavik_ui/goo/page_activity.h"
#include "tests/app/models/tracker_fixtures.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

// Shows one connection's lifetime under a TrackerClock while a fake clock supplies the time. The
// builder given to TrackerLifetime stores the latest text and the clock found above it, so a test
// can read both after show or advance. Time moves by advance alone, which then pumps so that a due
// tick reaches the widget.
struct LifetimeFixture : ::testing::Test {
  FakeClock clock;
  ScopedAppClock scoped{clock};
  tk::ViewTester tester{QSizeF(200, 100)};
  QString text;
  _SecondClock* second = nullptr;

  LifetimeFixture() { tk::setAppLifecycleState(tk::AppLifecycleState::resumed); }
  ~LifetimeFixture() override { tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0)); }
  void show(const TrackerInfo& info) {
    auto lifetime = tk::make<TrackerLifetime>(info, [this](tk::BuildContext& context, const QString& lifetime) {
      text = lifetime;
      second = TrackerClock::of(context);
      return tk::WidgetRef(tk::make<tk::SizedBox>(0.0, 0.0));
    });
    tester.pumpWidget(tk::make<tavik::PageActivityScope>(true, tk::make<TrackerClock>(lifetime)));
    tester.pump();
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    tester.pump();
  }
};

TEST_F(LifetimeFixture, AnOpenConnectionTicksEverySecond) {
  TrackerInfo open = testing::connection("a");
  // The start is the fake clock's present, so the first text is an elapsed time of zero.
  open.start = DateTime::now();
  show(open);
  EXPECT_EQ(text, "0:00");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->running());
  advance(1s);
  EXPECT_EQ(text, "0:01");
  // One step of 60 s on top of the earlier 1 s makes 61 s, hence 1:01.
  advance(60s);
  EXPECT_EQ(text, "1:01") << "caught up on the next tick";

  TrackerInfo closed = open;
  // Closed 61 s after its start. A closed connection's text has another form, 1.0 min instead of
  // 1:01, and the 5 s added below must not alter it.
  closed.closedAt = DateTime::now();
  show(closed);
  EXPECT_EQ(text, "1.0 min");
  EXPECT_FALSE(second->running()) << "a closed connection no longer listens";
  advance(5s);
  EXPECT_EQ(text, "1.0 min");
}

}  // namespace
}  // namespace ov
