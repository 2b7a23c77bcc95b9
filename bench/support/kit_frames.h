#pragma once
// Timed frames of kit pages, shared by the kit's benchmarks.
#include "toolkit/painting/canvas.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/painting/text_layout_cache.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace benchsupport {

// One timed 16 ms frame (build, layout, paint and compositing into pixels), entered and left
// with the timing paused.
inline void timedFrame(benchmark::State& state, tk::ViewTester& tester) {
  using namespace std::chrono_literals;
  state.ResumeTiming();
  tester.pump(16ms);
  benchmark::DoNotOptimize(tester.render().constBits());
  state.PauseTiming();
}

// One timed frame of a press at a point: the press and the frame that starts it run outside the
// timing, then one 16 ms frame (build, layout, paint and compositing into pixels) is timed; the
// release and the settling after it run outside the timing again, so each round starts still.
// With `firstFrame` the timed frame is the one that shows the press (a press shown in full at
// pointer-down has nothing left to draw in the frame after).
inline void timedPressFrame(benchmark::State& state, tk::ViewTester& tester, tk::PointerTester& mouse, QPointF at,
                            bool firstFrame = false) {
  using namespace std::chrono_literals;
  state.PauseTiming();
  mouse.down(at);
  if (!firstFrame) tester.pump();
  timedFrame(state, tester);
  mouse.cancel();
  tester.pumpAndSettle();
  state.ResumeTiming();
}

// Each round moves the page's first scrollable by `stepPixels`, turning at either end, and times
// the frame that follows. False (the round skipped with an error) when nothing on the page scrolls.
inline bool timedScrollFrames(benchmark::State& state, tk::ViewTester& tester, double stepPixels = 40) {
  auto* scrollable = tester.findState<tk::ScrollableState>();
  if (!scrollable || scrollable->position().maxScrollExtent() <= 0) {
    state.SkipWithError("the page does not scroll");
    return false;
  }
  double step = stepPixels;
  for (auto _ : state) {
    state.PauseTiming();
    tk::ScrollPosition& position = scrollable->position();
    double next = position.pixels() + step;
    if (next > position.maxScrollExtent() || next < 0) {
      step = -step;
      next = position.pixels() + step;
    }
    position.jumpTo(next);
    timedFrame(state, tester);
    state.ResumeTiming();
  }
  return true;
}

// Rounds of a new page's first frame (build, layout, paint, composite into pixels) in a fresh
// view of `size`, text and fill caches emptied first, as after start-up. Making and dropping the
// view run outside the timing, and `beforeClose` with them (work the page started that must end
// before its view goes, such as a reply still decoding on a worker).
inline void timedFirstFrames(benchmark::State& state, QSizeF size, const std::function<tk::WidgetRef()>& page,
                             const std::function<void()>& beforeClose = {}) {
  for (auto _ : state) {
    state.PauseTiming();
    tk::TextLayoutCache::instance().clear();
    tk::PainterCanvas::clearCaches();
    auto tester = std::make_unique<tk::ViewTester>(size);
    state.ResumeTiming();
    tester->pumpWidget(page());
    benchmark::DoNotOptimize(tester->render().constBits());
    state.PauseTiming();
    if (beforeClose) beforeClose();
    tester.reset();
    state.ResumeTiming();
  }
}

}  // namespace benchsupport
