#include "app/tavik_ui/shapes/morph.h"

#include <benchmark/benchmark.h>

namespace {

// Two 12-vertex shapes: a rounded six-pointed star and a rounded regular dodecagon.
const tavik::Morph& morphOf12() {
  static const tavik::Morph morph(
      tavik::RoundedPolygon::star(6, 1, 0.6, {0.2, 0}).normalized(),
      tavik::RoundedPolygon::fromVerticesNum(12, 1, 0, 0, {0.3, 0.5}).normalized());
  return morph;
}

}  // namespace

// One frame: the in-between cubics and the drawing path at a progress.
static void BM_MorphStep(benchmark::State& state) {
  const tavik::Morph& morph = morphOf12();
  double t = 0;
  for (auto _ : state) {
    t = t >= 1 ? 0 : t + 0.01;
    benchmark::DoNotOptimize(morph.toPath(t));
  }
  state.counters["pairs"] = double(morph.pairs().size());
}
BENCHMARK(BM_MorphStep)->Unit(benchmark::kMicrosecond);

// Pairing the two outlines, done once per pair of shapes.
static void BM_MorphMatch(benchmark::State& state) {
  const auto a = tavik::RoundedPolygon::star(6, 1, 0.6, {0.2, 0}).normalized();
  const auto b = tavik::RoundedPolygon::fromVerticesNum(12, 1, 0, 0, {0.3, 0.5}).normalized();
  for (auto _ : state) benchmark::DoNotOptimize(tavik::Morph(a, b));
}
BENCHMARK(BM_MorphMatch)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
