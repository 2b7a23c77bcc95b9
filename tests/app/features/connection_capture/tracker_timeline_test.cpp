// The connection timeline: its events from a connection's timing, queries, rule and chain, the
// standing rule index, and the time labels of the rows.

#include "app/features/connection/tracker_timeline.h"

#include <gtest/gtest.h>

#include "app/common/l10n_labels.h"
#include "app/common/json_text.h"

namespace ov {
namespace {

const AppLocalizationsEn kTimelineTexts;

// Local time is used because the row labels show the local clock, so the expected texts hold in
// whatever time zone the tests run.
DateTime localAt(int hour, int minute, int second, int millisecond) {
  return *DateTime::local(2024, 5, 6, hour, minute, second, millisecond);
}

// A proxied TCP connection to example.com:443 with a full timing record, accepted at 10:00:00.
TrackerInfo connection() {
  TrackerInfo info;
  info.id = QStringLiteral("c1");
  info.upload = 1536;
  info.download = 2048;
  info.start = localAt(10, 0, 0, 0);
  info.metadata.network = QStringLiteral("tcp");
  info.metadata.host = QStringLiteral("example.com");
  info.metadata.destinationIP = QStringLiteral("2001:db8::1");
  info.metadata.destinationPort = QStringLiteral("443");
  info.metadata.dnsMode = DnsMode::fakeIp;
  // The node comes first and the group the rule points to comes last; the Node row and the rule's
  // arrow are read from these two ends.
  info.chains = {QStringLiteral("HK 01"), QStringLiteral("Proxy")};
  info.rule = QStringLiteral("DOMAIN-SUFFIX");
  info.rulePayload = QStringLiteral("example.com");
  ConnectionTiming timing;
  // The numbers that follow are microseconds counted from this moment. DNS takes 13500 - 1000 =
  // 12500, or 12.5 ms, and the dial takes 86400 - 20000 = 66400, or 66.4 ms.
  timing.accepted = info.start;
  timing.dnsStart = 1000;
  timing.dnsEnd = 13500;
  timing.routed = 14000;
  timing.dialStart = 20000;
  timing.dialEnd = 86400;
  info.timing = timing;
  return info;
}

DnsQuery query(qint64 id, const QString& type, QList<QString> answers, bool cached = false) {
  DnsQuery q;
  q.id = id;
  q.domain = QStringLiteral("example.com");
  q.type = type;
  q.answers = std::move(answers);
  q.rcode = QStringLiteral("NOERROR");
  q.cached = cached;
  q.delay = 7;
  return q;
}

QList<QString> titles(const QList<TimelineEvent>& events) {
  QList<QString> out;
  for (const auto& e : events) out.append(e.title);
  return out;
}

QList<QString> noteTexts(const TimelineEvent& event) {
  QList<QString> out;
  for (const auto& n : event.notes) out.append(n.text);
  return out;
}

TEST(TrackerTimeline, OpenProxiedConnectionWithLinkedQueries) {
  const TrackerInfo info = connection();
  Group group;
  group.type = GroupType::URLTest;
  group.name = QStringLiteral("Proxy");
  // The rows keep the order of this list, so AAAA comes before A.
  const QList<DnsQuery> linked{query(2, QStringLiteral("AAAA"), {QStringLiteral("2001:db8::1")}),
                               query(1, QStringLiteral("A"), {QStringLiteral("198.18.0.7")}, true)};
  // The 85 is the node's delay and the 4 is the rule's zero-based index, which the row shows as
  // #5.
  const auto events = trackerTimelineEvents(kTimelineTexts, info, 85, linked, group, 4);
  ASSERT_EQ(titles(events), (QList<QString>{"DNS", "DNS", "Rule", "Node", "Connection", "Status"}));

  EXPECT_EQ(events[0].value, QStringLiteral("AAAA → 2001:db8::1"));
  EXPECT_EQ(noteTexts(events[0]), (QList<QString>{"fake-ip mapping", "7 ms"}));
  // A cached answer gets an additional note between the mode and the delay.
  EXPECT_EQ(noteTexts(events[1]), (QList<QString>{"fake-ip mapping", "Cache", "7 ms"}));
  // The linked queries carry no start time here, so the row uses the connection's dnsStart: 1000
  // microseconds after 10:00:00.
  EXPECT_EQ(events[1].time, localAt(10, 0, 0, 1));

  EXPECT_EQ(events[2].value, QStringLiteral("DOMAIN-SUFFIX,example.com"));
  EXPECT_EQ(noteTexts(events[2]), (QList<QString>{"#5", "→ Proxy"}));
  EXPECT_EQ(events[3].value, QStringLiteral("HK 01"));
  EXPECT_EQ(noteTexts(events[3]), (QList<QString>{"URLTest", "Delay 85 ms"}));
  // The destination address is preferred to the host name, and an IPv6 address is put in brackets
  // to keep its colons apart from the port.
  EXPECT_EQ(events[4].value, QStringLiteral("TCP [2001:db8::1]:443"));
  EXPECT_EQ(noteTexts(events[4]), (QList<QString>{"Handshake 66 ms"}));
  EXPECT_EQ(events[4].mark, RailMark::step);

  const TimelineEvent& status = events[5];
  // While the connection is open its duration keeps changing, so the row holds a function that
  // takes the current duration text instead of a fixed value.
  ASSERT_TRUE(status.valueOf);
  EXPECT_EQ(status.valueOf(QStringLiteral("1:05")), QStringLiteral("Active 1:05"));
  EXPECT_EQ(noteTexts(status), (QList<QString>{"Download 2KB", "Upload 1.5KB"}));
  EXPECT_TRUE(status.live);
  EXPECT_EQ(status.mark, RailMark::end);
  // An open connection has no end time; its live flag is what makes the label below read "Now".
  EXPECT_EQ(status.time, std::nullopt);

  const auto labels = timelineTimeLabels(kTimelineTexts, info, events);
  ASSERT_TRUE(labels);
  // The first row shows the full clock, and later rows within the same second show only the
  // milliseconds. They follow the timing record: routed at .014, dialStart at .020 and dialEnd at
  // .086.
  EXPECT_EQ(*labels, (QList<QString>{"10:00:00", ".001", ".014", ".020", ".086", "Now"}));
}

TEST(TrackerTimeline, DnsRowWithoutQueriesDirectConnectionsAndNoTiming) {
  TrackerInfo info = connection();
  // With a single entry in the chain there is no separate node to show, so the Node row disappears
  // and the rule points straight at DIRECT.
  info.chains = {QStringLiteral("DIRECT")};
  const auto events = trackerTimelineEvents(kTimelineTexts, info, std::nullopt, {}, std::nullopt, std::nullopt);
  ASSERT_EQ(titles(events), (QList<QString>{"DNS", "Rule", "Connection", "Status"}));
  // With no linked queries the DNS row falls back to the host name, and its duration comes from
  // the timing record.
  EXPECT_EQ(events[0].value, QStringLiteral("example.com"));
  EXPECT_EQ(noteTexts(events[0]), (QList<QString>{"fake-ip mapping", "13 ms"}));  // 12.5 ms away from zero
  EXPECT_EQ(noteTexts(events[1]), (QList<QString>{"→ DIRECT"}));

  // Without timing there is no DNS duration; without a DNS mode either, no DNS row at all.
  info.timing.reset();
  info.metadata.dnsMode = DnsMode::normal;
  const auto untimed = trackerTimelineEvents(kTimelineTexts, info, std::nullopt, {}, std::nullopt, std::nullopt);
  EXPECT_EQ(titles(untimed), (QList<QString>{"Rule", "Connection", "Status"}));
  EXPECT_EQ(untimed[1].value, QStringLiteral("TCP [2001:db8::1]:443"));
  EXPECT_TRUE(untimed[1].notes.isEmpty());
  EXPECT_EQ(timelineTimeLabels(kTimelineTexts, info, untimed), std::nullopt);  // not even "Now"

  // Without a destination address the Connection row shows the host name instead.
  info.metadata.destinationIP.clear();
  info.metadata.dnsMode = DnsMode::hosts;
  info.timing = connection().timing;
  const auto byHost = trackerTimelineEvents(kTimelineTexts, info, std::nullopt, {}, std::nullopt, std::nullopt);
  EXPECT_EQ(noteTexts(byHost[0]), (QList<QString>{"From hosts", "13 ms"}));
  EXPECT_EQ(byHost[2].value, QStringLiteral("TCP example.com:443"));
}

TEST(TrackerTimeline, FailedAndClosedConnections) {
  TrackerInfo failed = connection();
  failed.failure = ConnectionFailure{ConnectionFailureKind::refused, QStringLiteral("connection refused")};
  failed.closedAt = localAt(10, 0, 2, 500);
  const auto events = trackerTimelineEvents(kTimelineTexts, failed, std::nullopt, {}, std::nullopt, std::nullopt);
  // The Connection row stands directly before the closing Status row, whatever rows precede it.
  const TimelineEvent& conn = events[events.size() - 2];
  ASSERT_EQ(conn.notes.size(), 2);
  // The kind of failure comes first in the error tone, and the detailed message follows in the
  // neutral one.
  EXPECT_EQ(conn.notes[0], (TonedText{label(ConnectionFailureKind::refused), RecordTone::error}));
  EXPECT_EQ(conn.notes[1], (TonedText{QStringLiteral("connection refused"), RecordTone::neutral}));
  EXPECT_EQ(conn.mark, RailMark::error);
  const TimelineEvent& status = events.last();
  EXPECT_EQ(status.mark, RailMark::error);
  EXPECT_FALSE(status.live);
  EXPECT_EQ(status.valueOf(QStringLiteral("2 s")), QStringLiteral("Closed 2 s"));
  EXPECT_EQ(status.time, failed.closedAt);
  // The close falls in a later second than the row before it, so the label is a full clock time
  // again, without the 500 ms.
  EXPECT_EQ(timelineTimeLabels(kTimelineTexts, failed, events)->last(), QStringLiteral("10:00:02"));

  TrackerInfo ended = connection();
  ended.closedAt = localAt(10, 0, 3, 0);
  // The recorded end, at 2.9 s, differs from closedAt at 3.0 s so that the check below can tell
  // which one the Status row uses: the recorded end wins.
  ended.end = ConnectionEnd{ConnectionEndReason::remote, localAt(10, 0, 2, 900), {}};
  const TimelineEvent endStatus = trackerTimelineEvents(kTimelineTexts, ended, std::nullopt, {}, std::nullopt, std::nullopt).last();
  EXPECT_EQ(endStatus.mark, RailMark::end);
  EXPECT_EQ(endStatus.time, ended.end->endedAt);
  // The reason for the end is placed ahead of the traffic totals.
  EXPECT_EQ(noteTexts(endStatus), (QList<QString>{*label(ConnectionEndReason::remote), "Download 2KB", "Upload 1.5KB"}));

  ended.end->reason = ConnectionEndReason::failed;  // no label of its own, and a failure
  const TimelineEvent failedEnd = trackerTimelineEvents(kTimelineTexts, ended, std::nullopt, {}, std::nullopt, std::nullopt).last();
  EXPECT_EQ(failedEnd.mark, RailMark::error);
  EXPECT_EQ(noteTexts(failedEnd), (QList<QString>{"Download 2KB", "Upload 1.5KB"}));

  ended.timing.reset();  // a closed connection's status has a time only with timing
  EXPECT_EQ(trackerTimelineEvents(kTimelineTexts, ended, std::nullopt, {}, std::nullopt, std::nullopt).last().time, std::nullopt);
}

TEST(TrackerTimeline, TimeLabelsWithinOneSecond) {
  // The timing record from connection() matters here: without one the function returns no labels
  // at all.
  TrackerInfo info = connection();
  QList<TimelineEvent> events(4);
  events[0].time = localAt(10, 0, 0, 120);
  events[1].time = localAt(10, 0, 0, 480);
  // A new second brings back the full clock, and its 10 ms are left out.
  events[2].time = localAt(10, 0, 1, 10);
  // A row with neither a time nor the live flag gets an empty label, which keeps the labels
  // aligned with the rows.
  events[3].live = false;
  EXPECT_EQ(timelineTimeLabels(kTimelineTexts, info, events), (QList<QString>{"10:00:00", ".480", "10:00:01", ""}));
}

TEST(TrackerTimeline, LinkedQueriesStandingRuleAndTexts) {
  QList<DnsQuery> list;
  for (qint64 id = 1; id <= 6; ++id) list.append(query(id, QStringLiteral("A"), {}));
  QList<qint64> ids;
  for (const DnsQuery& q : linkedDnsQueries(list, {2, 5, 9})) ids.append(*q.id);
  // The list is walked from its end, so id 5 comes before id 2 although the ids were given the
  // other way round. Id 9 matches nothing and is skipped.
  EXPECT_EQ(ids, (QList<qint64>{5, 2}));
  // The walk stops once as many queries as ids were taken: the older repeat of id 5 is not seen.
  list.prepend(query(5, QStringLiteral("AAAA"), {}));
  EXPECT_EQ(linkedDnsQueries(list, {5}).size(), 1);
  EXPECT_EQ(linkedDnsQueries(list, {5}).first().type, QStringLiteral("A"));
  EXPECT_TRUE(linkedDnsQueries(list, {}).isEmpty());

  TrackerInfo info = connection();
  // The index was recorded earlier, and the table may have changed since. It stands only if the
  // rule at that position still has the connection's type and payload.
  info.ruleIndex = 1;
  const RuleTable table = RuleTable::fromJson(parseJsonText(QStringLiteral(
      R"({"rules":[{"type":"MATCH","payload":""},{"type":"DOMAIN-SUFFIX","payload":"example.com"}]})")));
  const RuleTable moved = RuleTable::fromJson(parseJsonText(QStringLiteral(
      R"({"rules":[{"type":"DOMAIN-SUFFIX","payload":"example.com"},{"type":"MATCH","payload":""}]})")));
  EXPECT_EQ(standingRuleIndex(info, table), 1);
  // The same rule now sits at index 0, but the table is not searched for it: a mismatch at the
  // recorded position gives no index.
  EXPECT_EQ(standingRuleIndex(info, moved), std::nullopt);
  EXPECT_EQ(standingRuleIndex(info, std::nullopt), std::nullopt);
  info.ruleIndex.reset();
  EXPECT_EQ(standingRuleIndex(info, table), std::nullopt);

  struct Millis {
    qint64 from, to;
    const char* text;
  };
  // The inputs are microseconds, and halves round away from zero in both directions: 1499 gives 1
  // ms, 1500 gives 2 ms and -1500 gives -2 ms.
  for (const Millis m : {Millis{0, 1499, "1 ms"}, Millis{0, 1500, "2 ms"}, Millis{1500, 0, "-2 ms"}, Millis{10, 10, "0 ms"}})
    EXPECT_EQ(timelineMilliseconds(m.from, m.to), QLatin1String(m.text));

  EXPECT_EQ(dnsModeLabel(kTimelineTexts, DnsMode::redirHost), QStringLiteral("redir-host"));
  // The normal mode has nothing to report, so it has no label, the same as an unknown mode.
  EXPECT_EQ(dnsModeLabel(kTimelineTexts, DnsMode::normal), std::nullopt);
  EXPECT_EQ(dnsModeLabel(kTimelineTexts, std::nullopt), std::nullopt);

  TrackerInfo global;
  // With no rule recorded, the chain decides the text: ending in GLOBAL it reads as global mode,
  // otherwise as having no rule.
  global.chains = {QStringLiteral("HK 01"), QStringLiteral("GLOBAL")};
  EXPECT_EQ(trackerRuleLine(kTimelineTexts, global), QStringLiteral("Global mode"));
  global.chains = {QStringLiteral("DIRECT")};
  EXPECT_EQ(trackerRuleLine(kTimelineTexts, global), QStringLiteral("No rule"));
  global.rule = QStringLiteral("MATCH");
  // An empty payload leaves out the comma, so only the rule type is shown.
  EXPECT_EQ(trackerRuleLine(kTimelineTexts, global), QStringLiteral("MATCH"));
}

}  // namespace
}  // namespace ov
