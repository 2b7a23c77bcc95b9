// The requests page's controller over a real container: which connections its rows show for the
// opening status, the search and the menu's narrowing, and how a segment that was not in front
// catches up with the connection log and the DNS queries when it comes to the front.
#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

#include "app/features/connection/requests_page.h"
#include "app/providers/app_state.h"
#include "app/providers/state/container.h"
#include "tests/app/models/tracker_fixtures.h"

namespace ov {
namespace {

using testing::connection;
using Change = RequestsPage::Change;

DnsQuery query(const QString& domain) {
  DnsQuery q;
  q.domain = domain;
  q.type = QStringLiteral("A");
  q.rcode = QStringLiteral("NOERROR");
  q.time = testing::atSeconds(0);
  return q;
}

class RequestsPageTest : public ::testing::Test {
 protected:
  // The log and the queries stay while the test reads them.
  ProviderContainer container;
  ProviderSubscription keepLog = container.listen(requestsProvider, [](const auto&, const auto&) {});
  ProviderSubscription keepQueries = container.listen(dnsQueriesProvider, [](const auto&, const auto&) {});
  QList<Change> changes;
  QList<QList<DnsQuery>> offered;
  int rowsChanged = 0;

  void add(const TrackerInfo& info) { container.notifier(requestsProvider).addRequest(info); }
  void addQuery(const QString& domain) { container.notifier(dnsQueriesProvider).addQuery(query(domain)); }

  std::unique_ptr<RequestsPage> open(RequestsSegment segment = RequestsSegment::connections,
                                     ConnectionStatus status = ConnectionStatus::all) {
    RequestsPage::Hooks hooks;
    hooks.rowsChanged = [this] { ++rowsChanged; };
    hooks.dnsOffered = [this](const QList<DnsQuery>& queries) { offered.append(queries); };
    auto page = std::make_unique<RequestsPage>(container, segment, status, std::move(hooks));
    page->addListener([this](Change change) { changes.append(change); });
    return page;
  }

  static QList<QString> shown(RequestsPage& page, const QList<QString>& ids) {
    QList<QString> out;
    for (const QString& id : ids)
      if (page.rows().indexOfKey(RowKey::of(id))) out.append(id);
    return out;
  }
};

TEST_F(RequestsPageTest, TheOpeningStatusNarrowsTheFirstRows) {
  add(connection("open", 1));
  add(connection("ended", 2));
  container.notifier(requestsProvider).close(QList<QString>{"ended"});
  struct Case {
    ConnectionStatus status;
    QList<QString> shown;
    bool filtered;
  };
  for (const Case& c : {Case{ConnectionStatus::all, {"open", "ended"}, false},
                        Case{ConnectionStatus::active, {"open"}, false}}) {
    auto page = open(RequestsSegment::connections, c.status);
    EXPECT_EQ(shown(*page, {"open", "ended"}), c.shown) << int(c.status);
    EXPECT_EQ(page->connectionFilter().status(), c.status);
    EXPECT_EQ(page->filtered(), c.filtered) << "a status alone narrows nothing past itself";
    EXPECT_TRUE(changes.isEmpty()) << "nothing to tell before the view watches";
    page->dispose();
  }
}

TEST_F(RequestsPageTest, TheSearchNarrowsTheSegmentInFrontAndWaitsForTheOthers) {
  add(connection("alpha", 1));
  add(connection("beta", 2));
  addQuery(QStringLiteral("alpha.example"));
  addQuery(QStringLiteral("beta.example"));
  auto page = open();
  page->setDnsQueries(container.read(dnsQueriesProvider).list());

  page->search(QStringLiteral("alpha"));
  EXPECT_EQ(shown(*page, {"alpha", "beta"}), QList<QString>{"alpha"});
  EXPECT_TRUE(page->filtered());
  EXPECT_EQ(changes, QList<Change>{Change::connections});
  page->search(QStringLiteral("alpha"));
  EXPECT_EQ(changes.size(), 1) << "the same search shows nothing new";

  // On the DNS segment the feed searches; the rows keep the search they have.
  ASSERT_TRUE(page->setSegment(RequestsSegment::dns, container));
  changes.clear();
  page->search(QStringLiteral("beta"));
  EXPECT_EQ(page->dnsFeed().query(), QStringLiteral("beta"));
  EXPECT_EQ(shown(*page, {"alpha", "beta"}), QList<QString>{"alpha"});
  EXPECT_TRUE(changes.isEmpty());

  // Back in front, the connections take the search typed meanwhile.
  ASSERT_TRUE(page->setSegment(RequestsSegment::connections, container));
  EXPECT_EQ(changes, (QList<Change>{Change::segment, Change::connections}));
  EXPECT_EQ(shown(*page, {"alpha", "beta"}), QList<QString>{"beta"});
  EXPECT_FALSE(page->setSegment(RequestsSegment::connections, container)) << "already in front";
  EXPECT_EQ(changes.size(), 2);
  page->dispose();
}

TEST_F(RequestsPageTest, ASegmentBehindCatchesUpWhenItComesToTheFront) {
  add(connection("first", 1));
  addQuery(QStringLiteral("first.example"));
  auto page = open(RequestsSegment::dns);
  page->setDnsQueries(container.read(dnsQueriesProvider).list());
  ASSERT_EQ(page->dnsFeed().items().size(), 1);
  ASSERT_EQ(offered.size(), 1) << "the filter was offered the queries";

  // The log changes while DNS is in front: the rows keep what they had.
  add(connection("second", 2));
  page->refresh(container);
  EXPECT_EQ(shown(*page, {"first", "second"}), QList<QString>{"first"});
  const int before = rowsChanged;
  ASSERT_TRUE(page->setSegment(RequestsSegment::connections, container));
  EXPECT_EQ(shown(*page, {"first", "second"}), (QList<QString>{"first", "second"}));
  EXPECT_GT(rowsChanged, before) << "the view hears of the rows' change";

  // And the queries while the connections are in front: the feed keeps its own.
  addQuery(QStringLiteral("second.example"));
  page->setDnsQueries(container.read(dnsQueriesProvider).list());
  EXPECT_EQ(page->dnsFeed().items().size(), 1);
  ASSERT_TRUE(page->setSegment(RequestsSegment::dns, container));
  EXPECT_EQ(page->dnsFeed().items().size(), 2);
  EXPECT_EQ(offered.size(), 2);

  // A segment in front takes each change at once.
  addQuery(QStringLiteral("third.example"));
  page->setDnsQueries(container.read(dnsQueriesProvider).list());
  EXPECT_EQ(page->dnsFeed().items().size(), 3);
  page->dispose();
}

TEST_F(RequestsPageTest, TheMenuNarrowsTheConnectionsByAppOrHost) {
  TrackerInfo curl = connection("curl", 1);
  curl.metadata.process = QStringLiteral("curl");
  TrackerInfo browser = connection("browser", 2);
  browser.metadata.process = QStringLiteral("browser");
  TrackerInfo bare = connection("bare", 3);
  bare.metadata.host.clear();
  bare.metadata.destinationIP = QStringLiteral("192.0.2.7");
  bare.metadata.process = QStringLiteral("curl");
  const QList<QString> all{"curl", "browser", "bare"};
  struct Case {
    const char* what;
    std::function<void(RequestsPage&)> narrow;
    QList<QString> shown;
  };
  const QList<Case> cases{
      {"only this app", [&](RequestsPage& p) { p.onlyApp(curl); }, {"curl", "bare"}},
      {"hide this host", [&](RequestsPage& p) { p.hideHost(curl); }, {"browser", "bare"}},
      {"hide a connection without a host by its title", [&](RequestsPage& p) { p.hideHost(bare); }, {"curl", "browser"}},
  };
  for (const TrackerInfo& info : {curl, browser, bare}) add(info);
  for (const Case& c : cases) {
    auto page = open();
    ASSERT_EQ(shown(*page, all), all);
    changes.clear();
    c.narrow(*page);
    EXPECT_EQ(shown(*page, all), c.shown) << c.what;
    EXPECT_TRUE(page->filtered()) << c.what;
    EXPECT_FALSE(changes.isEmpty()) << c.what;
    EXPECT_FALSE(changes.contains(Change::segment)) << c.what;
    page->dispose();
  }
}

}  // namespace
}  // namespace ov
