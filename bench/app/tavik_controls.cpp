// Frames of a page of the kit's controls (goal, set for this page: a frame under 4 ms). The
// page is the gallery's control wall at 1280x720: 100 controls (filled and icon buttons,
// switches, check boxes and tonal buttons), each on the path a screen builds them. Cases:
// - press frame: the first frame after a mouse pressed one filled button (its tint and state
//   change, the other 99 controls stand still), the whole frame through build, layout, paint and
//   compositing into pixels;
// - switch frame: one frame of a switch's thumb travelling after a click (the page rebuilds the
//   switch with its new value, as its owner does);
// - first frame: a new page's build, layout, paint and composite.
#include "bench/support/gui_bench_main.h"
#include "bench/support/kit_frames.h"
#include "pages.h"

#include "app/tavik_ui/controls/switch.h"
#include "app/tavik_ui/press/card_surface.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/text_layout_cache.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;
constexpr int kControls = 100;

tk::WidgetRef wall() { return tk::make<tavik::Theme>(tavik::ThemeData::create(), tavik::gallery::controlWall(kControls)); }

QPointF centreOfKey(tk::ViewTester& tester, int key) {
  tk::RenderBox* box = tester.renderBoxOf(tk::valueKey(key));
  return box->localToGlobal(QPointF(box->size().width() / 2, box->size().height() / 2));
}

void pressFrame(benchmark::State& state) {
  tk::ViewTester tester(QSizeF(1280, 720));
  tester.pumpWidget(wall());
  tester.pumpAndSettle();
  tk::PointerTester mouse(tester);
  int next = 0;
  // The filled buttons, one after another: a fresh press each round.
  for (auto _ : state)
    benchsupport::timedPressFrame(state, tester, mouse, centreOfKey(tester, 5 * (next++ % (kControls / 5))), true);
}
BENCHMARK(pressFrame)->Unit(benchmark::kMillisecond);

void switchFrame(benchmark::State& state) {
  tk::ViewTester tester(QSizeF(1280, 720));
  tester.pumpWidget(wall());
  tester.pumpAndSettle();
  tk::PointerTester mouse(tester);
  for (auto _ : state) {
    state.PauseTiming();
    mouse.tap(centreOfKey(tester, 2));
    tester.pump();
    state.ResumeTiming();
    tester.pump(16ms);
    benchmark::DoNotOptimize(tester.render().constBits());
    state.PauseTiming();
    tester.pumpAndSettle();
    state.ResumeTiming();
  }
}
BENCHMARK(switchFrame)->Unit(benchmark::kMillisecond);

void firstFrame(benchmark::State& state) { benchsupport::timedFirstFrames(state, QSizeF(1280, 720), wall); }
BENCHMARK(firstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
