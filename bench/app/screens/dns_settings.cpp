// The app-wide DNS page with all 15 of its keys added and a 1,000-server "Nameserver" list:
// opening the page (build, layout, paint of the first frame), one frame of scrolling it, and
// opening the nameserver list's editor from its row.

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/dns/dns_keys.h"
#include "app/features/dns/ui/dns_view.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/kit_frames.h"
#include "bench/support/screen_caches.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

constexpr int kNameservers = 1000;

struct Host {
  Host() {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    ov::globalState().container().notifier(ov::patchClashConfigProvider).update([](ov::PatchClashConfig p) {
      for (ov::DnsOverrideKey key : ov::appDnsOverrideKeys()) p.dnsOverrideKeys.insert(key);
      p.dns.nameserver.clear();
      for (int i = 0; i < kNameservers; ++i)
        p.dns.nameserver.append(QStringLiteral("https://dns%1.example.net/dns-query").arg(i));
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
    app->home = tk::make<ov::DnsView>();
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  tk::ViewTester tester{QSizeF(1280, 800)};
};

// The page from nothing each round, first-frame caches emptied: as the hub's row opens it.
void BM_OpenDnsPage15Keys(benchmark::State& state) {
  Host host;
  ov::bench::timeOpening(state, host);
  state.counters["keys"] = 15;
  state.counters["nameservers"] = kNameservers;
}
BENCHMARK(BM_OpenDnsPage15Keys)->Unit(benchmark::kMillisecond);

// The entries moved by 40 pixels per frame, down to the end and back up.
void BM_ScrollFrameDnsPage(benchmark::State& state) {
  Host host;
  host.tester.pumpWidget(Host::app());
  host.tester.pumpAndSettle();
  benchsupport::timedScrollFrames(state, host.tester);
}
BENCHMARK(BM_ScrollFrameDnsPage)->Unit(benchmark::kMillisecond);

// A tap on the "Nameserver" row and the first frame of the list editor with its 1,000 servers;
// closing it runs outside the timing.
void BM_OpenNameserverList1000(benchmark::State& state) {
  Host host;
  host.tester.pumpWidget(Host::app());
  host.tester.pumpAndSettle();
  for (auto _ : state) {
    state.PauseTiming();
    const tk::SemanticsNode tree = tk::buildSemanticsTree(host.tester.view().renderView());
    const tk::SemanticsNode* row = tree.find([](const tk::SemanticsNode& n) {
      return n.hasTap() && n.label.split(u'\n').value(0) == u"Nameserver";
    });
    if (!row) {
      state.SkipWithError("no Nameserver row");
      return;
    }
    ov::bench::emptyFirstFrameCaches();
    state.ResumeTiming();
    row->onTap();
    host.tester.pump(16ms);
    benchmark::DoNotOptimize(host.tester.render().constBits());
    state.PauseTiming();
    host.tester.pumpAndSettle();
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->pop();
    host.tester.pumpAndSettle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenNameserverList1000)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
