// The connection log's hot paths: one poll of 5,000 live connections with speed sampling, and a
// six-term connection query matched against 10,000 connections. Also the decoding of a
// "connection.list" answer of 5,000 connections, which runs before a poll in a background worker.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "app/models/common/date_time_field.h"
#include "app/models/connection_log.h"
#include "app/models/connection_query.h"
#include "app/models/tracker_speed_sampler.h"

namespace {

using namespace ov;

constexpr qint64 kT0 = 1714979289000000;  // µs since the epoch

const char* const kProcesses[] = {"chrome.exe", "firefox", "curl", "steam", "Telegram", "code", "spotify", "git"};
const char* const kRules[] = {"DOMAIN-SUFFIX", "GEOIP", "MATCH", "DOMAIN-KEYWORD", "PROCESS-NAME", "RULE-SET"};
const char* const kPayloads[] = {"example.com", "US", "", "video", "steam.exe", "streaming"};
const char* const kGroups[] = {"Proxy", "Streaming", "Gaming", "Auto", "GLOBAL"};

TrackerInfo makeConnection(int i, std::mt19937& rng) {
  TrackerInfo c;
  c.id = QStringLiteral("%1-4b1c-9d2e-%2").arg(i * 2654435761u, 8, 16, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
  c.start = DateTime::fromMicrosecondsSinceEpoch(kT0 + qint64(i) * 1000, true);
  c.upload = rng() % 100000;
  c.download = rng() % 1000000;
  Metadata& m = c.metadata;
  m.uid = 1000;
  m.network = (i % 5) ? QStringLiteral("tcp") : QStringLiteral("udp");
  m.sourceIP = QStringLiteral("192.168.1.%1").arg(i % 250);
  m.sourcePort = QString::number(40000 + i % 20000);
  m.destinationIP = QStringLiteral("203.0.%1.%2").arg(i % 200).arg(i % 250);
  m.destinationPort = (i % 3) ? QStringLiteral("443") : QStringLiteral("80");
  m.host = QStringLiteral("s%1.cdn%2.example%3.com").arg(i).arg(i % 37).arg(i % 11);
  m.dnsMode = DnsMode::fakeIp;
  m.process = QString::fromLatin1(kProcesses[i % 8]);
  m.processPath = QStringLiteral("/usr/lib/") + m.process;
  m.remoteDestination = m.destinationIP;
  m.destinationGeoIP = {(i % 4) ? QStringLiteral("US") : QStringLiteral("JP")};
  m.destinationIPASN = QStringLiteral("AS%1").arg(64500 + i % 30);
  c.chains = {QStringLiteral("node-%1").arg(i % 40), QString::fromLatin1(kGroups[i % 5])};
  c.rule = QString::fromLatin1(kRules[i % 6]);
  c.rulePayload = QString::fromLatin1(kPayloads[i % 6]);
  c.ruleIndex = i % 300;
  return c;
}

// The core's list as it moves from one second to the next: counters grow, a few connections
// change their rule or chain, some close and new ones open.
class CoreSimulation {
 public:
  explicit CoreSimulation(int live) : _rng(42) {
    for (int i = 0; i < live; ++i) _live.append(makeConnection(_next++, _rng));
  }

  const QList<TrackerInfo>& tick() {
    for (TrackerInfo& c : _live) {
      c.upload += _rng() % 2000;
      c.download += _rng() % 20000;
    }
    for (int k = 0; k < 25; ++k) _live[qsizetype(_rng() % _live.size())].chains[0] = QStringLiteral("node-x%1").arg(_rng() % 9);
    for (int k = 0; k < 25; ++k) {
      _live.removeAt(qsizetype(_rng() % _live.size()));
      TrackerInfo fresh = makeConnection(_next++, _rng);
      fresh.start = DateTime::fromMicrosecondsSinceEpoch(_now, true);
      _live.append(std::move(fresh));
    }
    _now += 1'000'000;
    // A decoded answer holds texts of its own, freshly written.
    _decoded = QList<TrackerInfo>();
    _decoded.reserve(_live.size());
    for (const TrackerInfo& c : _live) _decoded.append(deepCopy(c));
    return _decoded;
  }
  DateTime now() const { return DateTime::fromMicrosecondsSinceEpoch(_now, true); }

 private:
  static QString fresh(const QString& s) { return QString(s.constData(), s.size()); }
  static QList<QString> fresh(const QList<QString>& list) {
    QList<QString> out;
    for (const QString& s : list) out.append(fresh(s));
    return out;
  }
  static TrackerInfo deepCopy(const TrackerInfo& c) {
    TrackerInfo d = c;
    d.id = fresh(c.id);
    d.chains = fresh(c.chains);
    d.rule = fresh(c.rule);
    d.rulePayload = fresh(c.rulePayload);
    Metadata& m = d.metadata;
    for (QString* s : {&m.network, &m.sourceIP, &m.sourcePort, &m.destinationIP, &m.destinationPort, &m.host,
                       &m.process, &m.processPath, &m.remoteDestination, &m.destinationIPASN, &m.sourceIPASN,
                       &m.specialRules, &m.specialProxy})
      *s = fresh(*s);
    m.destinationGeoIP = fresh(m.destinationGeoIP);
    m.sourceGeoIP = fresh(m.sourceGeoIP);
    return d;
  }

  std::mt19937 _rng;
  QList<TrackerInfo> _live;
  QList<TrackerInfo> _decoded;
  int _next = 0;
  qint64 _now = kT0 + 3'600'000'000LL;
};

void BM_PollIntoConnectionLog(benchmark::State& state) {
  CoreSimulation core(int(state.range(0)));
  ConnectionLog log;
  TrackerSamples samples;
  for (int warm = 0; warm < 5; ++warm) {  // fill the log and the samples
    TrackerPollBatch batch = pollTrackerInfos(core.tick(), samples, core.now(), log.slotGenerations());
    log = log.poll(batch, core.now());
    samples = batch.samples;
  }
  qint64 fresh = 0;
  double sampleTime = 0;
  for (auto _ : state) {
    const QList<TrackerInfo> list = core.tick();  // untimed: the core's side
    const DateTime now = core.now();
    const auto begin = std::chrono::steady_clock::now();
    TrackerPollBatch batch = pollTrackerInfos(list, samples, now, log.slotGenerations());
    const auto mid = std::chrono::steady_clock::now();
    log = log.poll(batch, now);
    samples = batch.samples;
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    fresh += batch.fresh.size();
    sampleTime += std::chrono::duration<double>(mid - begin).count();
  }
  state.counters["sampling_ms"] = sampleTime * 1000 / double(state.iterations());
  state.counters["fresh/poll"] = double(fresh) / double(state.iterations());
  state.counters["active"] = double(log.activeCount());
  state.counters["kept"] = double(log.list().size());
}
BENCHMARK(BM_PollIntoConnectionLog)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same poll, with the list read the way the views read it afterwards.
void BM_PollThenList(benchmark::State& state) {
  CoreSimulation core(5000);
  ConnectionLog log;
  TrackerSamples samples;
  for (auto _ : state) {
    const QList<TrackerInfo> list = core.tick();
    const DateTime now = core.now();
    const auto begin = std::chrono::steady_clock::now();
    TrackerPollBatch batch = pollTrackerInfos(list, samples, now, log.slotGenerations());
    log = log.poll(batch, now);
    samples = batch.samples;
    benchmark::DoNotOptimize(log.list().size());
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
  }
}
BENCHMARK(BM_PollThenList)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DecodeConnectionList(benchmark::State& state) {
  std::mt19937 rng(1);
  Json list = Json::array();
  for (int i = 0; i < 5000; ++i) list.push_back(toJson(makeConnection(i, rng)));
  const std::string text = Json{{"connections", list}}.dump();
  for (auto _ : state) {
    const Json answer = Json::parse(text);
    benchmark::DoNotOptimize(trackerInfosOf(answer).size());
  }
  state.SetBytesProcessed(qint64(state.iterations()) * qint64(text.size()));
}
BENCHMARK(BM_DecodeConnectionList)->Unit(benchmark::kMillisecond);

// The per-connection hashes of a poll, alone.
void BM_ShapeHashes(benchmark::State& state) {
  CoreSimulation core(5000);
  const QList<TrackerInfo> list = core.tick();
  for (auto _ : state) {
    qint64 sum = 0;
    for (const TrackerInfo& c : list) sum += trackerShapeHash(c);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ShapeHashes)->Unit(benchmark::kMillisecond);

// Sampling alone, over the same decoded list again and again.
void BM_SampleOnly(benchmark::State& state) {
  CoreSimulation core(5000);
  ConnectionLog log;
  TrackerSamples samples;
  for (int warm = 0; warm < 3; ++warm) {
    TrackerPollBatch batch = pollTrackerInfos(core.tick(), samples, core.now(), log.slotGenerations());
    log = log.poll(batch, core.now());
    samples = batch.samples;
  }
  const QList<TrackerInfo> list = core.tick();
  const QList<qint32> generations = log.slotGenerations();
  for (auto _ : state) {
    TrackerPollBatch batch = pollTrackerInfos(list, samples, core.now(), generations);
    benchmark::DoNotOptimize(batch.fresh.size());
  }
}
BENCHMARK(BM_SampleOnly)->Unit(benchmark::kMillisecond);

QList<TrackerInfo> manyConnections(int n) {
  std::mt19937 rng(7);
  QList<TrackerInfo> out;
  for (int i = 0; i < n; ++i) out.append(makeConnection(i, rng));
  return out;
}

void matchQuery(benchmark::State& state, const QString& query) {
  const QList<TrackerInfo> connections = manyConnections(10000);
  const auto matcher = trackerInfoQueryMatcher(query);
  qint64 matched = 0;
  for (auto _ : state) {
    matched = 0;
    for (const TrackerInfo& c : connections) matched += (*matcher)(c);
    benchmark::DoNotOptimize(matched);
  }
  state.counters["matched"] = double(matched);
}

// Four conditions and two free-text terms.
void BM_MatchMixedQuery(benchmark::State& state) {
  matchQuery(state, QStringLiteral("host:example -app:=chrome.exe rule:suffix net:tcp cdn us"));
}
BENCHMARK(BM_MatchMixedQuery)->Unit(benchmark::kMillisecond);

// Six free-text terms.
void BM_MatchFreeText(benchmark::State& state) {
  matchQuery(state, QStringLiteral("example cdn1 tcp 443 node proxy"));
}
BENCHMARK(BM_MatchFreeText)->Unit(benchmark::kMillisecond);

// Six conditions.
void BM_MatchConditions(benchmark::State& state) {
  matchQuery(state, QStringLiteral("host:example host:cdn1 -app:=chrome.exe exit:proxy rule:geoip ip:203.0"));
}
BENCHMARK(BM_MatchConditions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
