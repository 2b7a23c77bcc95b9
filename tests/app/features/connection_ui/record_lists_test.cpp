// The DNS and HTTP lists and their rows, the label well and the header cell: what a row says for
// failed, cached and pending records, the empty texts by status, keeping one domain, and holding
// a list while the pointer rests on it.
#include <gtest/gtest.h>

#include "app/features/connection/condition_filters.h"
#include "app/features/connection/connection_texts.h"
#include "app/features/connection/dns_query_feed.h"
#include "app/features/connection/http_request_feed.h"
#include "app/features/connection/ui/dns_query_list.h"
#include "app/features/connection/ui/header_cells.h"
#include "app/features/connection/ui/minute_record_list.h"
#include "app/features/connection/ui/http_request_list.h"
#include "app/features/connection/ui/record_labels.h"
#include "app/features/connection/ui/record_list_selection.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "tests/app/features/connection_ui/lists_fixture.h"
#include "toolkit/scrolling/scroll_view.h"

namespace ov {
namespace {

using testing::kT0;

// A successful, uncached query that tests bend by overwriting single fields. The time comes from
// `seconds`, and tests give later queries a larger value, since the list puts the newest on top.
DnsQuery queryOf(qint64 id, const QString& domain, double seconds) {
  DnsQuery q;
  q.id = id;
  q.domain = domain;
  q.type = QStringLiteral("A");
  q.rcode = QStringLiteral("NOERROR");
  q.answers = {QStringLiteral("93.184.216.34")};
  q.delay = 12;
  q.time = testing::atSeconds(seconds);
  return q;
}

// A finished exchange with values whose printed form is known: 1536 bytes read as 1.5KB (1536 /
// 1024) and the duration as 35 ms.
MitmExchangeSummary exchangeOf(qint64 id, double seconds) {
  MitmExchangeSummary s;
  s.id = id;
  s.start = testing::atSeconds(seconds);
  s.method = QStringLiteral("GET");
  s.host = QStringLiteral("api.example");
  s.path = QStringLiteral("/v1/items");
  s.url = QStringLiteral("https://api.example/v1/items");
  s.status = 200;
  s.duration = 35;
  s.responseSize = 1536;
  return s;
}

// Holds the feeds, filters and selections that the lists are built on, so a test can offer records
// after show() and see them arrive in the list already on screen. The selection travels in a
// circle: a tap calls back into the fixture, which sets the notifier the list was given.
class RecordListsFixture : public testing::ListsFixture {
 protected:
  // The rows (a pressable node per row) whose text holds `text`.
  std::vector<tk::SemanticsNode> rowsWith(const QString& text) {
    // Texts can turn up in nodes that are no rows, so only pressable ones are kept. A size of 1
    // then means one row, and an empty result means the record has no row on screen.
    std::vector<tk::SemanticsNode> out;
    for (const tk::SemanticsNode& n : nodesWith(text))
      if (n.isButton) out.push_back(n);
    return out;
  }
  tk::WidgetRef dnsList() {
    auto l = tk::make<DnsQueryList>(dnsFeed, *dnsFilter, controller, selectedQuery,
                                    [this](const DnsQuery& q) { selectedQuery->setValue(q); }, [this] { ++follows; });
    return l;
  }
  tk::WidgetRef httpList() {
    // HTTP selection keeps only the exchange's id, while the DNS one above keeps the whole query.
    return tk::make<HttpRequestList>(httpFeed, *httpFilter, controller, selectedExchange,
                                     [this](const MitmExchangeSummary& s) { selectedExchange->setValue(s.id); });
  }

  DnsQueryFeed dnsFeed;
  std::unique_ptr<DnsFilters> dnsFilter = dnsFilters();
  HttpRequestFeed httpFeed;
  std::unique_ptr<HttpFilters> httpFilter = httpFilters();
  tk::ScrollControllerRef controller = std::make_shared<tk::ScrollController>();
  std::shared_ptr<tk::ValueNotifier<std::optional<DnsQuery>>> selectedQuery =
      std::make_shared<tk::ValueNotifier<std::optional<DnsQuery>>>();
  std::shared_ptr<tk::ValueNotifier<std::optional<qint64>>> selectedExchange =
      std::make_shared<tk::ValueNotifier<std::optional<qint64>>>();
  int follows = 0;
};

TEST_F(RecordListsFixture, DnsRowsSayHowTheQueryWent) {
  DnsQuery failed = queryOf(1, "gone.example", 0);
  failed.rcode = QStringLiteral("NXDOMAIN");
  failed.answers.clear();
  failed.initiator = DnsQueryInitiator::app;
  DnsQuery cached = queryOf(2, "cached.example", 1);
  cached.cached = true;
  cached.initiator = DnsQueryInitiator::rule;
  show(dnsList());
  // Offered oldest first, at 0, 1 and 2 seconds; the check on the rows' tops at the end proves
  // that the list turns this order round.
  dnsFeed.offer({failed, cached, queryOf(3, "plain.example", 2)});
  settle();

  const auto gone = rowsWith("gone.example");
  ASSERT_EQ(gone.size(), 1u);
  const QStringList goneParts = gone.front().label.split(u'\n');
  EXPECT_FALSE(gone.front().label.contains("NXDOMAIN\n93")) << "a failed query shows no summary";
  // Guards the indexed reads below: type, domain and failure title, and at least one part more, as
  // the label ends with the delay.
  ASSERT_GE(goneParts.size(), 4);
  EXPECT_EQ(goneParts[0], "A");
  EXPECT_EQ(goneParts[1], "gone.example");
  EXPECT_EQ(goneParts[2], dnsFailureTitle(currentAppLocalizations(), failed)) << "the error label first";
  EXPECT_TRUE(gone.front().label.endsWith("12 ms"));

  const auto hit = rowsWith("cached.example");
  ASSERT_EQ(hit.size(), 1u);
  const QString label = hit.front().label;
  // Order matters here as well as presence: the answer's address is read out before the cache
  // label, whereas a failed query has its error label straight after the domain.
  EXPECT_LT(label.indexOf("93.184.216.34"), label.indexOf("Cache"));
  EXPECT_GT(label.indexOf("Cache"), 0);
  // The newest query stands on top.
  EXPECT_LT(rowsWith("plain.example").front().rect.top(), hit.front().rect.top());
}

TEST_F(RecordListsFixture, DnsEmptyTextsFollowTheStatus) {
  const AppLocalizations t = currentAppLocalizations();
  EXPECT_EQ(dnsEmptyLabel(t, DnsStatus::all), "No DNS queries yet");
  EXPECT_EQ(dnsEmptyLabel(t, DnsStatus::failed), "No failed DNS queries");
  EXPECT_EQ(dnsEmptyLabel(t, DnsStatus::cached), "No DNS queries answered from cache");
  // Set before the list is built and with an empty feed, so the first text seen is the one for the
  // cached status.
  dnsFilter->setStatus(DnsStatus::cached);
  show(dnsList());
  EXPECT_TRUE(shows("No DNS queries answered from cache"));
  // This query is neither cached nor a match for the search, so the list stays empty, but its text
  // is no longer the one for the status.
  dnsFeed.offer({queryOf(1, "a.example", 0)});
  dnsFeed.search("nothing-matches");
  settle();
  EXPECT_TRUE(shows("No matching results"));
}

TEST_F(RecordListsFixture, KeepingOneDomainReplacesInclusiveDomainsAndKeepsExclusions) {
  dnsFilter->addCondition(DnsFilters::Condition(DnsField::domain, "old.example", false, ConditionMatch::equals));
  dnsFilter->addCondition(DnsFilters::Condition(DnsField::domain, "ads", true));
  dnsFilter->addCondition(DnsFilters::Condition(DnsField::type, "AAAA"));
  // Of the three conditions only old.example goes, being a domain condition that includes. The
  // "ads" exclusion and the type condition keep their order, and new.example is added after them.
  onlyDomain(*dnsFilter, "new.example");
  QList<QString> kept;
  // The sign keeps the direction in the comparison: without it an exclusion turned into an
  // inclusion would pass unnoticed.
  for (const auto& c : dnsFilter->conditions()) kept.append(c.value + (c.excludes ? "-" : "+"));
  EXPECT_EQ(kept, (QList<QString>{"ads-", "AAAA+", "new.example+"}));
}

// A page opened on a list longer than the screen starts at its newest end and follows it.
TEST_F(RecordListsFixture, ALongFollowingListOpensAtItsNewestRows) {
  QList<DnsQuery> queries;
  // Ids run from 1 and names from 0, so q199 has id 200 and the later q200 takes 201. The leading
  // q keeps "q0.example" from being found inside "q10.example".
  for (int i = 0; i < 200; ++i) queries.append(queryOf(i + 1, QStringLiteral("q%1.example").arg(i), i));
  // Offered before the list is shown: the case is a page that opens on a full feed, not one that
  // fills while open.
  dnsFeed.offer(queries);
  show(dnsList());
  settle();
  EXPECT_EQ(rowsWith("q199.example").size(), 1u) << "the newest query shows";
  EXPECT_TRUE(rowsWith("q0.example").empty()) << "the oldest lies far below";
  dnsFeed.offer({queryOf(201, "q200.example", 200)});
  settle();
  EXPECT_EQ(rowsWith("q200.example").size(), 1u) << "a new query shows as it arrives";
}

TEST_F(RecordListsFixture, TheDnsListHoldsWhileThePointerRests) {
  show(dnsList());
  dnsFeed.offer({queryOf(1, "first.example", 0)});
  settle();
  pointer.hover(rowsWith("first.example").front().rect.center());
  settle();
  // The first query is offered again under its old id, so the row beneath the pointer is the same
  // record and only the second one is new.
  dnsFeed.offer({queryOf(1, "first.example", 0), queryOf(2, "second.example", 1)});
  settle();
  EXPECT_FALSE(shows("second.example"));
  // A point outside the view. No offer follows it, so the second row can only come from the list
  // that was held back.
  pointer.hover(QPointF(-10, -10));
  settle();
  EXPECT_TRUE(shows("second.example")) << "the offered list shows once the pointer leaves";
}

TEST_F(RecordListsFixture, ASelectedQueryIsMarkedAndATapSelects) {
  show(dnsList());
  dnsFeed.offer({queryOf(1, "a.example", 0), queryOf(2, "b.example", 1)});
  settle();
  pointer.tap(rowsWith("a.example").front().rect.center());
  settle();
  ASSERT_TRUE(selectedQuery->value());
  EXPECT_EQ(selectedQuery->value()->domain, "a.example");
  // Matches the exact widget type, and finds it once among two rows: only the selected row carries
  // the mark.
  EXPECT_EQ(tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(RecordSelectedRow); }).size(), 1u);
}

TEST_F(RecordListsFixture, HttpRowsShowStatusPathAndLabels) {
  MitmExchangeSummary pending = exchangeOf(1, 0);
  // Pending and failed both have status 0. The pending flag alone tells them apart, which is why
  // the second record below reads as failed without being marked so.
  pending.status = 0;
  pending.pending = true;
  pending.path = QStringLiteral("/pending");
  MitmExchangeSummary failed = exchangeOf(2, 1);
  failed.status = 0;
  failed.path.clear();
  failed.url = QStringLiteral("https://api.example/");
  show(httpList());
  httpFeed.setItems({pending, failed, exchangeOf(3, 2)});
  // Searching by the full URL also proves that the other rows don't show theirs: the pending and
  // finished records have URLs that begin with the same text, yet one row is found.
  settle();
  const auto p = rowsWith("/pending");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_TRUE(p.front().label.contains("In progress"));
  const auto f = rowsWith("https://api.example/");
  ASSERT_EQ(f.size(), 1u) << "without a path the URL is the title";
  EXPECT_TRUE(f.front().label.contains("Failed"));
  const auto ok = rowsWith("/v1/items");
  ASSERT_EQ(ok.size(), 1u);
  for (const char* part : {"GET", "api.example", "35 ms", "200", "1.5KB"}) EXPECT_TRUE(ok.front().label.contains(part)) << part;
}

TEST_F(RecordListsFixture, HttpEmptyTextsFollowTheStatusAndTheNotice) {
  const AppLocalizations t = currentAppLocalizations();
  EXPECT_EQ(httpEmptyLabel(t, HttpRequestStatus::all), "No HTTP requests yet");
  EXPECT_EQ(httpEmptyLabel(t, HttpRequestStatus::failed), "No failed HTTP requests");
  EXPECT_EQ(httpEmptyLabel(t, HttpRequestStatus::rewritten), "No rewritten HTTP requests");
  auto l = tk::make<HttpRequestList>(httpFeed, *httpFilter, controller, selectedExchange, nullptr);
  // An extra message that stands beside the status text and does not replace it, so both are
  // expected below.
  l->emptyMessage = t.httpCaptureNoHosts();
  show(l);
  EXPECT_TRUE(shows("No HTTP requests yet"));
  EXPECT_TRUE(shows("Nothing is recorded until hosts are added under Hostname."));
}

TEST_F(RecordListsFixture, LabelWellPaddingAndStyle) {
  using S = tavik::AppTextStyle;
  struct Case {
    double size;
    qsizetype length;
    double padding;
    S style;
  } cases[] = {{40, 4, 4, S::caption1}, {48, 1, 8, S::title3}, {40, 3, 4, S::subheadline}, {44, 4, 4, S::callout},
               {41, 6, 4, S::footnote},  {24, 5, 4, S::caption2}, {11, 1, 0, S::subheadline}, {90, 2, 14, S::title3}};
  // The style depends on the length and on whether the size is over 40, with 40 itself still
  // small: four characters give caption1 at 40 but callout at 44. Padding depends on the size
  // alone and is 0 for a well as small as 11.
  for (const Case& c : cases) {
    EXPECT_EQ(labelWellPadding(c.size), c.padding) << c.size;
    EXPECT_EQ(labelWellStyleOf(c.length, c.size > 40), c.style) << c.size << " " << c.length;
  }
}

TEST_F(RecordListsFixture, AHeaderCellShowsItsArrowOnlyWhileSortedAndTapsAdvance) {
  int taps = 0;
  // The counter is captured by reference in onTap, so `taps` has to outlive the shown cell; both
  // cells built here share it.
  auto cell = [&](std::optional<bool> sort) {
    auto c = tk::make<RecordHeaderCell>("Download", tk::TextStyle{});
    c->sort = sort;
    c->onTap = [&] { ++taps; };
    return tk::make<tk::Center>(tk::make<tk::SizedBox>(160.0, 32.0, c));
  };
  auto arrows = [this] {
    return tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(tavik::GlyphIcon); }).size();
  };
  show(cell(std::nullopt));
  EXPECT_EQ(arrows(), 0u);
  EXPECT_TRUE(shows("Download"));
  // The cell is only 160 by 32 and centred, so this point has to be near the middle of the
  // fixture's view.
  pointer.tap(QPointF(200, 300));
  settle();
  EXPECT_EQ(taps, 1);
  show(cell(true));
  EXPECT_EQ(arrows(), 1u);
}

// The DNS list in light and dark: a failed, a cached and a plain query.
// A connection row that becomes selected scrolls to the middle of its view over 200 ms when it is
// partly out of view, and stays where it is when wholly shown.
constexpr double kRevealRow = 70, kRevealView = 300;

TEST(TrackerSelectedReveal, APartlyHiddenRowIsCentredAWhollyShownOneStays) {
  // Twenty rows of 70 make 1400 px in a view of 300, so offsets up to 1100 are possible and
  // centring row 4 is not cut short at either end. Its target is 4 * 70 + 35 - 150 = 165.
  constexpr double kRow = kRevealRow, kView = kRevealView;
  tk::ViewTester tester{QSizeF(300, kView)};
  auto selected = std::make_shared<tk::ValueNotifier<std::optional<QString>>>(std::nullopt);
  tk::ScrollControllerRef scroll = std::make_shared<tk::ScrollController>();
  std::vector<tk::WidgetRef> rows;
  for (int i = 0; i < 20; ++i)
    rows.push_back(tk::make<TrackerSelected>(QString::number(i), [](tk::BuildContext&, bool) -> tk::WidgetRef {
      // The lambda captures nothing, so it takes the height from the namespace constant and not
      // from the local kRow.
      return tk::make<tk::SizedBox>(std::nullopt, kRevealRow);
    }));
  auto column = tk::make<tk::Column>(std::move(rows));
  tester.pumpWidget(tk::make<TrackerSelection>(selected, [](const TrackerInfo&) {},
                                               tk::make<tk::SingleChildScrollView>(column, scroll)));
  selected->setValue(QStringLiteral("2"));  // 140 to 210: wholly shown
  tester.pumpAndSettle();
  EXPECT_EQ(scroll->offset(), 0);
  selected->setValue(QStringLiteral("4"));  // 280 to 350: its lower part hidden
  tester.pump();  // marked; the reveal starts after this frame
  tester.pump();  // the scroll's first tick
  // Half the reveal's time: the offset has to lie strictly between 0 and 165, which a jump
  // straight to the target would fail.
  tester.pump(TrackerSelected::kReveal / 2);
  EXPECT_GT(scroll->offset(), 0);
  EXPECT_LT(scroll->offset(), 4 * kRow + kRow / 2 - kView / 2) << "still moving half way through";
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(scroll->offset(), 4 * kRow + kRow / 2 - kView / 2) << "the row's middle at the view's";
}

TEST_F(RecordListsFixture, Pictures) {
  DnsQuery failed = queryOf(1, "gone.example", 0);
  failed.rcode = QStringLiteral("NXDOMAIN");
  failed.answers.clear();
  DnsQuery cached = queryOf(2, "cached.example", 1);
  cached.cached = true;
  cached.initiator = DnsQueryInitiator::app;
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    // Each brightness has its own reference image, dns_query_list_light and dns_query_list_dark.
    // The queries are the same in both, so only the theme differs.
    show(dnsList(), brightness);
    dnsFeed.offer({failed, cached, queryOf(3, "plain.example", 2)});
    settle();
    tavik::expectMatchesReference(tester.render(), (std::string("dns_query_list_") + tone).c_str());
    dnsFeed.offer({});
  }
}

}  // namespace
}  // namespace ov
