// The disclaimer's consent page as the start-up opens it: pushed on the root navigator over the
// home page, the first frame (build, layout, paint) with the first-frame caches emptied, in the
// wide form of a desktop window and in the compact form of the mobile view.

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/disclaimer/ui/disclaimer_view.h"
#include "app/manager/manager_ports.h"
#include "app/providers/app_state.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

struct ConsentHost {
  explicit ConsentHost(QSizeF size) : size(size) {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(
        QList<ov::StateOverride>{ov::managerPortsProvider.overrideWithValue(std::make_shared<ov::ManagerPorts>())}));
    auto& container = ov::globalState().container();
    container.notifier(ov::viewSizeProvider).setValue(size);
    held.push_back(container.listen(ov::viewSizeProvider, [](const auto&, const auto&) {}));
  }
  ~ConsentHost() {
    held.clear();
    ov::globalState().setContainer(nullptr);
  }
  // The app with an empty home page, as the consent finds it after the first frame.
  tk::WidgetRef app() const {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<tk::SizedBox>(std::nullopt, std::nullopt);
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  QSizeF size;
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  std::vector<ov::ProviderSubscription> held;
};

void openConsent(benchmark::State& state, QSizeF size) {
  ConsentHost host(size);
  for (auto _ : state) {
    state.PauseTiming();
    auto tester = std::make_unique<tk::ViewTester>(size);
    tester->pumpWidget(host.app());
    tester->pumpAndSettle();
    ov::bench::emptyFirstFrameCaches();
    state.ResumeTiming();
    const tk::Future<bool> answer = ov::requestDisclaimerConsent();
    tester->pump();
    benchmark::DoNotOptimize(tester->render().constBits());
    state.PauseTiming();
    if (!tester->findWidget<ov::DisclaimerView>()) state.SkipWithError("the consent page was not built");
    tester->pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tester.reset();
    state.ResumeTiming();
  }
}

void BM_OpenConsentPageWide(benchmark::State& state) { openConsent(state, QSizeF(1280, 800)); }
BENCHMARK(BM_OpenConsentPageWide)->Unit(benchmark::kMillisecond);

void BM_OpenConsentPageCompact(benchmark::State& state) { openConsent(state, QSizeF(400, 800)); }
BENCHMARK(BM_OpenConsentPageCompact)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
