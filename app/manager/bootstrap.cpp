#include "app/manager/bootstrap.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QDeadlineTimer>
#include <QEventLoop>

#include "app/common/exception.h"
#include "app/common/function.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/request.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs_feedback.h"
#include "app/core/desktop/core_service.h"
#include "app/database/copies/clash_providers_copy.h"
#include "app/database/copies/profiles_copy.h"
#include "app/database/copies/proxy_copies.h"
#include "app/database/database.h"
#include "app/database/legacy_migration.h"
#include "app/database/preferences.h"
#include "app/database/settings_migration.h"
#include "app/manager/manager_ports.h"
#include "app/models/app.h"
#include "app/orvane_api/api/system.h"
#include "app/providers/actions/core.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/actions/providers.h"
#include "app/providers/actions/setup.h"
#include "app/providers/actions/system.h"
#include "app/providers/actions/theme.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/copy_values.h"
#include "app/providers/core_options.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/global_state.h"
#include "app/providers/profile_state.h"
#include "app/providers/proxy_view_state.h"
#include "app/providers/route_tracker.h"

namespace ov {

namespace {

ProviderContainer& container() { return globalState().container(); }

// What the profile actions ask of configuration assembly, answered by the setup action.
class SetupActionProfileSetup final : public ProfileSetup {
 public:
  void applyProfileDebounce(bool force) override { container().read(setupActionProvider)->applyProfileDebounce(force); }
  // The running state's own switch: the app shows it, the run time counts, failures roll back.
  QCoro::Task<void> setRunning(bool running) override {
    auto switching = container().read(setupActionProvider)->setRunning(running);
    co_await std::move(switching);
  }
  QCoro::Task<QString> getProfileWithId(qint64 profileId) override {
    auto action = container().read(setupActionProvider);
    auto building = action->getProfileWithId(profileId);
    QString text = co_await std::move(building);
    co_return text;
  }
};

std::shared_ptr<CoreHandlerInterface> serviceHandler() {
  return std::shared_ptr<CoreHandlerInterface>(&coreService(), [](CoreHandlerInterface*) {});
}

// The settings document in the preferences file; a refused write fails the save.
class PreferencesSettingsStore final : public SettingsStore {
 public:
  QCoro::Task<void> saveConfig(const Config& config) override {
    auto saving = preferences().saveConfig(config);
    const bool saved = co_await std::move(saving);
    if (!saved) throw MessageException(QStringLiteral("the preferences file could not be written"));
  }
};

// The exit's core step: the core (nothing of it is left running), then the database, even
// when the core's close failed; the first failure is the step's.
QCoro::Task<void> closeCoreAndDatabase() {
  std::exception_ptr failure;
  const SharedFuture<CoreLifecycleResult> closing = coreService().close();
  try {
    co_await closing;
  } catch (...) {
    failure = std::current_exception();
  }
  auto closingDatabase = database().close();
  try {
    co_await std::move(closingDatabase);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<std::optional<Profile>> downloadIfMissing(Request* request, std::shared_ptr<ProfileCore> core,
                                                      Profile profile) {
  FileFetch fetch = [request](QString url) { return request->getFileResponseForUrl(std::move(url)); };
  ProfileCheck check = [core](QString path, QString key) { return core->validateProfile(std::move(path), std::move(key)); };
  auto checking = profile.checkAndUpdateAndCopy(std::move(fetch), std::move(check));
  std::optional<Profile> updated = co_await std::move(checking);
  co_return updated;
}

}  // namespace

Bootstrap::Bootstrap(std::shared_ptr<RunFeedback> feedback) : _feedback(std::move(feedback)) {}

Bootstrap::~Bootstrap() {
  for (auto& binding : _bindings) binding.close();
  if (_containerReady) globalState().setContainer(nullptr);
}

void Bootstrap::onConnectivityChanged(const NetworkState& state) {
  commonPrint().log(QStringLiteral("connectivityChanged wifi: ") + (state.wifi ? QStringLiteral("true") : QStringLiteral("false")) +
                    QStringLiteral(" vpn: ") + (state.vpn ? QStringLiteral("true") : QStringLiteral("false")));
  if (_containerReady) runLogged(QString(), container().read(systemActionProvider)->updateLocalIp());
  _networkChanges.onNetworkChange(state.vpn);
}

void Bootstrap::bumpHostEpoch() {
  if (_containerReady) container().notifier(routeTrackerProvider).bumpHostEpoch();
}

void Bootstrap::scheduleNetworkReport() {
  if (!_containerReady) return;
  debouncer().call(
      FunctionTag::networkChange,
      [] {
        if (!globalState().hasContainer()) return;
        runLogged(QString(), container().read(coreActionProvider)->reportNetworkChange());
      },
      std::chrono::milliseconds(200));
}

void Bootstrap::fail(const QString& what, std::exception_ptr error) {
  const QString text = what + compactError(error);
  commonPrint().log(QStringLiteral("Startup failed: ") + text, LogLevel::error);
  _failure = text;
  _feedback->showErrorBanner(text);
}

QCoro::Task<bool> Bootstrap::initData() {
  globalState().setAppEnv(QStringLiteral("stable"));
  globalState().setPackageInfo(PackageInfo{QStringLiteral("OstrelVeltra"), QStringLiteral(OV_APP_VERSION),
                                           QStringLiteral("1")});
  globalState().setFeedback(_feedback);

  // The settings, migrated; the first statement of the migration opens (and upgrades) the
  // database when it has old data to move.
  Config config = Config::defaultDocument();
  std::exception_ptr failure;
  AppMigrationStore store(preferences(), database());
  Migration migration(store, oldToNowTask);
  auto migrating = migration.run();
  try {
    config = co_await std::move(migrating);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    fail(QStringLiteral("the stored settings could not be read: "), failure);
    co_return false;
  }
  _silentLaunch = config.appSettingProps.silentLaunch;
  // Code without a view speaks the chosen language from here on; the views' scope loads it again.
  loadAppLocalizations(getLocaleForString(config.appSettingProps.locale)
                           .value_or(platformPreferredLocales().value(0, Locale{QStringLiteral("en"), {}, {}})));

  _profiles = std::make_unique<Profiles>(database());
  _clashProviders = std::make_unique<ClashProviders>(database(), *_profiles);
  _customProxies = std::make_unique<CustomProxies>(database(), *_profiles);
  _request = std::make_unique<Request>(globalState().packageInfo().version);

  auto profileCore = controllerProfileCore(coreController(), coreService());
  auto environment = std::make_shared<ProfilesEnvironment>();
  environment->database = &database();
  environment->profiles = _profiles.get();
  environment->clashProviders = _clashProviders.get();
  environment->customProxies = _customProxies.get();
  environment->request = _request.get();
  environment->core = profileCore;
  environment->setup = std::make_shared<SetupActionProfileSetup>();
  environment->prompts = std::make_shared<DialogsProfilePrompts>();

  auto ports = std::make_shared<SetupPorts>();
  ports->controller = &coreController();
  Profiles* profiles = _profiles.get();
  ports->profiles = [profiles] { return profiles->value(); };
  ports->putProfile = [profiles](const Profile& p) { profiles->put(p); };
  ports->setupState = [](std::optional<qint64> id) -> QCoro::Task<SetupState> {
    SharedFuture<SetupState> reading = container().future(setupStateProvider(id));
    SetupState state = co_await reading;
    co_return state;
  };
  ports->selectedMap = [] { return container().read(selectedMapProvider); };
  ports->coreOptions = [] { return container().read(coreOptionsProvider); };
  Request* request = _request.get();
  ports->checkAndUpdateAndCopy = [request, profileCore](Profile p) {
    return downloadIfMissing(request, profileCore, std::move(p));
  };
  // TUN is refused until the helper can be installed from the screens; nothing to authorise.
  ports->authorizeCore = []() -> QCoro::Task<AuthorizeCode> { co_return AuthorizeCode::none; };
  ports->restartCore = []() -> QCoro::Task<bool> {
    SharedFuture<CoreLifecycleResult> restarting = coreService().restart();
    const CoreLifecycleResult result = co_await restarting;
    co_return result.outcome != CoreLifecycleOutcome::superseded;
  };
  ports->syncProviders = []() -> QCoro::Task<void> {
    auto syncing = container().notifier(providersProvider).syncProviders();
    co_await std::move(syncing);
  };
  ports->evaluateScript = [](QString script, QString config) { return evaluateScript(std::move(script), std::move(config)); };
  ports->prepareRuleProvider = [](ClashProvider provider) -> QCoro::Task<Json> {
    auto preparing = container().read(clashProvidersActionProvider)->prepare(std::move(provider));
    const ClashProvider prepared = co_await std::move(preparing);
    co_return prepared.definition(prepared.corePath());
  };
  ports->profilePath = [](qint64 id) { return appPath().getProfilePath(id); };
  ports->profilesPath = appPath().profilesPath();
  ports->configFilePath = appPath().configFilePath();
  ports->approvals = std::make_shared<ScriptApprovals>(appPath().homeDirPath() + QStringLiteral("/script_approvals.json"));

  QList<StateOverride> overrides = buildAppStateOverrides(AppState::initial(Brightness::light, 0));
  overrides += buildConfigOverrides(config);
  overrides += viewOverrides;
  overrides += {setupPortsProvider.overrideWithValue(ports), profilesEnvironmentProvider.overrideWithValue(environment),
                coreHandlerProvider.overrideWithValue(serviceHandler()),
                copyStorageProvider.overrideWithValue(CopyStorage{&database(), _profiles.get()}),
                platformBrightnessReaderProvider.overrideWithValue(std::function<Brightness()>([] {
                  // The desktop's colour scheme shows in the application palette's window colour.
                  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark
                                                                                              : Brightness::light;
                })),
                externalProvidersFetchProvider.overrideWithValue(ExternalProvidersFetch(
                    []() { return coreService().getExternalProviders(); })),
                systemPortsProvider.overrideWithValue(desktopSystemPorts(
                    std::make_shared<PreferencesSettingsStore>(), closeCoreAndDatabase,
                    [](int code) { QCoreApplication::exit(code); }))};
  globalState().setContainer(std::make_unique<ProviderContainer>(overrides));
  _containerReady = true;
  ports->defaultUA = globalState().ua();

  // The database opens on the profile read when the migration had nothing to move: an older
  // schema upgrades here.
  auto readingProfiles = _profiles->refresh();
  try {
    co_await std::move(readingProfiles);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    auto readingProviders = _clashProviders->refresh();
    auto readingProxies = _customProxies->refresh();
    try {
      co_await std::move(readingProviders);
      co_await std::move(readingProxies);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    fail(QStringLiteral("the database could not be opened: "), failure);
    co_return false;
  }
  _bindings.push_back(bindProfilesCopy(container(), *_profiles));
  _bindings.push_back(bindCopy(container(), clashProvidersProvider, *_clashProviders, [](const auto& v) { return v; }));
  _bindings.push_back(bindCopy(container(), customProxiesProvider, *_customProxies, [](const auto& v) { return v; }));
  // Held for the life of the program, as the screens hold them.
  _bindings.push_back(container().listen(currentProfileIdProvider, [](const auto&, const auto&) {}));
  _bindings.push_back(container().listen(initProvider, [](const auto&, const auto&) {}));
  _bindings.push_back(container().listen(coreStatusProvider, [](const auto&, const auto&) {}));
  _bindings.push_back(container().listen(coreStopReasonProvider, [](const auto&, const auto&) {}));
  co_return true;
}

QCoro::Task<void> Bootstrap::attach() {
  if (!_containerReady || globalState().isAttached) co_return;
  globalState().isAttached = true;
  auto starting = container().read(coreActionProvider)->startCore();
  co_await std::move(starting);
  if (!globalState().hasContainer()) co_return;
  auto tray = container().read(systemActionProvider)->updateTray();
  co_await std::move(tray);
  // Without a core there is nothing to apply or listen with; the proxy switch restarts it.
  if (container().read(coreStatusProvider) == CoreStatus::connected) {
    auto restoring = container().read(setupActionProvider)->initStatus();
    co_await std::move(restoring);
  }
  if (!globalState().hasContainer()) co_return;
  container().notifier(initProvider).setValue(true);
  _heapTrim.startSettled();
}

QCoro::Task<void> Bootstrap::shutdown() {
  if (!_shutdown) {
    if (_containerReady && globalState().hasContainer()) {
      _shutdown = share(container().read(systemActionProvider)->handleExit(true));
    } else {
      // Start-up failed before the container existed: only the core and the database to close.
      _shutdown = share(closeCoreAndDatabase());
    }
  }
  SharedFuture<void> done = *_shutdown;
  co_await done;
}

void Bootstrap::shutdownNow(int limitMs) {
  auto finished = std::make_shared<bool>(false);
  [](Bootstrap* self, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
    auto closing = self->shutdown();
    try {
      co_await std::move(closing);
    } catch (...) {
    }
    *flag = true;
  }(this, finished);
  QDeadlineTimer deadline(limitMs);
  while (!*finished && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  if (!*finished) commonPrint().log(QStringLiteral("The exit did not end in time"), LogLevel::warning);
}

}  // namespace ov
