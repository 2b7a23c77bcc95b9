// The editor's pure helpers on the sizes they meet: ranking a few thousand candidates (document
// words and schema keys) for a typed prefix, and reading a hand-typed 2,000-line profile that
// the strict reader refuses, so it is repaired against the schema and read again.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include "app/common/yaml_reader.h"
#include "app/common/editor/completion_ranking.h"
#include "app/common/editor/relaxed_yaml.h"
#include "app/common/editor/yaml_schema.h"

namespace {

using namespace Qt::StringLiterals;

// Every key of the schema, then document-like words, 5,000 in all.
QList<ov::CompletionSuggestion> makeCandidates() {
  QList<ov::CompletionSuggestion> out;
  const ov::YamlSchema& root = *ov::configSchema();
  for (const auto& [key, node] : root.fields) out.append({key, node->hint(), std::nullopt});
  for (const auto& [key, node] : root.fields.value(u"proxies"_s)->item->fieldsFor(std::nullopt))
    out.append({key, node->hint(), std::nullopt});
  static const char* const stems[] = {"proxy", "server", "mixed", "group", "rule", "domain", "port", "dns"};
  for (int i = 0; out.size() < 5000; ++i) {
    out.append({u"%1-%2%3"_s.arg(QString::fromLatin1(stems[i % 8])).arg(i % 2 ? u"Node"_s : u"node"_s).arg(i),
                std::nullopt, std::nullopt});
  }
  return out;
}

void BM_RankSuggestions(benchmark::State& state) {
  const auto candidates = makeCandidates();
  const QString prefix = u"pro"_s;
  for (auto _ : state) benchmark::DoNotOptimize(ov::rankSuggestions(prefix, candidates));
  state.counters["candidates"] = static_cast<double>(candidates.size());
}
BENCHMARK(BM_RankSuggestions)->Unit(benchmark::kMicrosecond);

// A profile typed by hand: capitalised keys, full-width colons and commas, settings at column 0
// under their section, proxies in the flow form, 1,600 rule lines. 2,000 lines; the strict
// reader refuses it.
QString makeTypedProfile() {
  QStringList lines{u"Mixed-Port: 7890"_s, u"allow-lan：false"_s, u"mode: rule"_s, u"dns:"_s, u"Enable:true"_s,
                    u"nameserver: https://a.example/dns-query，tls://1.1.1.1"_s, u"fake-ip-filter:"_s};
  for (int i = 0; i < 60; ++i) lines.append(u"- *.lan%1"_s.arg(i));
  lines.append(u"proxies:"_s);
  for (int i = 0; lines.size() < 380; ++i)
    lines.append(u"  - {name: node %1, type: ss, server: s%1.example.net, port: 443, cipher: aes-128-gcm}"_s.arg(i));
  lines.append(u"rules:"_s);
  for (int i = 0; lines.size() < 2000; ++i) lines.append(u"  - DOMAIN-SUFFIX,d%1.example.com,DIRECT"_s.arg(i));
  return lines.join(u'\n');
}

void BM_ReadRelaxedProfile(benchmark::State& state) {
  const QString text = makeTypedProfile();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ov::readRelaxed(text, ov::EditorSchema::config,
                                             [](const QString& t) { return ov::loadPlainYaml(t); }));
  }
  state.counters["lines"] = 2000;
}
BENCHMARK(BM_ReadRelaxedProfile)->Unit(benchmark::kMillisecond);

void BM_RelaxYamlOnly(benchmark::State& state) {
  const QString text = makeTypedProfile();
  for (auto _ : state) benchmark::DoNotOptimize(ov::relaxYaml(text, ov::EditorSchema::config));
}
BENCHMARK(BM_RelaxYamlOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
