// The current outbound card's morph: the proxy starting and stopping turns the start toggle from
// a circle into the turned nine-sided cookie and back, and grows, turns and tints the background
// shape, while the exit row shows an address with its chips. Each frame of those 450 ms.

#include "app/features/dashboard/ui/current_outbound_card.h"
#include "app/providers/app_state.h"
#include "app/providers/probes/outbound_ip_probe.h"
#include "app/providers/profile_state.h"
#include "bench/app/screens/dashboard_cards_host.h"
#include "bench/support/kit_frames.h"

#include <benchmark/benchmark.h>

namespace {

// 28 frames of 16 ms cover the 450 ms morph; the running state flips before every 28th.
constexpr int kMorphFrames = 28;

void BM_OutboundCardMorphFrame(benchmark::State& state) {
  benchsupport::DashboardCardsHost host;
  auto& c = host.container();
  c.notifier(ov::profilesProvider).setValue({ov::Profile::normal(QStringLiteral("bench"))});
  ov::RoutedProbeState<QString, ov::IpInfo> probe;
  ov::ProbeEntry<ov::IpInfo> exit;
  exit.phase = ov::ProbePhase::fresh;
  exit.value = ov::IpInfo{QStringLiteral("203.0.113.45"), QStringLiteral("NL")};
  probe.entries.insert(QString(), exit);
  auto keep = c.listen(ov::outboundIpProbeProvider, [](const auto&, const auto&) {});
  c.notifier(ov::outboundIpProbeProvider).setValue(probe);
  auto card = tk::make<tk::SizedBox>(460.0, 230.0, tk::make<tk::RepaintBoundary>(tk::make<ov::CurrentOutboundCard>()));
  host.tester->pumpWidget(benchsupport::DashboardCardsHost::page(tk::make<tk::Center>(card), ov::DashboardDensity::standard));
  host.tester->pumpAndSettle();
  int frame = 0;
  bool running = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (frame++ % kMorphFrames == 0) {
      running = !running;
      c.notifier(ov::runTimeProvider).setValue(running ? std::optional<qint64>(61000) : std::nullopt);
    }
    benchsupport::timedFrame(state, *host.tester);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OutboundCardMorphFrame)->Unit(benchmark::kMillisecond);

}  // namespace
