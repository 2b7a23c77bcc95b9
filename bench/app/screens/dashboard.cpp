// The dashboard page with every card, in the four-column layout of a 1280 × 880 window (the
// connections table card beside the proxy groups card), against a core that answers 10,000 live
// connections and the memory figures, with a 20,000-proxy profile in 500 groups: the frame after
// the one-second update (a traffic sample, the totals, the table card's and the memory card's
// polls), and opening the page (its first frame, caches emptied), with the connections list
// decoded on a worker as the pipe client does, and as it was measured before, decoded inside the
// first frame.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>

#include <chrono>

#include "app/core/core_handler_interface.h"
#include "app/features/dashboard/ui/dashboard_view.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/providers/proxy_view_state.h"
#include "bench/app/screens/dashboard_cards_host.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/kit_frames.h"
#include "bench/support/worker_list_core.h"
#include "toolkit/painting/blurred_mask.h"
#include "toolkit/widgets/app_lifecycle.h"

namespace {

using namespace std::chrono_literals;

constexpr int kDashLive = 10000;
constexpr int kDashGroups = 500;
constexpr int kDashProxies = 20000;
constexpr int kDashRules = 100000;
const QSizeF kDashWindow(1280, 880);
const QDateTime kDashStart = QDateTime::fromString(QStringLiteral("2024-05-06T07:00:00Z"), Qt::ISODate);

// "connection.list" as reply text, decoded inside the call on the UI thread or, with
// `decodeInCall` off, on a worker as the pipe client hands a large reply to its model; the
// memory figures; every other call answers a count.
class DashboardBenchCore final : public benchsupport::WorkerListCore {
 public:
  bool decodeInCall = true;

  void setRound(qint64 round) {
    ov::Json l = ov::Json::array();
    for (int i = 0; i < kDashLive; ++i)
      l.push_back(ov::Json{{"id", "c" + std::to_string(i)},
                           {"download", round * 1024 + (qint64(i) * 7919) % kDashLive},
                           {"upload", round * 128 + i},
                           {"start", kDashStart.addMSecs(qint64(i) * 60).toString(Qt::ISODateWithMs).toStdString()},
                           {"metadata",
                            {{"host", "host" + std::to_string(i % 700) + ".example"},
                             {"destinationPort", "443"},
                             {"network", i % 5 ? "tcp" : "udp"},
                             {"process", "app" + std::to_string(i % 40)}}},
                           {"chains", {"node " + std::to_string(i % 30), "Group 0"}},
                           {"rule", "DOMAIN-SUFFIX"},
                           {"rulePayload", "example"}});
    setConnections(std::move(l));
  }

 protected:
  std::any otherAnswer(ov::CoreMethod method) override {
    if (method == ov::CoreMethod::coreMemory)
      return std::any(ov::Json{{"rss", qint64(80) << 20}, {"heap-inuse", qint64(30) << 20}, {"heap-idle", qint64(10) << 20},
                               {"stack-inuse", qint64(1) << 20}, {"runtime-other", qint64(4) << 20}});
    return std::any(ov::Json(qint64(kDashLive)));
  }

  QCoro::Task<std::any> _call(ov::CoreMethod method, ov::Json params, std::optional<ov::CoreResultModel> model,
                              std::optional<std::chrono::milliseconds> timeout) override {
    if (decodeInCall && method == ov::CoreMethod::connectionList && model) {
      ++calls;
      ++answers;
      if (model->fromText) co_return model->fromText(*list);
      co_return model->fromJson(ov::Json::parse(*list));
    }
    co_return co_await WorkerListCore::_call(method, std::move(params), std::move(model), timeout);
  }
};

QList<ov::Group> dashboardBenchGroups() {
  QList<ov::Group> out;
  for (int g = 0; g < kDashGroups; ++g) {
    ov::Group group;
    group.name = QStringLiteral("Group %1").arg(g);
    group.hidden = false;
    for (int p = g * kDashProxies / kDashGroups; p < (g + 1) * kDashProxies / kDashGroups; ++p)
      group.all.append(ov::Proxy{QStringLiteral("node %1").arg(p), QStringLiteral("Shadowsocks"), std::nullopt, std::nullopt});
    out.append(group);
  }
  return out;
}

ov::Traffic dashboardSample(int i) {
  return ov::Traffic{ov::TrafficCount(qint64(2000 + 900 * (i % 7))), ov::TrafficCount(qint64(40000 + 15000 * (i % 11)))};
}

// The app's state with the core running: a profile, its groups and the counts its apply
// recorded, every card stored, a full traffic history and a local address.
struct DashboardBenchHost {
  DashboardBenchHost() : host(kDashWindow) {
    tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
    // As the setup action leaves them: without them the profile card's figures would wait on a
    // read of a configuration file the bench never wrote.
    ov::globalState().appliedConfigCounts = ov::AppliedConfigCounts{kDashGroups, kDashProxies, kDashRules};
    core->setRound(1);
    host.clock.setWallMicros(kDashStart.addSecs(660).toMSecsSinceEpoch() * 1000);
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(
        QList<ov::StateOverride>{ov::coreHandlerProvider.overrideWithValue(std::shared_ptr<ov::CoreHandlerInterface>(core))}, nullptr,
        &host.clock));
    ov::ProviderContainer& c = host.container();
    c.notifier(ov::coreStatusProvider).setValue(ov::CoreStatus::connected);
    ov::Profile profile = ov::Profile::normal(QStringLiteral("bench"));
    profile.id = 1;
    profile.currentGroupName = QStringLiteral("Group 0");
    c.notifier(ov::profilesProvider).setValue({profile});
    c.notifier(ov::currentProfileIdProvider).setValue(1);
    c.notifier(ov::groupsProvider).setValue(dashboardBenchGroups());
    c.notifier(ov::localIpProvider).setValue(QStringLiteral("192.168.1.20"));
    c.notifier(ov::viewSizeProvider).setValue(kDashWindow);
    for (int i = 0; i < 30; ++i) c.notifier(ov::trafficsProvider).addTraffic(dashboardSample(i));
    c.notifier(ov::appSettingProvider).update([](ov::AppSettingProps p) {
      p.dashboardWidgets = {};
      for (const auto& e : ov::EnumTraits<ov::DashboardWidget>::entries) p.dashboardWidgets.append(e.value);
      return p;
    });
  }
  ~DashboardBenchHost() { ov::globalState().appliedConfigCounts.reset(); }
  static tk::WidgetRef page() { return benchsupport::DashboardCardsHost::page(tk::make<ov::DashboardView>(), ov::DashboardDensity::standard); }
  void settle() {
    host.tester->pumpAndSettle();
    QCoreApplication::processEvents();
    host.tester->pumpAndSettle();
  }
  std::shared_ptr<DashboardBenchCore> core = std::make_shared<DashboardBenchCore>();
  benchsupport::DashboardCardsHost host;
};

// Each round: the core's next answers made outside the timing; then one second on the clock
// (the polls run), a traffic sample and the totals, and the frame that shows them.
void BM_DashboardOneSecondUpdate(benchmark::State& state) {
  DashboardBenchHost bench;
  bench.host.tester->pumpWidget(DashboardBenchHost::page());
  bench.settle();
  ov::ProviderContainer& c = bench.host.container();
  qint64 round = 1;
  for (auto _ : state) {
    state.PauseTiming();
    bench.core->setRound(++round);
    state.ResumeTiming();
    bench.host.clock.advance(1s);
    c.notifier(ov::trafficsProvider).addTraffic(dashboardSample(int(round)));
    c.notifier(ov::totalTrafficProvider).setValue(ov::Traffic{ov::TrafficCount(round << 20), ov::TrafficCount(round << 24)});
    QCoreApplication::processEvents();
    bench.host.tester->pump(16ms);
    benchmark::DoNotOptimize(bench.host.tester->render().constBits());
  }
  state.counters["live"] = kDashLive;
  state.counters["proxies"] = kDashProxies;
}
BENCHMARK(BM_DashboardOneSecondUpdate)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The page's first frame in a fresh view, text and fill caches emptied, the connections list
// decoded on a worker as the program's pipe client does; the CPU column is the UI thread's. A
// list still decoding when the frame is drawn is handed back before the view closes, outside the
// timing. The counters: shadow masks blurred for one opening and the bytes they hold after it.
void BM_OpenDashboard(benchmark::State& state) {
  DashboardBenchHost bench;
  bench.core->decodeInCall = false;
  benchsupport::timedFirstFrames(state, kDashWindow, [] { return DashboardBenchHost::page(); },
                                 [&] { benchsupport::awaitAllLists(*bench.core); });
  const tk::BlurredMaskStats masks = tk::blurredMaskStats();
  state.counters["masks"] = double(masks.made);
  state.counters["mask_KiB"] = double(masks.bytes >> 10);
  state.counters["lists"] = double(bench.core->calls);
}
BENCHMARK(BM_OpenDashboard)->Unit(benchmark::kMillisecond);

// The same opening with the list decoded inside the first frame (process CPU): the figure as it
// was measured before, held beside the program's path.
void BM_OpenDashboardListDecodedInFrame(benchmark::State& state) {
  DashboardBenchHost bench;
  benchsupport::timedFirstFrames(state, kDashWindow, [] { return DashboardBenchHost::page(); });
}
BENCHMARK(BM_OpenDashboardListDecodedInFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

OV_GUI_BENCHMARK_MAIN();
