// The gallery's running animation (the tilting card and the pulsing bar) at 60 Hz: one frame
// of build, layout, paint and composite of what moved, with the process's CPU time counted
// (the raster engine's worker threads included). `cpu_percent_at_60hz` is the share of one
// core the animation costs at the display's rate; the window's own flush of the damage to its
// backing store is not part of it.
#include "bench/support/gui_bench_main.h"
#include "gallery_scene.h"
#include "toolkit/widgets/view_tester.h"

#include <ctime>
#include <benchmark/benchmark.h>

using namespace tk;

namespace {

constexpr Duration kFrame(16667);  // 60 Hz

// One frame of the animation; kept out of line so that a profiler can count it alone.
[[gnu::noinline]] void animatedFrame(ViewTester& tester) {
  tester.pump(kFrame);
  benchmark::DoNotOptimize(tester.render().constBits());
}

void BM_GalleryAnimatedFrame(benchmark::State& state) {
  ViewTester tester(QSizeF(1100, 640));
  tester.pumpWidget(gallery::galleryScene());
  for (int i = 0; i < 10; ++i) tester.pump(kFrame);  // caches warm, as after the first second
  qint64 damage = 0;
  timespec start{}, end{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
  for (auto _ : state) {
    animatedFrame(tester);
    for (const QRect& r : tester.view().lastDamageRegion()) damage += qint64(r.width()) * r.height();
  }
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
  const double cpu = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
  state.counters["damage_px"] = double(damage) / double(state.iterations());
  // CPU seconds a frame x 60 frames a second x 100.
  state.counters["cpu_percent_at_60hz"] = cpu / double(state.iterations()) * 60.0 * 100.0;
}
BENCHMARK(BM_GalleryAnimatedFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

OV_GUI_BENCHMARK_MAIN()
