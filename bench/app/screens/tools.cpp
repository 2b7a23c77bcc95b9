// The tools page: opening it (build, layout, paint of the first frame), alone with the caches
// emptied as a first open meets them, and as the user opens it: the tools destination chosen on the home
// page for the first time.

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/home/ui/home_page.h"
#include "app/features/home/ui/home_page_view.h"
#include "app/features/home/ui/navigation_pages.h"
#include "app/features/tools/ui/tools_view.h"
#include "app/manager/manager_ports.h"
#include "app/providers/app_state.h"
#include "app/providers/global_state.h"
#include "app/providers/shell_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

const QSizeF kSize(1280, 800);

struct Host {
  Host() {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(QList<ov::StateOverride>{
        ov::managerPortsProvider.overrideWithValue(std::make_shared<ov::ManagerPorts>()),
        ov::navigationPagesProvider.overrideWithValue(std::optional<ov::NavigationPages>(ov::shellNavigationPages()))}));
    auto& container = ov::globalState().container();
    container.notifier(ov::viewSizeProvider).setValue(kSize);
    held.push_back(container.listen(ov::viewSizeProvider, [](const auto&, const auto&) {}));
    held.push_back(container.listen(ov::currentPageLabelProvider, [](const auto&, const auto&) {}));
  }
  ~Host() {
    held.clear();
    ov::globalState().setContainer(nullptr);
  }
  static tk::WidgetRef root(const std::function<void(tavik::TavikApp&)>& configure) {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    configure(*app);
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  // The tools page alone, for the opening loop.
  static tk::WidgetRef app() { return root([](tavik::TavikApp& a) { a.home = tk::make<ov::ToolsView>(); }); }
  void close() { ov::bench::closeScreen(tester); }
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  std::vector<ov::ProviderSubscription> held;
  tk::ViewTester tester{kSize};
};

// The page from nothing each round, the first-frame caches emptied: its first frame.
void BM_OpenToolsPage(benchmark::State& state) {
  Host host;
  ov::bench::timeOpening(state, host);
}
BENCHMARK(BM_OpenToolsPage)->Unit(benchmark::kMillisecond);

// The home page on the dashboard, then the tools destination chosen: the frame that builds the
// tools page for the first time and starts the move to it, the first-frame caches emptied before.
void BM_ChooseToolsDestination(benchmark::State& state) {
  Host host;
  for (auto _ : state) {
    state.PauseTiming();
    auto& container = ov::globalState().container();
    container.notifier(ov::currentPageLabelProvider).setValue(ov::PageLabel::dashboard);
    auto tester = std::make_unique<tk::ViewTester>(kSize);
    tester->pumpWidget(Host::root([](tavik::TavikApp& app) {
      app.onGenerateRoute = [](const QString&) -> tk::RouteRef {
        return std::make_shared<ov::HomeRoute>([](tk::BuildContext&) -> tk::WidgetRef { return tk::make<ov::HomePage>(); });
      };
    }));
    tester->pumpAndSettle();
    ov::bench::emptyFirstFrameCaches();
    state.ResumeTiming();
    ov::_HomeShell::_handleToPage(ov::PageLabel::tools);
    tester->pump();
    benchmark::DoNotOptimize(tester->render().constBits());
    state.PauseTiming();
    if (!tester->findState<ov::_ToolViewState>()) state.SkipWithError("the tools page was not built");
    tester.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ChooseToolsDestination)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
