// Frames of a snap sheet dragged over a full page (goal: a drag frame under 4 ms). The window
// is 1280x800; behind the sheet stands the gallery's wall of 200 cards, in the sheet the
// gallery's list of rows under its tool bar. Cases:
// - drag frame: one frame of a finger moving the sheet 6 px up or down between its detents
//   (the sheet's own drag: the model moves, the viewport lays the sheet out and places it again,
//   the frame is composited into pixels);
// - content drag frame: the same on the sheet's list, whose drag the content hands over to the
//   sheet while the list rests at its top;
// - settle frame: one frame of the sheet springing to a stop after a release.
#include "bench/support/gui_bench_main.h"
#include "pages.h"

#include "app/tavik_ui/sheets/snap_sheet.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include "bench/support/kit_frames.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

// The card wall with a snap sheet of 60 rows open over it, at rest at its first detent.
struct SheetOverWall {
  SheetOverWall() {
    auto page = std::make_shared<tk::PageRoute>([this](tk::BuildContext& c) -> tk::WidgetRef {
      caller = &c;
      return tavik::gallery::cardWall(200);
    });
    tester.pumpWidget(tk::make<tavik::Theme>(tavik::ThemeData::create(),
                                             tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{page})));
    route = std::make_shared<tavik::SnapSheetRoute>(
        QStringLiteral("Close"),
        [](tk::BuildContext&, std::shared_ptr<tk::ScrollController> c) { return tavik::gallery::sheetList(60, c); },
        QColor(0, 0, 0, 82));
    tk::Navigator::of(*caller).push(route);
    tester.pumpAndSettle();
  }
  tk::ViewTester tester{QSizeF(1280, 800)};
  tk::BuildContext* caller = nullptr;
  std::shared_ptr<tavik::SnapSheetRoute> route;
};

// Rounds of one timed frame of a held finger moving 6 px, turning at the detents so the sheet
// keeps moving; `at` is where the finger goes down.
void dragFrames(benchmark::State& state, QPointF at) {
  SheetOverWall s;
  tk::PointerTester finger(s.tester, tk::PointerDeviceKind::touch);
  finger.down(at);
  QPointF p = at;
  // Past the touch slop first, so every timed move is a drag step.
  for (int i = 0; i < 6; ++i) {
    p.ry() -= 6;
    finger.moveTo(p);
    s.tester.pump(16ms);
  }
  double step = -6;
  for (auto _ : state) {
    const double h = s.route->model()->height();
    if (h >= 719) step = 6;
    if (h <= 451) step = -6;
    p.ry() += step;
    finger.moveTo(p);
    s.tester.pump(16ms);
    benchmark::DoNotOptimize(s.tester.render().constBits());
  }
  finger.up();
}

void dragFrame(benchmark::State& state) { dragFrames(state, QPointF(640, 372)); }  // on the tool bar
BENCHMARK(dragFrame)->Unit(benchmark::kMillisecond);

void contentDragFrame(benchmark::State& state) { dragFrames(state, QPointF(640, 600)); }  // on the rows
BENCHMARK(contentDragFrame)->Unit(benchmark::kMillisecond);

void settleFrame(benchmark::State& state) {
  SheetOverWall s;
  for (auto _ : state) {
    state.PauseTiming();
    s.route->model()->settleTowards(s.route->model()->isOpen() ? -1 : 1);
    s.tester.pump(16ms);
    benchsupport::timedFrame(state, s.tester);
    s.tester.pumpAndSettle();
    state.ResumeTiming();
  }
}
BENCHMARK(settleFrame)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
