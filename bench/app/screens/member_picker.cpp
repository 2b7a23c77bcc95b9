// The member picker of a group in a profile of 300 groups and 10,000 members, with 20,000 custom
// proxies: opening it (build, layout, paint of the first frame) with the first-frame caches
// emptied, and one search keystroke with the frame it draws; and one frame of scrolling a
// 5,000-member list.

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/small_pieces.h"
#include "app/features/custom_profile/ui/member_list.h"
#include "app/features/custom_profile/ui/member_picker.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/kit_frames.h"
#include "bench/support/screen_caches.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

const QSizeF kSize(1280, 800);
constexpr qint64 kProfile = 1;
constexpr int kProxies = 20'000;
constexpr int kGroups = 300;
constexpr int kMembersPerGroup = 10'000 / kGroups;

QList<ov::CustomProxy> customProxies() {
  QList<ov::CustomProxy> out;
  out.reserve(kProxies);
  for (int i = 0; i < kProxies; ++i) {
    ov::CustomProxy p;
    p.id = i + 1;
    const std::string name = "node-" + std::to_string(i);
    p.definition = ov::Json{{"name", name}, {"type", i % 2 ? "vmess" : "ss"}, {"server", "10.0.0.1"}, {"port", 443}};
    out.append(p);
  }
  return out;
}

// 300 groups of about 33 proxies each; the edited group is the first, with `members` proxies.
QList<ov::ProxyGroup> profileGroups(int members) {
  QList<ov::ProxyGroup> out;
  for (int g = 0; g < kGroups; ++g) {
    ov::ProxyGroup group;
    group.id = g + 1;
    group.name = QStringLiteral("group-%1").arg(g);
    QList<QString> names;
    const int count = g == 0 ? members : kMembersPerGroup;
    for (int i = 0; i < count; ++i) names.append(QStringLiteral("node-%1").arg((g * kMembersPerGroup + i) % kProxies));
    group.proxies = names;
    out.append(group);
  }
  return out;
}

enum class Screen { picker, list };

// Without storage the values hold what is written: the profile's data as it looks once loaded.
struct Host {
  Host(Screen screen, int members) : screen(screen) {
    const QList<ov::CustomProxy> proxies = customProxies();
    const QList<ov::ProxyGroup> groups = profileGroups(members);
    const ov::CustomProfileData data = ov::CustomProfileData::collect(groups, proxies, {}, {}, {});
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(QList<ov::StateOverride>{
        ov::proxyGroupProvider.overrideWithValue(groups[0]),
        ov::customProfileDataProvider(kProfile).overrideWithValue(std::optional<ov::CustomProfileData>(data))}));
    auto& container = ov::globalState().container();
    held.push_back(container.listen(ov::customProxiesProvider, [](const auto&, const auto&) {}));
    held.push_back(container.listen(ov::proxyGroupProvider, [](const auto&, const auto&) {}));
    container.notifier(ov::customProxiesProvider).setValue(proxies);
  }
  ~Host() {
    held.clear();
    ov::globalState().setContainer(nullptr);
  }
  tk::WidgetRef app() const {
    tk::WidgetRef page;
    if (screen == Screen::picker) {
      page = tk::make<ov::MemberPicker>(ov::MemberHost::group);
    } else {
      std::vector<tk::WidgetRef> slivers{tk::make<ov::ProxyGroupMembersSliver>()};
      auto view = tk::make<tk::Scrollable>(
          [slivers](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef { return tk::make<tk::Viewport>(&p, slivers); });
      page = tk::make<ov::Scaffold>(view);
    }
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::ProfileIdProvider>(kProfile, page);
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  void close() { ov::bench::closeScreen(tester); }
  Screen screen;
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  std::vector<ov::ProviderSubscription> held;
  tk::ViewTester tester{kSize};
};

void BM_OpenMemberPicker20kProxies(benchmark::State& state) {
  Host host(Screen::picker, kMembersPerGroup);
  ov::bench::timeOpening(state, host);
  if (!host.tester.findState<ov::MemberPickerState>()) state.SkipWithError("the picker was not built");
  state.counters["proxies"] = kProxies;
}
BENCHMARK(BM_OpenMemberPicker20kProxies)->Unit(benchmark::kMillisecond);

// One key typed into the search, alternating between a query matching about a tenth of the
// proxies and one matching a few, and the frame that shows it.
void BM_MemberPickerSearchKeystroke(benchmark::State& state) {
  Host host(Screen::picker, kMembersPerGroup);
  host.tester.pumpWidget(host.app());
  host.tester.pumpAndSettle();
  auto* picker = host.tester.findState<ov::MemberPickerState>();
  if (!picker) {
    state.SkipWithError("the picker was not built");
    return;
  }
  bool longer = false;
  for (auto _ : state) {
    longer = !longer;
    picker->handleSearch(longer ? QStringLiteral("node-19") : QStringLiteral("node-1"));
    host.tester.pump();
  }
}
BENCHMARK(BM_MemberPickerSearchKeystroke)->Unit(benchmark::kMillisecond);

// The list moved by 40 pixels per frame, down and back up.
void BM_ScrollFrameMemberList5k(benchmark::State& state) {
  Host host(Screen::list, 5'000);
  host.tester.pumpWidget(host.app());
  host.tester.pumpAndSettle();
  benchsupport::timedScrollFrames(state, host.tester);
  state.counters["members"] = 5'000;
}
BENCHMARK(BM_ScrollFrameMemberList5k)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
