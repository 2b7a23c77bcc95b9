// The shared reader of JSON texts against nlohmann's own DOM parser, from the UTF-8 text to the
// document: a stored settings text and a large answer of the core (5,000 connection records).
#include <benchmark/benchmark.h>

#include <string>

#include "app/common/json_text.h"
#include "app/models/config.h"

namespace {

// Changing a default document keeps all its other fields in the text. The profile id needs 64
// bits, since it is past the 32-bit range, though still below 2^53.
std::string settingsText() {
  ov::Config config = ov::Config::defaultDocument();
  config.currentProfileId = 7345210987654321;
  config.excludeSSIDs = {QStringLiteral("Home-WiFi"), QStringLiteral("Office")};
  config.patchClashConfig.secret = QStringLiteral("example-controller-secret");
  return config.toJson().dump();
}

// Builds the text by plain concatenation, so the comma goes before every record but the first:
// JSON allows none after the last. Ids keep twelve final digits, ports run from 40000 to 44999,
// and hosts repeat after 97 records (i = 100 gives cdn3).
std::string connectionsText() {
  std::string text = R"({"downloadTotal":123456789,"uploadTotal":98765,"connections":[)";
  for (int i = 0; i < 5000; ++i) {
    if (i) text += ',';
    text += R"({"id":"7a1c2e4f-0000-4000-8000-)" + std::to_string(100000000000 + i) +
            R"(","metadata":{"network":"tcp","type":"HTTPS","sourceIP":"192.168.1.20","destinationIP":"203.0.113.7",)"
            R"("sourcePort":")" + std::to_string(40000 + i % 20000) +
            R"(","destinationPort":"443","host":"cdn)" + std::to_string(i % 97) +
            R"(.example.com","dnsMode":"normal","process":"browser","processPath":"/usr/bin/browser"},)"
            R"("upload":)" + std::to_string(i * 31) + R"(,"download":)" + std::to_string(i * 977) +
            R"(,"start":"2024-05-06T07:08:09.123456789Z","chains":["HK 01","Proxy"],"rule":"DOMAIN-SUFFIX","rulePayload":"example.com"})";
  }
  return text + "]}";
}

// The first call builds both texts, whichever is asked for, and later calls return the same
// strings. Callers fetch their reference before the timed loop, so building is never counted.
const std::string& textOf(int which) {
  static const std::string settings = settingsText();
  static const std::string connections = connectionsText();
  return which == 0 ? settings : connections;
}

// The parsed document is a temporary that dies at the end of each iteration, so freeing it is part
// of the time.
void BM_ParseJsonText(benchmark::State& state) {
  const std::string& text = textOf(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ov::parseJsonText(std::string_view(text)));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseJsonText)->Arg(0)->Arg(1)->ArgName("connections");

// Takes the same texts and arguments as BM_ParseJsonText, so the bytes per second compare
// directly.
void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = textOf(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ov::Json::parse(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_NlohmannParse)->Arg(0)->Arg(1)->ArgName("connections");

// The start-up read of the settings, from the stored text to the record.
void BM_ConfigFromStoredText(benchmark::State& state) {
  // Converted once before the loop, which leaves the step from UTF-8 to QString out of the figure.
  const QString text = ov::fromUtf8(textOf(0));
  for (auto _ : state) benchmark::DoNotOptimize(ov::Config::fromStoredText(text));
}
BENCHMARK(BM_ConfigFromStoredText);

}  // namespace

BENCHMARK_MAIN();
