#pragma once

// The caches a screen's first frame fills (text layouts, painter, glyph and fill caches,
// blurred masks), emptied so that an opening benchmark meets them as a first open does.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "toolkit/painting/blurred_mask.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/fast_fills.h"
#include "toolkit/painting/glyph_coverage.h"
#include "toolkit/painting/text_layout_cache.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace ov::bench {

inline void emptyFirstFrameCaches() {
  tk::TextLayoutCache::instance().clear();
  tk::PainterCanvas::clearCaches();
  tk::clearGlyphCaches();
  tk::clearFillCaches();
  tk::clearBlurredMasks();
}

// Takes the screen down, lets queued work run, and empties the first-frame caches.
inline void closeScreen(tk::ViewTester& tester) {
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  QCoreApplication::processEvents();
  emptyFirstFrameCaches();
}

// Each iteration opens the host's screen from nothing, as a first open meets it: closing it
// again (and emptying the caches) stays outside the clock. The host has `close`, `tester` and
// `app()`.
template <class Host>
void timeOpening(benchmark::State& state, Host& host) {
  for (auto _ : state) {
    state.PauseTiming();
    host.close();
    state.ResumeTiming();
    host.tester.pumpWidget(host.app());
  }
}

}  // namespace ov::bench
