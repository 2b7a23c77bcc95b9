// The override page's add sheet: the first frame after the user asks to add an entry (the keys
// read, grouped and labelled, the sheet built, laid out and painted), text and fill caches
// emptied first, on the general section's page with no entry yet.

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/general/ui/general_override_spec.h"
#include "app/common/ui/overrides/override_view.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

void BM_AddSheetFirstFrame(benchmark::State& state) {
  ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
  {
    ov::FakeClock clock;
    ov::ScopedAppClock scoped{clock};
    tk::ViewTester tester(QSizeF(800, 900));
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::OverrideView>(ov::generalOverrideSpec());
    tester.pumpWidget(tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
    auto* page = tester.findState<ov::OverrideViewState>();
    if (!page) {
      state.SkipWithError("no override page");
    } else {
      for (auto _ : state) {
        state.PauseTiming();
        ov::bench::emptyFirstFrameCaches();
        state.ResumeTiming();
        page->add();
        tester.pump(16ms);
        benchmark::DoNotOptimize(tester.render().constBits());
        state.PauseTiming();
        tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->pop();
        clock.advance(1s);
        tester.pumpAndSettle();
        state.ResumeTiming();
      }
    }
  }
  ov::globalState().setContainer(nullptr);
}
BENCHMARK(BM_AddSheetFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
