// The app's YAML writer beside yaml-cpp's emitter, both writing one generated core configuration
// of 10,000 proxies, 300 groups and 50,000 rules.
#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <string>

#include "app/common/json.h"
#include "app/common/yaml_writer.h"
#include "bench/support/generated_config.h"

namespace {

// Times the serialization of one shared configuration three ways: to a UTF-8 std::string, to a
// QString, and through a recursive walk that feeds yaml-cpp's emitter. The document is built on
// first use and kept for the run; each benchmark fetches it before its timing loop, so generating
// it is not measured. The UTF-8 and emitter runs also report their output size and byte rate, the
// QString run time alone.
const ov::Json& configuration() {
  static const ov::Json config = ovbench::makeConfiguration();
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
    // The quotes keep a text such as "true" or "123" from reading back as a boolean or number;
    // they apply to this one value.
    case ov::Json::value_t::string: out << YAML::DoubleQuoted << v.get_ref<const std::string&>(); break;
    case ov::Json::value_t::boolean: out << v.get<bool>(); break;
    case ov::Json::value_t::number_integer: out << v.get<int64_t>(); break;
    // Kept apart from the signed case because a value above INT64_MAX would turn negative there.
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
  // The document never changes, so the last size stands for every iteration: 2,000 bytes over 50
  // iterations count as 100,000.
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
    // An emitter accumulates its output, so a fresh one per iteration keeps size() to one
    // document.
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
