#include "app/tavik_ui/hct/seeded_color_scheme.h"

#include <benchmark/benchmark.h>

// A full scheme from a seed the kit has not seen: palettes, temperatures and all 46 roles.
static void BM_SeededScheme(benchmark::State& state, tavik::ColorStyle style) {
  uint32_t rgb = 0x123456;
  for (auto _ : state) {
    rgb = (rgb * 1103515245u + 12345u) & 0xFFFFFF;  // a fresh seed defeats the palette reuse
    benchmark::DoNotOptimize(
        tavik::seededColorScheme(tk::Brightness::light, QColor::fromRgba(0xFF000000u | rgb), style));
  }
}
BENCHMARK_CAPTURE(BM_SeededScheme, vivid, tavik::ColorStyle::vivid)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SeededScheme, soft, tavik::ColorStyle::soft)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
