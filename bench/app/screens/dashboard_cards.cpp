// The dashboard's cards: the speed cards' one-second update (a new traffic sample and totals
// reaching the two-tile card and both one-direction cards) and the opening of the dashboard
// page's narrow column with every card of this platform.

#include "app/features/dashboard/ui/dashboard_view.h"
#include "app/features/dashboard/ui/network_speed_card.h"
#include "app/features/home/ui/navigation_pages.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "bench/app/screens/dashboard_cards_host.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/kit_frames.h"

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;

ov::Traffic sample(int i) { return ov::Traffic{ov::TrafficCount(qint64(2000 + 900 * (i % 7))), ov::TrafficCount(qint64(40000 + 15000 * (i % 11)))}; }

// The history full (30 samples), then one sample and the totals per round: the frame that
// follows, with the three speed cards on screen.
void BM_SpeedCardsOneSecondUpdate(benchmark::State& state) {
  benchsupport::DashboardCardsHost host;
  auto& c = host.container();
  for (int i = 0; i < 30; ++i) c.notifier(ov::trafficsProvider).addTraffic(sample(i));
  // Each card in its own repaint boundary, as both dashboard layouts place them.
  auto card = [](double w, double h, tk::WidgetRef c) { return tk::make<tk::SizedBox>(w, h, tk::make<tk::RepaintBoundary>(std::move(c))); };
  auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
      card(380, 250, tk::make<ov::NetworkSpeedCard>()), card(260, 208, tk::make<ov::SpeedCard>(ov::TrafficDirection::upload)),
      card(260, 208, tk::make<ov::SpeedCard>(ov::TrafficDirection::download))});
  host.tester->pumpWidget(benchsupport::DashboardCardsHost::page(column, ov::DashboardDensity::standard));
  host.tester->pumpAndSettle();
  int i = 30;
  for (auto _ : state) {
    state.PauseTiming();
    c.notifier(ov::trafficsProvider).addTraffic(sample(i));
    c.notifier(ov::totalTrafficProvider).setValue(ov::Traffic{ov::TrafficCount(qint64(i) << 20), ov::TrafficCount(qint64(i) << 24)});
    ++i;
    benchsupport::timedFrame(state, *host.tester);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SpeedCardsOneSecondUpdate)->Unit(benchmark::kMillisecond);

// The dashboard destination's page as the home shell opens it, with every card of this platform
// stored, text and fill caches emptied.
void BM_OpenDashboardPage(benchmark::State& state) {
  benchsupport::DashboardCardsHost host;
  auto& c = host.container();
  c.notifier(ov::localIpProvider).setValue(QStringLiteral("192.168.1.20"));
  for (int i = 0; i < 30; ++i) c.notifier(ov::trafficsProvider).addTraffic(sample(i));
  c.notifier(ov::appSettingProvider).update([](ov::AppSettingProps p) {
    p.dashboardWidgets = {};
    for (const auto& e : ov::EnumTraits<ov::DashboardWidget>::entries) p.dashboardWidgets.append(e.value);
    return p;
  });
  benchsupport::timedFirstFrames(state, QSizeF(800, 900), [] {
    return benchsupport::DashboardCardsHost::page(tk::make<ov::DashboardView>());
  });
}
BENCHMARK(BM_OpenDashboardPage)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
