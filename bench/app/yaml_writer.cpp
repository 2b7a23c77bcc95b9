// The app's YAML writer beside yaml-cpp's emitter, both writing one generated core configuration
// of 10,000 proxies, 300 groups and 50,000 rules.
#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <string>

#include "app/common/json.h"
#include "app/common/yaml_writer.h"

namespace {

ov::Json makeConfiguration() {
  ov::Json config = ov::Json::object();
  config["mixed-port"] = 7890;
  config["allow-lan"] = false;
  config["mode"] = "rule";
  config["log-level"] = "info";
  config["ipv6"] = true;
  config["external-controller"] = "127.0.0.1:9090";
  config["dns"] = {{"enable", true},
                   {"enhanced-mode", "fake-ip"},
                   {"fake-ip-range", "198.18.0.1/16"},
                   {"nameserver", {"https://dns.example/dns-query", "tls://1.1.1.1:853"}},
                   {"fallback-filter", {{"geoip", true}, {"ipcidr", {"240.0.0.0/4"}}}}};
  ov::Json proxies = ov::Json::array();
  for (int i = 0; i < 10000; ++i) {
    proxies.push_back({{"name", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 node " + std::to_string(i)},
                       {"type", i % 3 == 0 ? "ss" : (i % 3 == 1 ? "vmess" : "trojan")},
                       {"server", "server" + std::to_string(i) + ".example.net"},
                       {"port", 443 + i % 100},
                       {"cipher", "aes-128-gcm"},
                       {"password", "p@ss\"word-" + std::to_string(i * 7919)},
                       {"udp", true},
                       {"skip-cert-verify", false},
                       {"ws-opts", {{"path", "/ws?ed=2048"}, {"headers", {{"Host", "cdn.example.com"}}}}}});
  }
  config["proxies"] = std::move(proxies);
  ov::Json groups = ov::Json::array();
  for (int g = 0; g < 300; ++g) {
    ov::Json members = ov::Json::array();
    for (int m = 0; m < 40; ++m) members.push_back("\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 node " + std::to_string((g * 37 + m) % 10000));
    groups.push_back({{"name", "Group " + std::to_string(g)},
                      {"type", g % 2 ? "select" : "url-test"},
                      {"proxies", std::move(members)},
                      {"url", "https://www.example.com/generate_204"},
                      {"interval", 300},
                      {"tolerance", 50.5}});
  }
  config["proxy-groups"] = std::move(groups);
  ov::Json rules = ov::Json::array();
  for (int r = 0; r < 50000; ++r) {
    rules.push_back((r % 2 ? "DOMAIN-SUFFIX,host" : "IP-CIDR,10.") + std::to_string(r) +
                    (r % 2 ? ".example.org,Group " : ".0.0/16,Group ") + std::to_string(r % 300));
  }
  rules.push_back("MATCH,DIRECT");
  config["rules"] = std::move(rules);
  return config;
}

const ov::Json& configuration() {
  static const ov::Json config = makeConfiguration();
  return config;
}

// The same document through yaml-cpp's emitter: block style, texts double-quoted.
void emit(YAML::Emitter& out, const ov::Json& v) {
  switch (v.type()) {
    case ov::Json::value_t::object:
      out << YAML::BeginMap;
      for (const auto& [k, val] : v.items()) {
        out << YAML::Key << k << YAML::Value;
        emit(out, val);
      }
      out << YAML::EndMap;
      break;
    case ov::Json::value_t::array:
      out << YAML::BeginSeq;
      for (const auto& e : v) emit(out, e);
      out << YAML::EndSeq;
      break;
    case ov::Json::value_t::string: out << YAML::DoubleQuoted << v.get_ref<const std::string&>(); break;
    case ov::Json::value_t::boolean: out << v.get<bool>(); break;
    case ov::Json::value_t::number_integer: out << v.get<int64_t>(); break;
    case ov::Json::value_t::number_unsigned: out << v.get<uint64_t>(); break;
    case ov::Json::value_t::number_float: out << v.get<double>(); break;
    default: out << YAML::Null; break;
  }
}

void BM_AppWriter(benchmark::State& state) {
  const ov::Json& config = configuration();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = ov::writeYamlUtf8(config);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AppWriter)->Unit(benchmark::kMillisecond);

void BM_AppWriterQString(benchmark::State& state) {
  const ov::Json& config = configuration();
  for (auto _ : state) {
    QString text = ov::writeYaml(config);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_AppWriterQString)->Unit(benchmark::kMillisecond);

void BM_YamlCppEmitter(benchmark::State& state) {
  const ov::Json& config = configuration();
  size_t bytes = 0;
  for (auto _ : state) {
    YAML::Emitter out;
    emit(out, config);
    bytes = out.size();
    benchmark::DoNotOptimize(out.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_YamlCppEmitter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
