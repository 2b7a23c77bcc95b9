// The connections table card against a core that counts its calls: the list every second on
// its connections feed and only the count every two seconds on the others, the switch back
// reading the list at once, the snapshots of requests and DNS queries, the TCP/UDP chips, the
// way into Requests, and its pictures.
#include "app/features/dashboard/ui/connections_table_card.h"

#include "app/features/connection/ui/requests_view.h"
#include "app/models/common/dns_query.h"
#include "tests/app/features/dashboard_ui/connection_cards_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

class ConnectionsTableCardTest : public ConnectionCardsFixture {
 protected:
  // The view is wider than in a phone layout so that the widest strip used here, 700 plus 28 of
  // insets, fits without being squeezed.
  ConnectionsTableCardTest() : ConnectionCardsFixture(QSizeF(1000, 600)) {}
  // A card whose strip is `stripWidth` wide in the standard density (tab insets of 14).
  void showCard(double stripWidth = 672, double height = 300) {
    // The insets are added back on both sides, 14 + 14 = 28, so the default strip of 672 makes a
    // card 700 wide.
    showPolled(tk::make<ConnectionsTableCard>(), DashboardDensity::standard, QSizeF(stripWidth + 28, height));
  }
  // Gives the top edge for comparing the order of rows. A missing text has already failed the test
  // through the expectation, so the -1 only avoids reading an empty optional.
  double topOf(const QString& text) {
    auto n = nodeShowing(text);
    EXPECT_TRUE(n) << text.toStdString();
    return n ? n->rect.top() : -1;
  }
};

TEST_F(ConnectionsTableCardTest, LiveConnectionsReadTheListEverySecond) {
  connect();
  // The connections are in place before the card is built, as its first read happens during the
  // build and the rows are checked without moving the clock.
  openConnections(3);
  showCard();
  EXPECT_EQ(lists(), 1) << "read at once";
  EXPECT_EQ(counts(), 0);
  EXPECT_TRUE(shows("host2:443"));
  // A smaller top is higher on the card, so host2, the last one opened, stands above host0.
  EXPECT_LT(topOf("host2:443"), topOf("host0:443")) << "newest first";
  EXPECT_TRUE(textBuilt("3")) << "the segment's count";
  // One millisecond short of the period and then the last one, so that a faster poll and a slower
  // one both fail.
  advance(999ms);
  EXPECT_EQ(lists(), 1);
  advance(1ms);
  EXPECT_EQ(lists(), 2);
  EXPECT_EQ(counts(), 0);
}

TEST_F(ConnectionsTableCardTest, RecentRequestsPollOnlyTheCountEveryTwoSecondsAndLiveConnectionsReadAtOnce) {
  connect();
  openConnections(3);
  showCard();
  ASSERT_EQ(lists(), 1);
  tapShowing("Recent requests");
  EXPECT_EQ(lists(), 1) << "no list on the switch";
  EXPECT_TRUE(shows("host2:443")) << "the log's requests, newest first";
  EXPECT_FALSE(shows("TCP 3")) << "no chips off the connections feed";
  // The switch doesn't restart the timer: the tick set up by the connections feed still comes at
  // 1000 ms, and it now asks for the count. From there the period is two seconds.
  advance(1000ms);  // the poll already due
  const qsizetype c0 = counts();
  EXPECT_EQ(c0, 1);
  advance(1999ms);
  EXPECT_EQ(counts(), c0);
  advance(1ms);
  EXPECT_EQ(counts(), c0 + 1);
  // With the first count at 1000 ms and the second at 3000, these 4000 ms bring those at 5000 and
  // 7000, three after c0.
  advance(4000ms);
  EXPECT_EQ(counts(), c0 + 3);
  EXPECT_EQ(lists(), 1) << "never the list while requests are shown";
  for (const Json& args : core->arguments) EXPECT_TRUE(args.is_null()) << "both calls take no arguments";

  // Going back doesn't wait for the two-second tick. The list is read on the tap, and the next
  // read follows one second after it.
  tapShowing("Live connections");
  EXPECT_EQ(lists(), 2) << "the list is read at once on the way back";
  advance(1000ms);
  EXPECT_EQ(lists(), 3) << "and then every second";
}

TEST_F(ConnectionsTableCardTest, LeavingLiveConnectionsEmptiesTheirRowsUntilTheNextRead) {
  connect();
  openConnections(2);
  showCard();
  ASSERT_TRUE(shows("host1:443"));
  tapShowing("DNS queries");
  EXPECT_TRUE(shows("No data")) << "no DNS query yet";
  // The core's list is replaced while the card shows another feed, so a row kept from before
  // (host1) can be told from one freshly read (host5).
  core->connections = Json{{"connections", Json::array({connectionCardJson(5, 10)})}};
  tapShowing("Live connections");
  EXPECT_TRUE(shows("host5:443")) << "the fresh list";
  EXPECT_FALSE(shows("host1:443")) << "not the one shown before the switch";
}

TEST_F(ConnectionsTableCardTest, DnsQueriesRefreshAtMostEvery300msWhileShown) {
  connect();
  showCard();
  // The number goes into the domain and the answer, so each query has a text of its own to look
  // for.
  auto query = [](int i) {
    DnsQuery q;
    q.domain = QStringLiteral("d%1.example").arg(i);
    q.type = QStringLiteral("A");
    q.answers = {QStringLiteral("10.0.0.%1").arg(i)};
    q.rcode = QStringLiteral("NOERROR");
    q.time = DateTime::now();
    return q;
  };
  // Added before the feed is opened, so it can only show through the snapshot that the switch
  // takes.
  container().notifier(dnsQueriesProvider).addQuery(query(1));
  tapShowing("DNS queries");
  EXPECT_TRUE(shows("d1.example")) << "the snapshot taken on the switch";
  // This query starts the 300 ms window, and the third joins it without extending it. Both appear
  // together when 300 ms have passed.
  container().notifier(dnsQueriesProvider).addQuery(query(2));
  tester.pump();
  EXPECT_FALSE(shows("d2.example"));
  container().notifier(dnsQueriesProvider).addQuery(query(3));
  advance(299ms);
  EXPECT_FALSE(shows("d3.example"));
  advance(1ms);
  EXPECT_TRUE(shows("d2.example"));
  EXPECT_LT(topOf("d3.example"), topOf("d1.example")) << "newest first";
}

TEST_F(ConnectionsTableCardTest, TheStripsRequestAndDnsCountsLagAtMost300msAndSkipValues) {
  // The core isn't connected here, as the counters come from providers and need no call.
  showCard();
  // The window for requests opens at 0 ms with 41. The change to 42 at 100 ms falls inside it, so
  // at 300 ms only the latest value is shown.
  container().notifier(requestCountProvider).setValue(41);
  advance(100ms);
  container().notifier(requestCountProvider).setValue(42);
  container().notifier(dnsQueryCountProvider).setValue(77);
  advance(199ms);
  EXPECT_FALSE(textBuilt("42"));
  EXPECT_FALSE(textBuilt("77"));
  advance(1ms);
  EXPECT_TRUE(textBuilt("42")) << "300 ms after the first change";
  EXPECT_FALSE(textBuilt("41")) << "skipped";
  // The DNS count changed first at 100 ms, so its window ends at 400. The clock stands at 300 + 99
  // = 399 here, and the last millisecond brings 77.
  advance(99ms);
  EXPECT_FALSE(textBuilt("77")) << "its own timer, from its first change at 100 ms";
  advance(1ms);
  EXPECT_TRUE(textBuilt("77"));
}

TEST_F(ConnectionsTableCardTest, ChipsCountTcpAndTheRestFromAStrip620Wide) {
  connect();
  // The two entries without a network argument count as TCP and the third is UDP, hence "TCP 2"
  // and "UDP 1".
  Json list = Json::array({connectionCardJson(0, 1), connectionCardJson(1, 1), connectionCardJson(2, 1, "udp")});
  core->connections = Json{{"connections", list}};
  // 620 is the narrowest strip with chips, the limit included; 619 with the same connections has
  // none.
  showCard(620);
  EXPECT_TRUE(shows("TCP 2"));
  EXPECT_TRUE(shows("UDP 1"));
  showCard(619);
  EXPECT_FALSE(shows("TCP 2")) << "a strip of 619";
  core->connections = Json{{"connections", Json::array()}};
  // 700 leaves ample room, so the chips are missing because the list is empty and not because the
  // strip is narrow.
  showCard(700);
  EXPECT_FALSE(shows("TCP 0")) << "none without open connections";
  EXPECT_TRUE(shows("No data"));
}

// The strip's "Requests" opens that page on the list the card shows, as the stats card's numbers
// open it; in every density, the chips beside it or not.
TEST_F(ConnectionsTableCardTest, TheStripsRequestsButtonOpensRequestsOnTheListShown) {
  connect();
  openConnections(2);
  const std::pair<DashboardDensity, QSizeF> densities[] = {{DashboardDensity::mobile, {560, 260}},
                                                          {DashboardDensity::compact, {640, 240}},
                                                          {DashboardDensity::standard, {900, 280}}};
  for (auto [density, size] : densities) {
    for (const FeedOpening& c : kFeedOpenings) {
      SCOPED_TRACE(::testing::Message() << c.feed << " at " << size.width());
      // The card is built anew for each feed, since the tap on "Requests" has left it for another
      // page.
      showPolled(tk::make<ConnectionsTableCard>(), density, size);
      // A new card starts on its live connections, so only the other feeds need a tap to get
      // there.
      if (std::string(c.feed) != "Live connections") tapShowing(QString::fromLatin1(c.feed));
      // The button is looked up before the tap, while the card is still the page shown.
      const std::optional<tk::SemanticsNode> button = nodeShowing("Requests");
      ASSERT_TRUE(button);
      EXPECT_TRUE(button->isButton);
      tapShowing("Requests");
      auto* page = tester.findState<_RequestsViewState>();
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page->segment(), c.segment);
      EXPECT_EQ(page->connectionFilter().status(), c.status);
    }
  }
}

TEST_F(ConnectionsTableCardTest, Pictures) {
  connect();
  openConnections(4);
  // The list is copied, changed and put back before any card reads it. Its rows then cover a
  // connection without a process name, one without a proxy chain and a UDP one beside an ordinary
  // one.
  Json list = core->connections["connections"];
  list[1]["metadata"]["process"] = "";
  list[2]["chains"] = Json::array();
  list[3]["metadata"]["network"] = "udp";
  core->connections["connections"] = list;
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    const std::tuple<DashboardDensity, const char*, QSizeF> densities[] = {{DashboardDensity::mobile, "mobile", {560, 260}},
                                                                          {DashboardDensity::compact, "compact", {640, 240}},
                                                                          {DashboardDensity::standard, "standard", {900, 280}}};
    for (auto [density, name, size] : densities) {
      // Six references come from this, such as "connections_table_card_mobile_light", each from a
      // card that has read the same four connections.
      showPolled(tk::make<ConnectionsTableCard>(), density, size, brightness);
      tavik::expectMatchesReference(tester.render(), (std::string("connections_table_card_") + name + "_" + tone).c_str());
    }
  }
}

}  // namespace
}  // namespace ov
