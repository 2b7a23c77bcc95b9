// The proxy groups page of a custom profile with 300 groups and 10,000 members, and the icon
// picker over 10,000 icons in 20 sets: opening each (build, layout, paint of the first frame)
// with the first-frame caches emptied. The picker's first frame is the one the user meets while
// the names are matched in the background worker; a second benchmark times the picker until its
// tabs show, the worker's answer included.

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/remote_icon_files.h"
#include "app/common/ui/app_localizations_scope.h"
#include "tests/support/custom_groups_host.h"
#include "app/features/custom_profile/ui/icon_picker_view.h"
#include "app/features/custom_profile/ui/proxy_groups_section.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/providers/stored_lists.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/many_custom_groups.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QSizeF kSize(1280, 800);
constexpr qint64 kProfile = 42;
constexpr int kGroups = 300;
constexpr int kMembers = 10'000;
constexpr int kSets = 20;
constexpr int kIcons = 10'000;

// Every group a run of neighbours, each with a remote icon and every third one a selector.
QList<ov::ProxyGroup> manyGroups() {
  QList<ov::ProxyGroup> groups = ov::bench::manyCustomGroups(kProfile, kGroups, kMembers, 1, ov::bench::MemberSpread::runs);
  for (int g = 0; g < groups.size(); ++g) {
    groups[g].type = g % 3 ? ov::GroupType::URLTest : ov::GroupType::Selector;
    groups[g].icon = QStringLiteral("http://127.0.0.1:9/g%1.png").arg(g);
  }
  return groups;
}

QList<ov::CustomProxy> manyProxies() { return ov::bench::manyCustomProxies(kMembers, 100'000); }

QList<ov::IconSet> manySets() {
  QList<ov::IconSet> sets;
  for (int s = 0; s < kSets; ++s) {
    ov::IconSet set;
    set.id = 1 + s;
    set.name = QStringLiteral("Set %1").arg(s);
    for (int i = 0; i < kIcons / kSets; ++i)
      set.icons.append(ov::IconSetIcon{QStringLiteral("icon_%1_%2.png").arg(s).arg(i), QStringLiteral("http://127.0.0.1:9/%1/%2.png").arg(s).arg(i)});
    sets.append(set);
  }
  return sets;
}

// Without storage the lists hold what is written, as the copies show them once read.
struct Host {
  explicit Host(std::function<tk::WidgetRef()> home) : home(std::move(home)) {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    auto& c = ov::globalState().container();
    auto none = [](const auto&, const auto&) {};
    held.push_back(c.listen(ov::profileProxyGroupsProvider(kProfile), none));
    held.push_back(c.listen(ov::customProxiesProvider, none));
    held.push_back(c.listen(ov::profileDialersProvider(kProfile), none));
    held.push_back(c.listen(ov::iconSetsProvider, none));
    c.notifier(ov::profileProxyGroupsProvider(kProfile)).setValue(manyGroups());
    c.notifier(ov::customProxiesProvider).setValue(manyProxies());
    c.notifier(ov::profileDialersProvider(kProfile)).setValue(ov::OrderedMap<qint64, QString>{});
    c.notifier(ov::iconSetsProvider).setValue(manySets());
    previousIcons = ov::replaceRemoteIconFiles(std::make_shared<ov::RemoteIconFiles>(folder.path()));
  }
  ~Host() {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    ov::replaceRemoteIconFiles(previousIcons);
    held.clear();
    ov::globalState().setContainer(nullptr);
  }
  tk::WidgetRef app() const {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = home();
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  void close() { ov::bench::closeScreen(tester); }
  std::function<tk::WidgetRef()> home;
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  QTemporaryDir folder;
  std::shared_ptr<ov::RemoteIconFiles> previousIcons;
  std::vector<ov::ProviderSubscription> held;
  tk::ViewTester tester{kSize};
};

void BM_OpenGroupsSection300Groups10kMembers(benchmark::State& state) {
  Host host([] { return tk::make<ov::CustomGroupsPage>(kProfile); });
  ov::bench::timeOpening(state, host);
  if (!host.tester.findState<ov::CustomProxyGroupsSectionState>()) state.SkipWithError("the section was not built");
  state.counters["groups"] = kGroups;
  state.counters["members"] = kMembers;
}
BENCHMARK(BM_OpenGroupsSection300Groups10kMembers)->Unit(benchmark::kMillisecond);

tk::WidgetRef picker() { return tk::make<ov::IconPickerView>(std::nullopt, QStringLiteral("icon_3_7")); }

void BM_OpenIconPicker10kIcons20Sets(benchmark::State& state) {
  Host host(picker);
  ov::bench::timeOpening(state, host);
  state.counters["icons"] = kIcons;
}
BENCHMARK(BM_OpenIconPicker10kIcons20Sets)->Unit(benchmark::kMillisecond);

bool showsTabs(tk::ViewTester& tester) {
  return !tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(ov::SettingTextCard); }).empty();
}

// From the push until the tabs show: the first frame, the worker's matching and the frame after.
void BM_IconPickerTabsShown10kIcons20Sets(benchmark::State& state) {
  Host host(picker);
  for (auto _ : state) {
    state.PauseTiming();
    host.close();
    state.ResumeTiming();
    host.tester.pumpWidget(host.app());
    while (!showsTabs(host.tester)) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      host.tester.pump();
    }
  }
  state.counters["icons"] = kIcons;
}
BENCHMARK(BM_IconPickerTabsShown10kIcons20Sets)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
