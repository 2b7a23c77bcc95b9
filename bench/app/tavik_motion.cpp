// Frames of a page of 200 small cells, each a live line chart beside a small activity indicator
// (the charts and spinners of the kit's 200-card page), on the toolkit's frame pipeline.
#include "bench/support/gui_bench_main.h"
#include "app/tavik_ui/charts/line_chart.h"
#include "bench/support/chart_samples.h"
#include "app/tavik_ui/progress/activity_indicator.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

using namespace std::chrono_literals;
constexpr int kCells = 200;
constexpr int kCapacity = 30;

std::vector<double> samplesAt(long long total, int cell) { return benchsupport::chartSamplesAt(total, cell, kCapacity); }

// 20 rows of 10 cells of 64 × 40: the chart fills the cell, the spinner sits in its corner.
tk::WidgetRef page(long long total) {
  std::vector<tk::WidgetRef> rows;
  for (int r = 0; r < kCells / 10; ++r) {
    std::vector<tk::WidgetRef> cells;
    for (int c = 0; c < 10; ++c) {
      const int cell = r * 10 + c;
      cells.push_back(tk::make<tk::SizedBox>(
          64.0, 40.0,
          tk::make<tk::Stack>(std::vector<tk::WidgetRef>{
              tk::Positioned::fill(tk::make<tavik::LineChart>(samplesAt(total, cell), total, kCapacity, 8192, QColor(0x2E, 0x7D, 0x6B))),
              tk::make<tavik::ActivityIndicator>(16.0),
          })));
    }
    rows.push_back(tk::make<tk::Row>(std::move(cells)));
  }
  return tk::make<tk::Column>(std::move(rows));
}

// A spinner frame: every indicator repaints, the charts keep their layers.
void BM_MotionPageSpinnerFrame(benchmark::State& state) {
  tk::ViewTester tester(QSizeF(640, 800));
  tester.pumpWidget(page(100));
  const bool raster = state.range(0) != 0;
  for (auto _ : state) {
    tester.pump(16ms);
    if (raster) benchmark::DoNotOptimize(tester.render());
  }
  state.SetLabel(raster ? "with raster" : "pipeline only");
}
BENCHMARK(BM_MotionPageSpinnerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A new sample for every chart in the same frame: 200 appends, blurs and chart repaints, plus
// the spinners' tick.
void BM_MotionPageSampleFrame(benchmark::State& state) {
  tk::ViewTester tester(QSizeF(640, 800));
  long long total = 100;
  tester.pumpWidget(page(total));
  const bool raster = state.range(0) != 0;
  for (auto _ : state) {
    tester.pumpWidget(page(++total), 16ms);
    if (raster) benchmark::DoNotOptimize(tester.render());
  }
  state.SetLabel(raster ? "with raster" : "pipeline only");
}
BENCHMARK(BM_MotionPageSampleFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The page's first frame: mounting, laying out and painting every cell cold.
void BM_MotionPageFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    tk::ViewTester tester(QSizeF(640, 800));
    tester.pumpWidget(page(100));
    benchmark::DoNotOptimize(tester.render());
  }
}
BENCHMARK(BM_MotionPageFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
