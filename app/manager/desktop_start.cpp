/*
 * Carries out the start-up and attach steps on the real process-wide parts and closes them again
 * at the end. Before the first frame, the container step builds the table copies, the HTTP client
 * and the action ports and passes them to the state container as overrides; the later loading and
 * HTTP steps tie the database and the settings to that container through subscriptions kept in one
 * list. After the first frame, many steps fetch an action from the container and start its task
 * without waiting. Whatever reads the container needs it to have been created first, and the exit
 * and the destructor check a flag for that.
 */
#include "app/manager/desktop_start.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkProxyFactory>

#include <mutex>
#include <QPalette>
#include <qcoro/qcorodbuspendingcall.h>

#include "app/common/exception.h"
#include "app/common/function.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/remote_icon_files.h"
#include "app/common/request.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/dialogs_feedback.h"
#include "app/core/desktop/core_service.h"
#include "app/database/copies/clash_providers_copy.h"
#include "app/database/copies/copy_sources.h"
#include "app/database/copies/profiles_copy.h"
#include "app/database/copies/proxy_copies.h"
#include "app/database/database.h"
#include "app/database/legacy_migration.h"
#include "app/database/preferences.h"
#include "app/database/preferences_store.h"
#include "app/database/settings_migration.h"
#include "app/l10n/locale.h"
#include "app/manager/app_tray.h"
#include "app/manager/auto_launch.h"
#include "app/manager/bootstrap.h"
#include "app/manager/manager_ports.h"
#include "app/manager/window_manager.h"
#include "app/orvane_api/api/system.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/orvane_api/window/desktop_window.h"
#include "app/providers/actions/core.h"
#include "app/providers/actions/mitm_modules.h"
#include "app/providers/actions/profiles.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/actions/providers.h"
#include "app/providers/actions/resources.h"
#include "app/providers/actions/setup.h"
#include "app/providers/actions/system.h"
#include "app/providers/actions/theme.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/copy_values.h"
#include "app/providers/core_options.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/location_permissions.h"
#include "app/providers/profile_state.h"
#include "app/providers/proxy_view_state.h"
#include "app/providers/route_tracker.h"

namespace ov {

namespace {

// Looked up on each call and not kept, so the lambdas below can be made before the container
// exists. It may be called only once setContainer has run.
ProviderContainer& container() { return globalState().container(); }

// Adds up the group sizes, so a proxy listed in two groups counts twice: groups of 3 and 5 entries
// give 8. The sum serves only to compare one state of the groups with the next.
qsizetype proxyCount(const QList<Group>& groups) {
  qsizetype count = 0;
  for (const Group& g : groups) count += g.all.size();
  return count;
}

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

// The deleter does nothing because the service belongs to coreService(), not to this pointer.
// Dropping the last copy therefore leaves the core's service in place.
std::shared_ptr<CoreHandlerInterface> serviceHandler() {
  return std::shared_ptr<CoreHandlerInterface>(&coreService(), [](CoreHandlerInterface*) {});
}

// The settings document in the preferences file; a refused write fails the save.
class PreferencesSettingsStore final : public SettingsStore {
 public:
  QCoro::Task<void> saveConfig(const Config& config) override {
    auto saving = preferences().saveConfig(config);
    const bool saved = co_await std::move(saving);
    if (!saved) throw MessageException(currentAppLocalizations().preferencesNotWrittenTip());
  }
};

// The exit's core step: the core (nothing of it is left running), then the database, even
// when the core's close failed; the first failure is the step's.
QCoro::Task<void> closeCoreAndDatabase() {
  // The exception is kept instead of being handled in the catch block: C++ allows no co_await
  // inside a handler, and the database still has to be closed after a failed core close. If both
  // fail, the core's exception is rethrown and the database's is dropped.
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

// The profile is taken by value so that it lives in this coroutine's frame while
// checkAndUpdateAndCopy, called on it, is suspended. The request is a bare pointer and must
// outlive the task; the core is shared and kept by the check itself.
QCoro::Task<std::optional<Profile>> downloadIfMissing(Request* request, std::shared_ptr<ProfileCore> core,
                                                      Profile profile) {
  FileFetch fetch = [request](QString url) { return request->getFileResponseForUrl(std::move(url), {}, kMaxProfileBytes); };
  ProfileCheck check = [core](QString path, QString key) { return core->validateProfile(std::move(path), std::move(key)); };
  auto checking = profile.checkAndUpdateAndCopy(std::move(fetch), std::move(check));
  std::optional<Profile> updated = co_await std::move(checking);
  co_return updated;
}

// The one condition for the window and autostart steps: hasWindow, hasAutoLaunch and initWindow
// all go by it, so they agree when the library is not initialised.
bool nativeLibrary() { return OrvaneLib::instance().isInitialized(); }

// What the app's HTTP client reads of the settings when it opens a connection.
HttpSettings httpSettings() {
  HttpSettings s;
  const PatchClashConfig patch = container().read(patchClashConfigProvider);
  s.isStarted = container().read(isStartProvider);
  // Suspension counts only while running, so a suspend state left set after a stop does not reach
  // the connections.
  s.isSuspended = s.isStarted && container().read(suspendProvider);
  s.mixedPort = int(patch.mixedPort);
  const QList<QString> credentials = container().read(networkSettingProvider).authentication.credentials();
  // Just the first credential is used, whatever the length of the list; with an empty list the
  // field keeps its initial value.
  if (!credentials.isEmpty()) s.authentication = credentials.first();
  s.checkCertificate = container().read(appSettingProvider).checkCertificate;
  s.globalUa = patch.globalUa;
  return s;
}

// Turns a toolkit future into one that the coroutines here can await. The callback holds its own
// copy of the completer, so the returned future can still be completed after this function's
// locals are gone.
template <class T>
SharedFuture<T> futureOf(const tk::Future<T>& future) {
  Completer<T> done;
  future.then([done](const T& value) mutable { done.complete(value); });
  return done.future();
}

}  // namespace

// Stores its arguments and starts nothing. The table copies and the HTTP client are made in
// createContainer, so profiles() returns null until then.
DesktopStart::DesktopStart(std::shared_ptr<RunFeedback> feedback, QList<StateOverride> viewOverrides, View view,
                           LaterStartSteps later)
    : _feedback(std::move(feedback)), _viewOverrides(std::move(viewOverrides)), _view(std::move(view)),
      _later(std::move(later)) {}

// The order matters. The log sink writes into the container and the bindings are subscriptions to
// it, so both end before the container is dropped. The container in turn goes before the members,
// because its overrides hold bare pointers to the table copies and the HTTP client.
DesktopStart::~DesktopStart() {
  // Qt owns the installed factory and deletes it when it is replaced, here by none.
  if (_httpBound) QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
  commonPrint().detach();
  for (auto& binding : _bindings) binding.close();
  if (_containerReady) globalState().setContainer(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Before the first frame

void DesktopStart::installPreferencesStore() {
  // The path is resolved, and the file read, on the store's first use.
  ov::installPreferencesStore(std::make_unique<AtomicFilePreferencesStore>([]() -> QCoro::Task<QString> {
    co_return appPath().sharedPreferencesPath();
  }));
  globalState().setFeedback(_feedback);
  tavik::setWorkFailures(std::make_shared<FeedbackWorkFailures>());
}

QCoro::Task<void> DesktopStart::initNativeLibrary() {
  if (!nativeLibrary()) co_await OrvaneLib::instance().init();
}

QCoro::Task<int> DesktopStart::initSystem() {
  const quint32 version = co_await osMajorVersion();
  co_return int(version);
}

void DesktopStart::createSingletons() {
  globalState().setAppEnv(QStringLiteral("stable"));
  appWindow();
  AppTray::instance();
}

QCoro::Task<std::optional<SeedColours>> DesktopStart::systemSeedColours() {
  // The desktop offers no seed colours of its own: the theme seeds from the accent colour.
  co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> DesktopStart::systemAccentColour() {
  // The desktop's accent through its settings portal: red, green and blue in 0 to 1; a value
  // outside that range means the user chose none.
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("ReadOne"));
  call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("accent-color");
  // The wait is limited to 2000 ms. A reply that does not come in time arrives as an error message
  // too; its name is not in the list below, so it is thrown and not taken for a missing accent.
  const QDBusMessage reply = co_await QDBusConnection::sessionBus().asyncCall(call, 2000);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    // No portal on this desktop, or one without the setting: the system gives no accent.
    static const QStringList absent{QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                    QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                    QStringLiteral("org.freedesktop.portal.Error.NotFound")};
    if (absent.contains(reply.errorName())) co_return std::nullopt;
    throw MessageException(reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
  }
  // The value is wrapped twice: the reply holds a D-Bus variant, and that variant holds a
  // structure of three doubles, which has to be read through QDBusArgument.
  const QDBusVariant value = qvariant_cast<QDBusVariant>(reply.arguments().value(0));
  const QDBusArgument rgb = qvariant_cast<QDBusArgument>(value.variant());
  // The start values lie outside the valid range, so a component the read leaves untouched ends as
  // "no accent" and not as black.
  double red = -1, green = -1, blue = -1;
  rgb.beginStructure();
  rgb >> red >> green >> blue;
  rgb.endStructure();
  // Written as two positive comparisons, which also turns NaN away, since both are false for it.
  const auto inRange = [](double c) { return c >= 0 && c <= 1; };
  if (!inRange(red) || !inRange(green) || !inRange(blue)) co_return std::nullopt;
  // Packed as 0xAARRGGBB with the alpha forced to full. Red 1, green 0, blue 0 gives 0xFFFF0000,
  // or 4294901760, which does not fit a signed 32-bit integer; hence the 64-bit result.
  co_return qint64(QColor::fromRgbF(float(red), float(green), float(blue)).rgba() | 0xFF000000u);
}

// The lock object is a member, so it stays in being after this call for as long as the start-up's
// result does.
QCoro::Task<bool> DesktopStart::acquireDataLock() { co_return _dataLock.acquire(appPath().lockFilePath()); }

// Asks the event loop to end with this code and returns at once; statements after the call still
// run.
void DesktopStart::exitProcess(int code) { QCoreApplication::exit(code); }

PackageInfo DesktopStart::packageInfo() {
  return PackageInfo{QStringLiteral("OstrelVeltra"), QStringLiteral(OV_APP_VERSION), QStringLiteral("1")};
}

QCoro::Task<std::optional<Json>> DesktopStart::configMap() {
  auto reading = preferences().getConfigMap();
  std::optional<Json> map = co_await std::move(reading);
  co_return map;
}

QCoro::Task<Config> DesktopStart::migrate() {
  // The first statement of the migration opens (and upgrades) the database when it has old
  // data to move.
  AppMigrationStore store(preferences(), database());
  // The migration works through the store, and both live in this coroutine's frame until the run
  // has ended.
  Migration migration(store, oldToNowTask);
  auto migrating = migration.run();
  Config config = co_await std::move(migrating);
  co_return config;
}

// Uses the same store class as the exit's save, so a refused write throws here as well.
QCoro::Task<void> DesktopStart::saveConfig(const Config& config) {
  PreferencesSettingsStore store;
  co_await store.saveConfig(config);
}

QCoro::Task<BootDecision> DesktopStart::evaluateBootGuard(std::optional<qint64> currentProfileId) {
  // No current profile goes in as JSON null, which keeps it distinct from a profile whose id is 0.
  const BootDecision decision = co_await bootGuard().evaluate(currentProfileId ? Json(*currentProfileId) : Json());
  co_return decision;
}

// Lightness runs from 0 to 255 and the middle counts as light: a window colour of #202020 has
// lightness 32 and gives dark, white has 255 and gives light.
Brightness DesktopStart::platformBrightness() {
  // The desktop's colour scheme shows in the application palette's window colour.
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

// Builds in order of dependence: the profiles come first because the other two copies take a
// reference to them, and the container comes last because the overrides carry everything made
// before it. The environment and the port lambdas hold bare pointers to this object's members, so
// those members must not be replaced while the container lives.
void DesktopStart::createContainer(QList<StateOverride> overrides) {
  _profiles = std::make_unique<Profiles>(database());
  _clashProviders = std::make_unique<ClashProviders>(database(), *_profiles);
  _customProxies = std::make_unique<CustomProxies>(database(), *_profiles);
  _request = std::make_unique<Request>(globalState().packageInfo().version);
  // Remote icons are downloaded as everything else is: the general client's proxy choice.
  remoteIconFiles().setClient(&_request->generalClient());

  // One profile core serves both the profile actions and the download port below, so a profile is
  // validated the same way on either path.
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
  // These lambdas read the container when called, not now: it is created further down, from
  // overrides that include these very ports.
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
    // Every outcome other than superseded is reported as a restart; an exception from the restart
    // passes on to the caller.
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
    // The definition and its path both come from the prepared provider, since the argument has
    // been moved from by now.
    co_return prepared.definition(prepared.corePath());
  };
  ports->profilePath = [](qint64 id) { return appPath().getProfilePath(id); };
  ports->profilesPath = appPath().profilesPath();
  ports->configFilePath = appPath().configFilePath();
  ports->approvals = std::make_shared<ScriptApprovals>(appPath().homeDirPath() + QStringLiteral("/script_approvals.json"));

  overrides += _viewOverrides;
  // The brightness reader captures this object, which holds because the destructor drops the
  // container first. The system ports get the same closing function that shutdown falls back on
  // without a container.
  overrides += {setupPortsProvider.overrideWithValue(ports), profilesEnvironmentProvider.overrideWithValue(environment),
                coreHandlerProvider.overrideWithValue(serviceHandler()),
                copyStorageProvider.overrideWithValue(CopyStorage{&database(), _profiles.get()}),
                platformBrightnessReaderProvider.overrideWithValue(
                    std::function<Brightness()>([this] { return platformBrightness(); })),
                externalProvidersFetchProvider.overrideWithValue(ExternalProvidersFetch(
                    []() { return coreService().getExternalProviders(); })),
                systemPortsProvider.overrideWithValue(desktopSystemPorts(
                    std::make_shared<PreferencesSettingsStore>(), closeCoreAndDatabase,
                    [](int code) { QCoreApplication::exit(code); }))};
  globalState().setContainer(std::make_unique<ProviderContainer>(overrides));
  // Set only after the container is in place: if making it throws, the flag stays false, shutdown
  // closes just the core and the database, and the destructor leaves the global container alone.
  _containerReady = true;
  // The container shares this ports object, so the late write reaches it. The user agent is read
  // here, once the container has been set.
  ports->defaultUA = globalState().ua();
}

void DesktopStart::setDynamicColours(const DynamicColors& colours) {
  container().notifier(dynamicColorProvider).setValue(colours);
}

QCoro::Task<void> DesktopStart::loadProfiles() {
  // The database opens on the profile read when the migration had nothing to move: an older
  // schema upgrades there. One read of each copy serves its following too.
  _copySources.push_back(co_await readAndFollow(database(), *_profiles));
  // Read after the profiles, as both remaining copies were built on them.
  _copySources.push_back(co_await readAndFollow(database(), *_clashProviders));
  _copySources.push_back(co_await readAndFollow(database(), *_customProxies));
  _profiles->reorder(_profiles->value());
  // Binding waits until all three copies are read. If one read fails, the function ends before any
  // binding exists, and the container is not given a partly loaded set.
  _bindings.push_back(bindProfilesCopy(container(), *_profiles));
  // The identity function passes the copy's values on unchanged.
  _bindings.push_back(bindCopy(container(), clashProvidersProvider, *_clashProviders, [](const auto& v) { return v; }));
  _bindings.push_back(bindCopy(container(), customProxiesProvider, *_customProxies, [](const auto& v) { return v; }));
  // Held for the life of the program, as the screens hold them.
  _bindings.push_back(container().listen(currentProfileIdProvider, [](const auto&, const auto&) {}));
  // The callbacks are empty on purpose: the open subscription is what holds the provider.
  _bindings.push_back(container().listen(initProvider, [](const auto&, const auto&) {}));
  _bindings.push_back(container().listen(coreStatusProvider, [](const auto&, const auto&) {}));
  _bindings.push_back(container().listen(coreStopReasonProvider, [](const auto&, const auto&) {}));
  // Fewer proxies than before (a large profile left for a smaller one, or deleted): what the
  // old ones held, here and in every view that showed them, is freed once the change settles.
  // The core, which has swapped the old configuration out by the time its groups are read,
  // gives its freed pages back too.
  _bindings.push_back(container().listen(groupsProvider, [this](const std::optional<QList<Group>>& before, const QList<Group>& now) {
    // The first delivery has nothing to compare with and is skipped. Going from 800 proxies to 50
    // passes; 50 to 50 or 50 to 60 returns here.
    if (!before || proxyCount(now) >= proxyCount(*before)) return;
    _heapTrim.largeFree();
    if (auto handler = container().read(coreHandlerProvider))
      runLogged(QStringLiteral("The core's memory was not trimmed: "), handler->forceGc());
  }));
}

// Tries three choices in turn: the stored language, the platform's first preferred one, and
// English when the platform lists none.
void DesktopStart::loadLocale(const std::optional<QString>& stored) {
  // Code without a view speaks the chosen language from here on; the views' scope loads it again.
  loadAppLocalizations(getLocaleForString(stored).value_or(
      platformPreferredLocales().value(0, Locale{QStringLiteral("en"), {}, {}})));
}

QCoro::Task<void> DesktopStart::initWindow(const WindowProps& geometry) {
  if (!nativeLibrary()) co_return;
  // The native window layer is made ready before the app's window applies its geometry.
  co_await DesktopWindow::instance().ensureInitialized();
  co_await appWindow().init(geometry);
}

void DesktopStart::trustCoreRoots() {
  // The ov:: prefix is needed to reach the free function, since the bare name would find this
  // method. The path starts at the executable's folder, so the working directory does not matter.
  ov::trustCoreRoots(AppPath::executableDirPath() + QStringLiteral("/assets/ca/ca-certificates.crt"));
}

// The HTTP settings as last read on the UI thread: connections may ask from any thread.
class DesktopStart::HttpSnapshot final {
 public:
  void set(HttpSettings settings) {
    std::lock_guard lock(_mutex);
    _settings = std::move(settings);
  }
  // Returns a copy made under the lock, so a connection keeps a consistent set even if the UI
  // thread replaces the settings right after.
  HttpSettings get() const {
    std::lock_guard lock(_mutex);
    return _settings;
  }

 private:
  mutable std::mutex _mutex;
  HttpSettings _settings;
};

// Each of the five providers that httpSettings reads has a listener here that rebuilds the whole
// snapshot. A setting taken from a further provider needs its own listener, or connections go on
// with the old value.
void DesktopStart::bindHttp() {
  auto snapshot = std::make_shared<HttpSnapshot>();
  const auto refresh = [snapshot](const auto&, const auto&) { snapshot->set(httpSettings()); };
  // Filled once before the factory is installed, so the first connection does not meet default
  // settings.
  snapshot->set(httpSettings());
  _bindings.push_back(container().listen(patchClashConfigProvider, refresh));
  _bindings.push_back(container().listen(isStartProvider, refresh));
  _bindings.push_back(container().listen(suspendProvider, refresh));
  _bindings.push_back(container().listen(networkSettingProvider, refresh));
  _bindings.push_back(container().listen(appSettingProvider, refresh));
  // The reader shares ownership of the snapshot, so the proxy factory and the HTTP client can call
  // it without reaching into this object.
  const HttpSettingsReader read = [snapshot] { return snapshot->get(); };
  // Every connection of the process that keeps the default proxy chooses it from the settings;
  // the app's own client too.
  QNetworkProxyFactory::setApplicationProxyFactory(new HarbexProxyFactory(read));
  _httpBound = true;
  if (_request) _request->setReader(read);
}

void DesktopStart::showRootView() { _view.showRoot(); }

void DesktopStart::showInitFailure(const StartFailure& failure) {
  // Recorded before the view is called, so failure() already answers while the error view is being
  // built.
  _failure = failure.error;
  _view.showInitFailure(failure);
}

// ---------------------------------------------------------------------------------------------
// After the first frame

void DesktopStart::updateTray() { runLogged(QString(), container().read(systemActionProvider)->updateTray()); }

void DesktopStart::autoUpdateProfiles() {
  runLogged(QString(), container().read(profilesActionProvider)->autoUpdateProfiles());
}

bool DesktopStart::hasAutoLaunch() { return nativeLibrary(); }

void DesktopStart::updateAutoLaunch(bool enabled) {
  runLogged(QStringLiteral("Autostart update failed: "), AutoLaunch::instance().updateStatus(enabled));
}

bool DesktopStart::hasWindow() { return nativeLibrary(); }

void DesktopStart::showWindow() {
  // The lambda captures nothing, and must not: the closure is gone when this statement ends, while
  // its coroutine may still be suspended, so a capture would dangle. The log line is written only
  // when showing has succeeded.
  runLogged(QStringLiteral("Showing the window failed: "), []() -> QCoro::Task<void> {
    co_await appWindow().show();
    commonPrint().log(QStringLiteral("Window shown"));
  }());
}

void DesktopStart::hideWindow() { runLogged(QStringLiteral("Hiding the window failed: "), appWindow().hide()); }

AppSettingProps DesktopStart::appSettings() { return container().read(appSettingProvider); }

QCoro::Task<bool> DesktopStart::preferencesOpened() {
  auto asking = preferences().isInit();
  const bool opened = co_await std::move(asking);
  co_return opened;
}

QCoro::Task<bool> DesktopStart::confirmClearCorruptCache() {
  const AppLocalizations& l = currentAppLocalizations();
  MessageOptions options;
  options.title = l.tip();
  // An answer without a value counts as no.
  const std::optional<bool> answer = co_await futureOf(dialogs().showMessage(l.cacheCorrupt(), options));
  co_return answer.value_or(false);
}

void DesktopStart::deletePreferencesFile() {
  const QString path = appPath().sharedPreferencesPath();
  // A file that is not there is no failure and logs nothing. A refused removal is logged and not
  // thrown, so the caller carries on.
  if (QFile::exists(path) && !QFile::remove(path))
    commonPrint().log(QStringLiteral("Deleting the preferences failed: ") + path, LogLevel::warning);
}

QCoro::Task<void> DesktopStart::handleExit(bool save) { co_await container().read(systemActionProvider)->handleExit(save); }

void DesktopStart::recordDisclaimerAccepted() {
  container().notifier(appSettingProvider).update([](AppSettingProps p) {
    // Keeps the number of the accepted text and not just a yes, so raising the constant makes the
    // stored value differ from the current one.
    p.acceptedDisclaimerVersion = Bootstrap::kDisclaimerVersion;
    return p;
  });
}

qint64 DesktopStart::currentMixedPort() { return container().read(patchClashConfigProvider).mixedPort; }

void DesktopStart::showMixedPortReset(const Json& rawValue, qint64 port) {
  // A JSON string is shown without its quotes, which dump() would add: the string "abc" appears as
  // abc, the number 70000 as 70000.
  const QString raw = rawValue.is_string() ? QString::fromStdString(rawValue.get<std::string>())
                                           : QString::fromStdString(rawValue.dump());
  commonPrint().log(QStringLiteral("mixed-port ") + raw + QStringLiteral(" reset to ") + QString::number(port), LogLevel::warning);
  dialogs().showBanner(currentAppLocalizations().mixedPortReset(raw, port), tavik::BannerLevel::warning);
}

QCoro::Task<void> DesktopStart::startCore() { co_await container().read(coreActionProvider)->startCore(); }

QCoro::Task<void> DesktopStart::initStatus() {
  // Without a core there is nothing to apply or listen with; the proxy switch restarts it.
  if (container().read(coreStatusProvider) != CoreStatus::connected) co_return;
  co_await container().read(setupActionProvider)->initStatus();
}

void DesktopStart::setInitialised() { container().notifier(initProvider).setValue(true); }

void DesktopStart::autoUpdateResources() {
  runLogged(QString(), container().read(resourcesActionProvider)->autoUpdate());
}

void DesktopStart::autoUpdateModules() {
  runLogged(QString(), container().read(mitmModulesActionProvider)->autoUpdate());
}

void DesktopStart::refreshLocationPermissions() {
  runLogged(QString(), container().notifier(locationPermissionsProvider).refresh());
}

void DesktopStart::attachLog() {
  commonPrint().attach([](const CommonPrint::Entry& entry) {
    // Entries can be printed while there is no container; they are skipped here, as there is no
    // log list to add them to.
    if (!globalState().hasContainer()) return;
    container().notifier(logsProvider).add(Log{entry.level, entry.payload, entry.dateTime});
  });
}

// ---------------------------------------------------------------------------------------------
// The life after the start

QCoro::Task<void> DesktopStart::shutdown() {
  // The first call starts the exit and stores its future; later calls find it set and await the
  // same one, so the steps do not run twice even when calls overlap.
  if (!_shutdown) {
    if (_containerReady && globalState().hasContainer()) {
      // Passing true asks for the settings to be saved. The core and database closing was handed
      // to this action through the system ports in createContainer.
      _shutdown = share(container().read(systemActionProvider)->handleExit(true));
    } else {
      // The start failed before the container existed: only the core and the database to close.
      _shutdown = share(closeCoreAndDatabase());
    }
  }
  SharedFuture<void> done = *_shutdown;
  co_await done;
}

void DesktopStart::shutdownNow(int limitMs) {
  // Shared and not a plain local, because after a timeout this function returns while the
  // coroutine may still be running and later sets the flag.
  auto finished = std::make_shared<bool>(false);
  // The object and the flag go in as parameters, which are copied into the coroutine's frame;
  // captures would stay in the temporary closure and be lost with it.
  [](DesktopStart* self, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
    auto closing = self->shutdown();
    // A failed exit also counts as ended: the exception is dropped so that the flag is set and the
    // wait stops then, not at the limit.
    try {
      co_await std::move(closing);
    } catch (...) {
    }
    *flag = true;
  }(this, finished);
  // The exit's coroutines need the event loop to go on, so events are processed while waiting, in
  // rounds of about 20 ms at most so that the deadline is checked often. An exit that has already
  // finished skips the loop.
  QDeadlineTimer deadline(limitMs);
  while (!*finished && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  if (!*finished) commonPrint().log(QStringLiteral("The exit did not end in time"), LogLevel::warning);
}

}  // namespace ov
