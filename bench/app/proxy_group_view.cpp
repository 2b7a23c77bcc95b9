// The proxies page's groups under a search: 300 groups over 10,000 proxies, the user typing a
// term (goal: under 5 ms per recompute). Each iteration writes the page's query through its
// notifier and reads the page's list state, as the page does; the groups arrived earlier, so
// the search index of the groups is warm as a user meets it, while every query is new (its
// filtered value is computed from scratch). Two shapes: every group listing all 10,000 proxies
// (the lists of include-all groups coincide, and the group builder shares them), and every group
// listing its own rotation of them (no two lists alike, 3 million members in all). Two more cases
// time the arrival of new groups under a search, which rebuilds the index: the core's next list
// of the same proxies with a group of 100 new ones in or out (a provider updated), and a list of
// proxies never seen before (another profile).
#include <benchmark/benchmark.h>

#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/proxy_view_state.h"

namespace {

using namespace ov;

constexpr int kGroups = 300;
constexpr int kProxies = 10000;

QList<Group> makeGroups(bool rotated, int salt = 0) {
  static const char* regions[] = {"HK", "JP", "US", "SG", "TW", "DE", "GB", "FR", "KR", "CA"};
  static const char* types[] = {"Shadowsocks", "Vmess", "Trojan", "Hysteria2"};
  QList<Proxy> proxies;
  proxies.reserve(kProxies);
  for (int i = 0; i < kProxies; ++i)
    proxies.append(Proxy{QStringLiteral("%1 %2 Premium %3").arg(QLatin1String(regions[i % 10])).arg(i).arg(salt),
                         QLatin1String(types[i % 4]), std::nullopt, std::nullopt});
  QList<Group> groups;
  groups.reserve(kGroups);
  for (int g = 0; g < kGroups; ++g) {
    Group group;
    group.name = QStringLiteral("Group %1").arg(g);
    group.type = g % 3 == 0 ? GroupType::URLTest : GroupType::Selector;
    group.hidden = false;
    group.now = proxies.at(g % kProxies).name;  // read without detaching the shared list
    if (rotated) {
      group.all.reserve(kProxies);
      for (int i = 0; i < kProxies; ++i) group.all.append(proxies[(i + g * 31) % kProxies]);
    } else {
      // Equal member lists, shared as the group builder shares them.
      group.all = proxies;
    }
    groups.append(std::move(group));
  }
  return groups;
}

void searchRecompute(benchmark::State& state, bool rotated) {
  FakeClock clock;
  ProviderContainer container({}, nullptr, &clock);
  container.notifier(groupsProvider).setValue(makeGroups(rotated));
  qint64 shown = 0;
  auto sub = container.listen(proxiesListStateProvider,
                              [&](const auto&, const ProxiesListState& s) { shown = s.groups.size(); });
  auto& query = container.notifier(queryProvider(QueryTag::proxies));
  // The user's first keystroke builds the groups' search index; later ones reuse it.
  query.setValue(QStringLiteral("warm"));
  container.disposeUnobserved();
  qint64 n = 0;
  for (auto _ : state) {
    // "hk <n>0": a region and a number, a new query each time, each matching some proxies.
    query.setValue(QStringLiteral("hk %1").arg((n++ % 999 + 1) * 10));
    benchmark::DoNotOptimize(shown);
    state.PauseTiming();
    container.disposeUnobserved();  // drop the previous query's value, as the next loop turn does
    state.ResumeTiming();
  }
  if (shown == 0) state.SkipWithError("the search showed nothing");
}

void BM_ProxyGroupSearch_SharedLists(benchmark::State& state) { searchRecompute(state, false); }
void BM_ProxyGroupSearch_DistinctLists(benchmark::State& state) { searchRecompute(state, true); }
BENCHMARK(BM_ProxyGroupSearch_SharedLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxyGroupSearch_DistinctLists)->Unit(benchmark::kMillisecond);

// The groups alternate between `a` and `b` each iteration, under an open search.
void groupsArriving(benchmark::State& state, const QList<Group>& a, const QList<Group>& b) {
  FakeClock clock;
  ProviderContainer container({}, nullptr, &clock);
  container.notifier(queryProvider(QueryTag::proxies)).setValue(QStringLiteral("hk 12"));
  auto sub = container.listen(proxiesListStateProvider, [](const auto&, const auto&) {});
  container.notifier(groupsProvider).setValue(b);  // the search was open over the groups before
  bool flip = false;
  for (auto _ : state) {
    container.notifier(groupsProvider).setValue((flip = !flip) ? a : b);
    benchmark::DoNotOptimize(container.read(proxiesListStateProvider).groups.size());
  }
}

void BM_ProxyGroupNewGroupsUnderSearch(benchmark::State& state) {
  groupsArriving(state, makeGroups(false, 1), makeGroups(false, 2));
}
BENCHMARK(BM_ProxyGroupNewGroupsUnderSearch)->Unit(benchmark::kMillisecond);

void BM_ProxyGroupGroupsUpdateUnderSearch(benchmark::State& state) {
  const QList<Group> a = makeGroups(false, 1);
  QList<Group> b = a;
  Group added;
  added.name = QStringLiteral("Provider new");
  added.type = GroupType::Selector;
  added.hidden = false;
  for (int i = 0; i < 100; ++i)
    added.all.append(Proxy{QStringLiteral("HK %1 New").arg(i), QStringLiteral("Trojan"), std::nullopt, std::nullopt});
  b.append(added);
  groupsArriving(state, a, b);
}
BENCHMARK(BM_ProxyGroupGroupsUpdateUnderSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
