/*
 * Checks how connection, DNS and HTTP records are filtered. valuesOf turns a field of a record
 * into texts, and a RecordCondition searches them. conditionRows splits a list of conditions into
 * exclusions and per-field groups, from which conditionsMatcher builds one predicate. Facets take
 * the other route: they list the options a record offers and test whether it has one, and such a
 * test can join the groups as a further predicate.
 */
#include "app/models/record_filter.h"

#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"
#include "tests/app/models/tracker_fixtures.h"

namespace ov {
namespace {

// Stands in for the capture client's summary of an HTTP exchange.
struct ExchangeApp {
  QString process;
  QString processPath;
};
// valuesOf reads these members by name, so a rename here breaks the build. A status of 0 means
// there is no status yet.
struct Exchange {
  QString host;
  QString path;
  QString method;
  qint64 status = 0;
  QString kind;
  std::optional<ExchangeApp> app;
};

TEST(RecordFields, ConnectionValuesAndLabels) {
  TrackerInfo c = testing::connection(u"c1"_qs);
  c.metadata.host.clear();
  c.metadata.destinationIP = u"203.0.113.5"_qs;
  c.metadata.sourceIP = u"192.0.2.1"_qs;
  c.metadata.process = u"curl"_qs;
  c.metadata.processPath = u"/usr/bin/curl"_qs;
  c.rule.clear();
  // An empty host keeps its place as an empty text ahead of the address.
  EXPECT_EQ(valuesOf(ConnectionField::host, c), (QList<QString>{u""_qs, u"203.0.113.5"_qs}));
  EXPECT_EQ(valuesOf(ConnectionField::app, c), (QList<QString>{u"curl"_qs, u"/usr/bin/curl"_qs}));
  EXPECT_EQ(valuesOf(ConnectionField::exit, c), c.chains);
  // An empty rule is replaced by a readable text, so it can be searched like the others.
  EXPECT_EQ(valuesOf(ConnectionField::rule, c), (QList<QString>{u"No rule"_qs}));
  EXPECT_EQ(valuesOf(ConnectionField::net, c), (QList<QString>{u"tcp"_qs}));
  EXPECT_EQ(valuesOf(ConnectionField::ip, c), (QList<QString>{u"203.0.113.5"_qs, u"192.0.2.1"_qs}));
  QStringList labels;
  for (auto f : enumValues<ConnectionField>()) labels << label(f);
  // Labels follow the order of the enum, so adding or moving a field has to be matched here.
  EXPECT_EQ(labels, (QStringList{u"Host"_qs, u"App"_qs, u"Exit"_qs, u"Rule"_qs, u"Protocol"_qs, u"IP"_qs}));
}

TEST(RecordFields, DnsAndHttpValues) {
  DnsQuery q;
  q.domain = u"example.com"_qs;
  q.type = u"AAAA"_qs;
  // An unset initiator gives one empty text, not an empty list.
  EXPECT_EQ(valuesOf(DnsField::initiator, q), (QList<QString>{u""_qs}));
  q.initiator = DnsQueryInitiator::proxy;
  EXPECT_EQ(valuesOf(DnsField::initiator, q), (QList<QString>{u"Proxies"_qs}));
  EXPECT_EQ(label(DnsField::type), u"Record type");

  Exchange e{u"api.example"_qs, u"/v1"_qs, u"GET"_qs, 0, u"json"_qs, std::nullopt};
  // Status differs from the other fields: 0 gives no values at all, while a missing app still
  // gives two empty texts.
  EXPECT_EQ(valuesOf(HttpField::status, e), QList<QString>());
  EXPECT_EQ(valuesOf(HttpField::app, e), (QList<QString>{u""_qs, u""_qs}));
  e.status = 204;
  e.app = ExchangeApp{u"curl"_qs, u"/usr/bin/curl"_qs};
  EXPECT_EQ(valuesOf(HttpField::status, e), (QList<QString>{u"204"_qs}));
  EXPECT_EQ(valuesOf(HttpField::app, e), (QList<QString>{u"curl"_qs, u"/usr/bin/curl"_qs}));
  // A condition matches by containment unless told otherwise, so "20" finds 204.
  const RecordCondition<Exchange, HttpField> status(HttpField::status, u"20"_qs);
  EXPECT_TRUE(status.holds(e));
  EXPECT_EQ(status.toText(), u"status:20");
  EXPECT_EQ(label(HttpField::path), u"Path");
}

TEST(RecordConditions, ContainsSearchesTheJoinedLowerCasedValues) {
  TrackerInfo c = testing::connection(u"c1"_qs);
  c.metadata.process = u"Curl"_qs;
  c.metadata.processPath = u"/usr/bin/curl"_qs;
  using C = RecordCondition<TrackerInfo, ConnectionField>;
  EXPECT_TRUE(C(ConnectionField::app, u"CURL"_qs).holds(c));
  EXPECT_TRUE(C(ConnectionField::app, u"curl\n/usr"_qs).holds(c));  // across the line break
  // equals ignores case too but compares single values: "curl" equals the process Curl, while
  // "cur" is just a part of it.
  EXPECT_TRUE(C(ConnectionField::app, u"curl"_qs, false, ConditionMatch::equals).holds(c));
  EXPECT_FALSE(C(ConnectionField::app, u"cur"_qs, false, ConditionMatch::equals).holds(c));
  // Equality ignores the derived needle.
  C a(ConnectionField::app, u"X"_qs);
  C b = a;
  // The needle is worked out from the value when the condition is built. Overwriting it must
  // change neither equality nor hash, or sets of conditions would hold duplicates.
  b.needle = u"other"_qs;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  // The exclusion flag is part of the identity: the same field and text, negated, is another
  // condition.
  EXPECT_NE(a, C(ConnectionField::app, u"X"_qs, true));
}

TEST(RecordConditions, RowsAndMatcherWithFacetPredicates) {
  using C = RecordCondition<TrackerInfo, ConnectionField>;
  // Two host conditions share a group although another field stands between them; the negated app
  // condition goes to the exclusions.
  const QList<C> conditions = {C(ConnectionField::host, u"a"_qs), C(ConnectionField::app, u"x"_qs, true),
                               C(ConnectionField::net, u"tcp"_qs), C(ConnectionField::host, u"b"_qs)};
  ConditionRows<TrackerInfo, ConnectionField> rows = conditionRows(conditions);
  EXPECT_EQ(rows.exclusions, (QList<C>{C(ConnectionField::app, u"x"_qs, true)}));
  EXPECT_EQ(rows.groups.keys(), (QList<QString>{u"ConnectionField.host"_qs, u"ConnectionField.net"_qs}));
  EXPECT_EQ(rows.groups.groups()[0].second.size(), 2);
  // A chosen facet option joins as one more group.
  const RecordFacet<TrackerInfo>& proxy = trackerInfoFacets()[4];
  // The facet is captured by copy, so the predicate does not depend on the reference above.
  rows.groups.add(textOf(RecordFacetKind::proxy), [proxy](const TrackerInfo& r) { return proxy.has(r, u"node"_qs); });
  const auto matches = conditionsMatcher(rows.exclusions, rows.groups);
  TrackerInfo c = testing::connection(u"b"_qs);  // host b.example, tcp, via node
  EXPECT_TRUE(matches(c));
  // Nothing but the chain changes, so the added proxy group alone turns the match off: every group
  // has to hold.
  c.chains = {u"other"_qs};
  EXPECT_FALSE(matches(c));
  // The chain is restored first, so the refusal that follows comes from the exclusion of "x"
  // alone.
  c.chains = {u"node"_qs};
  c.metadata.process = u"x"_qs;
  EXPECT_FALSE(matches(c));
  const auto everything = conditionsMatcher<TrackerInfo, ConnectionField>({}, {});  // no groups
  // Without exclusions or groups there is nothing to fail, so each record passes.
  EXPECT_TRUE(everything(c));
}

TEST(RecordFilters, TextFormAndFacets) {
  EXPECT_EQ(textOf(RecordFilter{RecordFacetKind::rcode, u"NXDOMAIN"_qs}), u"RecordFilter(rcode: NXDOMAIN)");
  const auto& facets = trackerInfoFacets();
  QList<RecordFacetKind> kinds;
  for (const auto& f : facets) kinds.append(f.kind);
  // The order matters beyond display: the tests pick facets by position, such as index 4 for
  // proxy.
  EXPECT_EQ(kinds, (QList<RecordFacetKind>{RecordFacetKind::network, RecordFacetKind::rule, RecordFacetKind::mitm,
                                           RecordFacetKind::app, RecordFacetKind::proxy}));
  TrackerInfo c = testing::connection(u"c"_qs);
  c.metadata.process = u"curl"_qs;
  EXPECT_EQ(facets[0].optionsOf(c), (QList<QString>{u"tcp"_qs}));
  // The option keeps the raw value, tcp, for matching; the label is just what is shown.
  EXPECT_EQ(facets[0].label(u"tcp"_qs), u"TCP");
  EXPECT_EQ(facets[1].optionsOf(c), (QList<QString>{u"MATCH"_qs}));
  EXPECT_EQ(facets[1].label(u"MATCH"_qs), u"MATCH");
  // A flag that is off offers no option, so there is no "not MITM" choice.
  EXPECT_EQ(facets[2].optionsOf(c), QList<QString>());
  c.metadata.mitm = true;
  EXPECT_EQ(facets[2].optionsOf(c), (QList<QString>{u"MITM"_qs}));
  EXPECT_EQ(facets[3].optionsOf(c), (QList<QString>{u"curl"_qs}));
  c.rule.clear();
  c.chains = {u"GLOBAL"_qs};
  // An empty rule with the chain GLOBAL is offered under a text of its own.
  EXPECT_EQ(facets[1].optionsOf(c), (QList<QString>{u"Global mode"_qs}));
  EXPECT_TRUE(facets[4].has(c, u"GLOBAL"_qs));
  // This label function gives no answer, so label falls back to the raw option.
  RecordFacet<TrackerInfo> quiet{RecordFacetKind::app, facets[3].optionsOf,
                                 [](const QString&) -> std::optional<QString> { return std::nullopt; }};
  EXPECT_EQ(quiet.label(u"curl"_qs), u"curl");
}

TEST(RecordFilters, DnsResultFiltersTagsAndSearch) {
  DnsQuery q;
  q.domain = u"example.com"_qs;
  q.type = u"A"_qs;
  q.cached = true;
  q.rcode = u"SERVFAIL"_qs;
  q.upstream = u"1.1.1.1"_qs;
  q.answers = {u"x"_qs};
  // A cached answer and a response code other than NOERROR each give a filter.
  EXPECT_EQ(resultFilters(q), (QList<RecordFilter>{{RecordFacetKind::cache, u"Cache"_qs},
                                                   {RecordFacetKind::rcode, u"SERVFAIL"_qs}}));
  EXPECT_EQ(tags(q), (QList<QString>{u"A"_qs, u"Cache"_qs, u"SERVFAIL"_qs}));
  // The domain is followed by the same three texts that tags gives, so SERVFAIL occurs twice, once
  // as a tag and once before the upstream. Empty texts are kept.
  EXPECT_EQ(searchFields(q), (QList<QString>{u"example.com"_qs, u"A"_qs, u"Cache"_qs, u"SERVFAIL"_qs,
                                             u"SERVFAIL"_qs, u"1.1.1.1"_qs, u""_qs, u"x"_qs}));
  q.initiator = DnsQueryInitiator::rule;
  q.cached = false;
  q.rcode = u"NOERROR"_qs;
  // NOERROR and an uncached answer add no tag, which leaves the type and the initiator.
  EXPECT_EQ(tags(q), (QList<QString>{u"A"_qs, u"Rule"_qs}));
  const auto& facets = dnsQueryFacets();
  // Stops the test here if the count is off, since the lines below index the list directly.
  ASSERT_EQ(facets.size(), 4);
  EXPECT_EQ(facets[0].optionsOf(q), (QList<QString>{u"A"_qs}));
  EXPECT_EQ(facets[1].optionsOf(q), (QList<QString>{u"Rule"_qs}));
  EXPECT_EQ(facets[2].optionsOf(q), QList<QString>());
  EXPECT_EQ(facets[3].optionsOf(q), QList<QString>());
  EXPECT_EQ(facets[1].kind, RecordFacetKind::initiator);
}

}  // namespace
}  // namespace ov
