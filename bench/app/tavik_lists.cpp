// Frames of the kit's long list (goals: a frame while flinging 100,000 rows under 4 ms, a jump
// to row 90,000 under 2 ms, 5,000 rows appended to a followed list in one frame under 4 ms).
// The list is the gallery's long list at 1280x720: grouped decoration rows of mixed heights
// (one, two and three text lines), estimated until built. Each case is whole frames as the
// view makes them (build, layout, paint and compositing into pixels):
// - fling frame: one frame of a touch fling through the list, started by a drag through the
//   pointer tester (restarted outside the timing when it comes to rest);
// - jump frame: jumping from the top to row 90,000 and the frame that lays it out centred;
// - append frame: a list of 20,000 rows followed at its end grows by 5,000, and the frame
//   that shows the new end;
// - scrollbar drag frame: the list under the floating scrollbar, its thumb held by the mouse
//   and moved 4 pixels a frame (about 2,300 rows), the hint pill following it.
#include "bench/support/gui_bench_main.h"
#include "pages.h"

#include "app/tavik_ui/scroll/floating_scrollbar.h"
#include "app/tavik_ui/scroll/follow_end.h"
#include "app/tavik_ui/scroll/list_controller.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

struct LongListPage {
  explicit LongListPage(int count, tk::ScrollPhysicsRef physics = nullptr) : physics(std::move(physics)) {
    pump(count);
    tester.pumpAndSettle();
  }
  void pump(int count) {
    tester.pumpWidget(tk::make<tavik::Theme>(tavik::ThemeData::create(),
                                             tavik::gallery::longList(count, controller, list, physics)));
  }
  tk::ViewTester tester{QSizeF(1280, 720)};
  tk::ScrollControllerRef controller = std::make_shared<tk::ScrollController>();
  tk::SliverListControllerRef list = std::make_shared<tk::SliverListController>();
  tk::ScrollPhysicsRef physics;
};

void flingFrame(benchmark::State& state) {
  LongListPage page(100000);
  tk::PointerTester finger(page.tester, tk::PointerDeviceKind::touch);
  auto fling = [&] {
    // A quick upward swipe: 300 pixels in 4 frames.
    finger.down(QPointF(640, 600));
    for (int i = 1; i <= 4; ++i) {
      finger.moveTo(QPointF(640, 600 - i * 75));
      page.tester.pump(16ms);
    }
    finger.up();
  };
  fling();
  for (auto _ : state) {
    if (!page.controller->position().isScrolling()) {
      state.PauseTiming();
      fling();
      state.ResumeTiming();
    }
    page.tester.pump(16ms);
    benchmark::DoNotOptimize(page.tester.render().constBits());
  }
  state.counters["offset"] = page.controller->offset();
}
BENCHMARK(flingFrame)->Unit(benchmark::kMillisecond);

void jumpFrame(benchmark::State& state) {
  LongListPage page(100000);
  for (auto _ : state) {
    tavik::jumpToItem(*page.list, 90000, *page.controller);
    page.tester.pump(16ms);
    benchmark::DoNotOptimize(page.tester.render().constBits());
    state.PauseTiming();
    // The one frame lands it: measured and centred.
    if (std::abs(*page.list->offsetToReveal(90000, 0.5) - page.controller->offset()) > 0.5) state.SkipWithError("not centred");
    page.controller->jumpTo(0);
    page.tester.pumpAndSettle();
    state.ResumeTiming();
  }
}
BENCHMARK(jumpFrame)->Unit(benchmark::kMillisecond);

void appendFrame(benchmark::State& state) {
  auto physics = std::make_shared<tavik::FollowEndScrollPhysics>([] { return true; });
  for (auto _ : state) {
    state.PauseTiming();
    LongListPage page(20000, physics);
    page.controller->jumpTo(page.controller->position().maxScrollExtent());
    page.tester.pump(16ms);
    page.tester.pumpAndSettle();
    state.ResumeTiming();
    page.pump(25000);
    benchmark::DoNotOptimize(page.tester.render().constBits());
    state.PauseTiming();
    if (!tavik::FollowEndScrollPhysics::isAtEnd(page.controller->position().metrics())) state.SkipWithError("not at the end");
    state.ResumeTiming();
  }
}
BENCHMARK(appendFrame)->Unit(benchmark::kMillisecond);

void scrollbarDragFrame(benchmark::State& state) {
  tk::ViewTester tester{QSizeF(1280, 720)};
  auto controller = std::make_shared<tk::ScrollController>();
  auto floating = tk::make<tavik::FloatingScrollbar>(
      controller, [](double f) { return QStringLiteral("Row %1").arg(int(f * 99999)); },
      tavik::gallery::longList(100000, controller));
  floating->thumbVisibility = true;
  tester.pumpWidget(tk::make<tavik::Theme>(tavik::ThemeData::create(), floating));
  tester.pumpAndSettle();
  auto* bar = tester.findState<tavik::_AppScrollbarState>();
  auto* box = dynamic_cast<tk::RenderBox*>(bar->context().findRenderObject());
  const QPointF start = box->localToGlobal(bar->painter().thumbRect().center());
  tk::PointerTester mouse(tester);
  mouse.down(start);
  tester.pump(16ms);
  tester.pump(200ms);  // the pill is in and faded in
  double y = start.y(), step = 4;
  for (auto _ : state) {
    if (y + step > 700 || y + step < start.y()) step = -step;
    y += step;
    mouse.moveTo(QPointF(start.x(), y));
    tester.pump(16ms);
    benchmark::DoNotOptimize(tester.render().constBits());
  }
  state.counters["offset"] = controller->offset();
  mouse.up();
  tester.pump(1s);
  tester.pumpAndSettle();
}
BENCHMARK(scrollbarDragFrame)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
