// The general page as a heavy user has it: the external controller and authentication on (their
// rows shown), all five general entries added and 200 hosts. Opening it: build, layout and paint
// of the first frame, the first-frame caches emptied before each round as a first open meets them.

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/general/ui/general_view.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kHosts = 200;

struct Host {
  Host() {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    auto& container = ov::globalState().container();
    container.notifier(ov::patchClashConfigProvider).update([](ov::PatchClashConfig p) {
      p.externalController = ov::ExternalControllerStatus::open;
      p.secret = QStringLiteral("0123456789abcdef");
      p.globalUa = QStringLiteral("Agent/2.0");
      for (ov::GeneralOverrideKey key : ov::enumValues<ov::GeneralOverrideKey>()) p.generalOverrideKeys.insert(key);
      for (int i = 0; i < kHosts; ++i) p.hosts.insert(QStringLiteral("host%1.lan").arg(i), QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250));
      return p;
    });
    container.notifier(ov::networkSettingProvider).update([](ov::NetworkProps p) {
      p.authentication.enable = true;
      p.authentication.username = QStringLiteral("user");
      p.authentication.password = QStringLiteral("password");
      return p;
    });
  }
  ~Host() {
    ov::bench::closeScreen(tester);
    ov::globalState().setContainer(nullptr);
  }
  void close() { ov::bench::closeScreen(tester); }
  static tk::WidgetRef app() {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::GeneralView>();
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  tk::ViewTester tester{QSizeF(1280, 800)};
};

void BM_OpenGeneralPage(benchmark::State& state) {
  Host host;
  ov::bench::timeOpening(state, host);
  state.counters["hosts"] = kHosts;
}
BENCHMARK(BM_OpenGeneralPage)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
