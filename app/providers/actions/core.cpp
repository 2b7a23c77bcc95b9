/*
 * Drives the core through its lifecycle and keeps the app's status and stop reason in step with
 * the outcome. Start-up and restart share one path: ask the lifecycle controller, hand its result
 * to _applyLifecycleResult, initialise the core, then let the setup action resume or reapply the
 * profile; a failure to connect or initialise ends in _markStopped. Restarts funnel through a
 * single worker, whose shared future and request counter are the only state held here. The
 * remaining methods read the handler at each call and pass the request on, differing mainly in
 * whether a failure is thrown, logged or turned into text.
 */
#include "app/providers/actions/core.h"

#include <stdexcept>

#include "app/common/exception.h"
#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "app/core/core_method.h"
#include "app/core/desktop/core_service.h"
#include "app/providers/actions/setup.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/core_options.h"
#include "app/providers/global_state.h"

namespace ov {

const Provider<std::shared_ptr<DesktopCoreLifecycleController>> coreLifecycleProvider(
    "coreLifecycleProvider",
    [](Ref&) {
      // The service lives for the process; the provider only borrows its lifecycle.
      return std::shared_ptr<DesktopCoreLifecycleController>(&coreService().lifecycle(),
                                                             [](DesktopCoreLifecycleController*) {});
    },
    Lifetime::keepAlive);

const ActionProvider<CoreAction> coreActionProvider = actionProvider<CoreAction>("coreActionProvider");

CoreAction::CoreAction(Ref& ref) : Action(ref) {}

void CoreAction::_setStatus(CoreStatus status) { container().notifier(coreStatusProvider).setValue(status); }

QCoro::Task<CoreLifecycleResult> CoreAction::startLifecycle() {
  const SharedFuture<CoreLifecycleResult> started = container().read(coreLifecycleProvider)->start();
  CoreLifecycleResult result = co_await started;
  co_return result;
}

QCoro::Task<CoreLifecycleResult> CoreAction::restartLifecycle() {
  const SharedFuture<CoreLifecycleResult> restarted = container().read(coreLifecycleProvider)->restart();
  CoreLifecycleResult result = co_await restarted;
  co_return result;
}

// Both await blocks feed the same failure pointer, and the second runs only when the first gave a
// result, so one place at the end marks the core stopped and shows why.
QCoro::Task<void> CoreAction::startCore() {
  _setStatus(CoreStatus::connecting);
  std::exception_ptr failure;
  // No local spans a suspension inside a try block (GCC 12 miscompiles those frames).
  CoreLifecycleResult result;
  auto starting = startLifecycle();
  try {
    result = co_await std::move(starting);
  } catch (...) {
    failure = std::current_exception();
  }
  bool applied = false;
  if (!failure) {
    auto applying = _applyLifecycleResult(result);
    try {
      applied = co_await std::move(applying);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (!failure) {
    // A start asked for while the core came up (the toggle while connecting) runs now.
    const std::shared_ptr<SetupAction> setup = container().read(setupActionProvider);
    if (applied && setup->resumesOnRestart()) {
      // This runs outside the try blocks above, so a failure of the resumed run does not mark a
      // connected core as stopped.
      auto running = globalState().safeRun([setup]() { return setup->_run(true, true); });
      co_await std::move(running);
    }
    co_return;
  }
  _markStopped(failure);
  // The banner reads back the reason _markStopped has just stored, so the call above must come
  // first.
  globalState().feedback().showErrorBanner(container().read(coreStopReasonProvider).value_or(QString()));
}

QCoro::Task<bool> CoreAction::_applyLifecycleResult(CoreLifecycleResult result, bool statusFirst) {
  // Leaves before any status change: the status the caller set, connecting, stays as it is.
  if (result.outcome == CoreLifecycleOutcome::superseded) co_return false;
  // With statusFirst the core already counts as connected while initCore is still pending; if that
  // then throws, the caller's _markStopped takes the status back to disconnected.
  if (statusFirst) _setStatus(CoreStatus::connected);
  auto initialising = initCore();
  co_await std::move(initialising);
  if (!statusFirst) _setStatus(CoreStatus::connected);
  co_return true;
}

QCoro::Task<void> CoreAction::initCore() {
  const std::shared_ptr<CoreHandlerInterface> handler = container().read(coreHandlerProvider);
  auto asking = handler->isInit();
  const bool initialised = co_await std::move(asking);
  // A core that is already initialised is not sent the init call again; only the groups and
  // providers shown by the app are read anew.
  if (initialised) {
    auto refreshing = container().read(setupActionProvider)->refreshGroupsAndProviders();
    co_await std::move(refreshing);
    co_return;
  }
  // The controller is a thin layer over the handler: made for this call, it holds nothing.
  auto controller = std::make_shared<CoreController>(*handler);
  auto initialising = controller->init(container().read(versionProvider));
  co_await std::move(initialising);
}

void CoreAction::_markStopped(std::exception_ptr error) {
  _setStatus(CoreStatus::disconnected);
  const QString text = globalState().feedback().userFacingErrorMessage(error);
  // An error without user text clears the stop reason, so the reason of an earlier failure does
  // not linger.
  container().notifier(coreStopReasonProvider).setValue(text.isEmpty() ? std::nullopt : std::optional(text));
}

QCoro::Task<bool> CoreAction::restartCore() {
  // Counted before the join check, so a call that joins the running worker still raises the number
  // its loop compares and thereby earns another pass.
  ++_restartRequests;
  if (_restartWorker) {
    const SharedFuture<bool> joined = *_restartWorker;
    const bool restarted = co_await joined;
    co_return restarted;
  }
  // The worker's coroutine starts at once and runs to its first suspension inside this call, so it
  // may already have finished, and cleared _restartWorker, before the assignment below. Storing a
  // finished future then would make later restarts join it forever.
  const SharedFuture<bool> running = share(_runRestartWorker());
  // A worker that ended at once already cleared itself; nothing is left to join.
  if (!running.isReady()) _restartWorker = running;
  const bool restarted = co_await running;
  co_return restarted;
}

QCoro::Task<bool> CoreAction::_runRestartWorker() {
  const std::shared_ptr<SetupAction> setup = container().read(setupActionProvider);
  // Stays false when the authorisation itself throws, so the failure path forgets only an
  // authorisation that was obtained for this restart.
  bool granted = false;
  bool answer = false;
  std::exception_ptr failure;
  try {
    _setStatus(CoreStatus::connecting);
    auto authorizing = setup->_authorizeTunBeforeRestart();
    granted = co_await std::move(authorizing);
    auto restarting = restartLifecycle();
    const CoreLifecycleResult result = co_await std::move(restarting);
    auto applying = _applyLifecycleResult(result, true);
    const bool applied = co_await std::move(applying);
    if (applied) {
      // Requests that arrive while the setup is brought up to date get one more pass, not
      // another process restart.
      qint64 seen = 0;
      // Three requests made before the loop give a count of 3 against 0, so one pass serves them
      // all and seen becomes 3; a fourth arriving during that pass makes 4 > 3 and causes one
      // more. The answer is that of the last pass, and stays false when the result was superseded.
      while (_restartRequests > seen) {
        seen = _restartRequests;
        if (container().read(isStartProvider) || setup->resumesOnRestart()) {
          auto running = setup->_run(true, true);
          answer = co_await std::move(running);
        } else {
          auto applyingProfile = setup->applyProfile(true);
          answer = co_await std::move(applyingProfile);
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared before the failure is rethrown, so the next restart begins a new worker. Nothing
  // suspends between the loop's last check and this line, so on one thread no request can join a
  // worker that has stopped looking at the count.
  _restartWorker.reset();
  if (failure) {
    if (granted) setup->_forgetTunAuthorization();
    _markStopped(failure);
    std::rethrow_exception(failure);
  }
  co_return answer;
}

QCoro::Task<void> CoreAction::reportNetworkChange() {
  // The status is set to connected before initialisation during a restart, so a change can be
  // reported to a core that is still being initialised.
  if (container().read(coreStatusProvider) != CoreStatus::connected) co_return;
  std::exception_ptr failure;
  try {
    auto reporting = container().read(coreHandlerProvider)->reportNetworkChange();
    co_await std::move(reporting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure)
    commonPrint().log(QStringLiteral("reportNetworkChange error: ") + compactError(failure),
                      coreFailureLogLevel(failure));
}

QCoro::Task<void> CoreAction::forceGc() {
  // The local copy keeps the handler alive until the awaited call ends, even if the provider is
  // given another one meanwhile; the calls below do the same.
  const auto handler = container().read(coreHandlerProvider);
  co_await handler->forceGc();
}

QCoro::Task<void> CoreAction::closeConnection(QString id) {
  const auto handler = container().read(coreHandlerProvider);
  co_await handler->closeConnection(std::move(id));
}

QCoro::Task<void> CoreAction::closeConnections() {
  const auto handler = container().read(coreHandlerProvider);
  co_await handler->closeConnections();
}

QCoro::Task<QString> CoreAction::dumpRuleSet(QString path) {
  const auto handler = container().read(coreHandlerProvider);
  co_return co_await handler->dumpRuleSet(std::move(path));
}

// Only a CoreMethodException becomes text; other failures still reach the caller.
QCoro::Task<QString> CoreAction::ruleSetTextOrRefusal(QString path) {
  try {
    co_return co_await dumpRuleSet(std::move(path));
  } catch (const CoreMethodException& e) {
    const QString shown = globalState().feedback().userFacingErrorMessage(std::current_exception());
    // When the user text is the core's own message, it is shown once instead of twice.
    co_return shown == e.message() ? shown : shown + u'\n' + e.message();
  }
}

QCoro::Task<std::optional<MitmBody>> CoreAction::getMitmBody(qint64 id, bool response) {
  const auto handler = container().read(coreHandlerProvider);
  co_return co_await handler->getMitmBody(id, response);
}

QCoro::Task<bool> CoreAction::clearDnsCache() {
  const auto handler = container().read(coreHandlerProvider);
  try {
    // Thrown inside the try block so that a null handler takes the same path as a failed call:
    // logged, then false.
    if (!handler) throw std::runtime_error("no core handler");
    QCoro::Task<void> clearing = handler->clearDnsCache();
    co_await std::move(clearing);
    co_return true;
  } catch (const std::exception&) {
    const std::exception_ptr error = std::current_exception();
    commonPrint().log(QStringLiteral("clearDnsCache error: ") + compactError(error), coreFailureLogLevel(error));
  }
  co_return false;
}

QCoro::Task<void> CoreAction::crash() {
  auto crashing = container().read(coreHandlerProvider)->crash();
  co_await std::move(crashing);
}

}  // namespace ov
