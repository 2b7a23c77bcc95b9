// The general page as a heavy user has it: the external controller and authentication on (their
// rows shown), all five general entries added and 200 hosts. Opening it: build, layout and paint
// of the first frame, the first-frame caches emptied before each round as a first open meets them.

#include "app/features/general/ui/general_view.h"
#include "app/providers/config.h"
#include "bench/app/screens/settings_list_host.h"
#include "bench/support/gui_bench_main.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kHosts = 200;

void seedGeneralPage(ov::ProviderContainer& container, std::vector<ov::ProviderSubscription>&) {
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

void BM_OpenGeneralPage(benchmark::State& state) {
  ov::bench::SettingsListHost<ov::GeneralView> host(seedGeneralPage);
  ov::bench::timeOpening(state, host);
  state.counters["hosts"] = kHosts;
}
BENCHMARK(BM_OpenGeneralPage)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
