// The dashboard editor over every card of the platform, in a narrow 600 × 900 window: a frame
// while the cards sway (the editor's cost on every frame it is shown), a frame while a card is
// dragged, and entering edit mode (its first frame, caches emptied).

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

#include "app/enum/platform.h"
#include "app/features/dashboard/dashboard_column_layout.h"
#include "app/features/dashboard/ui/dashboard_editor.h"
#include "app/providers/config.h"
#include "bench/app/screens/dashboard_cards_host.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/kit_frames.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/pointer_tester.h"

namespace {

using namespace std::chrono_literals;

const QSizeF kEditorWindow(600, 900);

QList<ov::DashboardWidget> everyEditorCard() {
  QList<ov::DashboardWidget> all;
  for (const auto& e : ov::EnumTraits<ov::DashboardWidget>::entries) all.append(e.value);
  return ov::shownDashboardWidgets(all, ov::currentPlatform());
}

// Each page its own card keys, as each dashboard page has.
tk::WidgetRef editorPage() {
  auto keys = std::make_shared<std::map<ov::DashboardWidget, tk::GlobalKeyRef>>();
  auto editor = tk::make<ov::DashboardEditor>(
      ov::currentPlatform(), everyEditorCard(),
      [keys](ov::DashboardWidget w) {
        tk::GlobalKeyRef& key = (*keys)[w];
        if (!key) key = tk::makeGlobalKey();
        return key;
      },
      tk::EdgeInsets::only(20, 8, 20, 16), 12, [] {});
  return benchsupport::DashboardCardsHost::page(editor);
}

struct EditorBenchHost {
  explicit EditorBenchHost(bool shown = true) : host(kEditorWindow) {
    tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
    host.container().notifier(ov::appSettingProvider).update([](ov::AppSettingProps p) {
      p.dashboardWidgets = everyEditorCard();
      return p;
    });
    if (!shown) return;
    host.tester->pumpWidget(editorPage());
    for (int i = 0; i < 30; ++i) host.tester->pump(16ms);
  }
  benchsupport::DashboardCardsHost host;
};

// One 16 ms step of the sway and the frame that shows it.
void BM_DashboardEditorSwayFrame(benchmark::State& state) {
  EditorBenchHost bench;
  for (auto _ : state) {
    bench.host.tester->pump(16ms);
    benchmark::DoNotOptimize(bench.host.tester->render().constBits());
  }
}
BENCHMARK(BM_DashboardEditorSwayFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A card held lifted and moved by 4 px a frame, up and down across its neighbours.
void BM_DashboardEditorDragFrame(benchmark::State& state) {
  EditorBenchHost bench;
  tk::PointerTester pointer(*bench.host.tester);
  const QPointF from(300, 300);
  pointer.down(from);
  pointer.moveTo(from + QPointF(0, 4));
  bench.host.tester->pump(300ms);  // lifted
  int step = 0;
  for (auto _ : state) {
    ++step;
    pointer.moveTo(from + QPointF(0, 4 * (step % 100 < 50 ? step % 50 : 50 - step % 50)));
    bench.host.tester->pump(16ms);
    benchmark::DoNotOptimize(bench.host.tester->render().constBits());
  }
  pointer.up();
}
BENCHMARK(BM_DashboardEditorDragFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Entering edit mode: the editor's first frame in a fresh view, text and fill caches emptied.
void BM_OpenDashboardEditor(benchmark::State& state) {
  EditorBenchHost bench(false);
  benchsupport::timedFirstFrames(state, kEditorWindow, [] { return editorPage(); });
}
BENCHMARK(BM_OpenDashboardEditor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

OV_GUI_BENCHMARK_MAIN();
