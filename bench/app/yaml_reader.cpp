// The app's plain YAML reader beside yaml-cpp and libyaml, all reading the same generated rule
// provider and subscription. The app's reader is measured on the path callers use: a QString in,
// the plain value tree out (UTF-16 to UTF-8 and the text checks included). yaml-cpp builds its
// node tree (YAML::Load); libyaml builds its document tree (yaml_parser_load) and, separately,
// only scans its events, the floor for any reader put on top of it.
#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>
#include <yaml.h>

#include <QString>

#include <string>

#include "app/common/json.h"
#include "app/common/yaml_reader.h"

namespace {

// A rule provider as providers publish them: one "payload" list of rule lines, some quoted,
// some with comments between them. About 3 MB.
std::string makeRuleProvider() {
  std::string text = "# generated rule provider\npayload:\n";
  for (int i = 0; i < 75000; ++i) {
    switch (i % 6) {
      case 0: text += "  - DOMAIN-SUFFIX,cdn" + std::to_string(i) + ".example-tracker.com\n"; break;
      case 1: text += "  - '+.ads" + std::to_string(i) + ".example.net'\n"; break;
      case 2: text += "  - DOMAIN,api" + std::to_string(i) + ".example.org\n"; break;
      case 3: text += "  - IP-CIDR," + std::to_string(i % 223 + 1) + "." + std::to_string(i % 255) + ".0.0/16,no-resolve\n"; break;
      case 4: text += "  - \"DOMAIN-KEYWORD,analytics" + std::to_string(i) + "\"\n"; break;
      default: text += "  # block " + std::to_string(i) + "\n  - IP-CIDR6,2001:db8:" + std::to_string(i % 9999) + "::/48\n"; break;
    }
  }
  return text;
}

// A subscription profile: settings, DNS, 12,000 proxies in the block and the one-line flow forms,
// 200 groups and 50,000 rules. About 5 MB.
std::string makeSubscription() {
  std::string text =
      "mixed-port: 7890\nallow-lan: false\nmode: rule\nlog-level: info\nipv6: true\n"
      "external-controller: 127.0.0.1:9090\n"
      "dns:\n  enable: true\n  enhanced-mode: fake-ip\n  fake-ip-range: 198.18.0.1/16\n"
      "  nameserver:\n    - https://dns.example/dns-query\n    - tls://1.1.1.1:853\n"
      "proxies:\n";
  for (int i = 0; i < 12000; ++i) {
    const std::string n = std::to_string(i);
    if (i % 2) {
      text += "  - {name: \"\xF0\x9F\x87\xAD\xF0\x9F\x87\xB0 HK " + n + "\", type: ss, server: hk" + n +
              ".example.net, port: " + std::to_string(443 + i % 100) +
              ", cipher: aes-128-gcm, password: \"p@ss-" + n + "\", udp: true}\n";
    } else {
      text += "  - name: '\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 JP " + n + "'\n    type: vmess\n    server: jp" + n +
              ".example.net\n    port: 8443\n    uuid: 8f0c1a2b-0000-4000-8000-" + std::to_string(100000000000 + i) +
              "\n    alterId: 0\n    cipher: auto\n    tls: true\n    skip-cert-verify: false\n"
              "    network: ws\n    ws-opts:\n      path: /ws\n      headers:\n        Host: cdn.example.com\n";
    }
  }
  text += "proxy-groups:\n";
  for (int g = 0; g < 200; ++g) {
    text += "  - name: Group " + std::to_string(g) + "\n    type: " + (g % 2 ? "select" : "url-test") +
            "\n    url: https://www.example.com/generate_204\n    interval: 300\n    proxies:\n";
    for (int m = 0; m < 30; ++m) text += "      - \xF0\x9F\x87\xAD\xF0\x9F\x87\xB0 HK " + std::to_string((g * 37 + m) % 12000 | 1) + "\n";
  }
  text += "rules:\n";
  for (int r = 0; r < 50000; ++r) {
    text += (r % 2 ? "  - DOMAIN-SUFFIX,host" : "  - IP-CIDR,10.") + std::to_string(r) +
            (r % 2 ? ".example.org,Group " : ".0.0/16,Group ") + std::to_string(r % 200) + "\n";
  }
  text += "  - MATCH,DIRECT\n";
  return text;
}

const std::string& document(int which) {
  static const std::string provider = makeRuleProvider();
  static const std::string subscription = makeSubscription();
  return which == 0 ? provider : subscription;
}

void setLabel(benchmark::State& state, size_t bytes) {
  state.SetLabel(state.range(0) == 0 ? "rule provider" : "subscription");
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_AppReader(benchmark::State& state) {
  const std::string& utf8 = document(static_cast<int>(state.range(0)));
  // Callers hold the text as a QString (a downloaded body or a file read as text).
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  for (auto _ : state) {
    ov::Json value = ov::loadPlainYaml(text);
    benchmark::DoNotOptimize(value);
  }
  setLabel(state, utf8.size());
}
BENCHMARK(BM_AppReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AppReaderUtf8(benchmark::State& state) {
  const std::string& text = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ov::Json value = ov::loadPlainYamlUtf8(text);
    benchmark::DoNotOptimize(value);
  }
  setLabel(state, text.size());
}
BENCHMARK(BM_AppReaderUtf8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_YamlCppLoad(benchmark::State& state) {
  const std::string& text = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    YAML::Node node = YAML::Load(text);
    benchmark::DoNotOptimize(node);
  }
  setLabel(state, text.size());
}
BENCHMARK(BM_YamlCppLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LibyamlLoad(benchmark::State& state) {
  const std::string& text = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    yaml_parser_t parser;
    yaml_document_t doc;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    if (!yaml_parser_load(&parser, &doc)) state.SkipWithError("libyaml refused the text");
    benchmark::DoNotOptimize(doc.nodes.start);
    yaml_document_delete(&doc);
    yaml_parser_delete(&parser);
  }
  setLabel(state, text.size());
}
BENCHMARK(BM_LibyamlLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LibyamlEvents(benchmark::State& state) {
  const std::string& text = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    size_t events = 0;
    for (bool done = false; !done;) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser, &event)) {
        state.SkipWithError("libyaml refused the text");
        break;
      }
      done = event.type == YAML_STREAM_END_EVENT;
      yaml_event_delete(&event);
      ++events;
    }
    benchmark::DoNotOptimize(events);
    yaml_parser_delete(&parser);
  }
  setLabel(state, text.size());
}
BENCHMARK(BM_LibyamlEvents)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
