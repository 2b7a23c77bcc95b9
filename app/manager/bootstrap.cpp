#include "app/manager/bootstrap.h"

#include <QTimer>

#include "app/common/print.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "toolkit/widgets/build_error.h"

namespace ov {

namespace {

// Marks the step the start-up is in; popped only when the step ends normally, so that after a
// failure the list still names the steps it failed in.
class Step final {
 public:
  Step(QStringList& steps, QString name) : _steps(steps), _depth(steps.size()) { _steps.push_back(std::move(name)); }
  void done() { _steps.resize(_depth); }

 private:
  QStringList& _steps;
  qsizetype _depth;
};

}  // namespace

void Bootstrap::logUncaught(const QString& error, const QString& stack) {
  const QString text = QStringLiteral("exception: ") + error + QStringLiteral(" stack: ") + stack;
  // As a later turn of the loop: the report never runs inside the code that failed.
  QTimer::singleShot(0, [text] { commonPrint().log(text, LogLevel::warning); });
}

void Bootstrap::reportUncaught(std::exception_ptr error) { logUncaught(compactError(error), errorTrace(error)); }

void Bootstrap::reportBuildError(const tk::BuildError& error) {
  // The toolkit keeps no stack of its own: the widget whose step threw stands for it.
  logUncaught(error.message, QStringLiteral("while building ") + error.widget);
}

StartFailure Bootstrap::describeFailure(std::exception_ptr error, const QStringList& trace) {
  StartFailure failure;
  failure.error = compactError(error);
  QStringList lines{errorTrace(error)};
  for (auto it = trace.rbegin(); it != trace.rend(); ++it) lines.push_back(QStringLiteral("  at ") + *it);
  failure.stackTrace = lines.join(QLatin1Char('\n'));
  return failure;
}

QCoro::Task<bool> Bootstrap::main() {
  _start.installPreferencesStore();
  // The toolkit's own reports (a build, a lifecycle hook or an item builder that threw) join the
  // same hook instead of the console.
  tk::setBuildErrorHandler(&Bootstrap::reportBuildError);
  // The uncaught-error hook is `reportUncaught`: the frame's callbacks and the started steps
  // hand their escaped failures to it.
  std::exception_ptr error;
  try {
    Step at(_steps, QStringLiteral("main"));
    {
      Step native(_steps, QStringLiteral("OrvaneLib.init"));
      co_await _start.initNativeLibrary();
      native.done();
    }
    int version = 0;
    {
      Step system(_steps, QStringLiteral("System.init"));
      version = co_await _start.initSystem();
      system.done();
    }
    co_await init(version);
    if (_ending) co_return false;
    {
      Step roots(_steps, QStringLiteral("trustCoreRoots"));
      _start.trustCoreRoots();
      roots.done();
    }
    {
      Step http(_steps, QStringLiteral("HTTP overrides"));
      _start.bindHttp();
      http.done();
    }
    {
      Step root(_steps, QStringLiteral("root view"));
      _start.showRootView();
      root.done();
    }
    at.done();
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return true;
  StartFailure failure = describeFailure(error, _steps);
  commonPrint().log(QStringLiteral("Startup failed: ") + failure.error + QLatin1Char('\n') + failure.stackTrace, LogLevel::error);
  _failure = failure;
  _start.showInitFailure(failure);
  co_return false;
}

QCoro::Task<void> Bootstrap::init(int osMajorVersion) {
  Step at(_steps, QStringLiteral("Bootstrap.init"));
  _start.createSingletons();
  const DynamicColors colours = co_await _initDynamicColor();
  co_await _initData(osMajorVersion, colours);
  at.done();
}

QCoro::Task<DynamicColors> Bootstrap::_initDynamicColor() {
  DynamicColors colours;
  try {
    if (const std::optional<SeedColours> seeds = co_await _start.systemSeedColours()) {
      colours.darkSeed = seeds->dark;
      colours.lightSeed = seeds->light;
    }
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("Failed to get core palette: ") + compactError(e), LogLevel::warning);
  }
  try {
    if (const std::optional<qint64> accent = co_await _start.systemAccentColour()) colours.accentColor = *accent;
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("Failed to get accent color: ") + compactError(e), LogLevel::warning);
  }
  co_return colours;
}

QCoro::Task<bool> Bootstrap::_claimDataDirectory() {
  if (co_await _start.acquireDataLock()) co_return true;
  commonPrint().log(QStringLiteral("another instance owns the data directory, exiting"), LogLevel::info);
  _ending = true;
  _start.exitProcess(0);
  co_return false;
}

QCoro::Task<void> Bootstrap::_initData(int osMajorVersion, DynamicColors colours) {
  Step at(_steps, QStringLiteral("Bootstrap._initData"));
  {
    Step lock(_steps, QStringLiteral("data-folder lock"));
    if (!co_await _claimDataDirectory()) co_return;
    lock.done();
  }
  globalState().setPackageInfo(_start.packageInfo());

  Step read(_steps, QStringLiteral("stored settings"));
  // On the raw document: the migration normalises the port.
  if (const std::optional<Json> raw = co_await _start.configMap(); raw && raw->is_object()) {
    if (const auto patch = raw->find("patchClashConfig"); patch != raw->end()) _pendingMixedPort = unusableMixedPort(*patch);
  }
  read.done();
  Step migrating(_steps, QStringLiteral("Migration.run"));
  Config config = co_await _start.migrate();
  migrating.done();
  if (_pendingMixedPort) {
    Step saving(_steps, QStringLiteral("saving the normalised mixed port"));
    co_await _start.saveConfig(config);
    saving.done();
  }
  Step guard(_steps, QStringLiteral("BootGuard.evaluate"));
  _bootDecision = co_await _start.evaluateBootGuard(config.currentProfileId);
  guard.done();

  Step secret(_steps, QStringLiteral("ensureControllerSecret"));
  const PatchClashConfig patch = config.patchClashConfig.ensureControllerSecret();
  if (patch != config.patchClashConfig) {
    config.patchClashConfig = patch;
    co_await _start.saveConfig(config);
  }
  secret.done();

  Step state(_steps, QStringLiteral("state container"));
  const AppState appState = AppState::initial(_start.platformBrightness(), osMajorVersion);
  QList<StateOverride> overrides = buildAppStateOverrides(appState);
  overrides += buildConfigOverrides(config);
  _start.createContainer(std::move(overrides));
  _start.setDynamicColours(colours);
  state.done();

  Step profiles(_steps, QStringLiteral("ProfilesDao.query"));
  co_await _start.loadProfiles();
  profiles.done();
  Step locale(_steps, QStringLiteral("locale"));
  _start.loadLocale(config.appSettingProps.locale);
  locale.done();
  Step window(_steps, QStringLiteral("Window.init"));
  co_await _start.initWindow(config.windowProps);
  window.done();
  at.done();
}

QCoro::Task<void> Bootstrap::attach() {
  if (_attached) co_return;
  co_await _initApp();
  // Last: from here on every log line also reaches the in-app log.
  _attached = true;
  globalState().isAttached = true;
  _attachServices.attachLog();
}

QCoro::Task<void> Bootstrap::_initApp() {
  AttachServices& s = _attachServices;
  // The started steps log their own failures; whatever still escapes one is an uncaught error
  // and the sequence goes on.
  auto started = [](auto&& step) {
    try {
      step();
    } catch (...) {
      reportUncaught(std::current_exception());
    }
  };
  started([&] { s.updateTray(); });
  const AppSettingProps settings = s.appSettings();
  if (s.hasAutoLaunch()) started([&] { s.updateAutoLaunch(settings.autoLaunch); });
  if (s.hasWindow()) {
    if (settings.silentLaunch)
      started([&] { s.hideWindow(); });
    else
      started([&] { s.showWindow(); });
  }
  // Both prompts wait on a page: their tasks are named and awaited outside a condition (GCC 12
  // resumes a coroutine suspended inside one into a broken frame).
  auto preference = _handleFailedPreference();
  const bool preferenceFine = co_await std::move(preference);
  if (!preferenceFine) co_return;
  auto disclaimer = _handlerDisclaimer();
  const bool consented = co_await std::move(disclaimer);
  if (!consented) co_return;
  // Nothing leaves the machine before consent: the profile updates and the update check (with the
  // clean-up of an earlier run's download before it) start only now.
  started([&] { s.autoUpdateProfiles(); });
  started([&] { s.settleUpdateDownloads(); });
  started([&] { s.autoCheckUpdate(); });
  co_await _showCrashRecoveryTip();
  if (_pendingMixedPort) s.showMixedPortReset(*_pendingMixedPort, s.currentMixedPort());
  co_await s.startCore();
  try {
    co_await s.initializeAccount();
  } catch (...) {
    // The account client's start-up may fail without a trace; the start goes on.
  }
  co_await s.initStatus();
  s.setInitialised();
  started([&] { s.autoUpdateResources(); });
  started([&] { s.autoUpdateModules(); });
  co_await s.completeBootGuard();
  started([&] { s.refreshLocationPermissions(); });
}

QCoro::Task<bool> Bootstrap::_handleFailedPreference() {
  if (co_await _attachServices.preferencesOpened()) co_return true;
  if (co_await _attachServices.confirmClearCorruptCache()) _attachServices.deletePreferencesFile();
  // Without saving: the damaged or deleted store is not written again.
  co_await _attachServices.handleExit(false);
  co_return false;
}

bool Bootstrap::_isDisclaimerAcceptedByEnvironment() {
  return qEnvironmentVariable("HARBEX_ACCEPT_DISCLAIMER") == QStringLiteral("1");
}

QCoro::Task<bool> Bootstrap::_handlerDisclaimer() {
  if (_attachServices.appSettings().acceptedDisclaimerVersion >= kDisclaimerVersion) co_return true;
  if (!_isDisclaimerAcceptedByEnvironment()) {
    // Named before it is awaited, outside the condition (GCC 12 coroutine pitfalls).
    auto asking = _attachServices.requestDisclaimerConsent();
    const bool agreed = co_await std::move(asking);
    if (!agreed) {
      // Nothing is recorded: the next start asks again.
      co_await _attachServices.handleExit(true);
      co_return false;
    }
  }
  _attachServices.recordDisclaimerAccepted();
  co_return true;
}

QCoro::Task<void> Bootstrap::_showCrashRecoveryTip() {
  switch (_bootDecision.recovery) {
    case BootRecovery::none:
      // The boot guard of this program never decides on a recovery: nothing to tell.
      break;
  }
  co_return;
}

}  // namespace ov
