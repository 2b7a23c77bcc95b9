// The one-second updates of a heavy user's live pages, with 10,000 live connections whose traffic
// moves every second: the dashboard with every card at 1280 × 880 (20,000 proxies in 500 groups
// built from the core's proxy list of the heavy subscription), and the requests page at 1280 × 720
// (the list beside the detail pane, 2,000 closed connections kept). The core answers
// "connection.list" as the pipe client hands a large reply to its model: decoded from its text on
// a worker of the pool, the result back on the UI loop. Each round: the core's next answer made
// outside the timing; one second on the clock (the polls start), the traffic sample and totals,
// the loop turned until the poll's answer is back, the page's refresh (300 ms later on the
// requests page) and the frame that shows it. The CPU column is the UI thread's.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>

#include <atomic>
#include <chrono>

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/core/core_handler_interface.h"
#include "app/features/connection/ui/requests_view.h"
#include "app/features/dashboard/ui/dashboard_view.h"
#include "app/models/group_computations.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/providers/proxy_view_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/app/screens/dashboard_cards_host.h"
#include "bench/support/connection_json.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/heavy_data.h"
#include "bench/support/requests_page_host.h"
#include "bench/support/worker_list_core.h"
#include "toolkit/widgets/app_lifecycle.h"

namespace {

using namespace std::chrono_literals;

constexpr int kLiveConnections = benchsupport::kRequestsLive;
constexpr int kClosedConnections = benchsupport::kRequestsClosed;
const QDateTime kLiveStart = benchsupport::requestsBenchStart();

ov::Json liveConnection(int i, qint64 download) { return benchsupport::requestsBenchConnection(i, download); }

// The connections list decoded on a worker (WorkerListCore); the memory figures; every other
// call answers a count.
class WorkerDecodingCore final : public benchsupport::WorkerListCore {
 public:
  // Every live connection's download at `round` kilobytes; ids from `first`.
  void setRound(qint64 round, int first) {
    ov::Json l = ov::Json::array();
    for (int i = first; i < first + kLiveConnections; ++i) l.push_back(liveConnection(i, round * 1024 + (qint64(i) * 7919) % 10'000));
    setConnections(std::move(l));
  }

 protected:
  std::any otherAnswer(ov::CoreMethod method) override {
    if (method == ov::CoreMethod::coreMemory)
      return std::any(ov::Json{{"rss", qint64(80) << 20}, {"heap-inuse", qint64(30) << 20}, {"heap-idle", qint64(10) << 20},
                               {"stack-inuse", qint64(1) << 20}, {"runtime-other", qint64(4) << 20}});
    return std::any(ov::Json(qint64(kLiveConnections)));
  }
};

bool awaitNextList(const WorkerDecodingCore& core, int before) { return benchsupport::awaitList(core, before); }

ov::Traffic liveSample(qint64 i) {
  return ov::Traffic{ov::TrafficCount(qint64(2000 + 900 * (i % 7))), ov::TrafficCount(qint64(40000 + 15000 * (i % 11)))};
}

// The groups as the proxies action builds them from the heavy subscription's proxy list.
QList<ov::Group> heavyGroups() {
  ov::ComputeGroupsState state;
  state.proxiesData = ov::ProxiesData::fromJson(ov::bench::heavyProxyListAnswer());
  return ov::buildGroups(state);
}

const QSizeF kLiveDashboardView(1280, 880);

// The app's state with the core running: the heavy profile's groups and the counts its apply
// recorded, every card stored, a full traffic history and a local address.
struct LiveDashboardHost {
  LiveDashboardHost() : host(kLiveDashboardView) {
    tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
    // As the setup action leaves them after applying the profile: without them the profile
    // card's figures would wait on a read of a configuration file the bench never wrote.
    ov::globalState().appliedConfigCounts =
        ov::AppliedConfigCounts{ov::bench::kHeavyGroups, ov::bench::kHeavyProxies, ov::bench::kHeavyRules};
    core->setRound(1, 0);
    host.clock.setWallMicros(kLiveStart.addSecs(660).toMSecsSinceEpoch() * 1000);
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(
        QList<ov::StateOverride>{ov::coreHandlerProvider.overrideWithValue(std::shared_ptr<ov::CoreHandlerInterface>(core))}, nullptr,
        &host.clock));
    ov::ProviderContainer& c = host.container();
    c.notifier(ov::coreStatusProvider).setValue(ov::CoreStatus::connected);
    ov::Profile profile = ov::Profile::normal(QStringLiteral("Heavy subscription"));
    profile.id = ov::bench::kHeavySubscriptionId;
    profile.currentGroupName = ov::bench::heavyGroupName(0);
    c.notifier(ov::profilesProvider).setValue({profile});
    c.notifier(ov::currentProfileIdProvider).setValue(profile.id);
    c.notifier(ov::groupsProvider).setValue(heavyGroups());
    c.notifier(ov::localIpProvider).setValue(QStringLiteral("192.168.1.20"));
    c.notifier(ov::viewSizeProvider).setValue(kLiveDashboardView);
    for (int i = 0; i < 30; ++i) c.notifier(ov::trafficsProvider).addTraffic(liveSample(i));
    c.notifier(ov::appSettingProvider).update([](ov::AppSettingProps p) {
      p.dashboardWidgets = {};
      for (const auto& e : ov::EnumTraits<ov::DashboardWidget>::entries) p.dashboardWidgets.append(e.value);
      return p;
    });
  }
  ~LiveDashboardHost() { ov::globalState().appliedConfigCounts.reset(); }
  std::shared_ptr<WorkerDecodingCore> core = std::make_shared<WorkerDecodingCore>();
  benchsupport::DashboardCardsHost host;
};

void BM_HeavyDashboardOneSecondUpdate(benchmark::State& state) {
  LiveDashboardHost bench;
  tk::ViewTester& tester = *bench.host.tester;
  tester.pumpWidget(benchsupport::DashboardCardsHost::page(tk::make<ov::DashboardView>(), ov::DashboardDensity::standard));
  tester.pumpAndSettle();
  bench.host.clock.advance(1s);
  awaitNextList(*bench.core, 0);
  tester.pumpAndSettle();
  ov::ProviderContainer& c = bench.host.container();
  qint64 round = 1;
  for (auto _ : state) {
    state.PauseTiming();
    bench.core->setRound(++round, 0);
    const int before = bench.core->answers;
    state.ResumeTiming();
    bench.host.clock.advance(1s);
    c.notifier(ov::trafficsProvider).addTraffic(liveSample(round));
    c.notifier(ov::totalTrafficProvider).setValue(ov::Traffic{ov::TrafficCount(round << 20), ov::TrafficCount(round << 24)});
    if (!awaitNextList(*bench.core, before)) return state.SkipWithError("the connections poll never answered");
    tester.pump(16ms);
    benchmark::DoNotOptimize(tester.render().constBits());
  }
  state.counters["live"] = kLiveConnections;
  state.counters["proxies"] = ov::bench::kHeavyProxies;
}
BENCHMARK(BM_HeavyDashboardOneSecondUpdate)->Unit(benchmark::kMillisecond);

// The requests page at 1280 × 720, the live connections as the core lists them.
struct LiveRequestsHost : benchsupport::RequestsPageHost<WorkerDecodingCore> {
  LiveRequestsHost() : RequestsPageHost(QSizeF(1280, 720)) { core->setRound(1, kClosedConnections); }
};

void BM_HeavyRequestsOneSecondUpdate(benchmark::State& state) {
  LiveRequestsHost host;
  host.tester.pumpWidget(host.app());
  host.tester.pumpAndSettle();
  host.clock.advance(1s);
  awaitNextList(*host.core, 0);
  host.clock.advance(300ms);
  host.tester.pumpAndSettle();
  qint64 round = 1;
  for (auto _ : state) {
    state.PauseTiming();
    host.core->setRound(++round, kClosedConnections);
    const int before = host.core->answers;
    state.ResumeTiming();
    host.clock.advance(1s);
    if (!awaitNextList(*host.core, before)) return state.SkipWithError("the connections poll never answered");
    host.clock.advance(300ms);
    host.tester.pump(16ms);
    benchmark::DoNotOptimize(host.tester.render().constBits());
  }
  state.counters["live"] = kLiveConnections;
  state.counters["closed"] = kClosedConnections;
}
BENCHMARK(BM_HeavyRequestsOneSecondUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
