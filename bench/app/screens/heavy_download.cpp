// A heavy user's subscription from download to applied: 20,000 proxies in 500 groups with
// 100,000 rules (about 6 MB), served by a loopback HTTP server the bench starts in-process, with
// 100,000 global added rules stored. Each round adds the subscription by its address through the
// profiles action (the download, the core's check, the file and the record stored), makes it the
// current profile and applies it through the setup action (the setup state read from the
// database, the final configuration built on its worker with the added rules, the setup handed
// to the core, and the proxy groups read back from the core and built for the proxies page).
// The core is a stand-in that answers at once: its own parse of the file is not in the figure.

#include "bench/support/gui_bench_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "app/common/data_protection.h"
#include "app/common/future.h"
#include "app/common/path.h"
#include "app/common/request.h"
#include "app/core/core_handler_interface.h"
#include "app/core/desktop/core_service.h"
#include "app/database/copies/clash_providers_copy.h"
#include "app/database/copies/profiles_copy.h"
#include "app/database/copies/proxy_copies.h"
#include "app/database/database.h"
#include "app/providers/actions/profiles.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/actions/setup.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/copy_values.h"
#include "app/providers/core_options.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/providers/proxy_view_state.h"
#include "bench/support/await_task.h"
#include "bench/support/heavy_data.h"
#include "tests/app/request/loopback_server.h"

namespace {

// Answers the profile checks ("valid"), the profile's base and the proxy list of the heavy
// subscription; every other call (the setup among them) succeeds with nothing.
class HeavyDownloadCore final : public ov::CoreHandlerInterface {
 public:
  ov::Json base = ov::bench::heavyProfileBaseAnswer();
  ov::Json proxies = ov::bench::heavyProxyListAnswer();
  int setups = 0;

 protected:
  QCoro::Task<std::any> _call(ov::CoreMethod method, ov::Json, std::optional<ov::CoreResultModel>,
                              std::optional<std::chrono::milliseconds>) override {
    if (method == ov::CoreMethod::profileBase) co_return std::any(base);
    if (method == ov::CoreMethod::proxyList) co_return std::any(proxies);
    if (method == ov::CoreMethod::configSetup) ++setups;
    co_return std::any(ov::Json());
  }
};

// The profile actions apply through the setup action, called by the round itself.
class RoundSetup final : public ov::ProfileSetup {
 public:
  void applyProfileDebounce(bool) override {}
  QCoro::Task<void> setRunning(bool) override { co_return; }
  QCoro::Task<QString> getProfileWithId(qint64) override { co_return QString(); }
};

struct DownloadHost {
  DownloadHost() {
    previousPaths = ov::setAppPath(std::make_shared<ov::AppPath>(ov::AppDirectories{
        [h = dir.filePath("data")] { return h; }, [] { return QString(); }, [t = dir.filePath("tmp")] { return t; },
        [c = dir.filePath("cache")] { return c; }}));
    for (const char* sub : {"data", "tmp", "cache"}) QDir().mkpath(dir.filePath(sub));
    database = std::make_unique<ov::Database>();
    profiles = std::make_unique<ov::Profiles>(*database);
    providers = std::make_unique<ov::ClashProviders>(*database, *profiles);
    customProxies = std::make_unique<ov::CustomProxies>(*database, *profiles);
    request = std::make_unique<ov::Request>(QStringLiteral("1.0.0"));
    controller = std::make_unique<ov::CoreController>(*core);
    ov::RestoreData globals;
    globals.rules = ov::bench::heavyGlobalRules(1);
    ov::bench::awaitTask([](ov::Database& db, ov::RestoreData rows) -> QCoro::Task<bool> {
      co_await ov::restore(db, std::move(rows));
      co_return true;
    }(*database, std::move(globals)));

    auto environment = std::make_shared<ov::ProfilesEnvironment>();
    environment->database = database.get();
    environment->profiles = profiles.get();
    environment->clashProviders = providers.get();
    environment->customProxies = customProxies.get();
    environment->request = request.get();
    environment->core = ov::controllerProfileCore(*controller, *core);
    environment->setup = std::make_shared<RoundSetup>();

    auto ports = std::make_shared<ov::SetupPorts>();
    ports->controller = controller.get();
    ov::Profiles* stored = profiles.get();
    ports->profiles = [stored] { return stored->value(); };
    ports->putProfile = [stored](const ov::Profile& p) { stored->put(p); };
    ports->setupState = [](std::optional<qint64> id) -> QCoro::Task<ov::SetupState> {
      ov::SharedFuture<ov::SetupState> reading = ov::globalState().container().future(ov::setupStateProvider(id));
      ov::SetupState state = co_await reading;
      co_return state;
    };
    ports->selectedMap = [] { return ov::globalState().container().read(ov::selectedMapProvider); };
    ports->coreOptions = [] { return ov::globalState().container().read(ov::coreOptionsProvider); };
    ports->authorizeCore = []() -> QCoro::Task<ov::AuthorizeCode> { co_return ov::AuthorizeCode::none; };
    ports->syncProviders = []() -> QCoro::Task<void> { co_return; };
    ports->profilePath = [](qint64 id) { return ov::appPath().getProfilePath(id); };
    ports->profilesPath = ov::appPath().profilesPath();
    ports->configFilePath = ov::appPath().configFilePath();
    ports->defaultUA = QStringLiteral("OV-bench");
    ports->approvals = std::make_shared<ov::ScriptApprovals>(dir.filePath("approvals.json"));

    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(QList<ov::StateOverride>{
        ov::setupPortsProvider.overrideWithValue(ports), ov::profilesEnvironmentProvider.overrideWithValue(environment),
        ov::coreHandlerProvider.overrideWithValue(std::shared_ptr<ov::CoreHandlerInterface>(core)),
        ov::copyStorageProvider.overrideWithValue(ov::CopyStorage{database.get(), profiles.get()})}));
    auto& c = ov::globalState().container();
    profilesBinding = ov::bindProfilesCopy(c, *profiles);
    auto none = [](const auto&, const auto&) {};
    held.push_back(c.listen(ov::currentProfileIdProvider, none));
    held.push_back(c.listen(ov::initProvider, none));
    held.push_back(c.listen(ov::groupsProvider, none));
    c.notifier(ov::initProvider).setValue(true);

    server.routes["/heavy.yaml"] = ov::test::Route{ov::test::httpResponse(
        200, "OK", {"Content-Type: text/yaml", "Subscription-Userinfo: upload=1024; download=2048; total=1073741824"},
        ov::bench::heavySubscriptionYaml())};
  }
  ~DownloadHost() {
    held.clear();
    profilesBinding = ov::ProviderSubscription();
    ov::globalState().setContainer(nullptr);
    ov::bench::awaitTask([](ov::Database& db) -> QCoro::Task<bool> {
      co_await db.close();
      co_return true;
    }(*database));
    ov::setAppPath(previousPaths);
  }

  ov::ProviderContainer& container() { return ov::globalState().container(); }
  QString url() const { return QString::fromLatin1(server.url("/heavy.yaml")); }

  QTemporaryDir dir;
  ov::ScopedDataProtection protection{std::make_shared<ov::FakeDataProtection>()};
  std::shared_ptr<ov::AppPath> previousPaths;
  std::shared_ptr<HeavyDownloadCore> core = std::make_shared<HeavyDownloadCore>();
  std::unique_ptr<ov::Database> database;
  std::unique_ptr<ov::Profiles> profiles;
  std::unique_ptr<ov::ClashProviders> providers;
  std::unique_ptr<ov::CustomProxies> customProxies;
  std::unique_ptr<ov::Request> request;
  std::unique_ptr<ov::CoreController> controller;
  ov::ProviderSubscription profilesBinding;
  std::vector<ov::ProviderSubscription> held;
  ov::test::LoopbackServer server;
};

QCoro::Task<bool> addHeavySubscription(std::shared_ptr<ov::ProfilesAction> action, QString url) {
  co_await action->addProfileFromLink(std::move(url));
  co_return true;
}

// Each round adds the subscription again (a new profile each time, made current) and applies it;
// the counters split the round into the add (download, check, store) and the apply.
void BM_HeavySubscriptionDownloadToApplied(benchmark::State& state) {
  DownloadHost host;
  double addMs = 0, applyMs = 0;
  int rounds = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const qsizetype before = host.profiles->value().size();
    ov::bench::awaitTask(addHeavySubscription(host.container().read(ov::profilesActionProvider), host.url()));
    if (host.profiles->value().size() != before + 1) {
      state.SkipWithError("the subscription was not stored");
      break;
    }
    const double added = double(timer.nsecsElapsed()) / 1e6;
    host.container().notifier(ov::currentProfileIdProvider).setValue(host.profiles->value().last().id);
    host.container().notifier(ov::groupsProvider).setValue(QList<ov::Group>{});
    const bool applied = ov::bench::awaitTask(host.container().read(ov::setupActionProvider)->applyProfile(true));
    const double total = double(timer.nsecsElapsed()) / 1e6;
    state.PauseTiming();
    const QList<ov::Group> groups = host.container().read(ov::groupsProvider);
    if (!applied || groups.size() < ov::bench::kHeavyGroups) {
      state.SkipWithError("the subscription was not applied");
      break;
    }
    addMs += added;
    applyMs += total - added;
    ++rounds;
    state.ResumeTiming();
  }
  if (rounds) {
    state.counters["add_ms"] = addMs / rounds;
    state.counters["apply_ms"] = applyMs / rounds;
  }
  state.counters["setups"] = host.core->setups;
  state.counters["file_mb"] = double(ov::bench::heavySubscriptionYaml().size()) / 1e6;
}
BENCHMARK(BM_HeavySubscriptionDownloadToApplied)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
