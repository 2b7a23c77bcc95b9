// The connection log's hot paths: one poll of 5,000 live connections with speed sampling, with
// and without decoding the core's "connection.list" answer from its JSON text (the general JSON
// tree and the fast reader side by side, and the floors of the other readers considered), and
// connection queries matched against the records as a user meets them after a poll.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <chrono>
#include <random>

#include "app/features/connection/condition_filters.h"
#include "app/features/connection/connection_rows.h"
#include "app/features/connection/dns_query_feed.h"
#include "app/features/connection/minute_rows.h"
#include "app/features/connection/record_sort.h"
#include "app/models/common/connection_list_reader.h"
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
    _text.reset();
    // A decoded answer holds texts of its own, freshly written.
    _decoded = QList<TrackerInfo>();
    _decoded.reserve(_live.size());
    for (const TrackerInfo& c : _live) _decoded.append(deepCopy(c));
    return _decoded;
  }
  DateTime now() const { return DateTime::fromMicrosecondsSinceEpoch(_now, true); }
  // The answer of the last tick as the core sends it.
  const std::string& answerText() {
    if (!_text) {
      Json list = Json::array();
      for (const TrackerInfo& c : _live) list.push_back(toJson(c));
      _text = Json{{"connections", std::move(list)}}.dump();
    }
    return *_text;
  }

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
  std::optional<std::string> _text;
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

// ---- decoding the answer of 5,000 connections ----

std::string answerOf(int n) {
  std::mt19937 rng(1);
  Json list = Json::array();
  for (int i = 0; i < n; ++i) list.push_back(toJson(makeConnection(i, rng)));
  return Json{{"connections", list}}.dump();
}

void decodeWith(benchmark::State& state, QList<TrackerInfo> (*decode)(const std::string&)) {
  const std::string text = answerOf(5000);
  for (auto _ : state) benchmark::DoNotOptimize(decode(text).size());
  state.SetBytesProcessed(qint64(state.iterations()) * qint64(text.size()));
  state.counters["MB"] = double(text.size()) / 1e6;
}

QList<TrackerInfo> decodeGeneral(const std::string& text) { return trackerInfosOf(Json::parse(text)); }
QList<TrackerInfo> decodeFast(const std::string& text) { return trackerInfosOfText(text); }

// Before: the general JSON tree, then the record readers over it.
void BM_DecodeConnectionList(benchmark::State& state) { decodeWith(state, decodeGeneral); }
BENCHMARK(BM_DecodeConnectionList)->Unit(benchmark::kMillisecond);

// After: the fast reader, records out.
void BM_DecodeConnectionListFast(benchmark::State& state) { decodeWith(state, decodeFast); }
BENCHMARK(BM_DecodeConnectionListFast)->Unit(benchmark::kMillisecond);

// Floor of any reader on the general parser's events: its lexer and parser alone, every event
// dropped (a reader building records costs more).
struct DroppingSax {
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};
void BM_DecodeFloorSaxEventsOnly(benchmark::State& state) {
  const std::string text = answerOf(5000);
  for (auto _ : state) {
    DroppingSax sax;
    benchmark::DoNotOptimize(Json::sax_parse(text, &sax));
  }
  state.SetBytesProcessed(qint64(state.iterations()) * qint64(text.size()));
}
BENCHMARK(BM_DecodeFloorSaxEventsOnly)->Unit(benchmark::kMillisecond);

// Floor of an on-demand reader as this build compiles it (simdjson's on-demand front end takes
// the kernel chosen at compile time, named in the label): every value visited, nothing built.
void visitOnDemand(simdjson::ondemand::value v, size_t& count) {
  ++count;
  switch (v.type()) {
    case simdjson::ondemand::json_type::object:
      for (auto field : v.get_object()) visitOnDemand(field.value(), count);
      break;
    case simdjson::ondemand::json_type::array:
      for (auto item : v.get_array()) visitOnDemand(item.value(), count);
      break;
    case simdjson::ondemand::json_type::string: count += v.get_string().value().size(); break;
    case simdjson::ondemand::json_type::number: count += size_t(v.get_double().value() != 0); break;
    case simdjson::ondemand::json_type::boolean: count += v.get_bool().value(); break;
    case simdjson::ondemand::json_type::null: break;
  }
}
void BM_DecodeFloorOnDemandVisit(benchmark::State& state) {
  const simdjson::padded_string text(answerOf(5000));
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    simdjson::ondemand::document doc = parser.iterate(text);
    size_t count = 0;
    for (auto field : doc.get_object()) visitOnDemand(field.value(), count);
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(qint64(state.iterations()) * qint64(text.size()));
  state.SetLabel(std::string("on-demand kernel: ") + std::string(simdjson::builtin_implementation()->name()));
}
BENCHMARK(BM_DecodeFloorOnDemandVisit)->Unit(benchmark::kMillisecond);

// Floor of the validating tree that the fast reader walks (runtime-chosen kernel): parse only.
void BM_DecodeFloorSimdjsonTree(benchmark::State& state) {
  const std::string text = answerOf(5000);
  simdjson::dom::parser parser;
  for (auto _ : state) benchmark::DoNotOptimize(parser.parse(text).error());
  state.SetBytesProcessed(qint64(state.iterations()) * qint64(text.size()));
  state.SetLabel(std::string("tree kernel: ") + std::string(simdjson::get_active_implementation()->name()));
}
BENCHMARK(BM_DecodeFloorSimdjsonTree)->Unit(benchmark::kMillisecond);

// ---- a poll with decoding: the answer's text in, the records and the log's state out ----

// Each iteration the core's list moves on a second and is sent afresh; timed: decoding, speed
// sampling and the merge into the log, as the poller runs them.
void pollWithDecoding(benchmark::State& state, QList<TrackerInfo> (*decode)(const std::string&)) {
  CoreSimulation core(int(state.range(0)));
  ConnectionLog log;
  TrackerSamples samples;
  for (int warm = 0; warm < 5; ++warm) {
    core.tick();
    TrackerPollBatch batch = pollTrackerInfos(decode(core.answerText()), samples, core.now(), log.slotGenerations());
    log = log.poll(batch, core.now());
    samples = batch.samples;
  }
  double decodeTime = 0;
  for (auto _ : state) {
    core.tick();
    const std::string& text = core.answerText();  // untimed: the core's side
    const DateTime now = core.now();
    const auto begin = std::chrono::steady_clock::now();
    const QList<TrackerInfo> list = decode(text);
    const auto decoded = std::chrono::steady_clock::now();
    TrackerPollBatch batch = pollTrackerInfos(list, samples, now, log.slotGenerations());
    log = log.poll(batch, now);
    samples = batch.samples;
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    decodeTime += std::chrono::duration<double>(decoded - begin).count();
  }
  state.counters["decode_ms"] = decodeTime * 1000 / double(state.iterations());
  state.counters["active"] = double(log.activeCount());
}
void BM_PollWithDecoding(benchmark::State& state) { pollWithDecoding(state, decodeGeneral); }
BENCHMARK(BM_PollWithDecoding)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_PollWithDecodingFast(benchmark::State& state) { pollWithDecoding(state, decodeFast); }
BENCHMARK(BM_PollWithDecodingFast)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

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

// ---- queries over records as a user meets them ----

// Six terms each, matching a realistic share of the connections (see the "matched_share" counter).
const QString kRealisticQueries[] = {
    // free text: a country, a protocol, a port and words every connection has
    QStringLiteral("jp tcp example cdn node 443"),
    // conditions: a group's connections over TCP to the CDN hosts, but one program's and one rule's
    QStringLiteral("exit:streaming -net:udp host:example host:cdn -app:=curl -rule:match"),
    // conditions and free text
    QStringLiteral("host:example3 host:example5 host:example7 443 tcp node"),
};

// The matches among the list, timed alone.
qint64 timedMatch(benchmark::State& state, const RecordPredicate<TrackerInfo>& matcher, const QList<TrackerInfo>& list) {
  const auto begin = std::chrono::steady_clock::now();
  qint64 m = 0;
  for (const TrackerInfo& c : list) m += matcher(c);
  benchmark::DoNotOptimize(m);
  state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  return m;
}

// After every poll, the log's list matched: the records of connections whose counters moved are
// new values over the same texts, and the new connections are met for the first time.
void BM_MatchAfterEachPoll(benchmark::State& state) {
  const QString& query = kRealisticQueries[state.range(0)];
  const auto matcher = trackerInfoQueryMatcher(query);
  CoreSimulation core(5000);
  ConnectionLog log;
  TrackerSamples samples;
  auto pollOnce = [&] {
    TrackerPollBatch batch = pollTrackerInfos(trackerInfosOfText(core.answerText()), samples, core.now(),
                                              log.slotGenerations());
    log = log.poll(batch, core.now());
    samples = batch.samples;
  };
  for (int warm = 0; warm < 3; ++warm) {
    core.tick();
    pollOnce();
  }
  qint64 matched = 0, seen = 0;
  for (auto _ : state) {
    core.tick();
    pollOnce();
    const QList<TrackerInfo> list = log.list();
    matched += timedMatch(state, *matcher, list);
    seen += list.size();
  }
  state.counters["records"] = double(seen) / double(state.iterations());
  state.counters["matched_share"] = double(matched) / double(seen);
  state.SetLabel(query.toStdString());
}
BENCHMARK(BM_MatchAfterEachPoll)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);

// Records never matched before (a page opened on 5,000 connections, or a whole new answer): each
// iteration decodes a new answer untimed, so every record's texts are met for the first time.
void BM_MatchFreshRecords(benchmark::State& state) {
  const QString& query = kRealisticQueries[state.range(0)];
  const auto matcher = trackerInfoQueryMatcher(query);
  CoreSimulation core(5000);
  qint64 matched = 0, seen = 0;
  for (auto _ : state) {
    core.tick();
    const QList<TrackerInfo> list = trackerInfosOfText(core.answerText());
    matched += timedMatch(state, *matcher, list);
    seen += list.size();
  }
  state.counters["matched_share"] = double(matched) / double(seen);
  state.SetLabel(query.toStdString());
}
BENCHMARK(BM_MatchFreshRecords)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same terms over the same records again and again (every text remembered), for comparison.
void BM_MatchRealisticWarm(benchmark::State& state) {
  matchQuery(state, kRealisticQueries[state.range(0)]);
  state.SetLabel(kRealisticQueries[state.range(0)].toStdString());
}
BENCHMARK(BM_MatchRealisticWarm)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// ---- the requests view's whole poll cycle ----

// Six conditions over five fields, as a user narrows a busy list: two hosts, an app, an
// excluded app, a rule and a network.
std::unique_ptr<ConnectionFilters> sixConditionFilter() {
  auto filters = connectionFilters();
  filters->addCondition({ConnectionField::host, QStringLiteral("cdn1")});
  filters->addCondition({ConnectionField::host, QStringLiteral("example3")});
  filters->addCondition({ConnectionField::app, QStringLiteral("chrome")});
  filters->addCondition({ConnectionField::app, QStringLiteral("steam"), true});
  filters->addCondition({ConnectionField::rule, QStringLiteral("domain")});
  filters->addCondition({ConnectionField::net, QStringLiteral("tcp"), false, ConditionMatch::equals});
  return filters;
}

// One poll of 10,000 live connections with 2,000 closed ones in the log, as the requests view
// runs it: decode the answer, sample and merge into the log, bring the rows up to date (with
// the six-condition filter), and sort the shown rows by download. The log's closed store is
// filled before timing.
void BM_RequestsViewPollCycle(benchmark::State& state) {
  CoreSimulation core(int(state.range(0)));
  ConnectionLog log;
  TrackerSamples samples;
  auto filters = sixConditionFilter();
  ConnectionRows rows;
  rows.showWhere(filters->shows(), nullptr);
  const QList<RecordColumn<TrackerInfo>> columns = {
      {QStringLiteral("download"), [](const TrackerInfo& t) { return RecordSortKey(t.download); }, true}};
  RecordSorter<TrackerInfo> sorter;
  double phases[4] = {0, 0, 0, 0};  // decode, sample and merge, rows with the filter, sort (s)
  auto pollOnce = [&](const std::string& text, const DateTime& now) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    const QList<TrackerInfo> list = trackerInfosOfText(text);
    const auto t1 = Clock::now();
    TrackerPollBatch batch = pollTrackerInfos(list, samples, now, log.slotGenerations());
    log = log.poll(batch, now);
    samples = batch.samples;
    const auto t2 = Clock::now();
    rows.update(log);
    QList<TrackerInfo> shown;
    shown.reserve(rows.shownCount());
    for (const QString& id : rows.shownIds()) shown.append(rows.detailsOf(id));
    const auto t3 = Clock::now();
    const qsizetype n = sorter.sort(shown, columns, RecordSortState{QStringLiteral("download"), true}).size();
    const auto t4 = Clock::now();
    const std::chrono::steady_clock::time_point marks[] = {t0, t1, t2, t3, t4};
    for (int i = 0; i < 4; ++i) phases[i] += std::chrono::duration<double>(marks[i + 1] - marks[i]).count();
    return n;
  };
  while (log.activeCount() + ConnectionLog::kMaxClosed > log.list().size()) {  // fill the closed store
    core.tick();
    pollOnce(core.answerText(), core.now());
  }
  qsizetype shown = 0;
  std::fill(std::begin(phases), std::end(phases), 0.0);
  for (auto _ : state) {
    core.tick();
    const std::string& text = core.answerText();  // untimed: the core's side
    const DateTime now = core.now();
    const auto begin = std::chrono::steady_clock::now();
    shown = pollOnce(text, now);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  }
  state.counters["live"] = double(log.activeCount());
  state.counters["in_log"] = double(log.list().size());
  state.counters["shown"] = double(shown);
  const char* const names[] = {"decode_ms", "merge_ms", "rows_ms", "sort_ms"};
  for (int i = 0; i < 4; ++i) state.counters[names[i]] = phases[i] * 1000 / double(state.iterations());
}
BENCHMARK(BM_RequestsViewPollCycle)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the DNS feed while paused ----

DnsQuery makeQuery(int i, qint64 t0) {
  static const char* const types[] = {"A", "AAAA", "HTTPS", "CNAME"};
  static const char* const rcodes[] = {"NOERROR", "NOERROR", "NOERROR", "NXDOMAIN", "SERVFAIL"};
  DnsQuery q;
  q.id = i;
  q.domain = QStringLiteral("s%1.cdn%2.example%3.com").arg(i).arg(i % 37).arg(i % 11);
  q.type = QString::fromLatin1(types[i % 4]);
  q.initiator = DnsQueryInitiator(i % 5);
  q.upstream = (i % 7) ? QStringLiteral("udp://1.1.1.1:53") : QStringLiteral("https://dns.example/dns-query");
  q.cached = i % 3 == 0;
  q.rcode = QString::fromLatin1(rcodes[i % 5]);
  if (q.rcode == u"NOERROR") q.answers = {QStringLiteral("203.0.%1.%2").arg(i % 200).arg(i % 250)};
  q.delay = i % 120;
  q.time = DateTime::fromMicrosecondsSinceEpoch(t0 + qint64(i) * 50'000, true);  // 20 a second
  return q;
}

// 3,000 queries offered to a paused feed each time the provider's list moves on by 20 (one
// second of queries), then the six-condition filter and the minute grouping the list builds.
void BM_DnsFeedOfferPaused(benchmark::State& state) {
  const int size = int(state.range(0));
  QList<DnsQuery> provider;
  int next = 0;
  for (; next < size; ++next) provider.append(makeQuery(next, kT0));
  DnsQueryFeed feed;
  feed.offer(provider);
  feed.setFollowing(false);
  auto filters = dnsFilters();
  filters->addCondition({DnsField::domain, QStringLiteral("cdn1")});
  filters->addCondition({DnsField::domain, QStringLiteral("example3")});
  filters->addCondition({DnsField::type, QStringLiteral("A"), false, ConditionMatch::equals});
  filters->addCondition({DnsField::type, QStringLiteral("AAAA"), false, ConditionMatch::equals});
  filters->addCondition({DnsField::upstream, QStringLiteral("https"), true});
  filters->addCondition({DnsField::initiator, QStringLiteral("a")});
  const DateTime now = DateTime::fromMicrosecondsSinceEpoch(kT0 + qint64(size) * 50'000, false);
  qsizetype rowCount = 0;
  for (auto _ : state) {
    for (int k = 0; k < 20; ++k) {  // untimed: the app state's side
      provider.removeFirst();
      provider.append(makeQuery(next++, kT0));
    }
    const QList<DnsQuery> offered = provider;
    const auto begin = std::chrono::steady_clock::now();
    feed.offer(offered);
    const QList<DnsQuery> records = filters->apply(feed.shown());
    const GroupedMinuteRows<DnsQuery> rows(
        recordMinuteGroups<DnsQuery>(records, [](const DnsQuery& q) { return q.time.microsecondsSinceEpoch(); }, now),
        [](const DnsQuery& q) { return QString::number(*q.id); });
    rowCount = rows.length();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  }
  state.counters["items"] = double(feed.items().size());
  state.counters["rows"] = double(rowCount);
}
BENCHMARK(BM_DnsFeedOfferPaused)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
