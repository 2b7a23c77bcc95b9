// The proxy groups cards with a 20,000-proxy profile in 500 groups: the frame after the core's
// group list is read again (one selection moved), the frame after a delay test batch lands
// (every group's delay, a tenth timed out), and the first frame of each card, caches emptied,
// beside the same first frame with no groups.

#include "app/features/dashboard/ui/proxy_groups_card.h"
#include "app/providers/app_state.h"
#include "app/providers/delay.h"
#include "bench/app/screens/dashboard_cards_host.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/kit_frames.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

constexpr int kGroups = 500;
constexpr int kMembers = 40;  // 20,000 proxies in all
const QString kTestUrl = QStringLiteral("http://bench.invalid/ping");

// The group list as the core reports it, group `pick` using member `member`.
QList<ov::Group> groupsWith(int pick, int member, int groups = kGroups) {
  QList<ov::Group> out;
  out.reserve(groups);
  for (int g = 0; g < groups; ++g) {
    ov::Group group;
    group.name = QStringLiteral("Group %1").arg(g);
    group.hidden = false;
    group.testUrl = kTestUrl;
    for (int m = 0; m < kMembers; ++m) group.all.append(ov::Proxy{QStringLiteral("g%1-p%2").arg(g).arg(m), QStringLiteral("Socks5"), {}, {}});
    group.now = group.all[g == pick ? member : 0].name;
    out.append(std::move(group));
  }
  return out;
}

QList<ov::Delay> delaysOf(int round) {
  QList<ov::Delay> out;
  for (int g = 0; g < kGroups; ++g)
    out.append(ov::Delay{QStringLiteral("g%1-p0").arg(g), kTestUrl, (g + round) % 10 == 0 ? qint64(-1) : qint64(80 + (g + round) % 200)});
  return out;
}

void holdState(benchsupport::DashboardCardsHost& host, std::vector<ov::ProviderSubscription>& keep) {
  keep.push_back(host.container().listen(ov::delayDataSourceProvider, [](const auto&, const auto&) {}));
  keep.push_back(host.container().listen(ov::coreStatusProvider, [](const auto&, const auto&) {}));
  host.container().notifier(ov::coreStatusProvider).setValue(ov::CoreStatus::connected);
}

// The grid card as the wide layout's bottom row places it beside the connections table, shown
// and still; then per round `change` outside the timing and the timed frame after it.
void timedGridFrames(benchmark::State& state, const std::function<void(ov::ProviderContainer&, int)>& change) {
  benchsupport::DashboardCardsHost host;
  std::vector<ov::ProviderSubscription> keep;
  holdState(host, keep);
  auto& c = host.container();
  c.notifier(ov::groupsProvider).setValue(groupsWith(-1, 0));
  auto card = tk::make<tk::Center>(tk::make<tk::SizedBox>(420.0, 360.0, tk::make<tk::RepaintBoundary>(tk::make<ov::ProxyGroupsCard>())));
  host.tester->pumpWidget(benchsupport::DashboardCardsHost::page(card, ov::DashboardDensity::standard));
  host.tester->pumpAndSettle();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    change(c, ++round);
    benchsupport::timedFrame(state, *host.tester);
    state.ResumeTiming();
  }
}

void BM_GroupsCardGroupsReadAgain(benchmark::State& state) {
  timedGridFrames(state, [](ov::ProviderContainer& c, int round) {
    // A group in view moves its pick.
    c.notifier(ov::groupsProvider).setValue(groupsWith(round % 6, round % kMembers));
  });
}
BENCHMARK(BM_GroupsCardGroupsReadAgain)->Unit(benchmark::kMillisecond);

void BM_GroupsCardDelayBatch(benchmark::State& state) {
  timedGridFrames(state, [](ov::ProviderContainer& c, int round) { c.notifier(ov::delayDataSourceProvider).setDelays(delaysOf(round)); });
}
BENCHMARK(BM_GroupsCardDelayBatch)->Unit(benchmark::kMillisecond);

template <class Card>
void BM_GroupsCardOpen(benchmark::State& state) {
  benchsupport::DashboardCardsHost host;
  std::vector<ov::ProviderSubscription> keep;
  holdState(host, keep);
  host.container().notifier(ov::groupsProvider).setValue(groupsWith(-1, 0, int(state.range(0))));
  host.container().notifier(ov::delayDataSourceProvider).setDelays(delaysOf(0));
  benchsupport::timedFirstFrames(state, QSizeF(800, 900), [] {
    return benchsupport::DashboardCardsHost::page(
        tk::make<tk::Center>(tk::make<tk::SizedBox>(420.0, 360.0, tk::make<tk::RepaintBoundary>(tk::make<Card>()))), ov::DashboardDensity::standard);
  });
}
// With no groups: what the app's first frame costs without the groups.
BENCHMARK_TEMPLATE(BM_GroupsCardOpen, ov::ProxyGroupsCard)->Arg(0)->Arg(kGroups)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GroupsCardOpen, ov::ProxyGroupsSummaryCard)->Arg(0)->Arg(kGroups)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
