// The about page as the tools page opens it: its first frame (build, layout, paint) with the
// first-frame caches emptied, in a desktop window and in the mobile view.

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/about/ui/about_view.h"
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

// Puts global app state around the about page, times its opening and takes everything down again.
// The host's constructor installs a provider container with its own manager ports and gives it the
// window's size; app() then builds a new widget tree with the page as its home. openAbout hands
// the host to the shared timing helper and afterwards looks for the page in the tester. The two
// cases differ in window size alone.
struct AboutHost {
  explicit AboutHost(QSizeF size) : tester(size) {
    ov::globalState().setPackageInfo(ov::PackageInfo{QStringLiteral("OstrelVeltra"), QStringLiteral("1.4.0"), QStringLiteral("1")});
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(
        QList<ov::StateOverride>{ov::managerPortsProvider.overrideWithValue(std::make_shared<ov::ManagerPorts>())}));
    auto& container = ov::globalState().container();
    container.notifier(ov::viewSizeProvider).setValue(size);
    held.push_back(container.listen(ov::viewSizeProvider, [](const auto&, const auto&) {}));
  }
  ~AboutHost() {
    // The page is closed first, while the container its widgets may read still exists; the
    // subscriptions then go before the container they came from.
    close();
    held.clear();
    ov::globalState().setContainer(nullptr);
  }
  tk::WidgetRef app() const {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::AboutView>();
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  void close() { ov::bench::closeScreen(tester); }

  // Member order matters: scoped refers to clock, and the tester, declared after both, is built
  // once the fake clock is installed and destroyed before it is removed.
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  tk::ViewTester tester;
  std::vector<ov::ProviderSubscription> held;
};

void openAbout(benchmark::State& state, QSizeF size) {
  AboutHost host(size);
  ov::bench::timeOpening(state, host);
  // Checked after the timing, so the lookup costs nothing there; without it a page that failed to
  // build would still report a time.
  if (!host.tester.findWidget<ov::AboutView>()) state.SkipWithError("the about page was not built");
}

void BM_OpenAboutPageWide(benchmark::State& state) { openAbout(state, QSizeF(1280, 800)); }
BENCHMARK(BM_OpenAboutPageWide)->Unit(benchmark::kMillisecond);

void BM_OpenAboutPageCompact(benchmark::State& state) { openAbout(state, QSizeF(400, 800)); }
BENCHMARK(BM_OpenAboutPageCompact)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
