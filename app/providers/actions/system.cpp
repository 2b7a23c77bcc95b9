/*
 * Takes the app through its shutdown and carries the shell's requests to the desktop ports or into
 * the settings state. handleClose chooses between hiding and handleExit, which creates the
 * coordinator on first use and gives it the cleanup as first step; the later steps call back into
 * the action. During cleanup the coordinator receives the future of the proxy clear, which its
 * watchdog consults before ending the process. Failures are carried as exception pointers past the
 * remaining work, and the first one a step lets out sets the exit code.
 */
#include "app/providers/actions/system.h"

#include "app/common/exception.h"
#include "app/common/print.h"
#include "app/orvane_api/api/system.h"
#include "app/providers/actions/core.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/shell_state.h"

namespace ov {

const Provider<std::shared_ptr<SystemPorts>> systemPortsProvider(
    "systemPortsProvider",
    [](Ref&) -> std::shared_ptr<SystemPorts> { throwMustBeOverridden(QStringLiteral("systemPortsProvider")); },
    Lifetime::keepAlive);

const ActionProvider<SystemAction> systemActionProvider = actionProvider<SystemAction>("systemActionProvider");

namespace {

// Completes when `step` ends or after `bound`, whichever comes first; true when it ended.
QCoro::Task<bool> within(SharedFuture<void> step, std::chrono::milliseconds bound, Clock& clock) {
  // Shared by the timer and the helper coroutine, as either may outlast this function's wait. The
  // bound ends only the waiting: the step itself runs on.
  auto outcome = std::make_shared<Completer<bool>>();
  TimerHandle timer = clock.startTimer(bound, [outcome] { outcome->complete(false); });
  // The helper takes its values as parameters, which are copied into the coroutine frame. Captures
  // would die with the temporary lambda while the coroutine is still suspended.
  [](SharedFuture<void> step, std::shared_ptr<Completer<bool>> outcome) -> QCoro::Task<void> {
    try {
      co_await step;
    } catch (...) {
    }
    // A step that failed has ended too; a caller that needs its failure awaits the step again.
    outcome->complete(true);
  }(step, outcome);
  const SharedFuture<bool> result = outcome->future();
  const bool ended = co_await result;
  timer.cancel();
  co_return ended;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The exit

SystemExitCoordinator::SystemExitCoordinator(Step closeWindow, Step closeCore, std::function<void(int)> exitApplication,
                                             Clock& clock, std::chrono::milliseconds watchdog)
    : _closeWindow(std::move(closeWindow)),
      _closeCore(std::move(closeCore)),
      _exitApplication(std::move(exitApplication)),
      _clock(clock),
      _watchdog(watchdog) {}

SharedFuture<void> SystemExitCoordinator::exit(Step firstStep) {
  // Only the first request's step is used. After handleExit(false), a later handleExit(true) joins
  // the same run and adds no save.
  if (!_running) _running = share(_run(std::move(firstStep)));
  return *_running;
}

QCoro::Task<void> SystemExitCoordinator::_run(Step firstStep) {
  // One timer covers all the steps together, not each step anew.
  _watchdogTimer = _clock.startTimer(_watchdog, [this] { _onWatchdog(); });
  co_await _runStep(QStringLiteral("cleanup"), std::move(firstStep));
  co_await _runStep(QStringLiteral("close window"), _closeWindow);
  co_await _runStep(QStringLiteral("close core"), _closeCore);
  _watchdogTimer.cancel();
  _currentStep.clear();
  // The process is asked to end before the error is rethrown, so callers waiting on the shared run
  // cannot delay the exit by how they handle it.
  _exitApplicationOnce();
  if (_firstError) std::rethrow_exception(_firstError);
}

QCoro::Task<void> SystemExitCoordinator::_runStep(QString name, Step step) {
  // Kept for the watchdog, whose log line names the step that was pending.
  _currentStep = name;
  std::exception_ptr failure;
  try {
    // An empty step counts as done.
    if (step) co_await step();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  commonPrint().log(QStringLiteral("Exit step \"%1\" failed: ").arg(name) + compactError(failure), LogLevel::error);
  // Later errors are logged only; the first one is what the callers of exit receive.
  if (!_firstError) _firstError = failure;
}

void SystemExitCoordinator::_onWatchdog() {
  // A system-proxy clear still under way finishes first (it is bounded on its own): a desktop
  // left pointing at a closed port breaks every other program. The steps after it then get a
  // full time-out of their own, so a slow but successful clear is no failure.
  if (_watchdogHold && !_watchdogHold->isReady()) {
    // Runs detached with its values as parameters, since the lambda object is gone once this
    // statement ends.
    [](SystemExitCoordinator* self, SharedFuture<void> hold) -> QCoro::Task<void> {
      try {
        co_await hold;
      } catch (...) {
      }
      // Armed again even when the held step failed. If the proxy clear ends 5 s into the exit, the
      // first alarm came at 3 s and the next comes at 8 s. When the run has already reached the
      // exit, no timer is started.
      if (!self->_exited) self->_watchdogTimer = self->_clock.startTimer(self->_watchdog, [self] { self->_onWatchdog(); });
    }(this, *_watchdogHold);
    return;
  }
  commonPrint().log(QStringLiteral("Exit step \"%1\" did not end within %2 ms; ending the process")
                        .arg(_currentStep)
                        .arg(_watchdog.count()),
                    LogLevel::error);
  // Makes the exit code 1 for a time-out; an earlier step failure is kept as the cause.
  if (!_firstError) _firstError = std::make_exception_ptr(MessageException(QStringLiteral("exit timed out")));
  _exitApplicationOnce();
}

void SystemExitCoordinator::_exitApplicationOnce() {
  if (_exited) return;
  // Set before the call, because the run may still reach its end after the watchdog has fired, and
  // the exit must not be asked for twice.
  _exited = true;
  try {
    _exitApplication(_firstError ? 1 : 0);
  } catch (...) {
    commonPrint().log(QStringLiteral("Exit failed: ") + compactError(std::current_exception()), LogLevel::error);
  }
}

// ---------------------------------------------------------------------------------------------

SystemPorts& SystemAction::ports() const { return *container().read(systemPortsProvider); }

QCoro::Task<void> SystemAction::handleClose(bool allowExit) {
  const bool trayShown = !ports().trayShown || ports().trayShown();
  if ((container().read(appSettingProvider).minimizeOnExit && trayShown) || !allowExit) {
    // This variant reports a failed save instead of throwing, so the window is still hidden
    // afterwards.
    co_await _savePreferencesSafely();
    if (trayShown && ports().hideWindow) co_await ports().hideWindow();
    co_return;
  }
  auto exiting = handleExit(true);
  co_await std::move(exiting);
}

QCoro::Task<void> SystemAction::handleExit(bool save) {
  // Created once and kept, as the coordinator's memory of the started run is what makes later
  // requests join it.
  if (!_coordinator)
    _coordinator = std::make_shared<SystemExitCoordinator>([this]() { return closeWindow(); },
                                                           [this]() { return closeCore(); },
                                                           [this](int code) { exitApplication(code); });
  const SharedFuture<void> run = _coordinator->exit([this, save]() { return cleanupExitResources(save); });
  co_await run;
}

QCoro::Task<void> SystemAction::cleanupExitResources(bool save) {
  std::optional<SharedFuture<void>> saving;
  // Started now and awaited last, so the save overlaps the tray and proxy work and a slow disk
  // does not hold up the proxy clear.
  if (save) saving = share(_savePreferencesSafely());
  if (ports().shutdownTray) {
    std::exception_ptr failure;
    try {
      co_await ports().shutdownTray();
    } catch (...) {
      failure = std::current_exception();
    }
    // A tray failure ends here: it is logged but does not fail the cleanup step, so it leaves the
    // exit code alone.
    if (failure) commonPrint().log(QStringLiteral("Tray shutdown failed: ") + compactError(failure), LogLevel::error);
  }
  std::exception_ptr proxyFailure;
  if (ports().closeSystemProxy) {
    // Shared because it is awaited twice: once under the bound and once more for its own failure.
    const SharedFuture<void> clearing = share(ports().closeSystemProxy());
    const SharedFuture<void> bounded = share([](SharedFuture<void> clearing) -> QCoro::Task<void> {
      const bool ended = co_await within(clearing, kSystemProxyClearBound, appClock());
      if (!ended)
        throw MessageException(QStringLiteral("the system proxy was not cleared within %1 ms")
                                   .arg(kSystemProxyClearBound.count()));
      co_await clearing;  // its failure, if it failed
    }(clearing));
    // Must come before the await below, so that a watchdog firing during the clear finds the
    // future to wait for. There is no coordinator when the cleanup is called outside an exit.
    if (_coordinator) _coordinator->holdWatchdogFor(bounded);
    try {
      co_await bounded;
    } catch (...) {
      // Kept back until the save has ended, then rethrown so that the step counts as failed.
      proxyFailure = std::current_exception();
    }
  }
  if (saving) co_await *saving;
  if (proxyFailure) std::rethrow_exception(proxyFailure);
}

QCoro::Task<void> SystemAction::closeWindow() {
  if (ports().closeWindow) co_await ports().closeWindow();
}

QCoro::Task<void> SystemAction::closeCore() {
  if (ports().closeCore) {
    co_await ports().closeCore();
  } else {
    const SharedFuture<CoreLifecycleResult> closing = container().read(coreLifecycleProvider)->close();
    co_await closing;
  }
  commonPrint().log(QStringLiteral("exit"), LogLevel::info);
}

void SystemAction::exitApplication(int code) {
  if (ports().exitProcess) ports().exitProcess(code);
}

QCoro::Task<void> SystemAction::savePreferences() {
  if (ports().captureNormalGeometry) {
    std::exception_ptr failure;
    try {
      const std::optional<WindowProps> captured =
          co_await ports().captureNormalGeometry(container().read(windowSettingProvider));
      // No captured geometry leaves the stored window settings as they are.
      if (captured) container().notifier(windowSettingProvider).setValue(*captured);
    } catch (...) {
      failure = std::current_exception();
    }
    // A failed capture costs only the new geometry; the settings are still saved below.
    if (failure)
      commonPrint().log(QStringLiteral("Window geometry capture failed: ") + compactError(failure), LogLevel::warning);
  }
  // The configuration is read after the geometry was stored, not before, so the saved document can
  // include it.
  auto saving = ports().settingsStore->saveConfig(container().read(configProvider));
  co_await std::move(saving);
}

QCoro::Task<void> SystemAction::_savePreferencesSafely() {
  std::exception_ptr failure;
  try {
    co_await savePreferences();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  commonPrint().log(QStringLiteral("Preferences save failed: ") + compactError(failure), LogLevel::error);
  // The settings the user just changed are not stored: they must hear of it.
  RunFeedback& feedback = globalState().feedback();
  feedback.showErrorBanner(feedback.userFacingErrorMessage(failure));
}

// ---------------------------------------------------------------------------------------------
// Toggles

void SystemAction::updateSystemProxy() { setSystemProxy(!container().read(networkSettingProvider).systemProxy); }

void SystemAction::updateTun() { setTun(!container().read(patchClashConfigProvider).tun.enable); }

void SystemAction::setSystemProxy(bool on) {
  // The update receives the current settings and changes one field, so the other network settings
  // are carried over.
  container().notifier(networkSettingProvider).update([on](NetworkProps p) {
    p.systemProxy = on;
    return p;
  });
}

void SystemAction::setTun(bool on) {
  container().notifier(patchClashConfigProvider).update([on](PatchClashConfig p) {
    p.tun.enable = on;
    return p;
  });
}

void SystemAction::updateAutoLaunch() {
  container().notifier(appSettingProvider).update([](AppSettingProps p) {
    p.autoLaunch = !p.autoLaunch;
    return p;
  });
}

QCoro::Task<void> SystemAction::updateVisible() {
  if (ports().toggleWindow) co_await ports().toggleWindow();
}

void SystemAction::copyProxyEnv() {
  if (ports().setClipboardText)
    ports().setClipboardText(proxyEnvCommand(container().read(patchClashConfigProvider).mixedPort));
}

QCoro::Task<void> SystemAction::updateLocalIp() {
  // The address reads as unset from here until the lookup has ended, and it stays unset if the
  // lookup throws.
  container().notifier(localIpProvider).setValue(std::nullopt);
  co_await delay(std::chrono::milliseconds(300));
  QString address;
  if (ports().localIpAddress) address = co_await ports().localIpAddress();
  container().notifier(localIpProvider).setValue(address);
}

QCoro::Task<void> SystemAction::updateTray() {
  if (!ports().updateTray) co_return;
  const FixedList<Traffic> history = container().read(trafficsProvider);
  // Before the first sample the tray is given a default Traffic, as an empty history has no last
  // element.
  const Traffic latest = history.isEmpty() ? Traffic{} : history[history.size() - 1];
  std::exception_ptr failure;
  try {
    co_await ports().updateTray(latest, container().read(trayStateProvider));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) commonPrint().log(QStringLiteral("Tray operation failed: ") + compactError(failure), LogLevel::error);
}

}  // namespace ov
