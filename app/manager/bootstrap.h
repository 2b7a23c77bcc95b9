#pragma once

// The UI program's start-up and its attach after the first frame, step by step in their fixed
// order over injected services (start_services.h).
//
// `main`: the preferences store, the hook for uncaught errors, then in one guarded sequence the
// native library, the system layer, `init` (singletons, colours, `_initData`), the core's roots
// among the trusted ones, the HTTP binding and the root view. A failure anywhere is logged as
// "Startup failed: " with the error and its trace, and the init-error app becomes the root view
// instead. `_initData`: the data-folder lock (without it the process ends with 0), the package
// information, the stored settings (the unusable mixed port noted on the raw document, then the
// migration, saved at once when a port was noted), the boot guard, the controller secret
// (saved when it changed), the initial app state, the container, the colours, the profiles, the
// locale and the window geometry.
//
// `attach`, once, after the first frame: tray, updates, autostart, the window shown or kept
// hidden, the damaged-preferences prompt, the disclaimer consent, the crash tip, the mixed-port
// notice, the core, the account client, the run state, the initialised flag, the resource and
// module updates, the boot guard's completion and the location permission; then the attached
// flag, and from then on log lines reach the in-app log.

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

#include "app/manager/start_services.h"

namespace tk {
struct BuildError;
}

namespace ov {

class Bootstrap final {
 public:
  // The current disclaimer version.
  static constexpr qint64 kDisclaimerVersion = 1;
  // The accent colour when the system gives none.

  Bootstrap(StartServices& start, AttachServices& attach) : _start(start), _attachServices(attach) {}
  Bootstrap(const Bootstrap&) = delete;
  Bootstrap& operator=(const Bootstrap&) = delete;

  // The entry point's sequence; true when the root view was shown, false when the init-error app
  // was (or the process is ending at the data-folder lock). Never throws.
  QCoro::Task<bool> main();
  // Once after the first frame; a failure of an awaited step propagates and leaves the app
  // unattached.
  QCoro::Task<void> attach();
  bool attached() const { return _attached; }

  // The uncaught-error hook: "exception: " + error + " stack: " + trace at warning, logged from
  // the event loop (a later turn), the program going on.
  static void reportUncaught(std::exception_ptr error);
  // The same hook for what the toolkit reports: the failed step's message, and the widget whose
  // step threw as its stack. Installed by `main` as the toolkit's build-error handler.
  static void reportBuildError(const tk::BuildError& error);
  static void logUncaught(const QString& error, const QString& stack);
  // The failure as the init-error app shows it, logged as "Startup failed: ".
  static StartFailure describeFailure(std::exception_ptr error, const QStringList& trace);

  const BootDecision& bootDecision() const { return _bootDecision; }
  const std::optional<Json>& pendingMixedPort() const { return _pendingMixedPort; }
  // The failure that ended the start, when one did.
  const std::optional<StartFailure>& failure() const { return _failure; }

  // The steps, public for their tests.
  QCoro::Task<void> init(int osMajorVersion);
  QCoro::Task<void> _initData(int osMajorVersion, DynamicColors colours);
  // False when the process is ending: the data folder belongs to another process.
  QCoro::Task<bool> _claimDataDirectory();
  QCoro::Task<DynamicColors> _initDynamicColor();
  QCoro::Task<void> _initApp();
  // False when the prompt was shown: the app is exiting.
  QCoro::Task<bool> _handleFailedPreference();
  QCoro::Task<bool> _handlerDisclaimer();
  QCoro::Task<void> _showCrashRecoveryTip();
  static bool _isDisclaimerAcceptedByEnvironment();

 private:
  StartServices& _start;
  AttachServices& _attachServices;
  BootDecision _bootDecision;
  std::optional<Json> _pendingMixedPort;
  std::optional<StartFailure> _failure;
  // The steps the start is in, outermost first: the failure's trace.
  QStringList _steps;
  bool _ending = false;
  bool _attached = false;
};

}  // namespace ov
