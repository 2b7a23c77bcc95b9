// The editor page of a heavy user's field-by-field profile: 300 proxy groups over 10,000 custom
// proxies and 100,000 rules, at 1280 × 800. Opening it (build, layout and paint of the first
// frame, the first-frame caches emptied and the page's derived state released, as a first open
// meets them), and one frame while scrolling through its groups.

#include "bench/support/gui_bench_main.h"

#include <benchmark/benchmark.h>

#include "bench/support/custom_profile_page_host.h"
#include "bench/support/heavy_data.h"
#include "bench/support/kit_frames.h"

namespace {

const QSizeF kHeavyCustomView(1280, 800);
constexpr qint64 kProfile = ov::bench::kHeavyCustomProfileId;

// The page over the heavy lists.
struct HeavyCustomHost : benchsupport::CustomProfilePageHost {
  HeavyCustomHost() : CustomProfilePageHost(kProfile, QStringLiteral("Heavy custom"), kHeavyCustomView) {
    setRules(ov::bench::heavyCustomRules(kProfile, 1));
    setGroups(ov::bench::heavyCustomGroups(kProfile, 1));
    setCustomProxies(ov::bench::heavyCustomProxies(1));
  }
};

void heavyCustomCounters(benchmark::State& state) {
  state.counters["groups"] = ov::bench::kHeavyCustomGroups;
  state.counters["rules"] = ov::bench::kHeavyRules;
  state.counters["proxies"] = ov::bench::kHeavyCustomProxies;
}

void BM_OpenHeavyCustomProfile(benchmark::State& state) {
  HeavyCustomHost host;
  ov::bench::timeOpening(state, host);
  if (!host.tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(ov::CustomProfileView); }).size())
    state.SkipWithError("the page was not built");
  heavyCustomCounters(state);
}
BENCHMARK(BM_OpenHeavyCustomProfile)->Unit(benchmark::kMillisecond);

// The page moved by 40 pixels per frame, down and back up.
void BM_ScrollFrameHeavyCustomProfile(benchmark::State& state) {
  HeavyCustomHost host;
  host.tester.pumpWidget(host.app());
  host.tester.pumpAndSettle();
  benchsupport::timedScrollFrames(state, host.tester);
  heavyCustomCounters(state);
}
BENCHMARK(BM_ScrollFrameHeavyCustomProfile)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
