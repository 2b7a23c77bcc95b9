// The editor page of a heavy user's field-by-field profile: 300 proxy groups over 10,000 custom
// proxies and 100,000 rules, at 1280 × 800. Opening it (build, layout and paint of the first
// frame, the first-frame caches emptied and the page's derived state released, as a first open
// meets them), and one frame while scrolling through its groups.

#include "bench/support/gui_bench_main.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/database/copies/profiles_copy.h"
#include "app/database/database.h"
#include "app/features/custom_profile/ui/custom_profile_view.h"
#include "app/features/profiles/ui/profile_ports.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/heavy_data.h"
#include "bench/support/kit_frames.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

namespace {

const QSizeF kHeavyCustomView(1280, 800);
constexpr qint64 kProfile = ov::bench::kHeavyCustomProfileId;

// The profile's lists hold what is written, as the copies show them once read; the profile
// itself is stored, so that leaving the page has a record to compare and touch.
struct HeavyCustomHost {
  HeavyCustomHost() {
    database = std::make_unique<ov::Database>([p = dir.filePath(QStringLiteral("database.sqlite"))] { return p; });
    profiles = std::make_unique<ov::Profiles>(*database);
    auto environment = std::make_shared<ov::ProfilesEnvironment>();
    environment->database = database.get();
    environment->profiles = profiles.get();
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(
        QList<ov::StateOverride>{ov::profilesEnvironmentProvider.overrideWithValue(environment)}));
    auto ports = std::make_shared<ov::ProfilesPorts>();
    ports->autoApplyProfile = [] {};
    previousPorts = ov::replaceProfilesPorts(ports);
    ov::Profile profile = ov::Profile::custom(QStringLiteral("Heavy custom"));
    profile.id = kProfile;
    profiles->put(profile);
    auto& c = ov::globalState().container();
    profilesBinding = ov::bindProfilesCopy(c, *profiles);
    auto none = [](const auto&, const auto&) {};
    held.push_back(c.listen(ov::profileRulesProvider(kProfile), none));
    held.push_back(c.listen(ov::profileProxyGroupsProvider(kProfile), none));
    held.push_back(c.listen(ov::profileDialersProvider(kProfile), none));
    held.push_back(c.listen(ov::customProxiesProvider, none));
    held.push_back(c.listen(ov::clashProvidersProvider, none));
    c.notifier(ov::profileRulesProvider(kProfile)).setValue(ov::bench::heavyCustomRules(kProfile, 1));
    c.notifier(ov::profileProxyGroupsProvider(kProfile)).setValue(ov::bench::heavyCustomGroups(kProfile, 1));
    c.notifier(ov::profileDialersProvider(kProfile)).setValue(ov::OrderedMap<qint64, QString>{});
    c.notifier(ov::customProxiesProvider).setValue(ov::bench::heavyCustomProxies(1));
    c.notifier(ov::clashProvidersProvider).setValue(QList<ov::ClashProvider>{});
  }
  ~HeavyCustomHost() {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    QCoreApplication::processEvents();
    held.clear();
    profilesBinding = ov::ProviderSubscription();
    ov::globalState().setContainer(nullptr);
    ov::replaceProfilesPorts(previousPorts);
  }
  static tk::WidgetRef app() {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::CustomProfileView>(kProfile, false);
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  void close() { ov::bench::closeScreen(tester); }

  QTemporaryDir dir;
  std::unique_ptr<ov::Database> database;
  std::unique_ptr<ov::Profiles> profiles;
  std::shared_ptr<ov::ProfilesPorts> previousPorts;
  ov::ProviderSubscription profilesBinding;
  std::vector<ov::ProviderSubscription> held;
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  tk::ViewTester tester{kHeavyCustomView};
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
  host.tester.pumpWidget(HeavyCustomHost::app());
  host.tester.pumpAndSettle();
  benchsupport::timedScrollFrames(state, host.tester);
  heavyCustomCounters(state);
}
BENCHMARK(BM_ScrollFrameHeavyCustomProfile)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
