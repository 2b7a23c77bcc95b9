// The record feeds: holding under the pointer, the paused DNS list, and the HTTP feed's paged
// reads against a fake store of captured exchanges.
#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

#include <deque>

#include "app/common/clock.h"
#include "app/features/connection/dns_query_feed.h"
#include "app/features/connection/http_request_feed.h"
#include "app/features/connection/record_feed.h"
#include "app/l10n/l10n.h"
#include "app/models/patch_clash_config.h"
#include "app/providers/config.h"
#include "app/providers/state/container.h"
#include "tests/app/common/task_runner.h"

namespace ov {
namespace {

DnsQuery query(int n) {
  DnsQuery q;
  q.id = n;
  q.domain = QStringLiteral("q%1.example").arg(n);
  q.type = QStringLiteral("A");
  return q;
}

QList<DnsQuery> queries(int from, int to) {
  QList<DnsQuery> out;
  for (int n = from; n <= to; ++n) out.append(query(n));
  return out;
}

QList<qint64> idsOf(const QList<DnsQuery>& list) {
  QList<qint64> out;
  for (const DnsQuery& q : list) out.append(*q.id);
  return out;
}

TEST(RecordFeed, SameListOrSameSearchNotifiesNobody) {
  DnsQueryFeed feed;
  int notified = 0;
  feed.addListener([&] { ++notified; });
  const QList<DnsQuery> list = queries(1, 3);
  feed.offer(list);
  EXPECT_EQ(notified, 1);
  feed.offer(list);
  feed.search(QString());
  EXPECT_EQ(notified, 1);
  feed.search(QStringLiteral("   "));
  EXPECT_FALSE(feed.isSearching());
  EXPECT_TRUE(feed.shown().isSharedWith(feed.items())) << "spaces only: the items themselves";
  feed.search(QStringLiteral("Q2.EXAMPLE"));
  EXPECT_EQ(idsOf(feed.shown()), (QList<qint64>{2}));
  EXPECT_TRUE(feed.shown().isSharedWith(feed.shown())) << "cached";

  // Hovering a following feed holds it without notifying.
  const int before = notified;
  feed.setHovered(true);
  EXPECT_EQ(notified, before);
  EXPECT_TRUE(feed.held());
}

TEST(RecordFeed, RecordAtFractionRoundsHalvesAway) {
  const QList<int> five{1, 2, 3, 4, 5};
  EXPECT_EQ(recordAtFraction(five, 0), 1);
  EXPECT_EQ(recordAtFraction(five, 0.5), 3);
  EXPECT_EQ(recordAtFraction(five, 0.375), 3);
  EXPECT_EQ(recordAtFraction(five, 1), 5);
  EXPECT_EQ(recordAtFraction(QList<int>{}, 0.5), std::nullopt);
}

TEST(DnsQueryFeed, FrozenListsWaitAndOnlyTheLastShows) {
  DnsQueryFeed feed;
  feed.offer(queries(1, 2));
  feed.setHovered(true);
  feed.offer(queries(1, 3));
  feed.offer(queries(1, 4));
  feed.offer(queries(2, 5));
  EXPECT_EQ(idsOf(feed.items()), (QList<qint64>{1, 2}));
  feed.setHovered(false);
  EXPECT_EQ(idsOf(feed.items()), (QList<qint64>{2, 3, 4, 5}));
  EXPECT_FALSE(feed.hasPending());
}

TEST(DnsQueryFeed, PausedKeepsDroppedQueriesInFrontUpToTheLimit) {
  DnsQueryFeed feed;
  feed.offer(queries(1, 2000));
  feed.setFollowing(false);
  // The provider dropped 1..500 and gained 2001..2500: the dropped ones stay in front.
  feed.offer(queries(501, 2500));
  EXPECT_EQ(feed.items().size(), 2500);
  EXPECT_EQ(*feed.items().front().id, 1);
  // Gaining 1,000 more: 3,000 at most, the newest beyond cut.
  feed.offer(queries(1501, 3500));
  EXPECT_EQ(feed.items().size(), DnsQueryFeed::kPausedLimit);
  EXPECT_EQ(*feed.items().front().id, 1);
  EXPECT_EQ(*feed.items().back().id, 3000);
  // An empty list replaces what is shown.
  feed.offer({});
  EXPECT_TRUE(feed.items().isEmpty());
  // Following again shows the provider's list as it is.
  feed.setFollowing(true);
  feed.offer(queries(3001, 3002));
  EXPECT_EQ(idsOf(feed.items()), (QList<qint64>{3001, 3002}));
}

// A store of captured exchanges answering "mitm.query" pages, newest id last.
struct FakeStore {
  std::map<qint64, MitmExchangeSummary> exchanges;
  qint64 version = 10;
  qint64 oldest = 0;
  QList<qint64> unmatched;
  QList<std::pair<std::optional<qint64>, std::optional<qint64>>> asked;  // (before, since)
  QList<qsizetype> pageSizes;

  void add(qint64 from, qint64 to) {
    for (qint64 id = from; id <= to; ++id) {
      MitmExchangeSummary s;
      s.id = id;
      s.method = QStringLiteral("GET");
      s.host = QStringLiteral("h%1.example").arg(id);
      exchanges[id] = s;
    }
    ++version;
  }
  // Pages walk down from the newest below `before`.
  HttpRequestFeed::Query query() {
    return [this](std::optional<qint64> before, std::optional<qint64> since, qint64 limit) -> QCoro::Task<MitmQueryPage> {
      asked.append({before, since});
      MitmQueryPage page;
      page.version = version;
      page.oldest = oldest;
      page.unmatched = unmatched;
      QList<MitmExchangeSummary> out;
      for (auto it = exchanges.rbegin(); it != exchanges.rend(); ++it) {
        if (before && it->first >= *before) continue;
        if (out.size() == limit) {
          page.next = out.back().id;
          break;
        }
        out.append(it->second);
      }
      page.exchanges = out;
      pageSizes.append(out.size());
      co_return page;
    };
  }
};

QList<qint64> idsOf(const QList<MitmExchangeSummary>& list) {
  QList<qint64> out;
  for (const auto& s : list) out.append(s.id);
  return out;
}

TEST(HttpRequestFeed, ReadsInPagesOf64AndRemembersTheFirstVersion) {
  FakeStore store;
  store.add(1, 150);
  HttpRequestFeed feed;
  testing::await(feed.read(store.query()));
  EXPECT_EQ(store.pageSizes, (QList<qsizetype>{64, 64, 22}));
  EXPECT_EQ(feed.items().size(), 150);
  EXPECT_EQ(feed.items().front().id, 1);
  EXPECT_EQ(feed.since(), store.version);
  EXPECT_EQ(store.asked[1].second, std::nullopt) << "one pass asks with the since it began with";
}

TEST(HttpRequestFeed, AStoreThatWentBackIsReadAfresh) {
  FakeStore store;
  store.add(1, 5);
  HttpRequestFeed feed;
  testing::await(feed.read(store.query()));
  const qint64 version = feed.version();
  store.exchanges.clear();
  store.version = 1;  // the core restarted
  store.add(1, 2);
  testing::await(feed.read(store.query()));
  EXPECT_EQ(feed.version(), version + 1);
  EXPECT_EQ(idsOf(feed.items()), (QList<qint64>{1, 2}));
  EXPECT_EQ(store.asked.back().second, std::nullopt);
}

TEST(HttpRequestFeed, FloorAndUnmatchedLeaveTheCopy) {
  FakeStore store;
  store.add(1, 10);
  HttpRequestFeed feed;
  testing::await(feed.read(store.query()));
  store.oldest = 4;
  store.unmatched = {7};
  store.exchanges.erase(store.exchanges.begin(), store.exchanges.find(4));
  ++store.version;
  testing::await(feed.read(store.query()));
  EXPECT_EQ(idsOf(feed.items()), (QList<qint64>{4, 5, 6, 8, 9, 10}));
}

TEST(HttpRequestFeed, FrozenFeedShowsNothingNewerUntilReleased) {
  FakeStore store;
  store.add(1, 40);
  HttpRequestFeed feed;
  testing::await(feed.read(store.query()));
  int notified = 0;
  feed.addListener([&] { ++notified; });
  feed.setHovered(true);
  store.add(41, 45);
  testing::await(feed.read(store.query()));
  EXPECT_EQ(feed.items().size(), 40);
  EXPECT_EQ(notified, 0);
  feed.setHovered(false);
  EXPECT_EQ(feed.items().size(), 45);

  // A reset empties the list at once, also while held.
  feed.setHovered(true);
  feed.reset();
  EXPECT_TRUE(feed.items().isEmpty());
}

TEST(HttpRequestFeed, AReadOutlivedByAResetChangesNothing) {
  FakeClock clock;
  ScopedAppClock scoped(clock);
  FakeStore store;
  store.add(1, 3);
  HttpRequestFeed feed;
  auto slow = [&](std::optional<qint64> b, std::optional<qint64> s, qint64 l) -> QCoro::Task<MitmQueryPage> {
    co_await delay(std::chrono::milliseconds(100), clock);
    auto asking = store.query()(b, s, l);
    co_return co_await asking;
  };
  auto first = feed.read(slow);
  auto second = feed.read(slow);  // refused: one read per generation at a time
  feed.reset();
  clock.advance(std::chrono::milliseconds(200));
  EXPECT_TRUE(feed.items().isEmpty());
  EXPECT_EQ(store.asked.size(), 1);
}

TEST(HttpCapture, HostsAndLimits) {
  Mitm mitm;
  EXPECT_FALSE(httpCapturing(mitm));
  mitm.enable = true;
  mitm.capture = true;
  EXPECT_TRUE(httpCapturing(mitm));
  EXPECT_TRUE(httpCaptureHasNoHost(mitm, false));
  mitm.hostname = {QStringLiteral("-a.example")};
  EXPECT_TRUE(httpCaptureHasNoHost(mitm, false));
  EXPECT_FALSE(httpCaptureHasNoHost(mitm, true));
  mitm.hostname.append(QStringLiteral("b.example"));
  EXPECT_FALSE(httpCaptureHasNoHost(mitm, false));

  ProviderContainer container;
  ProviderSubscription held = container.listen(patchClashConfigProvider, [](auto&&, auto&&) {});
  mitm.captureEntries = 3000;
  const AppLocalizations en = AppLocalizationsEn();
  const QList<CaptureMenuItem> items = httpCaptureMenuItems(container, en, mitm);
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0].label, u"Turn on"_qs);
  EXPECT_EQ(items[0].sectionTitle, u"HTTP capture"_qs);
  EXPECT_TRUE(items[0].chosen);
  EXPECT_FALSE(items[1].chosen);
  EXPECT_EQ(items[2].valueText, u"3000"_qs);
  QList<QString> labels;
  QList<QString> chosen;
  for (const CaptureMenuItem& item : items[2].submenu) {
    labels.append(item.label);
    if (item.chosen) chosen.append(item.label);
  }
  EXPECT_EQ(labels, (QList<QString>{"500", "1000", "2000", "3000", "5000", "10000", "20000"}));
  EXPECT_EQ(chosen, (QList<QString>{"3000"}));
  items[2].submenu[4].select();
  EXPECT_EQ(container.read(patchClashConfigProvider).mitm.captureEntries, 5000);
  items[1].select();
  EXPECT_FALSE(container.read(patchClashConfigProvider).mitm.capture);
}

}  // namespace
}  // namespace ov
