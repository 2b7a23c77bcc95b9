// The user agents page with 500 stored agents, the last one chosen: opening the page (build,
// layout, paint of the first frame) and one frame of scrolling it.

#include "app/features/user_agents/ui/user_agents_view.h"
#include "app/providers/config.h"
#include "bench/app/screens/settings_list_host.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/kit_frames.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kAgents = 500;

using Host = ov::bench::SettingsListHost<ov::UserAgentsView>;

void seedUserAgents(ov::ProviderContainer& c, std::vector<ov::ProviderSubscription>& held) {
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

// The page from nothing each round, first-frame caches emptied: as the general page's row opens it.
void BM_OpenUserAgentsPage500(benchmark::State& state) {
  Host host(seedUserAgents);
  ov::bench::timeOpening(state, host);
  state.counters["agents"] = kAgents;
}
BENCHMARK(BM_OpenUserAgentsPage500)->Unit(benchmark::kMillisecond);

// The rows moved by 40 pixels per frame, down to the end and back up.
void BM_ScrollFrameUserAgentsPage500(benchmark::State& state) {
  Host host(seedUserAgents);
  host.tester.pumpWidget(Host::app());
  host.tester.pumpAndSettle();
  benchsupport::timedScrollFrames(state, host.tester);
}
BENCHMARK(BM_ScrollFrameUserAgentsPage500)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
