// The connection stats card against a core that counts its calls: only "connection.count", every
// two seconds; request and DNS counters gathered for 300 ms while the proxy is stopped and shown
// on the traffic beat while it runs; each number opening Requests on its list; its pictures.
#include "app/features/dashboard/ui/connection_stats_card.h"

#include "app/features/connection/ui/requests_view.h"
#include "tests/app/features/dashboard_ui/connection_cards_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

class ConnectionStatsCardTest : public ConnectionCardsFixture {
 protected:
  // The defaults are what the timing tests use: mobile density, light, in a box 380 by 90.
  // Pictures passes its own size for each density.
  void showCard(DashboardDensity density = DashboardDensity::mobile, QSizeF size = QSizeF(380, 90),
                tk::Brightness brightness = tk::Brightness::light) {
    showPolled(tk::make<ConnectionStatsCard>(), density, size, brightness);
  }
};

TEST_F(ConnectionStatsCardTest, AsksOnlyTheCountEveryTwoSeconds) {
  // The core is connected and its count set before the card is built, because the card asks in its
  // first build and that call is the one counted "at once".
  connect();
  core->count = 7;
  openConnections(3);  // never read
  showCard();
  EXPECT_EQ(counts(), 1) << "at once";
  EXPECT_TRUE(shows("7"));
  core->count = 12345;
  // 1999 ms and then 1 ms pin the period from both sides: a shorter one would already have made a
  // second call here, a longer one would miss it at 2000.
  advance(1999ms);
  EXPECT_EQ(counts(), 1);
  advance(1ms);
  EXPECT_EQ(counts(), 2);
  EXPECT_TRUE(shows("12,345"));
  // From 2000 ms on, another 4000 ms holds the polls at 4000 and 6000, so two calls become four.
  advance(4000ms);
  EXPECT_EQ(counts(), 4);
  EXPECT_EQ(lists(), 0);
}

TEST_F(ConnectionStatsCardTest, TheCoreStoppedReadsNoneAndDropsTheOpenCountOnly) {
  // Both counters are set before the card exists, so they must come from the first build and not
  // from a later change.
  container().notifier(requestCountProvider).setValue(40);
  container().notifier(dnsQueryCountProvider).setValue(9);
  showCard();
  EXPECT_EQ(core->calls.size(), 0) << "no call while the core is not connected";
  EXPECT_TRUE(shows("40")) << "the counters at the first build";
  EXPECT_TRUE(shows("9"));
  EXPECT_TRUE(shows("0"));
  connect();
  // The card was built before the connection, so it picks up the 3 on a poll within the next two
  // seconds.
  core->count = 3;
  advance(2000ms);
  ASSERT_TRUE(shows("3"));
  container().notifier(coreStatusProvider).setValue(CoreStatus::disconnected);
  advance(2000ms);
  EXPECT_FALSE(shows("3"));
  EXPECT_TRUE(shows("0"));
  EXPECT_TRUE(shows("40")) << "the counters stay";
}

TEST_F(ConnectionStatsCardTest, WhileStoppedEventsShowAfter300msAndWhileRunningOnTheBeat) {
  showCard();
  container().notifier(requestCountProvider).setValue(5);
  advance(299ms);
  EXPECT_FALSE(shows("5"));
  // This change comes 299 ms into the window and must not restart it: 6 shows one millisecond
  // later, and 5 is never shown.
  container().notifier(requestCountProvider).setValue(6);
  advance(1ms);
  EXPECT_TRUE(shows("6")) << "gathered: the latest value, 300 ms after the first change";

  // A run time is what makes the card count as running, which moves the counters from the 300 ms
  // timer to the traffic beat.
  container().notifier(runTimeProvider).setValue(qint64(1000));
  container().notifier(dnsQueryCountProvider).setValue(21);
  tester.pump();
  EXPECT_TRUE(shows("21")) << "the beat shows a first value at once";
  container().notifier(dnsQueryCountProvider).setValue(22);
  // 500 ms is longer than the 300 ms window, so a timer still at work would have shown 22 by now.
  advance(500ms);
  EXPECT_FALSE(shows("22")) << "held for the next sample";
  // The sample is empty on purpose: its arrival is the beat, whatever its figures.
  container().notifier(trafficsProvider).addTraffic(Traffic{});
  tester.pump();
  EXPECT_TRUE(shows("22"));
}

TEST_F(ConnectionStatsCardTest, EachNumberOpensRequestsOnItsList) {
  connect();
  for (const FeedOpening& c : kFeedOpenings) {
    // The tap leaves for Requests, so each round builds the card again before the next number is
    // tapped.
    showCard(DashboardDensity::mobile, QSizeF(380, 90));
    tapShowing(QString::fromLatin1(c.feed));
    auto* page = tester.findState<_RequestsViewState>();
    ASSERT_TRUE(page) << c.feed;
    EXPECT_EQ(page->segment(), c.segment) << c.feed;
    EXPECT_EQ(page->connectionFilter().status(), c.status) << c.feed;
  }
}

TEST_F(ConnectionStatsCardTest, Pictures) {
  connect();
  core->count = 128;
  container().notifier(requestCountProvider).setValue(123456);
  container().notifier(dnsQueryCountProvider).setValue(4321);
  // Two tones by three densities give six references, named like
  // "connection_stats_card_mobile_light".
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    const std::tuple<DashboardDensity, const char*, QSizeF> densities[] = {{DashboardDensity::mobile, "mobile", {380, 86}},
                                                                          {DashboardDensity::compact, "compact", {300, 112}},
                                                                          {DashboardDensity::standard, "standard", {320, 120}}};
    for (auto [density, name, size] : densities) {
      showCard(density, size, brightness);
      tavik::expectMatchesReference(tester.render(), (std::string("connection_stats_card_") + name + "_" + tone).c_str());
    }
  }
}

}  // namespace
}  // namespace ov
