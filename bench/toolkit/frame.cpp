// Frame cost of a 1280x720 view of 2,000 boxes, each with a rounded clip, a fill and a
// label: a full build + layout + paint + composite, and a frame where one box changed.
#include "bench/support/gui_bench_main.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/text_layout_cache.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/view_tester.h"

#include <memory>
#include <benchmark/benchmark.h>

using namespace tk;

namespace {

constexpr int kColumns = 50, kRows = 40;  // 2,000 boxes of 25.6 x 18 px, labels 0..1999

WidgetRef cell(int i, int version) {
  const QColor fill = QColor::fromHsv((i * 7 + version * 40) % 360, 120, 230);
  TextStyle s;
  s.fontSize = 8;
  s.color = QColor(20, 20, 30);
  return make<RepaintBoundary>(ClipRRect(BorderRadius::circular(5), ColoredBox(fill, make<Center>(make<Text>(QString::number(i), s)))),
                               valueKey(i));
}

WidgetRef scene(int dirtyIndex, int version) {
  std::vector<WidgetRef> rows;
  for (int r = 0; r < kRows; ++r) {
    std::vector<WidgetRef> cells;
    for (int c = 0; c < kColumns; ++c) {
      const int i = r * kColumns + c;
      cells.push_back(make<Expanded>(make<Padding>(EdgeInsets::all(1), cell(i, i == dirtyIndex ? version : 0))));
    }
    rows.push_back(make<Expanded>(make<Row>(cells)));
  }
  return make<Column>(rows);
}

// A new view's first frame of the scene: describe the scene, build the elements and render
// objects, lay out, paint and composite into pixels. `cold` empties the caches kept across
// frames (shaped text, rounded-fill coverage) first, as after start-up; the other flags say
// whether creating the view and tearing it down (unmounting and freeing 2,000 cells) count.
struct FrameRun {
  bool cold = false, timeCreation = false, timeTeardown = false;
};

void firstFrame(benchmark::State& state, FrameRun run) {
  for (auto _ : state) {
    state.PauseTiming();
    if (run.cold) {
      TextLayoutCache::instance().clear();
      PainterCanvas::clearCaches();
    }
    std::unique_ptr<ViewTester> tester;
    if (!run.timeCreation) tester = std::make_unique<ViewTester>(QSizeF(1280, 720));
    state.ResumeTiming();
    if (!tester) tester = std::make_unique<ViewTester>(QSizeF(1280, 720));
    tester->pumpWidget(scene(-1, 0));
    benchmark::DoNotOptimize(tester->render().constBits());
    if (!run.timeTeardown) state.PauseTiming();
    tester.reset();
    if (!run.timeTeardown) state.ResumeTiming();
  }
}

// The frame alone, caches warm.
void BM_FirstFrame(benchmark::State& state) { firstFrame(state, {}); }
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

// The view created and torn down inside each iteration, caches warm.
void BM_FullFrame(benchmark::State& state) { firstFrame(state, {false, true, true}); }
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond);

// The first frame a user meets: the view created and its first frame drawn, caches cold.
// The teardown is not part of that frame.
void BM_FullFrameCold(benchmark::State& state) { firstFrame(state, {true, true, false}); }
BENCHMARK(BM_FullFrameCold)->Unit(benchmark::kMillisecond);

// The same cold frame with the teardown timed too, as it was measured before; beside
// BM_FullFrameCold it shows what the teardown costs.
void BM_FullFrameColdWithTeardown(benchmark::State& state) { firstFrame(state, {true, true, true}); }
BENCHMARK(BM_FullFrameColdWithTeardown)->Unit(benchmark::kMillisecond);

// The same full frame without creating the view: build, layout, paint and composite of a
// fresh tree into an existing window.
void BM_RebuildWholeScene(benchmark::State& state) {
  ViewTester tester(QSizeF(1280, 720));
  int version = 0;
  for (auto _ : state) {
    tester.pumpWidget(make<KeyedSubtree>(scene(-1, 0), valueKey(++version)));
    benchmark::DoNotOptimize(tester.render().constBits());
  }
}
BENCHMARK(BM_RebuildWholeScene)->Unit(benchmark::kMillisecond);

// Repaint and recomposite everything without rebuilding (for example after a theme change
// that only repaints).
void BM_RepaintAll(benchmark::State& state) {
  ViewTester tester(QSizeF(1280, 720));
  tester.pumpWidget(scene(-1, 0));
  for (auto _ : state) {
    std::function<void(RenderObject&)> mark = [&](RenderObject& r) {
      r.markNeedsPaint();
      r.visitChildren(mark);
    };
    mark(tester.view().renderView());
    tester.pump();
  }
}
BENCHMARK(BM_RepaintAll)->Unit(benchmark::kMillisecond);

void BM_OneBoxDirty(benchmark::State& state) {
  ViewTester tester(QSizeF(1280, 720));
  tester.pumpWidget(scene(-1, 0));
  // Keep the widget tree and change one cell: only that cell rebuilds, repaints and is
  // recomposited.
  int version = 0;
  auto* cellElement = tester.findByKey(valueKey(1234));
  // Find the cell's fill and change its colour directly, as a state's setState would.
  RenderDecoratedBox* fill = nullptr;
  std::function<void(RenderObject&)> find = [&](RenderObject& r) {
    if (!fill) fill = dynamic_cast<RenderDecoratedBox*>(&r);
    if (!fill) r.visitChildren(find);
  };
  find(*cellElement->renderObject());
  for (auto _ : state) {
    BoxDecoration d = fill->decoration();
    d.color = QColor::fromHsv((++version * 37) % 360, 120, 230);
    fill->setDecoration(d);
    tester.pump();
    benchmark::DoNotOptimize(tester.render().constBits());
  }
  state.counters["damage_px"] = double(tester.view().lastDamage().width() * tester.view().lastDamage().height());
}
BENCHMARK(BM_OneBoxDirty)->Unit(benchmark::kMicrosecond);

// One box rebuilt through the widget layer (a changed widget at one leaf).
void BM_OneBoxRebuilt(benchmark::State& state) {
  ViewTester tester(QSizeF(1280, 720));
  tester.pumpWidget(scene(-1, 0));
  for (auto _ : state) {
    state.PauseTiming();
    // Building the 2,000-cell description is the caller's cost, not the frame's.
    static int v = 0;
    auto next = scene(1234, ++v);
    state.ResumeTiming();
    tester.pumpWidget(next);
  }
}
BENCHMARK(BM_OneBoxRebuilt)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN()
