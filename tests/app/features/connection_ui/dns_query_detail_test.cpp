// A DNS query's detail: why it failed (a rule's answer before the response code, a timeout
// before both), which sections lead, its related connections from the log, the header's
// labels and the query's menu; the detail pane's empty states per segment.
#include "app/features/connection/ui/detail_pane.h"
#include "app/features/connection/ui/dns_query_detail.h"
#include "app/features/connection/ui/tracker_clock.h"
#include "tests/app/features/connection_ui/detail_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov::testing {
namespace {

// A query that succeeded, with two answers and id 7. Tests change only the fields their case is
// about; the related connections test relies on the 7.
DnsQuery query(const QString& domain) {
  DnsQuery q;
  q.id = 7;
  q.domain = domain;
  q.type = QStringLiteral("A");
  q.initiator = DnsQueryInitiator::app;
  q.upstream = QStringLiteral("udp://127.0.0.1:53");
  q.rcode = QStringLiteral("NOERROR");
  q.answers = {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")};
  q.delay = 12;
  q.time = atSeconds(1);
  return q;
}

// Puts the detail view under a `TrackerClock` in the app root, and mounts it from scratch for each
// query.
struct DnsDetailTest : DetailViewFixture {
  void showQuery(const DnsQuery& q, tk::Brightness brightness = tk::Brightness::light) {
    show(tk::make<TrackerClock>(tk::make<DnsQueryDetailView>(q, true)), brightness);
  }
};

TEST_F(DnsDetailTest, AFailureIsTitledByItsFirstCauseAndLeadsTheDetail) {
  // Both the upstream and the response code could explain this failure; the title has to come from
  // the upstream.
  DnsQuery blocked = query("ads.test");
  blocked.upstream = QStringLiteral("rcode://success");
  blocked.rcode = QStringLiteral("NXDOMAIN");
  blocked.answers.clear();
  // The code alone would also make this a failure, so the case shows that the error text decides
  // the title.
  DnsQuery timedOut = query("slow.test");
  timedOut.rcode = QStringLiteral("SERVFAIL");
  timedOut.error = QStringLiteral("read udp: i/o deadline exceeded");
  // There is no error text here, so the error row falls back to the response code, "REFUSED".
  DnsQuery refusedCode = query("refused.test");
  refusedCode.rcode = QStringLiteral("REFUSED");
  refusedCode.answers.clear();
  struct Case {
    const char* name;
    DnsQuery query;
    QString title;
    QString value;  // the error row's value: the error, else the response code
  } cases[] = {
      {"a rule's answer", blocked, u"Blocked by a rule"_qs, u"NXDOMAIN"_qs},
      {"a deadline, whatever the code", timedOut, u"Query timed out"_qs, timedOut.error},
      {"the upstream refused", refusedCode, u"Refused by the upstream"_qs, u"REFUSED"_qs},
  };
  for (const Case& c : cases) {
    showQuery(c.query);
    const auto error = textAt(u"Error"_qs), fields = textAt(u"Query"_qs), title = textAt(c.title);
    // The optionals are dereferenced below, so the test has to stop here if one of the texts is
    // not on screen.
    ASSERT_TRUE(error && fields && title) << c.name << ": " << labels().toStdString();
    // A smaller y is higher on the screen: the error section stands above the query's fields.
    EXPECT_LT(error->y(), fields->y()) << c.name;
    EXPECT_TRUE(textAt(c.value)) << c.name;
  }
}

TEST_F(DnsDetailTest, AnAnsweredQueryShowsAnswersFirstAndNoError) {
  DnsQuery empty = query("empty.test");
  empty.answers.clear();
  showQuery(empty);
  EXPECT_FALSE(textAt(u"Error"_qs)) << "NOERROR without answers is no failure";
  // Matches part of a label, so a heading with a count, such as "Answers 2", would be caught too.
  EXPECT_FALSE(shows(u"Answers"_qs));
  EXPECT_TRUE(textAt(u"Query"_qs));

  showQuery(query("ok.test"));
  // The heading carries the number of answers, two from `query()`.
  const auto answers = textAt(u"Answers 2"_qs), fields = textAt(u"Query"_qs);
  ASSERT_TRUE(answers && fields) << labels().toStdString();
  EXPECT_LT(answers->y(), fields->y());
  for (const QString& text : {u"10.0.0.1"_qs, u"Asked by App"_qs, u"12 ms"_qs, u"udp://127.0.0.1:53"_qs, u"No"_qs})
    EXPECT_TRUE(shows(text)) << text.toStdString() << " in " << labels().toStdString();
}

TEST_F(DnsDetailTest, RelatedConnectionsComeFromTheLogByTheQueryId) {
  TrackerInfo resolved = connection("r1");
  // The link runs from the connection to the query: this list holds the ids of the queries behind
  // it, and 7 is the id that `query()` sets.
  resolved.dnsQueries = {7};
  resolved.metadata.process = QStringLiteral("curl");
  // Stored before the view is shown, so its first build already finds the connection.
  container().notifier(requestsProvider).addRequest(resolved);
  showQuery(query("ok.test"));
  EXPECT_TRUE(textAt(u"Related connections 1"_qs)) << labels().toStdString();
  EXPECT_TRUE(shows(u"curl"_qs));

  DnsQuery anonymous = query("ok.test");
  // The connection is still in the log; taking away the id is enough to make the section
  // disappear.
  anonymous.id.reset();
  showQuery(anonymous);
  EXPECT_FALSE(shows(u"Related connections"_qs)) << "a query without id relates to nothing";
}

TEST_F(DnsDetailTest, TheMenuCopiesWhatTheQueryHasAndNarrowsOnlyWhenAsked) {
  DnsQuery bare = query("bare.test");
  bare.answers.clear();
  tk::BuildContext* context = nullptr;
  show(tk::make<tk::Builder>([&](tk::BuildContext& c) {
    // The menu function needs a live context, so the builder's own is kept. It stays valid while
    // that builder is mounted, which is why the loop below calls the function directly and shows
    // nothing new.
    context = &c;
    return tk::WidgetRef(tk::make<tk::SizedBox>(0.0, 0.0));
  }));
  ASSERT_NE(context, nullptr);
  QString narrowed;
  struct Case {
    const char* name;
    DnsQuery query;
    bool narrows;
    QStringList labels;
  } cases[] = {
      {"no answers", bare, false, {u"Copy domain"_qs}},
      {"answers", query("ok.test"), false, {u"Copy domain"_qs, u"Copy answers"_qs}},
      {"from the list", bare, true, {u"Copy domain"_qs, u"Only this domain"_qs}},
  };
  for (const Case& c : cases) {
    // Left empty, it stands for a caller that cannot narrow, and the menu then has no "Only this
    // domain" entry.
    std::function<void(const QString&)> only;
    if (c.narrows) only = [&](const QString& domain) { narrowed = domain; };
    QStringList labels;
    std::vector<tavik::PopupMenuItem> items = dnsQueryMenuItems(*context, c.query, only);
    for (const tavik::PopupMenuItem& item : items) labels << item.label;
    EXPECT_EQ(labels, c.labels) << c.name;
    if (c.narrows) {
      EXPECT_TRUE(items.back().section.has_value()) << "a section of its own";
      // Runs the entry's action directly; it should pass the query's domain, which the check after
      // the loop reads from `narrowed`.
      items.back().onTap();
    }
  }
  EXPECT_EQ(narrowed, u"bare.test"_qs);
}

TEST_F(DnsDetailTest, ThePaneShowsTheSelectionOfItsSegmentOrItsInvitation) {
  // The pane receives pointers to these locals, so they have to outlive it.
  SelectedConnection connection;
  SelectedDnsQuery dns;
  SelectedExchangeId exchange;
  ConnectionRows rows;
  auto pane = [&](RequestsSegment segment) {
    show(tk::make<RequestsDetailPane>(segment, &connection, &rows, &dns, &exchange, u"Connection details"_qs,
                                      [](const TrackerInfo&) {}));
  };
  pane(RequestsSegment::dns);
  EXPECT_TRUE(shows(u"Select a query"_qs)) << labels().toStdString();
  // Changed while the pane is mounted and without another `pane()` call, so the text can only
  // appear if the pane listens to the selection.
  dns.setValue(query("ok.test"));
  tester.pumpAndSettle();
  EXPECT_TRUE(textAt(u"ok.test"_qs)) << "the pane follows the selection";
  // The DNS query is still selected, yet this segment shows its own invitation, since it looks
  // only at its own selection.
  pane(RequestsSegment::connections);
  EXPECT_TRUE(shows(u"Select a connection"_qs));
  pane(RequestsSegment::http);
  EXPECT_TRUE(shows(u"Select a request"_qs)) << "no exchange view while the HTTP segment is off";
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));  // the pane goes before the selections it listens to
}

TEST_F(DnsDetailTest, Pictures) {
  // The blocked case again, so that the pictures include the error section at the top.
  DnsQuery failed = query("ads.test");
  failed.upstream = QStringLiteral("rcode://success");
  failed.rcode = QStringLiteral("NXDOMAIN");
  failed.answers.clear();
  for (const auto& [brightness, name] :
       {std::pair{tk::Brightness::light, "dns_query_detail_light"}, std::pair{tk::Brightness::dark, "dns_query_detail_dark"}}) {
    showQuery(failed, brightness);
    tavik::expectMatchesReference(tester.render(), name);
  }
}

}  // namespace
}  // namespace ov::testing
