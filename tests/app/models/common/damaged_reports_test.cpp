// Core reports of any shape: each decodes, or fails with a JsonReadError naming the damage;
// nothing else escapes, and what decodes can be merged into a connection log.
#include <gtest/gtest.h>

#include <random>

#include "app/models/common/dns_query.h"
#include "app/models/common/log.h"
#include "app/models/common/traffic.h"
#include "app/models/connection_log.h"
#include "app/models/ip_quality.h"
#include "app/models/rule_table.h"
#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

// Source of reproducible damage. std::mt19937 yields the same sequence for the same seed on each
// platform, so a failing round comes back on the next run. The generator advances with each draw,
// so a round depends on the rounds before it, and adding or removing a draw changes the inputs
// that follow.
class Damage {
 public:
  explicit Damage(unsigned seed) : _rng(seed) {}

  Json value(int depth = 0) {
    // Cases 7 and 8 nest further values and can be drawn only at depth 0 and 1. From depth 2 on
    // the modulus is 7, which leaves scalars, so the recursion ends.
    switch (_rng() % (depth > 1 ? 7 : 9)) {
      case 0: return nullptr;
      case 1: return bool(_rng() % 2);
      case 2: {
        const std::int64_t ints[] = {0, -1, 12, std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::int64_t>::min(), 443};
        return ints[_rng() % 6];
      }
      // One past what a signed 64-bit field can hold and more, so a reader has to handle a number
      // that does not fit.
      case 3: return std::numeric_limits<std::uint64_t>::max();
      case 4: {
        const double reals[] = {12.9, -0.0, 1e308, -1e308, 5e-324, 0.5};
        return reals[_rng() % 6];
      }
      // Two case labels give texts double weight, since many fields of the reports are strings or
      // dates.
      case 5:
      case 6: {
        const char* texts[] = {"",
                               "x",
                               "2024-05-06T07:08:09Z",
                               "2024-05-06T07:08:09.123456789+05:30",
                               "2024-02-30T00:00:00Z",
                               "+275760-09-13T00:00:00Z",
                               "-271821-04-20T00:00:00Z",
                               "9999-12-31T23:59:59.999999Z",
                               "fake-ip",
                               "timeout",
                               "warning",
                               "NOERROR",
                               "\xF0\x9F\x98\x80",
                               "connections"};
        // The modulus must equal the number of entries in the array; the same holds for the two
        // number arrays above.
        return texts[_rng() % 14];
      }
      case 7: {
        Json a = Json::array();
        for (int i = int(_rng() % 3); i > 0; --i) a.push_back(value(depth + 1));
        return a;
      }
      default: {
        Json o = Json::object();
        // Keys come from k0 to k3 and may repeat, so the object can end up with fewer members than
        // the loop has turns.
        for (int i = int(_rng() % 3); i > 0; --i) o["k" + std::to_string(_rng() % 4)] = value(depth + 1);
        return o;
      }
    }
  }

  // Replaces, removes or adds one member somewhere in the object.
  void mutate(Json& j) {
    // Walks down from the root through randomly chosen object members. It stops where no object is
    // nested, and otherwise with a chance of one in three at each level. Arrays are not entered,
    // so damage treats an array member as a whole.
    Json* target = &j;
    while (true) {
      std::vector<std::string> nested;
      for (auto it = target->begin(); it != target->end(); ++it)
        if (it->is_object()) nested.push_back(it.key());
      if (nested.empty() || _rng() % 3 == 0) break;
      target = &(*target)[nested[_rng() % nested.size()]];
    }
    // The empty check has to come first: the code below takes a remainder by size() and
    // dereferences an iterator. For a non-empty object about 20% of the calls add a member, 20%
    // remove one and 60% assign a new value (4/5 split 1 to 3).
    if (target->empty() || _rng() % 5 == 0) {
      (*target)["extra" + std::to_string(_rng() % 3)] = value();
      return;
    }
    auto it = target->begin();
    std::advance(it, _rng() % target->size());
    if (_rng() % 4 == 0)
      target->erase(it.key());
    else
      *it = value();
  }

 private:
  std::mt19937 _rng;
};

// An undamaged record with the optional parts filled in, so that damage can reach them; i only
// sets the id.
Json connectionJson(int i) {
  return Json::parse(R"({"id": "c)" + std::to_string(i) + R"(", "upload": 10, "download": 20,
    "start": "2024-05-06T07:08:09.5Z",
    "metadata": {"network": "tcp", "host": "example.com", "dnsMode": "fake-ip", "destinationGeoIP": ["US"]},
    "chains": ["node", "Proxy"], "rule": "MATCH", "rulePayload": "", "closedAt": null,
    "failure": {"kind": "refused", "message": "no"},
    "timing": {"accepted": "2024-05-06T07:08:09Z", "dnsStart": 1},
    "dnsQueries": [7], "end": {"reason": "remote", "endedAt": "2024-05-06T07:09:00Z"}})");
}

template <class Read>
int countReads(const Json& base, unsigned seed, int rounds, Read read) {
  // Returns how many rounds decoded. A JsonReadError is an accepted outcome as long as it carries
  // a message; an exception of another type leaves this function and fails the test.
  Damage damage(seed);
  int decoded = 0;
  for (int round = 0; round < rounds; ++round) {
    Json j = base;
    // One, two or three changes in turn, by round % 3.
    for (int m = 1 + round % 3; m > 0; --m) damage.mutate(j);
    try {
      read(j);
      ++decoded;
    } catch (const JsonReadError& e) {
      EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
    }
  }
  return decoded;
}

TEST(DamagedReports, ConnectionsDecodeOrFailCleanlyAndMergeIntoTheLog) {
  ConnectionLog log;
  TrackerSamples samples;
  Damage damage(99);
  int decoded = 0;
  for (int round = 0; round < 3000; ++round) {
    // Ids repeat after 50 rounds, so later records meet connections the log already holds, open or
    // closed.
    Json j = connectionJson(round % 50);
    for (int m = 1 + round % 3; m > 0; --m) damage.mutate(j);
    std::optional<TrackerInfo> info;
    try {
      info = TrackerInfo::fromJson(j);
    } catch (const JsonReadError&) {
      continue;
    }
    ++decoded;
    EXPECT_EQ(TrackerInfo::fromJson(toJson(*info)).id, info->id);  // what decodes writes and reads back
    // Time moves on 100 ms per round, about five minutes over the 3000 rounds, so the log sees a
    // steadily rising clock.
    const DateTime now = DateTime::fromMicrosecondsSinceEpoch(1714979289000000 + round * 100000LL, true);
    switch (round % 4) {
      case 0: log = log.open({*info}); break;
      case 1: log = log.sync({*info}, now); break;
      case 2: {
        // The batch is computed against the slot generations of the log as it stands and applied
        // at once. Its samples are kept for the next poll, which needs the earlier figures.
        TrackerPollBatch batch = pollTrackerInfos({*info}, samples, now, log.slotGenerations());
        log = log.poll(batch, now);
        samples = batch.samples;
        break;
      }
      // Traffic arrives for a connection that was closed just before, with a negative figure in
      // it.
      default: log = log.close({info->id}, now).updateTraffic({{info->id, TrafficFigures{info->download, -5}}});
    }
    EXPECT_GE(log.activeCount(), 0);
    // The list may hold the active connections plus at most kMaxClosed closed ones, whatever the
    // damaged records contained.
    EXPECT_LE(log.list().size(), log.activeCount() + ConnectionLog::kMaxClosed);
  }
  EXPECT_GT(decoded, 300);  // the damage leaves plenty that still reads

  // Whole answers: damaged elements fail the call, odd shapes give no connections.
  Json answer{{"connections", Json::array()}};
  for (int i = 0; i < 20; ++i) answer["connections"].push_back(connectionJson(i));
  // The count is ignored here: the check is that nothing but a JsonReadError comes out.
  countReads(answer, 5, 500, [](const Json& j) { trackerInfosOf(j); });
}

TEST(DamagedReports, OtherReportsDecodeOrFailCleanly) {
  const Json dns{{"id", 3}, {"domain", "example.com"}, {"type", "A"}, {"initiator", "proxy"}, {"cached", false},
                 {"answers", {"1.1.1.1"}}, {"rcode", "NOERROR"}, {"delay", 4}, {"time", "2024-05-06T07:08:09Z"}};
  // The lower bound keeps the test meaningful, as a reader that refused each report would
  // otherwise pass.
  EXPECT_GT(countReads(dns, 1, 1000, [](const Json& j) { DnsQuery::fromJson(j); }), 100);
  EXPECT_GT(countReads(Json{{"LogLevel", "warning"}, {"Payload", "x"}}, 2, 500, [](const Json& j) { Log::fromJson(j); }),
            50);
  EXPECT_GT(countReads(Json{{"up", 1.5}, {"down", 2}}, 3, 500, [](const Json& j) { fromJson<Traffic>(j); }), 50);
  const Json quality{{"ip", "1.1.1.1"}, {"source", "companyLookup"}, {"type", "hosting"}, {"asn", 13335}, {"isTor", true}};
  EXPECT_GT(countReads(quality, 4, 1000, [](const Json& j) { IpQuality::fromJson(j); }), 100);
  const Json rules{{"rules", {{{"type", "MATCH"}, {"payload", ""}}, {{"type", "GEOIP"}, {"payload", "CN"}}}}};
  countReads(rules, 6, 500, [](const Json& j) { RuleTable::fromJson(j); });
}

}  // namespace
}  // namespace ov
