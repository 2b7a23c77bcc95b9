#pragma once
// Timed frames of a view that the kit's benchmarks share.
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/text_layout_cache.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace benchsupport {

// Each round: a new view of `size` shows `build()`'s page for the first time (build, layout,
// paint and compositing into pixels), with the text and fill caches emptied first, as after
// start-up. Making and dropping the view run outside the timing.
inline void timedFirstFrames(benchmark::State& state, QSizeF size, const std::function<tk::WidgetRef()>& build) {
  for (auto _ : state) {
    state.PauseTiming();
    tk::TextLayoutCache::instance().clear();
    tk::PainterCanvas::clearCaches();
    auto tester = std::make_unique<tk::ViewTester>(size);
    state.ResumeTiming();
    tester->pumpWidget(build());
    benchmark::DoNotOptimize(tester->render().constBits());
    state.PauseTiming();
    tester.reset();
    state.ResumeTiming();
  }
}

}  // namespace benchsupport
