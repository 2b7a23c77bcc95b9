#include "app/manager/app_engine.h"

#include "app/common/async.h"
#include "app/common/data_protection.h"
#include "app/common/keychain_key_store.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/dialogs_feedback.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/record.h"
#include "app/common/ui/openers.h"
#include "app/database/preferences.h"
#include "app/features/ostrel/providers.h"
#include "app/database/preferences_store.h"
#include "app/common/app_update.h"
#include "app/features/about/ui/update_prompts.h"
#include "app/features/app_shell/ui/app_shell.h"
#include "app/features/disclaimer/ui/disclaimer_view.h"
#include "app/features/init_error/ui/init_error_app.h"
#include "app/features/mitm/ui/consent_dialog.h"
#include "app/database/clear_app_data.h"
#include "app/database/database.h"
#include "app/manager/bundled_fonts.h"
#include "app/manager/handoff_links.h"
#include "app/manager/manager_stack.h"
#include "app/manager/window_manager.h"
#include "app/manager/test_control_start.h"
#include "app/providers/actions/common.h"
#include "app/providers/actions/profiles.h"
#include "app/providers/actions/system.h"
#include "app/providers/config.h"
#include "app/providers/profile_state.h"
#include "app/providers/shell_state.h"
#include "app/manager/system_services.h"
#include "app/models/config.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/orvane_api/window/desktop_window.h"
#include "app/providers/app_state.h"
#include "app/providers/global_state.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/host/gl_fragment_program.h"
#include "toolkit/host/host_window.h"
#include "toolkit/host/input_bridge.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/basic.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace ov {

namespace {

tk::AppLifecycleState toolkitState(EngineLifecycle state) {
  switch (state) {
    case EngineLifecycle::hidden: return tk::AppLifecycleState::hidden;
    case EngineLifecycle::inactive: return tk::AppLifecycleState::inactive;
    case EngineLifecycle::resumed: break;
  }
  return tk::AppLifecycleState::resumed;
}

// The init-error window's close: the way out of a failed start, also where the start had
// already intercepted closing.
class ExitOnClose final : public WindowListener {
 public:
  void onWindowClose() override { QCoreApplication::exit(0); }
};

// Tells the consent page's wait that the window was closed while the page was shown: the close
// is a refusal whatever the window does next (hide to the tray or end).
class ConsentWindowClose final : public WindowListener {
 public:
  ConsentWindowClose() { DesktopWindow::instance().addListener(this); }
  ~ConsentWindowClose() override { DesktopWindow::instance().removeListener(this); }
  ConsentWindowClose(const ConsentWindowClose&) = delete;
  ConsentWindowClose& operator=(const ConsentWindowClose&) = delete;
  void onWindowClose() override { _closed.complete(); }
  const tk::Future<tk::Unit>& closed() const { return _closed.future(); }

 private:
  tk::Completer<tk::Unit> _closed;
};

LaterStartSteps engineStartSteps() {
  LaterStartSteps later;
  // Secrets are sealed for this account, under a key the desktop's key chain keeps where it
  // answers (else its 0600 file in the data folder).
  try {
    installDataProtection(dataProtectionIn(appPath().homeDirPath(), std::make_shared<QtKeychainKeyStore>()));
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("No data protection: ") + QString::fromUtf8(e.what()), LogLevel::warning);
  }
  // The update flow asks through the dialogs and installs through pkexec.
  installUpdatePrompts(std::make_shared<DialogsUpdatePrompts>());
  setUpdateElevation([](QString program, QStringList arguments) -> QCoro::Task<std::optional<int>> {
    PkexecElevation elevation;
    auto running = elevation.runForExitCode(std::move(program), std::move(arguments));
    const std::optional<int> code = co_await std::move(running);
    co_return code;
  });
  later.settleUpdateDownloads = [] { globalState().container().read(commonActionProvider)->settleUpdateDownloads(); };
  later.autoCheckUpdate = [] { globalState().container().read(commonActionProvider)->autoCheckUpdate(); };
  later.initializeAccount = []() -> QCoro::Task<void> {
    initializeOstrelAccount(globalState().container());
    co_return;
  };
  later.requestDisclaimerConsent = []() -> QCoro::Task<bool> {
    const ConsentWindowClose windowClose;
    // Named before it is awaited (GCC 12 coroutine pitfalls).
    const SharedFuture<bool> answer = awaitable(requestDisclaimerConsent(windowClose.closed()));
    co_return co_await answer;
  };
  return later;
}

}  // namespace

AppEngine::AppEngine(QStringList entrypointArguments, QWindow* host, QSize size)
    : _arguments(std::move(entrypointArguments)), _host(host),
      _importQuestion(std::make_unique<ImportQuestion>(nullptr, [this](const QUrl& url) { import(url); })) {
  // Glass and sparkles run their fragment programs where an OpenGL context can be made. The
  // context is made when the first pane or sparkle asks for its program, never here: with glass
  // off nothing asks, and the driver's tens of MiB stay unpaid. Where none can be made (no
  // display, no driver) that first ask fails and glass keeps its frost.
  _programs = std::make_unique<tk::GlFragmentProgramLoader>();
  tk::FragmentProgramLoader::setInstance(_programs.get());
  _view = std::make_unique<tk::HostWindow>(host);
  _view->resize(size);
  // Nothing to show until the start-up gives the application frame or the init-error app.
  _view->setRootWidget(tk::make<tk::SizedBox>(std::nullopt, std::nullopt));
  _input = std::make_unique<tk::InputBridge>(*_view, tk::FocusManager::instance());
  // The doors between screens: the navigation table's openers, beside its pages.
  replaceScreenOpeners(std::make_shared<ScreenOpeners>(shellScreenOpeners()));
  _start = std::make_unique<DesktopStart>(
      std::make_shared<DialogsRunFeedback>(),
      QList<StateOverride>{navigationPagesProvider.overrideWithValue(std::optional<NavigationPages>(shellNavigationPages())),
                           mitmModuleAnswerProvider.overrideWithValue(MitmModuleAnswer(answerMitmModule))},
      DesktopStart::View{[this] { showRoot(); }, [this](const StartFailure& failure) { showInitFailure(failure); }},
      engineStartSteps());
  _bootstrap = std::make_unique<Bootstrap>(*_start, *_start);
  boot();
}

AppEngine::~AppEngine() {
  _testControl.reset();
  if (_failureClose) DesktopWindow::instance().removeListener(_failureClose.get());
  // Nothing of the core may outlive the program.
  _start->shutdownNow(20000);
  DesktopWindow::instance().setLifecycleSink({});
  // The manager layers release their listeners while the state container still exists.
  appWindow().setWindow(nullptr);
  _input.reset();
  _view.reset();
  _bootstrap.reset();
  _start.reset();
  tk::FragmentProgramLoader::setInstance(nullptr);
}

QWindow* AppEngine::view() const { return _view.get(); }

void AppEngine::showRoot() {
  QPointer<AppEngine> self(this);
  // The shell: the application root with the manager stack (window, tray, hot keys, system
  // proxy, app state, core events and connectivity follow the app's state from here on), the
  // title bar, the sidebar or bottom navigation by width, and the home page.
  ApplicationServices services;
  // Run once by the frame after its first frame (the root navigator that hosts dialogs exists
  // then), before its periodic updates. The engine is a parameter of the coroutine, not a
  // capture: the frame outlives no lambda of ours.
  services.attach = [self]() -> QCoro::Task<void> {
    return [](QPointer<AppEngine> engine) -> QCoro::Task<void> {
      if (!engine) co_return;
      engine->_importQuestion->ready();
      try {
        co_await engine->_bootstrap->attach();
      } catch (...) {
        Bootstrap::reportUncaught(std::current_exception());
        co_return;
      }
      if (engine) engine->_start->attached();
    }(self);
  };
  // No app frame at the first frame: the process ends with 0, through the start's own exit.
  services.exitWithoutFrame = [self] {
    if (self) self->_start->exitProcess(0);
  };
  appWindow().setWindow(_host);
  _view->setRootWidget(tk::make<AppLocalizationsRoot>(buildApplication(std::move(services))));
}

void AppEngine::showInitFailure(const StartFailure& failure) {
  InitErrorActions actions;
  actions.clearData = []() -> QCoro::Task<void> {
    co_await clearAppData(database(), appPath(), []() { return preferences().clearPreferences(); });
  };
  // The init-error app's way out, also the window's close: the process ends with 0.
  actions.exit = []() -> QCoro::Task<void> {
    QCoreApplication::exit(0);
    co_return;
  };
  _view->setRootWidget(tk::make<AppLocalizationsRoot>(tk::make<InitErrorApp>(failure.error, failure.stackTrace, actions)));
  // No window manager runs under the init-error app: its title reaches the window here.
  appWindow().setWindow(_host);
  appWindow().setTitle(QStringLiteral("OstrelVeltra"));
  if (OrvaneLib::instance().isInitialized()) {
    _failureClose = std::make_unique<ExitOnClose>();
    DesktopWindow::instance().addListener(_failureClose.get());
    runLogged(QString(), appWindow().showInitFailure());
  } else if (_host) {
    // Without the native library the window is shown by the toolkit's own means.
    _host->resize(680, 580);
    _host->show();
  }
}

QCoro::Task<void> AppEngine::boot() {
  QPointer<AppEngine> self(this);
  // Before any frame: text set in the code font finds it whatever the desktop has installed.
  loadBundledFonts(bundledFontsFolder());
  DesktopWindow::instance().setLifecycleSink([](EngineLifecycle state) { tk::setAppLifecycleState(toolkitState(state)); });
  auto starting = _bootstrap->main();
  const bool started = co_await std::move(starting);
  if (!self) co_return;
  // Ending at the data-folder lock: nothing more of this process runs.
  if (!started && !_bootstrap->failure()) co_return;
  QPointer<AppEngine> engine(this);
  // The reply is written first; the exit then ends the process with its own code.
  _testControl = startTestControl(*_start, [engine] {
    if (!engine) return;
    runLogged(QStringLiteral("Exit failed: "), engine->_start->shutdown());
  });
}

void AppEngine::handOff(const QStringList& arguments) {
  // A link opened with a copy run from a build tree makes it its scheme's handler; started, not
  // awaited.
  const QStringList schemes = schemesToRegister(arguments, isInstalledLinuxBuild(), _registeredSchemes);
  if (!schemes.isEmpty() && OrvaneLib::instance().isInitialized()) {
    registerUrlSchemes(schemes, [](QString scheme) {
      return OrvaneLib::instance().api().registerUrlScheme(std::move(scheme),
                                                           QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    });
  }
  const QList<QUrl> subscriptions = subscriptionsFromArguments(arguments);
  if (subscriptions.isEmpty()) return;
  // Asked in a dialog once the shell is up; the newest link replaces one still waiting.
  _importQuestion->offer(subscriptions.last());
}

void AppEngine::import(const QUrl& url) {
  commonPrint().log(QStringLiteral("Import of a handed-over subscription confirmed: ") +
                    url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
  if (!globalState().hasContainer()) return;
  globalState().container().read(profilesActionProvider)->addProfileFromLink(url.toString(QUrl::FullyEncoded));
}

}  // namespace ov
