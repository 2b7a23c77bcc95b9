// The listening half of the setup action: run requests with their rollback, the run queue,
// suspension on excluded Wi-Fi networks, the loss of the core, the start-up restore and the
// run-time clock.

#include "app/common/clock.h"
#include "app/common/exception.h"
#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "app/core/core_method.h"
#include "app/models/common/traffic.h"
#include "app/providers/actions/common.h"
#include "app/providers/actions/run_time.h"
#include "app/providers/actions/setup.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/core_options.h"
#include "app/providers/global_state.h"
#include "app/providers/vpn_state.h"

namespace ov {

namespace {

constexpr qint64 kRunTimeStepMicros = 500'000;  // the run time is published at most every half second

// The future of a task whose result and failure nobody needs.
SharedFuture<void> settled(QCoro::Task<bool> task) {
  return share([](QCoro::Task<bool> task) -> QCoro::Task<void> {
    try {
      co_await std::move(task);
    } catch (...) {
    }
  }(std::move(task)));
}

}  // namespace

// `error` must not be empty. A refusal by the service counts as unanswered too, so callers treat
// the core as not listening instead of rolling back a stop.
bool SetupAction::_isUnanswered(const std::exception_ptr& error) {
  if (isUnansweredCoreError(error)) return true;
  try {
    std::rethrow_exception(error);
  } catch (const CoreMethodException& e) {
    return e.code() == QStringLiteral("service_refused");
  } catch (...) {
    return false;
  }
}

// `initialize` has a meaning for a start alone, so a stop drops it.
QCoro::Task<bool> SetupAction::setRunning(bool running, bool initialize) {
  auto operation = _run(running, initialize && running);
  const bool result = co_await std::move(operation);
  co_return result;
}

// The request is built before the local state changes, because it must keep the start time a
// rollback puts back. Storing it in `_currentRun` makes every earlier request stale at once: those
// still finish, but they no longer roll back or show errors.
QCoro::Task<bool> SetupAction::_run(bool running, bool initialize) {
  auto request = std::make_shared<const RunRequest>(RunRequest{running, initialize, _localStartMicros});
  _currentRun = request;
  _resumeOnRestart = false;
  _setLocalRunning(running);
  const SharedFuture<bool> operation = share(running ? _start(request) : _stop(request));
  // Until the app is initialised, a later request replaces the recorded initial run, so initStatus
  // waits for the user's newest choice as well. The wrapper swallows failures because waiters need
  // the end of the run, not its result.
  if (initialize || (_initialRun && !container().read(initProvider)))
    _initialRun = share([](SharedFuture<bool> operation) -> QCoro::Task<void> {
      try {
        co_await operation;
      } catch (...) {
      }
    }(operation));
  const bool result = co_await operation;
  co_return result;
}

QCoro::Task<bool> SetupAction::_start(RunRequestPtr request) {
  if (request->initialize) {
    std::optional<bool> result;
    std::exception_ptr failure;
    try {
      // The listener start is passed as `preloadInvoke`, so it runs beside the core's setup and
      // its failure arrives here as an exception.
      auto applying = applyProfile(true, [this, request]() { return _startCoreRunning(request); });
      result = co_await std::move(applying);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure && _isCurrent(request))
      globalState().feedback().showErrorBanner(globalState().feedback().userFacingErrorMessage(failure));
    const bool ok = result.value_or(false);
    if (!ok && _isCurrent(request)) {
      // This stop is a new request, so `request` is stale from here on. The banner has to come
      // before it, while the check for the current request still holds.
      auto stopping = globalState().safeRun([this]() { return setRunning(false); });
      co_await std::move(stopping);
    }
    co_return ok;
  }
  std::exception_ptr failure;
  try {
    auto starting = _startCoreRunning(request);
    co_await std::move(starting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    _rollbackRunning(request);
    std::rethrow_exception(failure);
  }
  auto checking = inputsApplied();
  // The listener is already up here, so inputs that changed while the proxy was off are applied
  // afterwards, and the start does not wait for that setup.
  const bool applied = co_await std::move(checking);
  if (_isCurrent(request) && !applied) applyProfileDebounce(true);
  co_return true;
}

QCoro::Task<bool> SetupAction::_stop(RunRequestPtr request) {
  std::exception_ptr held;
  try {
    auto stopping = _setCoreRunning(request);
    co_await std::move(stopping);
  } catch (...) {
    held = std::current_exception();
  }
  // A definite failure means the core may still be listening, so the proxy shows on again. An
  // unanswered stop keeps the off state, clears the traffic below and then still reports the
  // error.
  if (held && !_isUnanswered(held)) {
    _rollbackRunning(request);
    std::rethrow_exception(held);
  }
  if (_isCurrent(request)) {
    resetCoreTraffic();
    container().notifier(trafficsProvider).clear();
    container().notifier(totalTrafficProvider).setValue(Traffic{});
    if (held) std::rethrow_exception(held);
  }
  co_return true;
}

void SetupAction::_rollbackRunning(const RunRequestPtr& request) {
  if (!_isCurrent(request)) return;
  // The start time goes back first, because _setLocalRunning(true) keeps one that is set. A proxy
  // started at 10 s whose stop fails at 70 s therefore goes on counting from 10 s, not from zero.
  _localStartMicros = request->previousStartMicros;
  _setLocalRunning(!request->running);
}

QCoro::Task<void> SetupAction::_startCoreRunning(RunRequestPtr request) {
  std::exception_ptr failure;
  try {
    auto changing = _setCoreRunning(request);
    co_await std::move(changing);
  } catch (...) {
    failure = std::current_exception();
  }
  // A core that never answered a request nobody waits for any more is no news.
  if (failure && (_isCurrent(request) || !_isUnanswered(failure))) std::rethrow_exception(failure);
}

QCoro::Task<void> SetupAction::_setCoreRunning(RunRequestPtr request) {
  auto queued = _runQueue.run([this, request]() -> QCoro::Task<void> {
    // The coroutine takes its values as parameters, which are copied into its frame; captures
    // would live in the lambda object, which may be gone after the first suspension.
    return [](SetupAction* self, RunRequestPtr request) -> QCoro::Task<void> {
      // The checks run when the job gets its turn in the queue, not when it was queued, so a quick
      // on-off-on sends the core nothing for requests already replaced. A skipped job counts as
      // success.
      if (!self->_isCurrent(request)) co_return;
      // While suspended, a start succeeds without listening; syncSuspend starts the listener
      // later. A stop still goes through.
      if (request->running && self->container().read(suspendProvider)) co_return;
      if (self->container().read(safeModeProvider)) co_return;
      auto listening = self->_setListening(request->running);
      co_await std::move(listening);
    }(this, request);
  });
  co_await std::move(queued);
}

QCoro::Task<void> SetupAction::_setListening(bool listening) {
  const SharedFuture<VpnOptions> pending = container().future(vpnOptionsProvider);
  // Read before the core is called: if the options can't be resolved, neither the listener nor the
  // published options change.
  const VpnOptions options = co_await pending;
  std::exception_ptr failure;
  try {
    auto calling = setCoreRunning(listening);
    co_await std::move(calling);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // After no answer the listener's state is unknown, so no options are shown as running. A
    // definite failure leaves the earlier ones in place.
    if (_isUnanswered(failure)) container().notifier(runningVpnOptionsProvider).setValue(std::nullopt);
    std::rethrow_exception(failure);
  }
  container().notifier(runningVpnOptionsProvider)
      .setValue(listening ? std::optional<VpnOptions>(options) : std::nullopt);
}

QCoro::Task<void> SetupAction::setCoreRunning(bool listening) {
  const std::shared_ptr<CoreHandlerInterface> handler = container().read(coreHandlerProvider);
  auto calling = listening ? handler->startListener() : handler->stopListener();
  co_await std::move(calling);
}

void SetupAction::resetCoreTraffic() {
  // Its failures are logged by the handler; nobody waits for it.
  [](std::shared_ptr<CoreHandlerInterface> handler) -> QCoro::Task<void> {
    co_await handler->resetTraffic();
  }(container().read(coreHandlerProvider));
}

void SetupAction::syncSuspend() {
  if (!container().read(initProvider)) return;
  _debouncer.call(FunctionTag::suspend, [this]() -> QCoro::Task<void> {
    return [](SetupAction* self) -> QCoro::Task<void> {
      // Sharing the run queue keeps this change from overlapping a start or stop in progress.
      auto queued = self->_runQueue.run([self]() -> QCoro::Task<void> {
        return [](SetupAction* self) -> QCoro::Task<void> {
          if (!self->container().read(isStartProvider) || self->container().read(safeModeProvider)) co_return;
          std::exception_ptr failure;
          try {
            // Suspension changes the listener but not the local start time, so the proxy still
            // shows on and its run time goes on.
            auto listening = self->_setListening(!self->container().read(suspendProvider));
            co_await std::move(listening);
          } catch (...) {
            failure = std::current_exception();
          }
          if (failure && !_isUnanswered(failure)) std::rethrow_exception(failure);
        }(self);
      });
      co_await std::move(queued);
    }(this);
  });
}

void SetupAction::onCoreLost() {
  // A repeated call returns here and leaves the resume flag from the first one set.
  if (!_localStartMicros) return;
  _resumeOnRestart = true;
  // With no current request, jobs still queued for the lost core skip themselves and their
  // failures roll nothing back.
  _currentRun.reset();
  _setLocalRunning(false);
  container().notifier(runningVpnOptionsProvider).setValue(std::nullopt);
}

QCoro::Task<void> SetupAction::_restoreStatus() {
  const RunRequestPtr noted = _currentRun;
  if (_initialRun || _currentRun != noted) co_return;  // a user action meanwhile wins
  if (container().read(appSettingProvider).autoRun) {
    auto running = _run(true, true);
    co_await settled(std::move(running));
    co_return;
  }
  // Without auto-run the configuration is still sent by force, but no listener is started.
  auto applying = globalState().safeRun([this]() { return applyProfile(true); });
  co_await std::move(applying);
}

QCoro::Task<void> SetupAction::initStatus() {
  if (!_initialRun) {
    auto restoring = _restoreStatus();
    co_await std::move(restoring);
  }
  // If a newer run replaced the recorded one during the wait, the two futures differ and the loop
  // waits again; it ends once the run it awaited is still the recorded one.
  while (_initialRun) {
    const SharedFuture<void> waited = *_initialRun;
    co_await waited;
    if (_initialRun && *_initialRun == waited) break;
  }
}

// ---------------------------------------------------------------------------------------------
// The run-time clock

bool SetupAction::_isTrafficShown() const { return container().read(appVisibleProvider); }

void SetupAction::_setLocalRunning(bool running) {
  _stopRuntimeTicker();
  if (running) {
    // A start while already on keeps the first start time, so the run time does not jump back to
    // zero.
    if (!_localStartMicros) _localStartMicros = appClock().monotonicMicros();
    _updateRunTime();
    _syncRuntimeTicker();
    return;
  }
  _localStartMicros.reset();
  // An apply still waiting for quiet inputs belongs to a running proxy, so switching off drops it.
  cancelDebouncedApply();
  _updateRunTime();
}

void SetupAction::_syncRuntimeTicker() {
  if (!_localStartMicros || !_isTrafficShown()) {
    _stopRuntimeTicker();
    return;
  }
  // Without this guard a second call would sample at once and arm another timer.
  if (_tickerRunning) return;
  _tickerRunning = true;
  _refreshRunningState();
}

void SetupAction::_stopRuntimeTicker() {
  _tickerRunning = false;
  _runTimeTicker.cancel();
}

void SetupAction::_refreshRunningState() {
  // The next tick is armed before the sample, so a slow core read does not stretch the second.
  if (_tickerRunning)
    _runTimeTicker = appClock().startTimer(std::chrono::seconds(1), [this] { _refreshRunningState(); });
  // Nobody awaits this coroutine, so the action may be destroyed during the sample; `alive` is
  // held by value and checked before `self` is used again. A failed sample still lets the run time
  // advance.
  [](SetupAction* self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
    try {
      auto sampling = self->container().read(commonActionProvider)->updateTraffic();
      co_await std::move(sampling);
    } catch (...) {
    }
    if (*alive) self->_updateRunTime();
  }(this, _alive);
}

void SetupAction::_updateRunTime() {
  auto& runTime = container().notifier(runTimeProvider);
  if (!_localStartMicros) {
    // Forgetting the last update lets the next start publish immediately.
    _lastRunTimeUpdateMicros.reset();
    runTime.setValue(std::nullopt);
    return;
  }
  const qint64 now = appClock().monotonicMicros();
  // After an update at 1.0 s, a call at 1.3 s is dropped and one at 1.6 s is published.
  if (_lastRunTimeUpdateMicros && now - *_lastRunTimeUpdateMicros < kRunTimeStepMicros) return;
  _lastRunTimeUpdateMicros = now;
  runTime.setValue(nextRunTime(runTime.value(), now - *_localStartMicros));
}

}  // namespace ov
