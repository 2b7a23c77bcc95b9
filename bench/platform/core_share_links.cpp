// Decoding a subscription of 10,000 share links, Base64 of the lines as servers send it, the
// way a provider update or shareLink.decode takes it: Base64, line split, each link parsed.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/share_link.h"

namespace {

using namespace ovplat::core;

// Built on the first call and kept for the process's life; the benchmark calls it before its timed
// loop, so generating and encoding the links is not measured.
const std::string& body() {
  static const std::string b = [] {
    std::string lines;
    for (int i = 0; i < 10000; ++i) {
      const std::string n = std::to_string(i);
      // The remainder cycles through the five schemes, giving 2,000 links of each.
      switch (i % 5) {
        case 0: lines += "ss://" + base64Encode("aes-256-gcm:pass" + n) + "@s" + n + ".example.com:8388#ss%20" + n; break;
        case 1: lines += "trojan://pw" + n + "@t" + n + ".example.com:443?sni=t" + n + ".example.com&type=ws&path=%2Fws#tj-" + n; break;
        // The sum always has four digits, which keeps the UUID's last group at twelve: i = 2 gives
        // 1002, i = 9997 gives 1997.
        case 2: lines += "vless://b831381d-6324-4d53-ad4f-8cda48b3" + std::to_string(1000 + i % 9000) + "@v" + n +
                         ".example.com:443?encryption=none&security=reality&sni=a.com&pbk=Z84J2IelR9ch3k8Vt&sid=6b&type=grpc&serviceName=g#vl-" + n; break;
        case 3: lines += "vmess://" + base64Encode(R"({"v":"2","ps":"vm )" + n + R"(","add":"m)" + n + R"(.example.com","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"ws","path":"/v","host":"h.com","tls":"tls"})"); break;
        default: lines += "hysteria2://secret" + n + "@h" + n + ".example.com:8443/?sni=h.com&insecure=1#hy-" + n; break;
      }
      lines += "\n";
    }
    return base64Encode(lines);
  }();
  return b;
}

void BM_DecodeSubscription10k(benchmark::State& state) {
  const std::string& text = body();
  size_t proxies = 0;
  // Each pass decodes the whole text afresh, and freeing the previous result's memory is timed
  // too.
  for (auto _ : state) {
    const auto decoded = decodeSubscription(text);
    proxies = decoded.size();
    benchmark::DoNotOptimize(decoded.data());
  }
  // Checks the last pass's count, since dropped links would make the decoder look faster than it
  // is.
  if (proxies != 10000) state.SkipWithError("not every link decoded");
  state.counters["links"] = double(proxies);
}

}  // namespace

BENCHMARK(BM_DecodeSubscription10k)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
