#pragma once

// The core action: starts the core's lifecycle once at start-up, restarts it on request (every
// restart asked for while one runs joins it; the setup is brought up to date once more for each
// burst of requests that came meanwhile), initialises a core that has just connected, records
// why it stopped, and tells it about network changes.
//
// The app's core status (`coreStatusProvider`) and stop reason (`coreStopReasonProvider`) follow
// it: connecting, then connected, or disconnected with the failure's user text.

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

#include "app/common/future.h"
#include "app/models/capture_records.h"
#include "app/core/desktop/lifecycle.h"
#include "app/enum/core_event.h"
#include "app/providers/actions/action.h"

namespace ov {

// The lifecycle the action drives. By default the process-wide core service's; tests override it.
extern const Provider<std::shared_ptr<DesktopCoreLifecycleController>> coreLifecycleProvider;

class CoreAction final : public Action {
 public:
  explicit CoreAction(Ref& ref);

  // Never throws: a failure leaves the status disconnected and shows the stop reason.
  QCoro::Task<void> startCore();
  // True when the core was restarted and the setup or the listening was brought up to date.
  // Calls during a restart answer the running one; a failure reaches every caller.
  QCoro::Task<bool> restartCore();

  QCoro::Task<CoreLifecycleResult> startLifecycle();
  QCoro::Task<CoreLifecycleResult> restartLifecycle();
  // False for a superseded result; otherwise initialises the core, sets it connected and
  // answers true (`statusFirst`: connected before the initialisation).
  QCoro::Task<bool> _applyLifecycleResult(CoreLifecycleResult result, bool statusFirst = false);
  // Groups and providers read again when the core is initialised, else "core.init".
  QCoro::Task<void> initCore();
  void _markStopped(std::exception_ptr error);
  // Only a connected core is told; failures are logged.
  QCoro::Task<void> reportNetworkChange();
  QCoro::Task<void> crash();
  // What the screens ask of the core; each fails when the core's call fails.
  // Has the core hand its free memory back ("core.gc").
  QCoro::Task<void> forceGc();
  QCoro::Task<void> closeConnection(QString id);
  QCoro::Task<void> closeConnections();
  // A binary rule set's rules as text.
  QCoro::Task<QString> dumpRuleSet(QString path);
  // The same, or for a set the core refuses, the refusal in the user's words with the core's own
  // reason below.
  QCoro::Task<QString> ruleSetTextOrRefusal(QString path);
  // One side of a captured exchange; none when the core no longer holds it.
  QCoro::Task<std::optional<MitmBody>> getMitmBody(qint64 id, bool response);
  // Empties the core's DNS cache; false, the failure logged, when it could not.
  QCoro::Task<bool> clearDnsCache();

  qint64 restartRequests() const { return _restartRequests; }
  // A restart is running; it reports the core connected before the core is initialised.
  bool isRestarting() const { return _restartWorker.has_value(); }

 private:
  QCoro::Task<bool> _runRestartWorker();
  void _setStatus(CoreStatus status);

  qint64 _restartRequests = 0;
  std::optional<SharedFuture<bool>> _restartWorker;
};

extern const ActionProvider<CoreAction> coreActionProvider;

}  // namespace ov
