// The theme page's live preview during a theme switch: a frame (build, layout, paint and the
// composited window) while the miniature blends from the light scheme to the dark one, and while
// a page change slides under a glass bar.

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/theme/ui/theme_live_preview.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

const QSizeF kSize(1280, 800);

struct Host {
  Host() {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    container().notifier(ov::systemBrightnessProvider).setValue(ov::Brightness::light);
    tester.pumpWidget(app());
    tester.pumpAndSettle();
  }
  ~Host() {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    ov::globalState().setContainer(nullptr);
  }
  static ov::ProviderContainer& container() { return ov::globalState().container(); }
  static tk::WidgetRef app() {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{tk::make<ov::ThemeLivePreview>()});
    app->home = ov::BaseScaffold(QStringLiteral("Theme"), column);
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  static void theme(const std::function<void(ov::ThemeProps&)>& change) {
    container().notifier(ov::themeSettingProvider).update([&](ov::ThemeProps p) {
      change(p);
      return p;
    });
  }
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  tk::ViewTester tester{kSize};
};

// One frame 100 ms into the blend that a switch between light and dark starts.
void BM_PreviewFrameDuringThemeSwitch(benchmark::State& state) {
  Host host;
  bool dark = false;
  for (auto _ : state) {
    state.PauseTiming();
    host.tester.pumpAndSettle();
    dark = !dark;
    Host::theme([dark](ov::ThemeProps& p) { p.themeMode = dark ? ov::ThemeMode::dark : ov::ThemeMode::light; });
    host.tester.pump();
    host.tester.pump(100ms);
    state.ResumeTiming();
    host.tester.pump(16ms);
    benchmark::DoNotOptimize(host.tester.render().constBits());
  }
}
BENCHMARK(BM_PreviewFrameDuringThemeSwitch)->Unit(benchmark::kMillisecond);

// One frame of a page change under the glass bar (the pages drawn twice, the second time
// blurred), 100 ms into a slide.
void BM_PreviewFrameDuringGlassSlide(benchmark::State& state) {
  Host host;
  Host::theme([](ov::ThemeProps& p) { p.liquidGlass = ov::LiquidGlassMode::ultra; });
  Host::container().notifier(ov::appSettingProvider).update([](ov::AppSettingProps p) {
    p.tabAnimation = ov::TabAnimation::slide;
    p.floatingNavigationBar = true;
    return p;
  });
  host.tester.pumpAndSettle();
  int page = 0;
  for (auto _ : state) {
    state.PauseTiming();
    host.tester.pumpAndSettle();
    auto* preview = host.tester.findState<ov::_ThemeLivePreviewState>();
    if (!preview) {
      state.SkipWithError("no preview");
      break;
    }
    page = (page + 1) % 4;
    preview->select(page);
    host.tester.pump();
    host.tester.pump(100ms);
    state.ResumeTiming();
    host.tester.pump(16ms);
    benchmark::DoNotOptimize(host.tester.render().constBits());
  }
}
BENCHMARK(BM_PreviewFrameDuringGlassSlide)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
