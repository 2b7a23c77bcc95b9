// The rule providers page with 500 stored rule sets, each with its content file on disk:
// opening it (build, layout, paint of the first frame, the visible rows' file times read) with
// the first-frame caches emptied.

#include "bench/support/gui_bench_main.h"
#include "app/common/clock.h"
#include "app/common/file.h"
#include "app/common/path.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/rule_providers/ui/clash_providers_view.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Times the first showing of a long list backed by real files. ruleSets makes the records; Host
// writes a content file for each below a temporary folder, stores the records in a fresh global
// container and supplies the widget tree. The benchmark then hands that host to the shared opening
// loop. The app path and the container are both global, so Host replaces them for its lifetime,
// and its destructor restores the path and drops the container. Two hosts must therefore not
// overlap.
const QSizeF kSize(1280, 800);
constexpr int kProviders = 500;

QList<ov::ClashProvider> ruleSets(int count) {
  const ov::RuleProviderBehavior behaviors[] = {ov::RuleProviderBehavior::classical, ov::RuleProviderBehavior::domain,
                                                ov::RuleProviderBehavior::ipcidr};
  QList<ov::ClashProvider> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    ov::ClashProvider p;
    p.id = 1000 + i;
    p.label = QStringLiteral("rule set %1").arg(i);
    // Odd rows get a URL and even rows none, while the behaviors cycle by three: i = 4 gives id
    // 1004, no URL and the domain behavior.
    if (i % 2) p.url = QStringLiteral("https://rules.example/sets/%1.yaml").arg(i);
    p.behavior = behaviors[i % 3];
    p.order = i;
    out.append(p);
  }
  return out;
}

// The stored list as the copy shows it once read, over a data folder of its own.
struct Host {
  Host() {
    ov::AppDirectories d;
    const QString root = folder.path();
    // Each callback captures root by value, since it is kept after this constructor's local is
    // gone.
    d.supportDirectory = [root] { return root + QStringLiteral("/data"); };
    d.downloadDirectory = [root] { return root + QStringLiteral("/downloads"); };
    d.temporaryDirectory = [root] { return root + QStringLiteral("/temp"); };
    d.cacheDirectory = [root] { return root + QStringLiteral("/cache"); };
    previousPath = ov::setAppPath(std::make_shared<ov::AppPath>(d));
    const QList<ov::ClashProvider> providers = ruleSets(kProviders);
    // Comes after setAppPath, because path() is given no folder and the replaced directories have
    // to be in force by then.
    for (const ov::ClashProvider& p : providers) ov::safeWriteAsString(p.path(), QStringLiteral("payload:\n  - DOMAIN,a.test\n"));
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>());
    auto& container = ov::globalState().container();
    // Subscribed before the list is stored, so that the provider stays alive with its value until
    // a page listens to it.
    held.push_back(container.listen(ov::clashProvidersProvider, [](const auto&, const auto&) {}));
    container.notifier(ov::clashProvidersProvider).setValue(providers);
  }
  ~Host() {
    // The subscriptions are released while their container still exists.
    held.clear();
    ov::globalState().setContainer(nullptr);
    ov::setAppPath(previousPath);
  }
  static tk::WidgetRef app() {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::ClashProvidersView>();
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  void close() { ov::bench::closeScreen(tester); }
  // Declared first and so destroyed last: the folder is removed from disk after the members below
  // are gone.
  QTemporaryDir folder;
  std::shared_ptr<ov::AppPath> previousPath;
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  std::vector<ov::ProviderSubscription> held;
  tk::ViewTester tester{kSize};
};

void BM_OpenRuleProviders500(benchmark::State& state) {
  Host host;
  ov::bench::timeOpening(state, host);
  // After the timed loop: the last opening is still shown.
  if (!host.tester.findState<ov::ClashProvidersViewState>()) state.SkipWithError("the page was not built");
  state.counters["providers"] = kProviders;
}
BENCHMARK(BM_OpenRuleProviders500)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
