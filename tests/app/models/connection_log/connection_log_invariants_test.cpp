// Random sequences of every operation keep the log's invariants, and its two merges of a whole
// list agree.
#include <gtest/gtest.h>

#include <QSet>
#include <random>

#include "app/models/connection_log.h"
#include "tests/app/models/qt_printers.h"
#include "tests/app/models/tracker_fixtures.h"

namespace ov {
namespace {

using testing::atSeconds;

TEST(ConnectionLogInvariants, HoldUnderRandomOperations) {
  std::mt19937 rng(2026);
  ConnectionLog log;
  TrackerSamples samples;
  double now = 100;
  int nextId = 0;
  QList<TrackerInfo> live;  // what the core reports as open
  QHash<QString, qint64> seqs;
  qint64 lastSeq = -1;

  for (int step = 0; step < 1500; ++step) {
    now += (rng() % 10) * 0.25;
    // The core: connections start (some late, some at equal times), move, change, and end.
    for (int k = int(rng() % 6); k > 0; --k) {
      const double start = (rng() % 5 == 0) ? now - double(rng() % 30) : now - (rng() % 3) * 0.5;
      live.append(testing::connection(testing::idOf(nextId++), start, 0, 0));
    }
    for (TrackerInfo& c : live) {
      c.download += rng() % 3000;
      if (rng() % 50 == 0) c.rule = QStringLiteral("R%1").arg(rng() % 3);
      if (rng() % 80 == 0) c.closedAt = atSeconds(now);  // the core reports a close time
    }
    const ConnectionLog before = log;
    const qint64 beforeVersion = log.version();
    QHash<QString, std::shared_ptr<const TrackerInfo>> recordsBefore;
    log.visitRecords([&](const std::shared_ptr<const TrackerInfo>& r, qint64) { recordsBefore.insert(r->id, r); });
    switch (rng() % 7) {
      case 0:
      case 1: {
        TrackerPollBatch batch = pollTrackerInfos(live, samples, atSeconds(now), log.slotGenerations());
        log = log.poll(batch, atSeconds(now));
        samples = batch.samples;
        break;
      }
      case 2: log = log.sync(live, atSeconds(now)); break;
      case 3:
        if (!live.isEmpty()) log = log.open({live[qsizetype(rng() % live.size())]});
        break;
      case 4:
        if (!live.isEmpty()) log = log.close({live[qsizetype(rng() % live.size())].id, u"unknown"_qs}, atSeconds(now));
        break;
      case 5:
        if (!live.isEmpty()) {
          const TrackerInfo& c = live[qsizetype(rng() % live.size())];
          log = log.updateTraffic({{c.id, TrafficFigures{c.download + 1, c.upload}}});
        }
        break;
      default:
        if (rng() % 20 == 0) log = log.closeAll(atSeconds(now));
    }
    live.removeIf([](const TrackerInfo& c) { return c.closedAt.has_value(); });
    while (live.size() > 300) live.removeFirst();

    // Versions move by one exactly when something changed, over the same store.
    ASSERT_TRUE(log.sharesStoreWith(before));
    ASSERT_TRUE(log.version() == beforeVersion || log.version() == beforeVersion + 1);
    if (log.version() == beforeVersion) {
      ASSERT_EQ(log, before);
    }
    const auto changes = log.changesSince(beforeVersion);
    ASSERT_TRUE(changes.has_value());
    if (log.version() == beforeVersion) {
      ASSERT_TRUE(changes->isEmpty());
    }

    // Each entry's shared record: the entry in log order with its sequence number, equal to it
    // but for counters and speeds, and the same object exactly while no change record names it.
    QSet<QString> named;
    for (const ConnectionChange& c : *changes) named.insert(c.id);
    const QList<TrackerInfo> entries = log.list();
    qsizetype at = 0;
    log.visitRecords([&](const std::shared_ptr<const TrackerInfo>& r, qint64 seq) {
      ASSERT_LT(at, entries.size());
      TrackerInfo live = entries[at++];
      ASSERT_EQ(seq, *log.seqOf(live.id));
      ASSERT_EQ(log.recordOf(live.id), r);
      live.upload = r->upload;
      live.download = r->download;
      live.uploadSpeed = r->uploadSpeed;
      live.downloadSpeed = r->downloadSpeed;
      ASSERT_EQ(*r, live) << "step " << step;
      const auto kept = recordsBefore.constFind(r->id);
      if (kept != recordsBefore.cend()) {
        ASSERT_EQ(*kept == r, !named.contains(r->id)) << "step " << step << " " << r->id.toStdString();
      }
    });
    ASSERT_EQ(at, entries.size());

    // Log order by start, then sequence; open ones counted; closed ones bounded.
    const QList<TrackerInfo> list = log.list();
    qsizetype open = 0;
    qsizetype closed = 0;
    const qint64 seqBefore = lastSeq;
    for (qsizetype i = 0; i < list.size(); ++i) {
      const TrackerInfo& c = list[i];
      const qint64 seq = *log.seqOf(c.id);
      if (i > 0) {
        const TrackerInfo& p = list[i - 1];
        ASSERT_TRUE(p.start < c.start || (p.start == c.start && *log.seqOf(p.id) < seq))
            << "step " << step << " at " << i;
      }
      if (!seqs.contains(c.id) || seqs.value(c.id) != seq) {
        ASSERT_GT(seq, seqBefore) << "sequence numbers only rise";
        lastSeq = std::max(lastSeq, seq);
        seqs.insert(c.id, seq);
      }
      if (c.isOpen())
        ++open;
      else
        ++closed;
    }
    ASSERT_EQ(open, log.activeCount()) << "step " << step;
    ASSERT_LE(closed, ConnectionLog::kMaxClosed);
    ASSERT_EQ(log.slotGenerations().size() >= list.size(), true);
  }
  EXPECT_GT(nextId, 3000);
  EXPECT_TRUE(log.forgottenBy().has_value());
  EXPECT_EQ(log.recordOf(u"unknown"_qs), nullptr);
}

// A poll that keeps the log's speeds merges as `sync` over the same list, through every event
// between polls, while a sampling reader writes speeds and shapes of its own in between (each
// reader, seeing another's merge in the poll count, then treats no slot as known).
TEST(ConnectionLogInvariants, PollKeepingSpeedsMergesAsSync) {
  std::mt19937 rng(32);
  ConnectionLog synced;
  ConnectionLog polled;
  struct Reader {
    TrackerSamples samples;
    qint32 pollCount = 0;
    ConnectionLog poll(const ConnectionLog& log, const QList<TrackerInfo>& live, double now, PollSpeeds speeds) {
      const QList<qint32> generations = log.pollCount() == pollCount ? log.slotGenerations() : QList<qint32>();
      TrackerPollBatch batch = pollTrackerInfos(live, samples, atSeconds(now), generations);
      const ConnectionLog next = log.poll(batch, atSeconds(now), speeds);
      samples = batch.samples;
      pollCount = next.pollCount();
      return next;
    }
  };
  Reader keeping, samplingOfSynced, samplingOfPolled;
  double now = 100;
  int nextId = 0;
  QList<TrackerInfo> live;
  for (int step = 0; step < 1500; ++step) {
    now += (rng() % 8) * 0.25;
    for (int k = int(rng() % 5); k > 0; --k) {
      TrackerInfo c = testing::connection(testing::idOf(nextId++), now - (rng() % 4) * 0.5);
      if (rng() % 4 == 0) c.dnsQueries = {qint64(rng() % 9)};
      live.append(c);
    }
    for (TrackerInfo& c : live) {
      c.download += rng() % 3;  // often unmoved
      if (rng() % 40 == 0) c.rule = QStringLiteral("R%1").arg(rng() % 2);  // and back again
      if (rng() % 90 == 0) c.closedAt = atSeconds(now);
    }
    const qint64 syncedVersion = synced.version();
    const qint64 polledVersion = polled.version();
    switch (rng() % 6) {
      case 0:
      case 1:
        synced = synced.sync(live, atSeconds(now));
        polled = keeping.poll(polled, live, now, PollSpeeds::kept);
        break;
      case 2:
        synced = samplingOfSynced.poll(synced, live, now, PollSpeeds::sampled);
        polled = samplingOfPolled.poll(polled, live, now, PollSpeeds::sampled);
        break;
      case 3:
        if (!live.isEmpty()) {
          TrackerInfo c = live[qsizetype(rng() % live.size())];
          c.dnsQueries = {qint64(50 + step)};
          synced = synced.open({c});
          polled = polled.open({c});
        }
        break;
      case 4:
        if (!live.isEmpty()) {
          const TrackerInfo& c = live[qsizetype(rng() % live.size())];
          synced = synced.updateTraffic({{c.id, TrafficFigures{c.download + 7, c.upload}}});
          polled = polled.updateTraffic({{c.id, TrafficFigures{c.download + 7, c.upload}}});
        }
        break;
      default:
        if (!live.isEmpty()) {
          const QString id = live[qsizetype(rng() % live.size())].id;
          synced = synced.close({id}, atSeconds(now));
          polled = polled.close({id}, atSeconds(now));
        }
    }
    live.removeIf([](const TrackerInfo& c) { return c.closedAt.has_value(); });
    while (live.size() > 200) live.removeFirst();

    ASSERT_EQ(polled.list(), synced.list()) << "step " << step;
    ASSERT_EQ(polled.version() - polledVersion, synced.version() - syncedVersion) << "step " << step;
    ASSERT_EQ(polled.changesSince(polledVersion), synced.changesSince(syncedVersion)) << "step " << step;
  }
  EXPECT_GT(nextId, 2000);
}

}  // namespace
}  // namespace ov
