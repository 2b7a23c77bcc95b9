// The connection rows over a real connection log: row order and minute groups, repeat folding,
// the row-by-row and rebuilt paths agreeing, and the frozen and paused states.
#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

#include "app/features/connection/connection_rows.h"
#include "app/features/connection/minute_rows.h"
#include "tests/app/models/tracker_fixtures.h"

namespace ov {
namespace {

using testing::connection;
using testing::kT0;

// A local wall-clock time today (relative to `base`) in µs.
qint64 localMicros(int year, int month, int day, int hour, int minute, int second) {
  return DateTime::local(year, month, day, hour, minute, second)->microsecondsSinceEpoch();
}

TrackerInfo startingAt(const QString& id, qint64 micros) {
  TrackerInfo c = connection(id);
  c.start = DateTime::fromMicrosecondsSinceEpoch(micros, true);
  return c;
}

TrackerInfo alike(const QString& id, double startSeconds) {
  TrackerInfo c = connection(id, startSeconds);
  c.metadata.host = QStringLiteral("same.example");
  c.metadata.destinationPort = QStringLiteral("443");
  c.metadata.process = QStringLiteral("curl");
  return c;
}

template <class V>
QString describe(const MinuteRow<V>& row) {
  if (const auto* h = std::get_if<MinuteHeader>(&row)) return h->label + QStringLiteral(" (%1)").arg(h->count);
  const auto& r = std::get<MinuteRecord<V>>(row);
  static const char* names[] = {"start", "middle", "end", "startAndEnd"};
  if constexpr (std::is_same_v<V, QString>)
    return r.value + u' ' + QString::fromLatin1(names[int(r.position)]);
  else
    return r.value.id + u' ' + QString::fromLatin1(names[int(r.position)]);
}

template <class V>
QList<QString> describeAll(const MinuteRows<V>& rows) {
  QList<QString> out;
  for (qsizetype i = 0; i < rows.length(); ++i) out.append(describe(rows.rowAt(i)));
  return out;
}

TEST(MinuteRows, ThreeStartsGiveTwoMinutesInLayoutOrder) {
  const DateTime now = *DateTime::local(2025, 6, 2, 12, 0, 0);
  const QList<TrackerInfo> records = {startingAt("a", localMicros(2025, 6, 2, 10, 0, 5)),
                                      startingAt("b", localMicros(2025, 6, 2, 10, 0, 40)),
                                      startingAt("c", localMicros(2025, 6, 2, 10, 1, 10))};
  const QList<QString> expected = {"a end", "b start", "10:00 (2)", "c startAndEnd", "10:01 (1)"};

  ConnectionLog log;
  log = log.open(records);
  ConnectionRows rows({.now = [now] { return now; }});
  rows.update(log);
  EXPECT_EQ(describeAll(rows), expected);

  const GroupedMinuteRows<TrackerInfo> grouped(
      recordMinuteGroups<TrackerInfo>(records, [](const TrackerInfo& t) { return t.start.microsecondsSinceEpoch(); },
                                      now),
      [](const TrackerInfo& t) { return t.id; });
  EXPECT_EQ(describeAll(grouped), expected);

  // Keys find the same rows in both models; unknown ones find nothing.
  const qint64 ten = minuteOf(localMicros(2025, 6, 2, 10, 0, 0));
  for (const MinuteRows<QString>* model : {static_cast<const MinuteRows<QString>*>(&rows)}) {
    EXPECT_EQ(model->indexOfKey(RowKey::header(ten)), 2);
    EXPECT_EQ(model->indexOfKey(RowKey::header(ten + 1)), 4);
    EXPECT_EQ(model->indexOfKey(RowKey::header(ten + 5)), std::nullopt);
    EXPECT_EQ(model->indexOfKey(RowKey::of("b")), 1);
    EXPECT_EQ(model->indexOfKey(RowKey::of("c")), 3);
  }
  EXPECT_EQ(grouped.indexOfKey(RowKey::header(ten)), 2);
  EXPECT_EQ(grouped.indexOfKey(RowKey::of("c")), 3);
  EXPECT_EQ(grouped.indexOfKey(RowKey::of("zz")), std::nullopt);

  rows.showWhere([](const TrackerInfo& t) { return t.id != u"b"; }, nullptr);
  EXPECT_EQ(rows.indexOfKey(RowKey::of("b")), std::nullopt) << "held but filtered out";
  EXPECT_EQ(describeAll(rows), (QList<QString>{"a startAndEnd", "10:00 (1)", "c startAndEnd", "10:01 (1)"}));
  EXPECT_EQ(rows.counts(), (ConnectionCounts{3, 3, 0})) << "counts cover filtered rows";
}

TEST(MinuteRows, LabelsCarryTheDateOnlyOffTheCurrentDay) {
  const qint64 lastMinute = minuteOf(localMicros(2024, 12, 31, 23, 59, 0));
  struct Case {
    DateTime now;
    QString label;
  } cases[] = {
      {*DateTime::local(2025, 1, 1, 0, 5), "12-31 23:59"},
      {*DateTime::local(2024, 12, 31, 23, 59, 30), "23:59"},
      {*DateTime::local(2025, 12, 31, 12, 0), "12-31 23:59"},  // a year later, same day of year
  };
  for (const Case& c : cases) EXPECT_EQ(recordMinuteLabel(lastMinute, c.now), c.label) << c.now.toString().toStdString();
  EXPECT_EQ(recordMinuteLabel(minuteOf(localMicros(2025, 3, 7, 9, 5, 0)), *DateTime::local(2025, 3, 7, 18)), "09:05");
}

TEST(MinuteRows, EmptyAndSingleGroups) {
  const GroupedMinuteRows<TrackerInfo> none({}, [](const TrackerInfo& t) { return t.id; });
  EXPECT_EQ(none.length(), 0);
  const GroupedMinuteRows<TrackerInfo> one(
      recordMinuteGroups<TrackerInfo>({connection("x")},
                                      [](const TrackerInfo& t) { return t.start.microsecondsSinceEpoch(); },
                                      DateTime::now()),
      [](const TrackerInfo& t) { return t.id; });
  EXPECT_EQ(one.length(), 2);
  ConnectionRows rows;
  EXPECT_EQ(rows.length(), 0);
  EXPECT_EQ(rows.counts(), ConnectionCounts{});
}

TEST(ConnectionRows, EqualStartsGoBySequence) {
  ConnectionLog log;
  log = log.open({connection("z", 5), connection("y", 5), connection("x", 1)});
  ConnectionRows rows;
  rows.update(log);
  EXPECT_EQ(rows.shownIds(), (QList<QString>{"x", "z", "y"}));
}

// Three alike connections among others, folded by their repeat key.
struct FoldFixture : ::testing::Test {
  ConnectionLog log;
  ConnectionRows rows;
  int notified = 0;
  FoldFixture() {
    log = log.open({alike("a1", 1), connection("other", 2), alike("a2", 3), alike("a3", 4)});
    rows.addListener([this] { ++notified; });
    rows.update(log);
    rows.showWhere(nullptr, trackerRepeatKeyOf);
  }
};

TEST_F(FoldFixture, ThreeAlikeShowTheNewestWithTheirCount) {
  EXPECT_EQ(rows.shownIds(), (QList<QString>{"other", "a3"}));
  EXPECT_EQ(rows.repeats(), (QHash<QString, qsizetype>{{"a3", 3}}));
}

TEST_F(FoldFixture, RemovingTheNewestLeavesTwoThenOne) {
  // The log forgets the earliest closed entries: close a3 first, then fill the closed store.
  log = log.close({"a3"}, testing::atSeconds(10));
  rows.update(log);
  QList<TrackerInfo> filler;
  for (int i = 0; i < ConnectionLog::kMaxClosed - 1; ++i) {
    TrackerInfo c = connection(testing::idOf(i), 20 + i);
    c.closedAt = testing::atSeconds(30 + i);
    filler.append(c);
  }
  log = log.open(filler);
  rows.update(log);  // a large batch
  ASSERT_TRUE(rows.repeats().contains("a3"));
  TrackerInfo last = connection("last", 5000);
  last.closedAt = testing::atSeconds(6000);
  log = log.open({last});  // a small batch: opened, and a3 removed
  rows.update(log);
  ASSERT_FALSE(rows.holds("a3"));
  EXPECT_EQ(rows.repeats(), (QHash<QString, qsizetype>{{"a2", 2}}));
  EXPECT_TRUE(rows.shownIds().contains("a2"));
  EXPECT_FALSE(rows.shownIds().contains("a1"));

  // One more leaves the group: a record that no longer matches the key moves at once.
  rows.showWhere([](const TrackerInfo& t) { return t.id != u"a2"; }, trackerRepeatKeyOf);
  EXPECT_TRUE(rows.repeats().isEmpty());
  EXPECT_TRUE(rows.shownIds().contains("a1"));
}

TEST_F(FoldFixture, AChangeThatFailsTheFilterHidesTheRowInASmallBatch) {
  rows.showWhere([](const TrackerInfo& t) { return !t.closedAt; }, trackerRepeatKeyOf);
  log = log.close({"a3"}, testing::atSeconds(10));
  rows.update(log);
  EXPECT_EQ(rows.repeats(), (QHash<QString, qsizetype>{{"a2", 2}}));
  EXPECT_EQ(rows.shownIds(), (QList<QString>{"other", "a2"}));
}

// The same changes in batches of 128 and 129 give the rows a fresh rebuild gives.
TEST(ConnectionRows, SmallAndLargeBatchesAgreeWithARebuild) {
  for (const qsizetype changes : {qsizetype(128), qsizetype(129)}) {
    for (const bool folding : {false, true}) {
      ConnectionLog log;
      QList<TrackerInfo> first;
      for (int i = 0; i < 60; ++i) first.append(i % 3 ? connection(testing::idOf(i), i) : alike(testing::idOf(i), i));
      log = log.open(first);
      ConnectionRows rows;
      rows.update(log);
      const ConnectionRows::Filter filter = [](const TrackerInfo& t) { return !t.metadata.host.startsWith(u"c1"); };
      rows.showWhere(filter, folding ? ConnectionRows::RepeatKey(trackerRepeatKeyOf) : nullptr);
      // `changes` changes: 40 closes, the rest opens (some alike, some filtered out).
      QList<QString> closing;
      for (int i = 0; i < 40; ++i) closing.append(testing::idOf(i));
      log = log.close(closing, testing::atSeconds(100));
      QList<TrackerInfo> opened;
      for (int i = 0; i < changes - 40; ++i)
        opened.append(i % 2 ? connection(testing::idOf(1000 + i), 30 + i) : alike(testing::idOf(1000 + i), 30 + i));
      log = log.open(opened);
      rows.update(log);
      ConnectionRows fresh;
      fresh.showWhere(filter, folding ? ConnectionRows::RepeatKey(trackerRepeatKeyOf) : nullptr);
      fresh.follow(log);
      EXPECT_EQ(rows.shownIds(), fresh.shownIds()) << changes << folding;
      EXPECT_EQ(rows.repeats(), fresh.repeats()) << changes << folding;
      EXPECT_EQ(rows.counts(), fresh.counts());
      EXPECT_EQ(rows.length(), fresh.length());
    }
  }
}

TEST(ConnectionRows, AnEmptyChangeListNotifiesNobodyButProds) {
  int prods = 0, notified = 0;
  ConnectionRows rows({.prod = [&] { ++prods; }});
  ConnectionLog log;
  log = log.open({connection("a")});
  rows.update(log);
  rows.addListener([&] { ++notified; });
  rows.update(log);
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(prods, 1);
}

TEST(ConnectionRows, FrozenRowsWaitAndOverflowRebuildsOnRelease) {
  ConnectionLog log;
  log = log.open({connection("seen")});
  ConnectionRows rows;
  rows.update(log);
  rows.setHovered(true);
  log = log.open({connection("w1", 1), connection("w2", 2)});
  rows.update(log);
  EXPECT_EQ(rows.shownIds(), (QList<QString>{"seen"}));
  rows.setHovered(false);
  EXPECT_EQ(rows.shownIds(), (QList<QString>{"seen", "w1", "w2"}));

  rows.setHovered(true);
  QList<TrackerInfo> burst;
  for (int i = 0; i <= ConnectionRows::kRowLimit; ++i) burst.append(connection(testing::idOf(i), 10 + i * 0.001));
  log = log.open(burst);
  rows.update(log);
  EXPECT_EQ(rows.missedCount(), ConnectionRows::kRowLimit);
  EXPECT_TRUE(rows.missedOverflow());
  rows.setHovered(false);
  EXPECT_FALSE(rows.missedOverflow());
  EXPECT_EQ(rows.shownCount(), 3 + ConnectionRows::kRowLimit + 1) << "rebuilt from the log";
}

TEST(ConnectionRows, PausedRowsKeepForgottenOnesAndStopAtTheLimit) {
  ConnectionLog log;
  TrackerInfo gone = connection("gone", 1);
  gone.closedAt = testing::atSeconds(2);
  log = log.open({gone});
  ConnectionRows rows;
  rows.update(log);
  rows.stopFollowing();
  QList<TrackerInfo> closed;
  for (int i = 0; i < ConnectionLog::kMaxClosed; ++i) {
    TrackerInfo c = connection(testing::idOf(i), 3 + i * 0.01);
    c.closedAt = testing::atSeconds(50 + i);
    closed.append(c);
  }
  log = log.open(closed);  // evicts "gone"
  rows.update(log);
  EXPECT_TRUE(rows.holds("gone")) << "paused rows keep what the log forgot";
  EXPECT_EQ(rows.counts().all, ConnectionLog::kMaxClosed + 1);

  QList<TrackerInfo> more;
  for (int i = 0; i < ConnectionRows::kRowLimit; ++i) more.append(connection(testing::idOf(10000 + i), 100 + i * 0.01));
  log = log.open(more);
  rows.update(log);
  EXPECT_EQ(rows.counts().all, ConnectionRows::kRowLimit) << "no more than the limit while paused";

  ConnectionLog restarted;  // the core restarted: the next update follows the new log
  restarted = restarted.open({connection("fresh", 500)});
  rows.update(restarted);
  EXPECT_TRUE(rows.following());
  EXPECT_EQ(rows.shownIds(), (QList<QString>{"fresh"}));
}

TEST(ConnectionRows, AtFractionRoundsToTheNearestRow) {
  ConnectionLog log;
  log = log.open({connection("a", 1), connection("b", 2), connection("c", 3), connection("d", 4), connection("e", 5)});
  ConnectionRows rows;
  EXPECT_EQ(rows.atFraction(0.5), std::nullopt);
  rows.update(log);
  EXPECT_EQ(rows.atFraction(0)->id, u"a"_qs);
  EXPECT_EQ(rows.atFraction(0.5)->id, u"c"_qs);
  EXPECT_EQ(rows.atFraction(0.375)->id, u"c"_qs);  // 1.5 rounds away from zero
  EXPECT_EQ(rows.atFraction(1)->id, u"e"_qs);
}

}  // namespace
}  // namespace ov
