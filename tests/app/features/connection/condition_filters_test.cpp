// The condition filter controllers: how conditions and facet filters combine, editing the
// conditions, the counts per status, and the condition dialog's draft.
#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

#include "app/features/connection/condition_filters.h"
#include "app/models/connection_query.h"
#include "tests/app/models/tracker_fixtures.h"

namespace ov {
namespace {

using Condition = RecordCondition<TrackerInfo, ConnectionField>;
using DnsCondition = RecordCondition<DnsQuery, DnsField>;

// A closed record gets its end at second 5. Failure is set apart from that, so a record that
// should count as failed and not as open needs both flags, as record 4 in kRecords has.
TrackerInfo conn(const QString& id, const QString& host, const QString& process, bool open = true, bool failed = false) {
  TrackerInfo t = testing::connection(id);
  t.metadata.host = host;
  t.metadata.process = process;
  if (!open) t.closedAt = testing::atSeconds(5);
  if (failed) t.failure = ConnectionFailure{ConnectionFailureKind::timeout, QStringLiteral("i/o timeout")};
  return t;
}

// Keeps the list's order, so a comparison against expected ids checks the order of the records as
// well as which ones passed.
QList<QString> idsOf(const QList<TrackerInfo>& list) {
  QList<QString> out;
  for (const auto& t : list) out.append(t.id);
  return out;
}

// Several tests count on these rows: 1, 3 and 5 are open, 4 is closed and failed, 2 is closed
// without a failure. "b." occurs in the hosts of 2, 3 and 5, while "a." occurs in that of 1 alone,
// since "ab.example" holds "ab." and not "a.". A changed or added row shifts expected ids and
// counts further down.
const QList<TrackerInfo> kRecords = {
    conn("1", "a.example", "curl"), conn("2", "b.example", "chrome", false), conn("3", "ab.example", "chrome"),
    conn("4", "z.example", "curl", false, true), conn("5", "b.other", "steam")};

// Traced over kRecords: "a." gives 1 and "b." gives 2, 3 and 5, which join because both test the
// host. "b." with app chrome keeps what is in both sets, so 5 (steam) falls out. Excluding curl
// drops 1 and 4 without any including condition being present. "CHROME" still finds chrome, so
// equals compares the whole value but ignores case.
TEST(ConditionFilters, SameFieldAnyOtherFieldsAllExclusionsRemove) {
  struct Case {
    const char* name;
    QList<Condition> conditions;
    QList<QString> passing;
  } cases[] = {
      {"two hosts are alternatives",
       {Condition(ConnectionField::host, "a."), Condition(ConnectionField::host, "b.")},
       {"1", "2", "3", "5"}},
      {"host with app needs both",
       {Condition(ConnectionField::host, "b."), Condition(ConnectionField::app, "chrome")},
       {"2", "3"}},
      {"an exclusion alone removes",
       {Condition(ConnectionField::app, "curl", true)},
       {"2", "3", "5"}},
      {"equals needs the whole value",
       {Condition(ConnectionField::app, "CHROME", false, ConditionMatch::equals)},
       {"2", "3"}},
  };
  for (const Case& c : cases) {
    // A new controller for each case, since conditions would otherwise pile up from one case to
    // the next.
    auto filters = connectionFilters();
    for (const Condition& x : c.conditions) filters->addCondition(x);
    EXPECT_EQ(idsOf(filters->apply(kRecords)), c.passing) << c.name;
  }
}

TEST(ConditionFilters, FacetFiltersJoinTheirFieldsGroupAndStatusNarrows) {
  auto filters = connectionFilters();
  EXPECT_EQ(filters->shows(), nullptr);
  const QList<TrackerInfo> records = kRecords;
  // Checks for shared storage rather than equal contents: an apply that rebuilt the list would
  // return the same ids and still fail here.
  EXPECT_TRUE(filters->apply(records).isSharedWith(records)) << "nothing filters: the list itself";
  filters->addCondition(Condition(ConnectionField::app, "steam"));
  // Both test the app, one as a condition and one as a facet filter, so they act as alternatives:
  // steam brings in 5, curl brings in 1 and 4. If they were combined as separate groups, nothing
  // could pass.
  filters->add(RecordFilter{RecordFacetKind::app, "curl"});
  EXPECT_EQ(idsOf(filters->apply(kRecords)), (QList<QString>{"1", "4", "5"})) << "app filter or app condition";
  // Status applies on top of the app group: 4 is closed and drops out, 1 and 5 are open and stay.
  filters->setStatus(ConnectionStatus::active);
  EXPECT_EQ(idsOf(filters->apply(kRecords)), (QList<QString>{"1", "5"}));
  EXPECT_TRUE(filters->narrowsPastStatus());

  // A facet filter of a kind the controller has no facet for narrows nothing.
  auto dns = dnsFilters();
  // The query has to come through: an unknown kind must not be read as a test that no record
  // meets, which would empty the list.
  dns->add(RecordFilter{RecordFacetKind::app, "x"});
  DnsQuery q;
  q.domain = "d.example";
  EXPECT_EQ(dns->apply({q}).size(), 1);
}

TEST(ConditionFilters, EditingNotifiesOnlyOnChange) {
  auto filters = connectionFilters();
  int notified = 0;
  filters->listeners().add([&] { ++notified; });
  // a and b share the host field and c is on the app field, so the replacements below cover both a
  // swap within a field and one across fields.
  const Condition a(ConnectionField::host, "a"), b(ConnectionField::host, "b"), c(ConnectionField::app, "c");
  filters->addCondition(a);
  filters->addCondition(a);
  EXPECT_EQ(notified, 1) << "a duplicate condition does not notify";
  filters->addCondition(b);
  // The list is {a, b} before this. Putting b in the place of a without looking for it elsewhere
  // would leave {b, b}.
  filters->replace(a, b);  // b is present already: one copy of b is left
  EXPECT_EQ(filters->conditions(), (QList<Condition>{b}));
  filters->replace(b, c);
  EXPECT_EQ(filters->conditions(), (QList<Condition>{c}));
  filters->setStatus(ConnectionStatus::all);
  // Taken after the first setStatus, so the check holds whether or not that call changed the
  // status and notified.
  const int before = notified;
  filters->setStatus(ConnectionStatus::all);
  EXPECT_EQ(notified, before);

  // A facet filter replaced by a condition leaves the filter.
  const RecordFilter app{RecordFacetKind::app, "curl"};
  filters->add(app);
  // Crosses from one kind of entry to the other: the facet filter goes and an equals condition
  // comes in. It joins c, left from the steps above, which makes the two conditions counted below.
  filters->replace(app, Condition(ConnectionField::app, "curl", false, ConditionMatch::equals));
  EXPECT_TRUE(filters->filters().isEmpty());
  EXPECT_EQ(filters->conditions().size(), 2);
}

TEST(ConditionFilters, OnlyAndClear) {
  auto dns = dnsFilters();
  dns->addCondition(DnsCondition(DnsField::domain, "b"));
  dns->addCondition(DnsCondition(DnsField::domain, "c", true, ConditionMatch::equals));
  dns->addCondition(DnsCondition(DnsField::type, "A", false, ConditionMatch::equals));
  // Clears the way for the new condition on its own field only: the including "b" goes, while the
  // exclusion of "c" and the condition on the type stay. The new one goes to the end, and the
  // comparison below depends on that order.
  dns->onlyCondition(DnsCondition(DnsField::domain, "a", false, ConditionMatch::equals));
  EXPECT_EQ(dns->conditions(), (QList<DnsCondition>{DnsCondition(DnsField::domain, "c", true, ConditionMatch::equals),
                                                    DnsCondition(DnsField::type, "A", false, ConditionMatch::equals),
                                                    DnsCondition(DnsField::domain, "a", false, ConditionMatch::equals)}));

  auto filters = connectionFilters();
  filters->addCondition(Condition(ConnectionField::app, "chrome"));
  filters->addCondition(Condition(ConnectionField::app, "steam", true));
  filters->add(RecordFilter{RecordFacetKind::app, "old"});
  // The same rule for a facet filter: it replaces the filter "old" and the including condition on
  // chrome, both on the app, and leaves the exclusion of steam. One condition and one filter
  // remain, yet there is a single keyword.
  filters->only("curl");
  EXPECT_EQ(filters->conditions(), (QList<Condition>{Condition(ConnectionField::app, "steam", true)}));
  EXPECT_EQ(filters->filters(), (QList<RecordFilter>{{RecordFacetKind::app, "curl"}}));
  ASSERT_EQ(filters->keywords().size(), 1);

  filters->add(RecordFilter{RecordFacetKind::rule, "MATCH"});
  filters->add(RecordFilter{RecordFacetKind::network, "tcp"});
  int notified = 0;
  // Added after the set-up, so only the clearing is counted. Three facet filters (app, rule,
  // network) and one exclusion are present at this point. The four calls are part of what is
  // checked: clearing in one batch would change the number.
  filters->listeners().add([&] { ++notified; });
  filters->clearConditions();
  EXPECT_TRUE(filters->conditions().isEmpty());
  EXPECT_TRUE(filters->filters().isEmpty());
  EXPECT_EQ(notified, 4) << "three removals and once at the end";
}

TEST(ConditionFilters, OfferCountsEveryStatusAndRaisesTheRevisionOnChange) {
  auto filters = connectionFilters();
  // Asking before anything was offered is allowed and gives zero.
  EXPECT_EQ(filters->countOf(ConnectionStatus::failed), 0);
  filters->offer(kRecords);
  EXPECT_EQ(filters->countsRevision(), 1);
  EXPECT_EQ(filters->countOf(ConnectionStatus::all), 5);
  EXPECT_EQ(filters->countOf(ConnectionStatus::active), 3);
  EXPECT_EQ(filters->countOf(ConnectionStatus::failed), 1);
  // The same records give the same counts, so the revision stands still; it tells of changed
  // counts, not of calls to offer.
  filters->offer(kRecords);
  EXPECT_EQ(filters->countsRevision(), 1);
  // Leaves out record 1, which is open, so the total falls from 5 to 4 and the active count from 3
  // to 2.
  filters->offer(kRecords.mid(1));
  EXPECT_EQ(filters->countsRevision(), 2);
  EXPECT_EQ(conditionCountText(1234), u"1,234"_qs);
}

// The requests page offers its counts on every update and its records only as a source: they
// are read when a draft needs them, as they stand then.
TEST(ConditionFilters, OfferedCountsReadTheirRecordsOnlyWhenADraftNeedsThem) {
  auto filters = connectionFilters();
  QList<TrackerInfo> held = kRecords;
  int reads = 0;
  // The counts come ready made, and the function captures held by reference, so each call returns
  // the list as it is at that moment.
  filters->offerCounts({{ConnectionStatus::all, 5}, {ConnectionStatus::active, 3}, {ConnectionStatus::failed, 1}}, [&] {
    ++reads;
    return held;
  });
  EXPECT_EQ(filters->countOf(ConnectionStatus::active), 3);
  EXPECT_EQ(reads, 0) << "offering copies no record";
  // Changes held after the offer. A source read at offer time would leave the draft below at 5
  // records. kRecords keeps its five, as held is a list of its own.
  held.append(conn("6", "new.example", "curl"));
  const auto draft = filters->draftOn(ConnectionField::host);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(draft.shown(), 6) << "the records as they stand when drafting";
  EXPECT_EQ(draft.suggestionsOf(QStringLiteral("new")), (QList<std::pair<QString, qsizetype>>{{"new.example", 1}}));
}

TEST(ConditionFilters, DraftCountsAndSuggestions) {
  auto filters = connectionFilters();
  QList<TrackerInfo> records;
  // Even numbers are open and odd ones closed: six records for api.example, three of them active.
  for (int i = 0; i < 6; ++i) records.append(conn(QString::number(i), "api.example", "curl", i % 2 == 0));
  records.append(conn("x", "cdn.example", "chrome"));
  records.append(conn("y", "cdn.example", "chrome", false));
  records.append(conn("z", "web.example", "steam"));
  filters->offer(records);
  filters->setStatus(ConnectionStatus::active);  // 0, 2, 4, x, z
  filters->addCondition(Condition(ConnectionField::host, "api"));

  const auto draft = filters->draftOn(ConnectionField::host);
  EXPECT_TRUE(draft.fieldRows);
  EXPECT_EQ(draft.shown(), 3) << "what the list shows now";
  // A second host condition is an alternative to "api": 0, 2 and 4 plus x make 4. y has the same
  // host as x but is closed.
  EXPECT_EQ(draft.countWith(Condition(ConnectionField::host, "cdn")), 4);
  // The condition on "api" stays in force, so the same value is both required and excluded and
  // nothing is left.
  EXPECT_EQ(draft.countWith(Condition(ConnectionField::host, "api", true)), 0);
  const auto suggestions = draft.suggestionsOf(QString());
  ASSERT_GE(suggestions.size(), 2);
  // Suggestions pass over the status and the condition: all six api.example records count, three
  // of them closed, and web.example below is found although "api" does not match it.
  EXPECT_EQ(suggestions[0], (std::pair<QString, qsizetype>{"api.example", 6})) << "every status counts";
  // The typed text is trimmed and compared without regard to case.
  EXPECT_EQ(draft.suggestionsOf(QStringLiteral(" WEB ")),
            (QList<std::pair<QString, qsizetype>>{{"web.example", 1}}));

  // Drafting on another field: the host condition narrows, no same-field tests.
  const auto onApp = filters->draftOn(ConnectionField::app);
  EXPECT_FALSE(onApp.fieldRows);
  EXPECT_EQ(onApp.countWith(Condition(ConnectionField::app, "curl")), 3);
  EXPECT_EQ(onApp.countWith(Condition(ConnectionField::app, "chrome")), 0);
  // Editing the only host condition drafts without it.
  const auto editing = filters->draftOn(ConnectionField::host, Condition(ConnectionField::host, "api"));
  // With the edited condition set aside no host condition is left, so there are no rows for the
  // field and all five active records show.
  EXPECT_FALSE(editing.fieldRows);
  EXPECT_EQ(editing.shown(), 5);
}

TEST(ConditionFilters, ValuesWithSpacesQuotesAndDashesRoundTripThroughTheSearchText) {
  // Each value holds a character that the search text could take for syntax if it were written out
  // bare, such as the space that also parts the condition from the free word.
  for (const QString value : {QStringLiteral("a b"), QStringLiteral("say\"hi\""), QStringLiteral("\"quoted\""), QStringLiteral("-lead"),
                              QStringLiteral("it's"), QStringLiteral("=eq")}) {
    for (const bool excludes : {false, true}) {
      const Condition c(ConnectionField::host, value, excludes, ConditionMatch::equals);
      // The free word behind the condition shows where parsing ends it: a value that closes too
      // late would swallow the word, one that closes too early would leave a part of itself in the
      // text.
      const ConnectionQuery back = ConnectionQuery::parse(c.toText() + QStringLiteral(" free"));
      ASSERT_EQ(back.conditions.size(), 1) << c.toText().toStdString();
      EXPECT_EQ(back.conditions.front(), c) << c.toText().toStdString();
      EXPECT_EQ(back.text, u"free"_qs);
    }
  }
}

TEST(ConditionFilters, OptionMenuAndKeywordsFollowTheFacetFilters) {
  auto filters = connectionFilters();
  filters->options()[RecordFacetKind::network] = {"tcp", "udp"};
  filters->options()[RecordFacetKind::app] = {"curl"};
  int keywordChanges = 0;
  filters->keywordListeners().add([&] { ++keywordChanges; });
  QList<FilterOptionItem> items = filters->optionMenuItems();
  // Two network options and one app option. The title stands on the first item of its kind, so udp
  // has none.
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0].sectionTitle, u"Protocol"_qs);
  EXPECT_TRUE(items[1].sectionTitle.isEmpty());
  EXPECT_EQ(items[2].label, u"curl"_qs);
  EXPECT_TRUE(items[2].sectionTitle.isEmpty()) << "the app kind has no title";
  items[1].toggle();
  // The items are a snapshot: toggle changes the controller, and the checked mark shows in a newly
  // built menu.
  items = filters->optionMenuItems();
  EXPECT_TRUE(items[1].checked);
  ASSERT_EQ(filters->keywords().size(), 1);
  EXPECT_EQ(filters->keywords()[0].filter, (RecordFilter{RecordFacetKind::network, "udp"}));
  filters->keywords()[0].remove();
  EXPECT_TRUE(filters->filters().isEmpty());
  // One call for the toggle and one for the keyword's own removal, which takes the facet filter
  // out with it.
  EXPECT_EQ(keywordChanges, 2);
}

TEST(ConditionFilters, FailedExchangesAndEmptyLabels) {
  // With an empty first argument the flag decides here: false counts as failed, true does not.
  // Once the first argument is set it wins: "2xx" is no failure despite 500 and false, and
  // "failed" is one despite true.
  EXPECT_TRUE(mitmExchangeFailed("", 0, false));
  EXPECT_FALSE(mitmExchangeFailed("", 0, true));
  EXPECT_FALSE(mitmExchangeFailed("2xx", 500, false));
  EXPECT_TRUE(mitmExchangeFailed("failed", 0, true));
  EXPECT_EQ(connectionEmptyLabel(ConnectionStatus::failed), u"No failed connections"_qs);
  EXPECT_EQ(connectionEmptyLabel(ConnectionStatus::all), u"No Connections yet"_qs);
  auto filters = connectionFilters();
  // shownText inserts the text as given, so the caller formats the number first.
  EXPECT_EQ(filters->config().shownText(conditionCountText(1234)), u"Connections shown: 1,234"_qs);
  EXPECT_EQ(dnsFilters()->config().shownText("3"), u"Queries shown: 3"_qs);
  EXPECT_EQ(httpFilters()->config().shownText("3"), u"Requests shown: 3"_qs);
}

}  // namespace
}  // namespace ov
