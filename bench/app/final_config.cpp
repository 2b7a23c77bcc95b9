// The full assembly of the core's configuration (merge, YAML, MD5, the text handed back) of a
// profile with 10,000 proxies, 300 groups and 50,000 rules, beside the YAML writer alone on the
// same profile map, in one run.
#include <benchmark/benchmark.h>

#include <string>

#include "app/common/json.h"
#include "app/common/yaml_writer.h"
#include "app/providers/actions/final_config.h"
#include "bench/support/generated_config.h"

namespace {

const ov::MakeRealProfileState& profileState() {
  static const ov::MakeRealProfileState state = [] {
    ov::MakeRealProfileState s;
    s.profilesPath = QStringLiteral("/tmp/ov-bench-profiles");
    s.profileId = 42;
    s.rawConfig = ovbench::makeConfiguration();
    s.defaultUA = QStringLiteral("OstrelVeltra/v1.0.0 dovad-urudu Platform/windows");
    s.appendSystemDns = true;
    s.bypassPrivateRoute = true;
    for (int i = 0; i < 50; ++i) {
      ov::Rule rule = ov::Rule::parse(QStringLiteral("DOMAIN-SUFFIX,added%1.example,work").arg(i), i + 1);
      rule.customExit = i % 2 == 0;
      s.addedRules.append(rule);
    }
    s.exitTargets = {{QStringLiteral("work"), QStringLiteral("Group 7")}};
    return s;
  }();
  return state;
}

// What the setup's worker does with the input moved into it: merge, write, hash, hand back the
// text (the working map freed inside). The setup builds a fresh input per setup, so the copy
// made here for each iteration is not timed.
void BM_FullAssembly(benchmark::State& state) {
  const ov::MakeRealProfileState& input = profileState();
  qsizetype chars = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ov::MakeRealProfileState copy = input;
    state.ResumeTiming();
    ov::FinalConfig result = ov::makeRealProfile(std::move(copy));
    chars = result.yaml.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["chars"] = static_cast<double>(chars);
}
BENCHMARK(BM_FullAssembly)->Unit(benchmark::kMillisecond);

void BM_YamlWriterAlone(benchmark::State& state) {
  const ov::Json& config = profileState().rawConfig;
  for (auto _ : state) {
    std::string text = ov::writeYamlUtf8(config);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_YamlWriterAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
