// The proxies list with 10,000 proxies in 300 groups: opening it (build, layout and paint of
// the first frame), a frame while scrolling, a frame after the delay results of a group
// arrive, and every frame while a group of 1,000 members unfolds (the slowest one reported).

#include <benchmark/benchmark.h>

#include "bench/support/gui_bench_main.h"
#include <algorithm>
#include <chrono>

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/proxies/ui/proxies_list_view.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/delay.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/providers/proxy_view_state.h"
#include "app/providers/state/container.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kGroups = 300;
constexpr int kProxies = 10000;
const QString kUrl = QStringLiteral("http://127.0.0.1:9/generate_204");

// 300 Selector groups sharing 10,000 proxies: group g holds proxies g*33.. (33 or 34 each);
// `big`, when set, is one more group of 1,000 members.
QList<ov::Group> groups(bool big) {
  QList<ov::Group> out;
  for (int g = 0; g < kGroups; ++g) {
    ov::Group group;
    group.name = QStringLiteral("Group %1").arg(g);
    group.hidden = false;
    group.testUrl = kUrl;
    const int from = g * kProxies / kGroups, to = (g + 1) * kProxies / kGroups;
    for (int p = from; p < to; ++p)
      group.all.append(ov::Proxy{QStringLiteral("node %1").arg(p), QStringLiteral("Shadowsocks"), std::nullopt, std::nullopt});
    out.append(group);
  }
  if (big) {
    ov::Group group;
    group.name = QStringLiteral("Big");
    group.hidden = false;
    for (int p = 0; p < 1000; ++p)
      group.all.append(ov::Proxy{QStringLiteral("node %1").arg(p), QStringLiteral("Shadowsocks"), std::nullopt, std::nullopt});
    out.prepend(group);
  }
  return out;
}

struct Host {
  explicit Host(bool big) {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    ov::ProviderContainer& c = ov::globalState().container();
    ov::Profile profile = ov::Profile::normal(QStringLiteral("bench"));
    profile.id = 1;
    c.notifier(ov::profilesProvider).setValue({profile});
    c.notifier(ov::currentProfileIdProvider).setValue(1);
    c.notifier(ov::groupsProvider).setValue(groups(big));
    keep = c.listen(ov::proxiesListStateProvider, [](const auto&, const auto&) {});
  }
  ~Host() {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    keep.close();
    ov::globalState().setContainer(nullptr);
  }
  tk::WidgetRef app(tk::WidgetRef home) {
    auto a = tk::make<tavik::TavikApp>(tavik::ThemeData::create({}));
    a->navigatorKey = tavik::rootNavigatorKey();
    a->home = std::move(home);
    return tk::make<ov::AppLocalizationsRoot>(a, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  void show() {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    tester.pumpWidget(app(tk::make<ov::ProxiesListView>()));
  }
  void setUnfolded(const QList<QString>& names) {
    ov::ProviderContainer& c = ov::globalState().container();
    QList<ov::Profile> list = c.read(ov::profilesProvider);
    list[0].unfoldSet = ov::OrderedSet<QString>(names.begin(), names.end());
    c.notifier(ov::profilesProvider).setValue(list);
  }
  ov::ProxiesListViewState& list() { return *tester.findState<ov::ProxiesListViewState>(); }
  ov::ProviderSubscription keep;
  tk::ViewTester tester{QSizeF(1280, 720)};
};

void BM_OpenProxiesList(benchmark::State& state) {
  Host host(false);
  host.setUnfolded({QStringLiteral("Group 0"), QStringLiteral("Group 1"), QStringLiteral("Group 2")});
  for (auto _ : state) {
    state.PauseTiming();
    host.tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    state.ResumeTiming();
    host.tester.pumpWidget(host.app(tk::make<ov::ProxiesListView>()));
  }
  state.counters["proxies"] = kProxies;
  state.counters["groups"] = kGroups;
}
BENCHMARK(BM_OpenProxiesList)->Unit(benchmark::kMillisecond);

void BM_ScrollFrame(benchmark::State& state) {
  Host host(false);
  QList<QString> open;
  for (int g = 0; g < kGroups; g += 3) open.append(QStringLiteral("Group %1").arg(g));
  host.setUnfolded(open);
  host.show();
  host.tester.pumpAndSettle();
  double offset = 0;
  const tk::ScrollControllerRef controller = host.list().controller();  // looked up once
  for (auto _ : state) {
    const double max = controller->position().maxScrollExtent();
    offset = offset + 120 > max ? 0 : offset + 120;
    controller->jumpTo(offset);
    host.tester.pump(16ms);
  }
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

void BM_FrameAfterGroupDelays(benchmark::State& state) {
  Host host(false);
  host.setUnfolded({QStringLiteral("Group 0"), QStringLiteral("Group 1")});
  host.show();
  host.tester.pumpAndSettle();
  ov::ProviderContainer& c = ov::globalState().container();
  const ov::Group first = c.read(ov::groupsProvider).first();
  qint64 round = 0;
  for (auto _ : state) {
    QList<ov::Delay> delays;
    ++round;
    for (const ov::Proxy& p : first.all) delays.append(ov::Delay{p.name, kUrl, 40 + (round + delays.size()) % 500});
    c.notifier(ov::delayDataSourceProvider).setDelays(delays);
    host.tester.pump(16ms);
  }
}
BENCHMARK(BM_FrameAfterGroupDelays)->Unit(benchmark::kMillisecond);

// One iteration is one whole unfold of the 1,000-member group, frame by frame; the slowest
// frame of the iteration is its time.
void BM_UnfoldThousandSlowestFrame(benchmark::State& state) {
  Host host(true);
  host.show();
  host.tester.pumpAndSettle();
  int frames = 0;
  ov::ProxiesListViewState& list = host.list();  // looked up once
  for (auto _ : state) {
    host.setUnfolded({QStringLiteral("Big")});
    double slowest = 0;
    for (int frame = 0; frame < 120; ++frame) {
      const auto start = Clock::now();
      host.tester.pump(16ms);
      slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
      ++frames;
      const auto motion = list.motionOf(QStringLiteral("Big"));
      if (motion && motion->status() == tk::AnimationStatus::completed) break;
    }
    state.SetIterationTime(slowest);
    state.PauseTiming();
    host.setUnfolded({});
    host.tester.pumpAndSettle();
    list.controller()->jumpTo(0);
    host.tester.pump();
    state.ResumeTiming();
  }
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UnfoldThousandSlowestFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
