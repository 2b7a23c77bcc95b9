/*
 * Checks a connection log whose operations return a log value and leave the one they were called
 * on as it was, so a test keeps the version from before a step and compares entries and change
 * records after it. Connections reach the log through events (`open`, `close`, `updateTraffic`),
 * whole lists (`sync`) or polls, which go through a batch of samples and slot generations. Values
 * derived from one log share a store, and a step that changes nothing must return an equal value.
 * The larger tests fill the limits of 2000 closed, 2000 evicted and 8192 change records exactly,
 * then step one past them.
 */
#include "app/models/connection_log.h"

#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"
#include "tests/app/models/tracker_fixtures.h"

namespace ov {
namespace {

using testing::at;
using testing::atSeconds;
using testing::connection;
using testing::idOf;
using Kind = ConnectionChangeKind;

// Ids come in the order of `list()`, by start and then by arrival, so the ordering tests can
// compare them with a plain list.
QList<QString> idsOf(const ConnectionLog& log) {
  QList<QString> ids;
  for (const auto& c : log.list()) ids.append(c.id);
  return ids;
}

// `changesSince` gives nullopt when it cannot answer for that version. The expectation reports
// that, so the empty list returned in its place cannot pass unnoticed where a test expects no
// changes.
QList<ConnectionChange> changesOf(const ConnectionLog& log, qint64 since) {
  auto changes = log.changesSince(since);
  EXPECT_TRUE(changes.has_value());
  return changes.value_or(QList<ConnectionChange>());
}

// The close time is set before the log sees the connection, so one `open` books it as closed at
// once. The eviction tests use this to fill the closed limit in a single operation.
TrackerInfo closedConnection(const QString& id, double start, double closedAt) {
  TrackerInfo c = connection(id, start);
  c.closedAt = atSeconds(closedAt);
  return c;
}

// Polls as the connections page does: samples against the last accepted batch, then merges.
struct Poller {
  // Basis for the next batch: earlier counters to take speeds from, and the slots and generations
  // that tell which entries are already known. It belongs to one log, since slots mean nothing in
  // another.
  TrackerSamples samples;
  ConnectionLog poll(const ConnectionLog& log, const QList<TrackerInfo>& list, const DateTime& now) {
    TrackerPollBatch batch = pollTrackerInfos(list, samples, now, log.slotGenerations());
    ConnectionLog next = log.poll(batch, now);
    // Must come after the merge: `poll` writes into the batch the slots it gave to new
    // connections. Copied earlier, the samples would not know those slots and the next poll would
    // have to read the connections whole again.
    samples = batch.samples;
    return next;
  }
};

// Two fresh logs are both empty and at version 0 and still differ, because equality also asks for
// the same store. A copy of a value stays equal to it and must hash alike.
TEST(ConnectionLog, NewLogIsEmptyAndOnlyEqualToItsOwnValues) {
  const ConnectionLog a;
  const ConnectionLog b;
  EXPECT_EQ(a.version(), 0);
  EXPECT_EQ(a.maxClosed(), 2000);
  EXPECT_TRUE(a.list().isEmpty());
  EXPECT_EQ(a.activeCount(), 0);
  EXPECT_EQ(a.forgottenBy(), std::nullopt);
  EXPECT_NE(a, b);  // separate stores
  const ConnectionLog a1 = a.open({connection(u"x"_qs)});
  EXPECT_NE(a1, a);
  EXPECT_TRUE(a1.sharesStoreWith(a));
  EXPECT_FALSE(a1.sharesStoreWith(b));
  EXPECT_EQ(a1, ConnectionLog(a1));
  EXPECT_EQ(qHash(a1), qHash(ConnectionLog(a1)));
}

TEST(ConnectionLog, OperationsThatChangeNothingReturnTheSameValue) {
  const ConnectionLog log = ConnectionLog().open({connection(u"a"_qs, 0), connection(u"b"_qs, 0)});
  // Compares the value, its version and its change records, so a step that wrote a record or
  // raised the version without a visible effect would fail too. `what` names the step in the
  // failure message.
  const auto same = [&](const ConnectionLog& next, const char* what) {
    EXPECT_EQ(next, log) << what;
    EXPECT_EQ(next.version(), log.version()) << what;
    EXPECT_EQ(changesOf(next, log.version()), QList<ConnectionChange>()) << what;
  };
  same(log.close({u"nope"_qs}, atSeconds(5)), "close unknown");
  same(log.open({connection(u"a"_qs, 0)}), "open known");
  same(log.sync({connection(u"a"_qs, 0), connection(u"b"_qs, 0)}, atSeconds(5)), "sync unchanged");
  // Covers two ways of changing nothing: figures equal to those already held, and an id the log
  // does not know, which must not create an entry.
  same(log.updateTraffic({{u"a"_qs, TrafficFigures{0, 0}}, {u"zz"_qs, TrafficFigures{9, 9}}}), "traffic unchanged");
  TrackerPollBatch empty;
  // Both connections started at 0 and are 0.5 seconds old, so the empty batch may not close them.
  same(log.poll(empty, atSeconds(0.5)), "poll within the grace second");

  const ConnectionLog closed = log.close({u"a"_qs}, atSeconds(5));
  EXPECT_EQ(closed.version(), log.version() + 1);
  EXPECT_EQ(changesOf(closed, log.version()), (QList<ConnectionChange>{{u"a"_qs, Kind::closed}}));
  // The second close names a later time, 6 instead of 5. Getting the same value back shows that
  // the first close time stands.
  EXPECT_EQ(closed.close({u"a"_qs}, atSeconds(6)), closed);
  // Only b is still open here. The second `closeAll` then finds nothing to close and must not make
  // a new version.
  const ConnectionLog all = closed.closeAll(atSeconds(7));
  EXPECT_EQ(all.closeAll(atSeconds(8)), all);
  EXPECT_EQ(all.activeCount(), 0);
}

// The limit is strict: at time 10, exact is 1 second old and stays open, older is 1.000001 seconds
// old and closes, young is 0.5 seconds old and stays. Both ways of merging a whole list must agree
// on this.
TEST(ConnectionLog, MissingConnectionsCloseOnlyAfterTheirFirstSecond) {
  ConnectionLog log = ConnectionLog().open(
      {connection(u"exact"_qs, 9), connection(u"older"_qs, 8.999999), connection(u"young"_qs, 9.5)});
  const DateTime now = atSeconds(10);
  for (int viaPoll = 0; viaPoll < 2; ++viaPoll) {
    TrackerPollBatch empty;
    const ConnectionLog next = viaPoll ? log.poll(empty, now) : log.sync({}, now);
    EXPECT_EQ(next.activeCount(), 2) << viaPoll;
    EXPECT_TRUE(next[u"exact"_qs] && next[u"exact"_qs]->isOpen());
    EXPECT_EQ(next[u"older"_qs]->closedAt, now);
    EXPECT_EQ(changesOf(next, log.version()), (QList<ConnectionChange>{{u"older"_qs, Kind::closed}}));
    // Gives the second round the same entries in a store of its own, from which no later value has
    // been derived yet.
    log = ConnectionLog().open(
        {connection(u"exact"_qs, 9), connection(u"older"_qs, 8.999999), connection(u"young"_qs, 9.5)});
  }
}

TEST(ConnectionLog, SyncMergesReportsAndClosesTheMissing) {
  ConnectionLog log;
  // The figures after the start are upload, then download: a begins with upload 1 and download 2.
  log = log.sync({connection(u"a"_qs, 0, 1, 2), connection(u"b"_qs, 1)}, atSeconds(2));
  EXPECT_EQ(idsOf(log), (QList<QString>{u"a"_qs, u"b"_qs}));
  EXPECT_EQ(changesOf(log, 0), (QList<ConnectionChange>{{u"a"_qs, Kind::opened}, {u"b"_qs, Kind::opened}}));
  TrackerInfo a = connection(u"a"_qs, 0, 10, 20);
  a.rule = u"GEOIP"_qs;
  const qint64 v = log.version();
  log = log.sync({a}, atSeconds(3));
  // a is reported with a new rule and gets a change record. b, started at 1 and now 2 seconds old,
  // is missing and closes. Records for reported connections come before those for missing ones.
  EXPECT_EQ(changesOf(log, v),
            (QList<ConnectionChange>{{u"a"_qs, Kind::changed}, {u"b"_qs, Kind::closed}}));
  EXPECT_EQ(log[u"a"_qs]->rule, u"GEOIP");
  EXPECT_EQ(log[u"a"_qs]->download, 20);
  EXPECT_EQ(log.activeCount(), 1);
  // Counters alone make a new value but no change record.
  const qint64 v2 = log.version();
  a.upload = 11;
  log = log.sync({a}, atSeconds(3));
  EXPECT_EQ(log.version(), v2 + 1);
  EXPECT_EQ(changesOf(log, v2), QList<ConnectionChange>());
  EXPECT_EQ(log[u"a"_qs]->upload, 11);
  // An empty list closes every open connection past its first second.
  log = log.sync({}, atSeconds(4));
  EXPECT_EQ(log.activeCount(), 0);
}

// An unset speed in a report means not told, not zero, so it must not wipe a speed the log holds.
// Counters in the same report are still taken: download goes from 1 to 3 while its speed stays 6.
TEST(ConnectionLog, ReportsWithoutSpeedsKeepTheKnownOnesAndClosingClearsThem) {
  TrackerInfo a = connection(u"a"_qs, 0, 1, 1);
  a.uploadSpeed = 5;
  a.downloadSpeed = 6;
  ConnectionLog log = ConnectionLog().sync({a}, atSeconds(1));
  log = log.sync({connection(u"a"_qs, 0, 2, 3)}, atSeconds(1));
  EXPECT_EQ(log[u"a"_qs]->uploadSpeed, 5);
  EXPECT_EQ(log[u"a"_qs]->downloadSpeed, 6);
  EXPECT_EQ(log[u"a"_qs]->download, 3);
  log = log.close({u"a"_qs}, atSeconds(2));
  EXPECT_EQ(log[u"a"_qs]->uploadSpeed, std::nullopt);
  EXPECT_EQ(log[u"a"_qs]->downloadSpeed, std::nullopt);
  EXPECT_EQ(log[u"a"_qs]->closedAt, atSeconds(2));
}

TEST(ConnectionLog, ReportedCloseTimeClosesTheEntryInTheBookkeeping) {
  // A poll or sync that carries the core's close time must close the entry: counted as closed,
  // in the closed order (so eviction reaches it), with a close record.
  for (int viaPoll = 0; viaPoll < 2; ++viaPoll) {
    Poller poller;
    ConnectionLog log = ConnectionLog().open({connection(u"a"_qs, 0), connection(u"b"_qs, 0)});
    log = poller.poll(log, {connection(u"a"_qs, 0), connection(u"b"_qs, 0)}, atSeconds(1));
    TrackerInfo reported = connection(u"a"_qs, 0, 7, 8);
    reported.closedAt = atSeconds(1.5);
    const qint64 v = log.version();
    log = viaPoll ? poller.poll(log, {reported, connection(u"b"_qs, 0)}, atSeconds(2))
                  : log.sync({reported, connection(u"b"_qs, 0)}, atSeconds(2));
    EXPECT_EQ(log.activeCount(), 1) << viaPoll;
    // Exactly one record: the counters moved in the same report, but the close is not accompanied
    // by a change record.
    EXPECT_EQ(changesOf(log, v), (QList<ConnectionChange>{{u"a"_qs, Kind::closed}})) << viaPoll;
    EXPECT_EQ(log[u"a"_qs]->closedAt, atSeconds(1.5));
    EXPECT_EQ(log[u"a"_qs]->download, 8);
    EXPECT_EQ(log[u"a"_qs]->downloadSpeed, std::nullopt);
    // Closed once: a later close or report changes nothing.
    EXPECT_EQ(log.close({u"a"_qs}, atSeconds(3)), log);
    // It is the first closed connection, so the first to be evicted.
    QList<TrackerInfo> more;
    // Together with a these make 2001 closed connections, one over the limit, so one entry has to
    // go. b is open and does not count towards the limit.
    for (int i = 0; i < 2000; ++i) more.append(closedConnection(idOf(i), 1, 1.6));
    log = log.open(more);
    EXPECT_EQ(log[u"a"_qs], std::nullopt) << viaPoll;
    // An evicted entry is gone from lookup by id and from the list, but `lastOf` still answers
    // with its final state.
    EXPECT_EQ(log.lastOf(u"a"_qs)->closedAt, atSeconds(1.5));
    EXPECT_EQ(log.list().size(), 2001);  // b and the 2000 closed
  }
}

// The core's record of a close, as the closing traffic item carries it.
TrackerInfo coreRecord(const QString& id, double closedAt, ConnectionEndReason reason,
                       std::optional<ConnectionFailureKind> failure = std::nullopt) {
  // Counters of 99 match no entry in these tests, so it would show if a close took its counters
  // from this record.
  TrackerInfo c = connection(id, 0, 99, 99);
  c.closedAt = atSeconds(closedAt);
  c.end = ConnectionEnd{reason, atSeconds(closedAt), u"why"_qs};
  if (failure) c.failure = ConnectionFailure{*failure, u"refused by peer"_qs};
  ConnectionTiming timing;
  timing.accepted = atSeconds(0);
  timing.dialStart = 10;
  timing.dialEnd = 1'000'010;
  c.timing = timing;
  return c;
}

TEST(ConnectionLog, TheCoresCloseRecordTellsHowAnOpenEntryEnded) {
  // The entry holds DNS id 7 and its close record below holds 8, which lets the test tell whose
  // ids survive.
  TrackerInfo withQueries = connection(u"q"_qs, 0);
  withQueries.dnsQueries = {7};
  ConnectionLog log = ConnectionLog()
                          .open({connection(u"a"_qs, 0, 1, 2), connection(u"bare"_qs, 0), withQueries})
                          .updateTraffic({{u"a"_qs, TrafficFigures{20, 10}}});
  const qint64 v = log.version();
  TrackerInfo record = coreRecord(u"q"_qs, 3.5, ConnectionEndReason::local);
  record.dnsQueries = {8};
  // Four cases in one call: a full record with a failure, a bare id that falls back to the time
  // passed in, a record with other DNS ids, and an id unknown to the log, which is ignored.
  log = log.close({{u"a"_qs, coreRecord(u"a"_qs, 3, ConnectionEndReason::failed, ConnectionFailureKind::refused)},
                   {u"bare"_qs, std::nullopt},
                   {u"q"_qs, record},
                   {u"gone"_qs, coreRecord(u"gone"_qs, 3, ConnectionEndReason::remote)}},
                  atSeconds(5));
  // Three entries close in one operation, yet the version moves by one: versions count operations
  // that changed something, not the records they wrote.
  EXPECT_EQ(log.version(), v + 1);
  EXPECT_EQ(log.activeCount(), 0);
  EXPECT_EQ(changesOf(log, v), (QList<ConnectionChange>{{u"a"_qs, Kind::closed}, {u"bare"_qs, Kind::closed},
                                                        {u"q"_qs, Kind::closed}}));
  const TrackerInfo a = *log[u"a"_qs];
  EXPECT_EQ(a.closedAt, atSeconds(3));  // the core's clock, not the app's
  ASSERT_TRUE(a.end && a.failure && a.timing);
  EXPECT_EQ(a.end->reason, ConnectionEndReason::failed);
  EXPECT_EQ(a.failure->kind, ConnectionFailureKind::refused);
  EXPECT_EQ(a.failure->message, u"refused by peer"_qs);
  EXPECT_EQ(*a.timing->dialEnd - *a.timing->dialStart, 1'000'000);
  // Counters come from the traffic figures, which arrive before the close.
  EXPECT_EQ(a.download, 20);
  EXPECT_EQ(a.upload, 10);
  EXPECT_EQ(log[u"bare"_qs]->closedAt, atSeconds(5));
  EXPECT_FALSE(log[u"bare"_qs]->end.has_value());
  EXPECT_EQ(log[u"q"_qs]->dnsQueries, QList<qint64>{7});  // the entry's own DNS ids stay
  EXPECT_EQ(log[u"q"_qs]->end->reason, ConnectionEndReason::local);
  EXPECT_EQ(log[u"gone"_qs], std::nullopt);
}

TEST(ConnectionLog, TheCoresCloseRecordCorrectsAnEntryAPollClosedFirst) {
  // A poll misses a connection that the core has closed before its close event arrives: the
  // entry closes at the app's clock, then takes the core's account as a change.
  TrackerInfo withQueries = connection(u"a"_qs, 0);
  withQueries.dnsQueries = {7, 9};
  ConnectionLog log = ConnectionLog().open({withQueries, connection(u"b"_qs, 0)});
  log = log.sync({connection(u"b"_qs, 0)}, atSeconds(4));
  ASSERT_EQ(log[u"a"_qs]->closedAt, atSeconds(4));
  const qsizetype active = log.activeCount();
  const qint64 v = log.version();
  const TrackerInfo record = coreRecord(u"a"_qs, 3.2, ConnectionEndReason::core);
  log = log.close({{u"a"_qs, record}}, atSeconds(6));
  // The entry was already booked closed by the sync, so the record is `changed`. A second `closed`
  // would tell a reader following the records of a close that did not happen again, and the open
  // count must not drop twice.
  EXPECT_EQ(changesOf(log, v), (QList<ConnectionChange>{{u"a"_qs, Kind::changed}}));
  EXPECT_EQ(log.activeCount(), active);
  // The time set by the sync, 4, gives way to the core's 3.2. The 6 passed to `close` is not used,
  // because the record brings its own time.
  EXPECT_EQ(log[u"a"_qs]->closedAt, atSeconds(3.2));
  EXPECT_EQ(log[u"a"_qs]->end->reason, ConnectionEndReason::core);
  EXPECT_EQ(log[u"a"_qs]->dnsQueries, (QList<qint64>{7, 9}));
  EXPECT_EQ(log[u"a"_qs]->timing, record.timing);
  // The same record again, or a bare close, changes nothing.
  EXPECT_EQ(log.close({{u"a"_qs, record}}, atSeconds(7)), log);
  EXPECT_EQ(log.close({{u"a"_qs, std::nullopt}}, atSeconds(7)), log);
  // Still booked closed once: it is evicted first.
  QList<TrackerInfo> more;
  // a and these 2000 exceed the limit by one. Had the correction booked a a second time, the
  // closed order and its count would no longer match the entries.
  for (int i = 0; i < 2000; ++i) more.append(closedConnection(idOf(i), 1, 5));
  log = log.open(more);
  EXPECT_EQ(log[u"a"_qs], std::nullopt);
  EXPECT_EQ(log.lastOf(u"a"_qs)->end->reason, ConnectionEndReason::core);
}

TEST(ConnectionLog, KeepsTheLatest2000ClosedAndRemembers2000Evicted) {
  QList<TrackerInfo> first;
  for (int i = 0; i < 2000; ++i) first.append(connection(idOf(i), 0));
  // Exactly 2000 closed connections fill the limit without passing it, so nothing is evicted and
  // `forgottenBy` is still unset.
  ConnectionLog log = ConnectionLog().open(first).closeAll(atSeconds(10));
  EXPECT_EQ(log.list().size(), 2000);
  EXPECT_EQ(log.forgottenBy(), std::nullopt);

  log = log.open({connection(u"x"_qs, 1)});
  const qint64 v = log.version();
  log = log.close({u"x"_qs}, atSeconds(11));
  // One operation closes x and, with 2001 closed, evicts c0. The record of the close comes before
  // that of the removal it causes.
  EXPECT_EQ(changesOf(log, v), (QList<ConnectionChange>{{u"x"_qs, Kind::closed}, {u"c0"_qs, Kind::removed}}));
  EXPECT_EQ(log[u"c0"_qs], std::nullopt);
  EXPECT_EQ(log.seqOf(u"c0"_qs), std::nullopt);
  EXPECT_EQ(log.lastOf(u"c0"_qs)->closedAt, atSeconds(10));
  // The time is that of the evicted connection's close, 10, not 11, when the eviction happened.
  EXPECT_EQ(log.forgottenBy(), atSeconds(10));
  EXPECT_EQ(log.list().size(), 2000);
  // c0 to c1999 and x took 2001 slots. Eviction empties slot 0 but does not shrink the list, since
  // the other entries keep their slot numbers; it raises the slot's generation from 0 to 1, so
  // samples taken for c0 no longer fit.
  EXPECT_EQ(log.slotGenerations().size(), 2001);
  EXPECT_EQ(log.slotGenerations()[0], 1);

  // The next append takes the freed slot, and the poll sees its raised generation.
  TrackerPollBatch batch = pollTrackerInfos({connection(u"y"_qs, 12)}, {}, atSeconds(12), log.slotGenerations());
  log = log.poll(batch, atSeconds(12));
  EXPECT_EQ(batch.samples.slots, (QList<qint32>{0}));
  EXPECT_EQ(batch.samples.generations, (QList<qint32>{1}));
  EXPECT_EQ(log.slotGenerations().size(), 2001);
  // Slots are reused, sequence numbers are not: c0 to c1999 have 0 to 1999, x has 2000, and y
  // takes 2001 although it sits in slot 0.
  EXPECT_EQ(*log.seqOf(u"y"_qs), 2001);

  // 2000 further evictions push c0 out of the memory of evicted connections too.
  QList<TrackerInfo> later;
  // Before this, 2000 are closed: c1 to c1999 and x. Adding 2000 more evicts exactly those, and
  // with c0 that makes 2001 evicted, one more than is remembered, so c0 drops out while c1 stays.
  for (int i = 0; i < 2000; ++i) later.append(closedConnection(u"late"_qs + QString::number(i), 13, 14));
  log = log.open(later);
  EXPECT_EQ(log.lastOf(u"c0"_qs), std::nullopt);
  EXPECT_TRUE(log.lastOf(u"c1"_qs).has_value());
  EXPECT_EQ(log.lastOf(u"x"_qs)->closedAt, atSeconds(11));
  EXPECT_EQ(log.list().size(), 2001);  // y is still open
  EXPECT_EQ(log.activeCount(), 1);
}

TEST(ConnectionLog, ForgottenConnectionsAreIgnoredByPollsButReopenedByEvents) {
  QList<TrackerInfo> closed;
  // The loop runs to 2000 inclusive, giving 2001 closed connections, so c0 is evicted at once but
  // still remembered.
  for (int i = 0; i <= 2000; ++i) closed.append(closedConnection(idOf(i), i * 0.001, 1));
  ConnectionLog log = ConnectionLog().open(closed);
  ASSERT_EQ(log[u"c0"_qs], std::nullopt);
  ASSERT_TRUE(log.lastOf(u"c0"_qs).has_value());
  const TrackerInfo again = connection(u"c0"_qs, 0);
  // A whole list may still name a connection the log has already evicted. Taking it as new would
  // bring a closed connection back as open, so lists pass over remembered ids.
  EXPECT_EQ(log.sync({again}, atSeconds(0.5)), log);
  TrackerPollBatch batch = pollTrackerInfos({again}, {}, atSeconds(0.5), log.slotGenerations());
  EXPECT_EQ(log.poll(batch, atSeconds(0.5)), log);
  // Slot -1 marks a sampled connection that has no entry in the log.
  EXPECT_EQ(batch.samples.slots, (QList<qint32>{-1}));
  log = log.open({again});
  // Reopened by an event, c0 is a new entry: it gets the next number after 0 to 2000, not its old
  // 0.
  EXPECT_EQ(*log.seqOf(u"c0"_qs), 2001);
  EXPECT_TRUE(log[u"c0"_qs]->isOpen());
  EXPECT_EQ(log.activeCount(), 1);
}

TEST(ConnectionLog, LateArrivalsTakeTheirPlaceByStart) {
  ConnectionLog log = ConnectionLog().open({connection(u"a"_qs, 10), connection(u"b"_qs, 20)});
  // c arrives last but started at 15, between a at 10 and b at 20, so it is inserted in the
  // middle.
  log = log.open({connection(u"c"_qs, 15)});
  EXPECT_EQ(idsOf(log), (QList<QString>{u"a"_qs, u"c"_qs, u"b"_qs}));
  log = log.open({connection(u"d"_qs, 10)});  // same start as a: after it
  EXPECT_EQ(idsOf(log), (QList<QString>{u"a"_qs, u"d"_qs, u"c"_qs, u"b"_qs}));
  // Several late ones in one operation: sorted by start, equal starts in arrival order.
  log = log.sync({connection(u"e"_qs, 30), connection(u"f"_qs, 5), connection(u"g"_qs, 15), connection(u"h"_qs, 5)},
                 atSeconds(1));
  EXPECT_EQ(idsOf(log), (QList<QString>{u"f"_qs, u"h"_qs, u"a"_qs, u"d"_qs, u"c"_qs, u"g"_qs, u"b"_qs, u"e"_qs}));
  // Sequence numbers follow arrival, never reused.
  EXPECT_EQ(*log.seqOf(u"a"_qs), 0);
  // Arrival order is a, b, c, d, then e, f, g, h, giving 0 to 7. Moving an entry to its place by
  // start does not renumber it.
  EXPECT_EQ(*log.seqOf(u"d"_qs), 3);
  EXPECT_EQ(*log.seqOf(u"h"_qs), 7);
  EXPECT_EQ(log[u"f"_qs]->id, u"f");
}

TEST(ConnectionLog, ChangesSinceAVersion) {
  ConnectionLog log;
  // One `open` per connection, so each makes its own version and its own record: version n opened
  // the connection with index n - 1.
  for (int i = 0; i < 8200; ++i) log = log.open({connection(idOf(i), i)});
  EXPECT_EQ(log.version(), 8200);
  EXPECT_EQ(changesOf(log, 8200), QList<ConnectionChange>());
  // A version the log has not reached cannot be answered either, which differs from the empty
  // answer for the current version.
  EXPECT_EQ(log.changesSince(8201), std::nullopt);
  EXPECT_EQ(changesOf(log, 8199), (QList<ConnectionChange>{{u"c8199"_qs, Kind::opened}}));
  // 8 records were dropped (versions 1 to 8): asking from before version 8 cannot be answered.
  EXPECT_EQ(log.changesSince(7), std::nullopt);
  // Versions 9 to 8200 hold 8192 records, all that are kept, so 8 is the oldest version that can
  // be asked from. The first of them, version 9, opened c8.
  EXPECT_EQ(changesOf(log, 8).size(), 8192);
  EXPECT_EQ(changesOf(log, 8).front(), (ConnectionChange{u"c8"_qs, Kind::opened}));
}

TEST(ConnectionLog, UpdateTrafficWritesCountersWithoutRecords) {
  ConnectionLog log = ConnectionLog().open({connection(u"a"_qs, 0, 1, 2), closedConnection(u"b"_qs, 0, 1)});
  // Download 2 and upload 1 are what a already holds, so this is the same value.
  EXPECT_EQ(log.updateTraffic({{u"a"_qs, TrafficFigures{2, 1}}}), log);
  const ConnectionLog next = log.updateTraffic({{u"a"_qs, TrafficFigures{200, 100}}, {u"b"_qs, TrafficFigures{5, 6}}});
  EXPECT_EQ(next.version(), log.version() + 1);
  EXPECT_EQ(changesOf(next, log.version()), QList<ConnectionChange>());
  EXPECT_EQ(next[u"a"_qs]->upload, 100);
  EXPECT_EQ(next[u"a"_qs]->download, 200);
  EXPECT_EQ(next[u"b"_qs]->download, 5);  // closed entries take their final counters too
  // The list must show the same counters as lookup by id.
  EXPECT_EQ(next.list()[0].download, 200);
}

TEST(ConnectionLog, DnsQueryIdsFromEvents) {
  ConnectionLog log = ConnectionLog().open({connection(u"a"_qs)});
  TrackerInfo withIds = connection(u"a"_qs);
  withIds.dnsQueries = {3, 4};
  const ConnectionLog next = log.open({withIds});
  EXPECT_EQ(changesOf(next, log.version()), (QList<ConnectionChange>{{u"a"_qs, Kind::changed}}));
  EXPECT_EQ(next[u"a"_qs]->dnsQueries, (QList<qint64>{3, 4}));
  withIds.dnsQueries = {9};
  // Ids are taken only while the entry has none: 9 neither replaces 3 and 4 nor joins them.
  EXPECT_EQ(next.open({withIds}), next);
  // A poll report without ids keeps the known ones.
  const ConnectionLog synced = next.sync({connection(u"a"_qs, 0, 5, 5)}, atSeconds(1));
  EXPECT_EQ(synced[u"a"_qs]->dnsQueries, (QList<qint64>{3, 4}));
}

// The core tells a connection again when its dial fails after it was routed.
TEST(ConnectionLog, AFailureToldAfterTheConnectionIsTaken) {
  // The entry starts without a failure, which is the only state in which a later report may supply
  // one.
  ConnectionLog log = ConnectionLog().open({connection(u"a"_qs)});
  TrackerInfo failed = connection(u"a"_qs);
  failed.failure = ConnectionFailure{ConnectionFailureKind::refused, u"connect to 127.0.0.1:9: Connection refused"_qs};
  const ConnectionLog next = log.open({failed});
  EXPECT_EQ(changesOf(next, log.version()), (QList<ConnectionChange>{{u"a"_qs, Kind::changed}}));
  EXPECT_EQ(next[u"a"_qs]->failure, failed.failure);
  // The first failure told stands; a report without one changes nothing.
  TrackerInfo other = failed;
  other.failure = ConnectionFailure{ConnectionFailureKind::timeout, u"later"_qs};
  EXPECT_EQ(next.open({other}), next);
  EXPECT_EQ(next.open({connection(u"a"_qs)}), next);
}

TEST(ConnectionLog, ResolvedByIsNewestFirstAndMemoised) {
  auto withQueries = [](const char* id, double start, QList<qint64> queries) {
    TrackerInfo c = connection(QString::fromLatin1(id), start);
    c.dnsQueries = std::move(queries);
    return c;
  };
  ConnectionLog log = ConnectionLog().open({withQueries("a", 0, {5}), withQueries("b", 1, {5, 6}), withQueries("c", 2, {6})});
  const QList<QString> first = log.resolvedBy(5);
  EXPECT_EQ(first, (QList<QString>{u"b"_qs, u"a"_qs}));
  // `isSharedWith` compares storage, not contents, so it shows that the remembered list was handed
  // out and not an equal one built again.
  EXPECT_TRUE(log.resolvedBy(5).isSharedWith(first));
  EXPECT_EQ(log.resolvedBy(7), QList<QString>());
  // A change record that leaves the answer alone keeps the very same list.
  log = log.open({connection(u"d"_qs, 3)});
  EXPECT_EQ(log.resolvedBy(7), QList<QString>());
  const QList<QString> again = log.resolvedBy(5);
  EXPECT_EQ(again, first);
  // Unlike d, e carries query 5, so the remembered answer is out of date and must be rebuilt, with
  // e first as the latest start.
  log = log.open({withQueries("e", 4, {5})});
  EXPECT_EQ(log.resolvedBy(5), (QList<QString>{u"e"_qs, u"b"_qs, u"a"_qs}));
}

TEST(ConnectionLog, PollsTakeCountersFromSamplesAndReadOnlyFreshRecords) {
  Poller poller;
  ConnectionLog log;
  log = poller.poll(log, {connection(u"a"_qs, 0, 0, 0), connection(u"b"_qs, 0, 0, 0)}, atSeconds(1));
  EXPECT_EQ(changesOf(log, 0), (QList<ConnectionChange>{{u"a"_qs, Kind::opened}, {u"b"_qs, Kind::opened}}));
  EXPECT_EQ(poller.samples.slots, (QList<qint32>{0, 1}));
  // The first poll has no earlier sample to measure from, so the speed is known and 0, not unset.
  EXPECT_EQ(log[u"a"_qs]->downloadSpeed, 0);

  // Counters only: a new value without change records, counters and speeds from the samples.
  qint64 v = log.version();
  // One second after the first poll, upload moved by 500 and download by 1000, which are also the
  // speeds expected below.
  log = poller.poll(log, {connection(u"a"_qs, 0, 500, 1000), connection(u"b"_qs, 0, 0, 0)}, atSeconds(2));
  EXPECT_EQ(log.version(), v + 1);
  EXPECT_EQ(changesOf(log, v), QList<ConnectionChange>());
  EXPECT_EQ(log[u"a"_qs]->download, 1000);
  EXPECT_EQ(log[u"a"_qs]->downloadSpeed, 1000);
  EXPECT_EQ(log[u"a"_qs]->uploadSpeed, 500);
  EXPECT_EQ(log.list()[0].download, 1000);

  // Nothing moved: the same value.
  const ConnectionLog before = log;
  // Only 0.2 seconds have passed. For the value to stay the same the speeds must stay too, so a
  // standstill this short does not pull them down to 0.
  log = poller.poll(log, {connection(u"a"_qs, 0, 500, 1000), connection(u"b"_qs, 0, 0, 0)}, atSeconds(2.2));
  EXPECT_EQ(log, before);

  // A changed rule is fresh; b is missing and closed at the poll's time.
  TrackerInfo a = connection(u"a"_qs, 0, 500, 3000);
  a.rule = u"GEOIP"_qs;
  v = log.version();
  log = poller.poll(log, {a}, atSeconds(3));
  EXPECT_EQ(changesOf(log, v), (QList<ConnectionChange>{{u"a"_qs, Kind::changed}, {u"b"_qs, Kind::closed}}));
  EXPECT_EQ(log[u"b"_qs]->closedAt, atSeconds(3));
  // Download went from 1000 to 3000 and the speed is measured from the sample at time 2: 2000 over
  // 1 second. Measured from the poll at 2.2 it would be 2500.
  EXPECT_EQ(log[u"a"_qs]->downloadSpeed, 2000);
  EXPECT_EQ(log.activeCount(), 1);
}

// The polls on the open entry come before a is 1 second old. Their batches report nothing the log
// accepts, and a later time would close a as missing and hide what is tested.
TEST(ConnectionLog, PollIgnoresSamplesOfReusedOrClosedSlots) {
  ConnectionLog log = ConnectionLog().open({connection(u"a"_qs, 0, 1, 1)});
  TrackerPollBatch batch = pollTrackerInfos({connection(u"a"_qs, 0, 1, 1)}, {}, atSeconds(0.5), log.slotGenerations());
  log = log.poll(batch, atSeconds(0.5));
  // A sample that names slot 0 with a stale generation, and one past the slots.
  TrackerPollBatch stale;
  stale.samples = batch.samples;
  // Slot 0 has not been reused, so generation 7 does not match and the 999 written below must not
  // reach the entry.
  stale.samples.generations[0] = 7;
  stale.samples.values[1] = 999;
  EXPECT_EQ(log.poll(stale, atSeconds(0.6)), log);
  TrackerPollBatch outside;
  outside.samples = batch.samples;
  // The log has a single slot, so slot 40 must be skipped, not used as an index.
  outside.samples.slots[0] = 40;
  EXPECT_EQ(log.poll(outside, atSeconds(0.7)), log);
  // A closed slot takes no samples either.
  log = log.close({u"a"_qs}, atSeconds(0.8));
  TrackerPollBatch onClosed;
  onClosed.samples = batch.samples;
  onClosed.samples.values[1] = 999;
  EXPECT_EQ(log.poll(onClosed, atSeconds(0.9)), log);
  EXPECT_EQ(log[u"a"_qs]->download, 1);
}

// A reader new to the log (a page opened again) starts from the shapes of its last poll: what
// only moved is taken from the counters, what changed is read whole, the speeds start afresh.
// Shapes older than another kind of merge are none.
TEST(ConnectionLog, ANewReaderStartsFromTheShapesOfTheLastPoll) {
  // One round per case. c is new to the log in the reader's poll, so it is fresh in each; a and b
  // are fresh only if the shapes do not vouch for them.
  struct Case {
    const char* name;
    bool syncedBetween;  // another list merged whole after the last poll, with b under GEOIP
    QString bRule;       // b's rule in the core's list of the new reader's poll
    QList<QString> fresh;
  };
  const QList<Case> cases = {
      {"nothing between, b's rule changed", false, u"GEOIP"_qs, {u"b"_qs, u"c"_qs}},
      {"nothing between, nothing but counters moved", false, u"MATCH"_qs, {u"c"_qs}},
      {"a whole list merged between, b's rule taken back", true, u"MATCH"_qs, {u"a"_qs, u"b"_qs, u"c"_qs}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Poller old;
    ConnectionLog log;
    log = old.poll(log, {connection(u"a"_qs, 0, 0, 100), connection(u"b"_qs, 0)}, atSeconds(1));
    log = old.poll(log, {connection(u"a"_qs, 0, 0, 1100), connection(u"b"_qs, 0)}, atSeconds(2));
    ASSERT_EQ(log[u"a"_qs]->downloadSpeed, 1000);
    if (k.syncedBetween) {
      TrackerInfo b = connection(u"b"_qs, 0);
      b.rule = u"GEOIP"_qs;
      // The log now holds GEOIP for b while the last poll saw MATCH. Were the old shapes kept, a
      // reader finding MATCH again would take b as unchanged and leave GEOIP in the log, so this
      // merge has to drop them.
      log = log.sync({connection(u"a"_qs, 0, 0, 1100), b}, atSeconds(2.5));
      ASSERT_EQ(log[u"b"_qs]->rule, u"GEOIP");
      EXPECT_TRUE(log.lastPollShapes().idHashes.isEmpty());
    } else {
      EXPECT_TRUE(log.lastPollShapes().values.isEmpty()) << "shapes alone: no basis for speeds";
      EXPECT_EQ(log.lastPollShapes().slots, old.samples.slots);
    }

    Poller reader{log.lastPollShapes()};
    TrackerInfo b = connection(u"b"_qs, 0);
    b.rule = k.bRule;
    const QList<TrackerInfo> list = {connection(u"a"_qs, 0, 0, 6100), b, connection(u"c"_qs, 6)};
    // Runs the steps of `Poller::poll` by hand, because the test needs to see which connections
    // the batch reads whole. The samples must then be taken over by hand too, after the merge.
    TrackerPollBatch batch = pollTrackerInfos(list, reader.samples, atSeconds(7), log.slotGenerations());
    QList<QString> fresh;
    for (const TrackerInfo& f : batch.fresh) fresh.append(f.id);
    EXPECT_EQ(fresh, k.fresh);
    log = log.poll(batch, atSeconds(7));
    reader.samples = batch.samples;
    EXPECT_EQ(log[u"a"_qs]->download, 6100);
    // Download moved from 1100 to 6100 in 5 seconds. A speed of 1000 here would mean that old
    // counters were used as a basis.
    EXPECT_EQ(log[u"a"_qs]->downloadSpeed, 0) << "no speed over the time the reader was away";
    EXPECT_EQ(log[u"b"_qs]->rule, k.bRule);
    EXPECT_TRUE(log[u"c"_qs].has_value());
    // From 6100 at time 7 to 7100 at time 8, measured against the reader's own first poll.
    log = reader.poll(log, {connection(u"a"_qs, 0, 0, 7100), b, connection(u"c"_qs, 6)}, atSeconds(8));
    EXPECT_EQ(log[u"a"_qs]->downloadSpeed, 1000) << "its own samples count from its first poll";
  }
}

}  // namespace
}  // namespace ov
