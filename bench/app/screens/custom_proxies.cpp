// The custom proxies page with 5,000 proxies: opening it (build, layout, paint of the first
// frame, the proxies' local issues included) with the first-frame caches emptied.

#include "bench/support/gui_bench_main.h"
#include "app/core/core_handler_interface.h"
#include "app/features/custom_profile/ui/custom_proxies_view.h"
#include "app/providers/config.h"
#include "app/providers/custom_profile_state.h"
#include "bench/app/screens/settings_list_host.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kProxies = 5'000;

// The core's check finds nothing; its answer comes after the measured frame.
class QuietCore final : public ov::CoreHandlerInterface {
 protected:
  QCoro::Task<std::any> _call(ov::CoreMethod, ov::Json, std::optional<ov::CoreResultModel>,
                              std::optional<std::chrono::milliseconds>) override {
    co_return std::any(ov::Json::array());
  }
};

QList<ov::CustomProxy> customProxies(int count) {
  QList<ov::CustomProxy> out;
  out.reserve(count);
  const char* const types[] = {"ss", "vmess", "trojan", "socks5"};
  for (int i = 0; i < count; ++i) {
    // Every 50th name repeats the one before it: those rows carry an issue.
    const int n = i % 50 == 49 ? i - 1 : i;
    ov::Json definition{{"name", "node-" + std::to_string(n)}, {"type", types[i % 4]},
                        {"server", "h" + std::to_string(i) + ".example"}, {"port", 1000 + i % 60000},
                        {"password", "pw"}, {"cipher", "aes-128-gcm"}};
    ov::CustomProxy proxy = ov::CustomProxy::fromDefinition(definition, 1 + i);
    proxy.order = QStringLiteral("a%1").arg(i, 6, 10, QChar(u'0'));
    out.append(proxy);
  }
  return out;
}

// Without storage the custom proxies hold what is written: the list as the copy shows it once read.
void seedProxies(ov::ProviderContainer& container, std::vector<ov::ProviderSubscription>& held) {
  held.push_back(container.listen(ov::customProxiesProvider, [](const auto&, const auto&) {}));
  container.notifier(ov::customProxiesProvider).setValue(customProxies(kProxies));
}

struct Host : ov::bench::SettingsListHost<ov::CustomProxiesView> {
  Host()
      : SettingsListHost(seedProxies, {ov::coreHandlerProvider.overrideWithValue(
                                          std::shared_ptr<ov::CoreHandlerInterface>(std::make_shared<QuietCore>()))}) {}
};

void BM_OpenCustomProxies5k(benchmark::State& state) {
  Host host;
  ov::bench::timeOpening(state, host);
  // After the timed loop, where the timer no longer runs.
  if (!host.tester.findState<ov::CustomProxiesViewState>()) state.SkipWithError("the page was not built");
  state.counters["proxies"] = kProxies;
}
BENCHMARK(BM_OpenCustomProxies5k)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
