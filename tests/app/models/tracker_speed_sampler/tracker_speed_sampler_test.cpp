#include "app/models/tracker_speed_sampler.h"

#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "tests/app/models/qt_printers.h"
#include "tests/app/models/tracker_fixtures.h"

namespace ov {
namespace {

using testing::atSeconds;
using testing::connection;

// Samples as the connection log would complete them: every connection matched to slot k with
// generation 0.
TrackerSamples matched(TrackerSamples s) {
  for (qsizetype k = 0; k < s.size(); ++k) {
    s.slots[k] = qint32(k);
    s.generations[k] = 0;
  }
  return s;
}

const qint64* valuesOf(const TrackerSamples& s, qsizetype k) { return s.values.constData() + 7 * k; }

TEST(PollTrackerInfos, FirstPollReturnsEveryConnectionFreshWithZeroSpeeds) {
  const QList<TrackerInfo> list = {connection(u"a"_qs, 0, 10, 20), connection(u"b"_qs, 0, 5, 0)};
  const TrackerPollBatch batch = pollTrackerInfos(list, TrackerSamples::empty(), atSeconds(1), {});
  ASSERT_EQ(batch.fresh.size(), 2);
  EXPECT_EQ(batch.freshAt, (QList<qint32>{0, 1}));
  EXPECT_EQ(batch.fresh[0].uploadSpeed, 0);
  EXPECT_EQ(batch.fresh[0].downloadSpeed, 0);
  EXPECT_EQ(batch.samples.slots, (QList<qint32>{-1, -1}));
  const qint64* v = valuesOf(batch.samples, 0);
  EXPECT_EQ((std::vector<qint64>(v, v + 7)),
            (std::vector<qint64>{10, 20, 0, 0, 10, 20, atSeconds(1).microsecondsSinceEpoch()}));
}

TEST(PollTrackerInfos, EmptyListGivesEmptyBatch) {
  const TrackerPollBatch batch =
      pollTrackerInfos({}, matched(pollTrackerInfos({connection(u"a"_qs)}, {}, atSeconds(0), {}).samples),
                       atSeconds(1), {0});
  EXPECT_TRUE(batch.fresh.isEmpty());
  EXPECT_EQ(batch.samples, TrackerSamples::empty());
}

TEST(PollTrackerInfos, SpeedsSpanAtLeastHalfASecond) {
  struct Case {
    double after;      // seconds since the base sample
    qint64 download;   // bytes received by then (1000 at the base)
    qint64 speed;      // expected download speed
    bool baseMoves;
  };
  const Case cases[] = {
      {0.4, 5000, 7, false},  // too soon: previous speed (7) and base carry over
      {1.0, 2000, 1000, true},
      {2.0, 1003, 2, true},   // 1.5 bytes per second rounds away from zero
      {0.5, 1100, 200, true},
      {1.0, 10, 0, true},     // counter went down: reset by the core
      {-3.0, 9000, 7, false}, // clock went back: treated as too soon
  };
  for (const auto& c : cases) {
    TrackerSamples base = matched(pollTrackerInfos({connection(u"a"_qs, 0, 0, 1000)}, {}, atSeconds(10), {}).samples);
    base.values[3] = 7;  // a speed measured earlier
    const TrackerPollBatch batch =
        pollTrackerInfos({connection(u"a"_qs, 0, 0, c.download)}, base, atSeconds(10 + c.after), {0});
    const qint64* v = valuesOf(batch.samples, 0);
    EXPECT_EQ(v[1], c.download) << c.after;
    EXPECT_EQ(v[3], c.speed) << c.after;
    EXPECT_EQ(v[6], c.baseMoves ? atSeconds(10 + c.after).microsecondsSinceEpoch() : atSeconds(10).microsecondsSinceEpoch())
        << c.after;
    EXPECT_EQ(v[5], c.baseMoves ? c.download : 1000) << c.after;
  }
}

TEST(PollTrackerInfos, CounterOnlyChangesAreNotFreshWhileTheSlotGenerationHolds) {
  const TrackerInfo a = connection(u"a"_qs, 0, 0, 100);
  const TrackerSamples first = matched(pollTrackerInfos({a}, {}, atSeconds(0), {}).samples);
  const TrackerInfo moved = connection(u"a"_qs, 0, 50, 900);
  TrackerPollBatch batch = pollTrackerInfos({moved}, first, atSeconds(1), {0});
  EXPECT_TRUE(batch.fresh.isEmpty());
  EXPECT_EQ(batch.samples.slots, (QList<qint32>{0}));
  EXPECT_EQ(valuesOf(batch.samples, 0)[3], 800);
  // The log evicted and reused the slot: the generation no longer matches.
  batch = pollTrackerInfos({moved}, first, atSeconds(1), {1});
  ASSERT_EQ(batch.fresh.size(), 1);
  EXPECT_EQ(batch.samples.slots, (QList<qint32>{-1}));
  EXPECT_EQ(batch.fresh[0].downloadSpeed, 800);
  EXPECT_EQ(batch.fresh[0].uploadSpeed, 50);
  // A slot the log does not have at all.
  EXPECT_EQ(pollTrackerInfos({moved}, first, atSeconds(1), {}).fresh.size(), 1);
}

TEST(PollTrackerInfos, AnyOtherChangeIsFresh) {
  const TrackerInfo a = connection(u"a"_qs, 0, 0, 100);
  const TrackerSamples first = matched(pollTrackerInfos({a}, {}, atSeconds(0), {}).samples);
  const std::vector<std::pair<const char*, std::function<void(TrackerInfo&)>>> changes = {
      {"rule", [](TrackerInfo& c) { c.rule = u"GEOIP"_qs; }},
      {"chain", [](TrackerInfo& c) { c.chains.append(u"GLOBAL"_qs); }},
      {"host", [](TrackerInfo& c) { c.metadata.host = u"other"_qs; }},
      {"closedAt", [](TrackerInfo& c) { c.closedAt = atSeconds(1); }},
      {"dnsQueries", [](TrackerInfo& c) { c.dnsQueries = {3}; }},
      {"timing", [](TrackerInfo& c) {
         c.timing = ConnectionTiming();
         c.timing->accepted = atSeconds(0);
       }},
      {"start", [](TrackerInfo& c) { c.start = atSeconds(0.000001); }},
  };
  for (const auto& [what, change] : changes) {
    TrackerInfo c = a;
    c.download = 150;
    change(c);
    EXPECT_EQ(pollTrackerInfos({c}, first, atSeconds(1), {0}).fresh.size(), 1) << what;
  }
  // Speeds from the core are not part of the shape either.
  TrackerInfo withSpeeds = a;
  withSpeeds.uploadSpeed = 5;
  EXPECT_TRUE(pollTrackerInfos({withSpeeds}, first, atSeconds(1), {0}).fresh.isEmpty());
}

TEST(PollTrackerInfos, HashesIdsOverUtf16AndShapesByValue) {
  const QString id = QString::fromUtf8("\xE4\xB8\xAD-1");  // one unit above 255, then ASCII
  TrackerInfo c = connection(id, 0, 123, 456);
  c.uploadSpeed = 9;
  const TrackerSamples s = pollTrackerInfos({c}, {}, atSeconds(0), {}).samples;
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (char16_t unit : {char16_t(0x4E2D), u'-', u'1'}) {
    h ^= unit;
    h *= 0x100000001b3ULL;
  }
  EXPECT_EQ(s.idHashes[0], qint64(h));
  // Counters and speeds are not part of the shape; everything else is.
  TrackerInfo shape = c;
  shape.upload = shape.download = 0;
  shape.uploadSpeed.reset();
  shape.downloadSpeed = 77;
  EXPECT_EQ(s.shapeHashes[0], trackerShapeHash(shape));
  TrackerInfo other = shape;
  other.metadata.sourceGeoIP = {u"LAN"_qs};
  EXPECT_NE(trackerShapeHash(other), trackerShapeHash(shape));
  other = shape;
  other.chains = {u"Proxy"_qs, u"node"_qs};  // the same texts in another order
  EXPECT_NE(trackerShapeHash(other), trackerShapeHash(shape));
}

// Texts are hashed in overlapping word loads; a unit changed anywhere, at every length that
// takes another load pattern, must still change the shape.
TEST(TrackerShapeHash, EveryUnitOfATextCounts) {
  for (int length = 1; length <= 40; ++length) {
    QString host(length, u'h');
    TrackerInfo base = connection(u"a"_qs);
    base.metadata.host = host;
    TrackerInfo same = base;
    same.metadata.host = QString(host.constData(), host.size());  // equal text, own storage
    EXPECT_EQ(trackerShapeHash(same), trackerShapeHash(base)) << length;
    for (int at = 0; at < length; ++at) {
      TrackerInfo changed = base;
      changed.metadata.host[at] = u'i';
      EXPECT_NE(trackerShapeHash(changed), trackerShapeHash(base)) << length << " at " << at;
    }
    // A unit moved from one text into the next keeps the units but not the shape.
    TrackerInfo moved = base;
    moved.metadata.host.chop(1);
    moved.metadata.process += u'h';
    EXPECT_NE(trackerShapeHash(moved), trackerShapeHash(base)) << length;
  }
}

TEST(PollTrackerInfos, MalformedPreviousSamplesCountAsEmpty) {
  TrackerSamples broken = matched(pollTrackerInfos({connection(u"a"_qs)}, {}, atSeconds(0), {}).samples);
  broken.values.resize(3);
  const TrackerPollBatch batch = pollTrackerInfos({connection(u"a"_qs)}, broken, atSeconds(1), {0});
  EXPECT_EQ(batch.fresh.size(), 1);
  EXPECT_EQ(batch.samples.slots, (QList<qint32>{-1}));
}

TEST(PollAfter, SamplesAtTheAppClocksTime) {
  FakeClock clock(testing::kT0 + 5'000'000);
  ScopedAppClock scoped(clock);
  const auto model = pollAfter({}, {});
  const TrackerPollBatch batch = model({connection(u"a"_qs)});
  EXPECT_EQ(valuesOf(batch.samples, 0)[6], testing::kT0 + 5'000'000);
}

}  // namespace
}  // namespace ov
