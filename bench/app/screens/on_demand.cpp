// The on-demand page with 500 excluded SSIDs: opening the page (build, layout, paint of the
// first frame) and one frame of scrolling it.

#include "app/features/on_demand/ui/on_demand_view.h"
#include "app/providers/config.h"
#include "bench/app/screens/settings_list_host.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/kit_frames.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kSsids = 500;

using Host = ov::bench::SettingsListHost<ov::OnDemandView>;

void seedSsids(ov::ProviderContainer& c, std::vector<ov::ProviderSubscription>& held) {
  held.push_back(c.listen(ov::excludeSSIDsProvider, [](const auto&, const auto&) {}));
  QList<QString> ssids;
  for (int i = 0; i < kSsids; ++i) ssids.append(QStringLiteral("Office-Floor-%1").arg(i));
  c.notifier(ov::excludeSSIDsProvider).setValue(ssids);
}

// The page from nothing each round, first-frame caches emptied: as the general page's row opens it.
void BM_OpenOnDemandPage500(benchmark::State& state) {
  Host host(seedSsids);
  ov::bench::timeOpening(state, host);
  state.counters["ssids"] = kSsids;
}
BENCHMARK(BM_OpenOnDemandPage500)->Unit(benchmark::kMillisecond);

// The rows moved by 40 pixels per frame, down to the end and back up.
void BM_ScrollFrameOnDemandPage500(benchmark::State& state) {
  Host host(seedSsids);
  host.tester.pumpWidget(Host::app());
  host.tester.pumpAndSettle();
  benchsupport::timedScrollFrames(state, host.tester);
}
BENCHMARK(BM_ScrollFrameOnDemandPage500)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
