// The user agents page with 500 stored agents, the last one chosen: opening the page (build,
// layout, paint of the first frame) and one frame of scrolling it.

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/user_agents/ui/user_agents_view.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/kit_frames.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kAgents = 500;

struct Host {
  Host() {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    ov::ProviderContainer& c = ov::globalState().container();
    held.push_back(c.listen(ov::appSettingProvider, [](const auto&, const auto&) {}));
    held.push_back(c.listen(ov::patchClashConfigProvider, [](const auto&, const auto&) {}));
    QList<QString> agents;
    for (int i = 0; i < kAgents; ++i) agents.append(QStringLiteral("Agent-%1/v%2.0 (X11; Linux x86_64)").arg(i).arg(i % 9));
    c.notifier(ov::appSettingProvider).update([&](ov::AppSettingProps p) {
      p.userAgents = agents;
      return p;
    });
    c.notifier(ov::patchClashConfigProvider).update([&](ov::PatchClashConfig p) {
      p.globalUa = agents.last();
      return p;
    });
  }
  ~Host() {
    ov::bench::closeScreen(tester);
    held.clear();
    ov::globalState().setContainer(nullptr);
  }
  void close() { ov::bench::closeScreen(tester); }
  static tk::WidgetRef app() {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::UserAgentsView>();
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  tk::ViewTester tester{QSizeF(1280, 800)};
  std::vector<ov::ProviderSubscription> held;
};

// The page from nothing each round, first-frame caches emptied: as the general page's row opens it.
void BM_OpenUserAgentsPage500(benchmark::State& state) {
  Host host;
  ov::bench::timeOpening(state, host);
  state.counters["agents"] = kAgents;
}
BENCHMARK(BM_OpenUserAgentsPage500)->Unit(benchmark::kMillisecond);

// The rows moved by 40 pixels per frame, down to the end and back up.
void BM_ScrollFrameUserAgentsPage500(benchmark::State& state) {
  Host host;
  host.tester.pumpWidget(Host::app());
  host.tester.pumpAndSettle();
  benchsupport::timedScrollFrames(state, host.tester);
}
BENCHMARK(BM_ScrollFrameUserAgentsPage500)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
