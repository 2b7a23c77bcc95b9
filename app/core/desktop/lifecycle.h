#pragma once

// Decides when the core process runs. Callers submit an intent (start, restart, close); one
// serial worker pursues the latest intent, launches the core through a launcher and accepts it
// only when it connects to the program's pipe from the launched process. Progress is a state
// stream, the loss of a running core a failure stream; every submission completes with an
// outcome or a DesktopCoreFailure.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "app/common/clock.h"
#include "app/common/future.h"
#include "app/core/broadcast.h"
#include "app/core/core_transport.h"
#include "app/core/desktop/launchers.h"

namespace ov {

enum class DesktopCorePhase { idle, starting, running, stopping, failed, closed };
QString desktopCorePhaseName(DesktopCorePhase phase);

struct DesktopCoreState {
  DesktopCorePhase phase = DesktopCorePhase::idle;
  bool operator==(const DesktopCoreState&) const = default;
};

// The lifecycle's failure. Codes: "start_failed", "session_mismatch", "peer_pid_mismatch",
// "process_exit_unconfirmed", "stop_failed", "unexpected_disconnect", "transport_failed",
// "lifecycle_error", "lifecycle_closed".
class DesktopCoreFailure : public std::exception {
 public:
  QString code;
  DesktopCorePhase phase = DesktopCorePhase::idle;
  quint64 revision = 0;
  std::optional<CoreProcessOwner> owner;
  std::optional<qint64> pid;
  std::optional<quint64> generation;
  std::exception_ptr cause;
  QString stackTrace;

  DesktopCoreFailure(QString code, DesktopCorePhase phase, quint64 revision);
  DesktopCoreFailure& withLease(const CoreLease& lease);
  // "DesktopCoreFailure(code, phase, revision: r, owner: o, pid: p, generation: g, cause: c)"
  QString toString() const;
  const char* what() const noexcept override;

 private:
  mutable QByteArray _what;
};

enum class CoreLifecycleOutcome { applied, coalesced, superseded };
struct CoreLifecycleResult {
  CoreLifecycleOutcome outcome = CoreLifecycleOutcome::applied;
  bool operator==(const CoreLifecycleResult&) const = default;
};

struct DesktopCoreTimeouts {
  std::chrono::milliseconds bind{10000};
  std::chrono::milliseconds connect{10000};
};

// 16 secure random bytes as 32 lower-case hex digits.
QString createCoreSessionId();

class DesktopCoreLifecycleController {
 public:
  virtual ~DesktopCoreLifecycleController() = default;
  virtual SharedFuture<CoreLifecycleResult> start() = 0;
  virtual SharedFuture<CoreLifecycleResult> restart() = 0;
  virtual SharedFuture<CoreLifecycleResult> close() = 0;
  virtual DesktopCoreState state() const = 0;
  virtual Broadcast<DesktopCoreState>& states() = 0;
  virtual Broadcast<DesktopCoreFailure>& failures() = 0;
};

class DesktopCoreLifecycle final : public DesktopCoreLifecycleController {
 public:
  DesktopCoreLifecycle(DesktopCoreTransport& transport, std::shared_ptr<DesktopCoreLauncherResolver> resolver,
                       Clock& clock = appClock(), DesktopCoreTimeouts timeouts = {},
                       std::function<QString()> sessionIds = &createCoreSessionId);
  ~DesktopCoreLifecycle() override;
  DesktopCoreLifecycle(const DesktopCoreLifecycle&) = delete;
  DesktopCoreLifecycle& operator=(const DesktopCoreLifecycle&) = delete;

  // A running core is enough.
  SharedFuture<CoreLifecycleResult> start() override;
  // A core started before this call is replaced by a new one.
  SharedFuture<CoreLifecycleResult> restart() override;
  // Once; later calls return the first completion.
  SharedFuture<CoreLifecycleResult> close() override;

  DesktopCoreState state() const override { return _state; }
  Broadcast<DesktopCoreState>& states() override { return _states; }
  Broadcast<DesktopCoreFailure>& failures() override { return _failures; }
  // The lease of the live core, if one runs.
  CoreLease liveLease() const;

 private:
  enum class Goal { running, stopped, closed };
  struct Intent {
    quint64 revision = 0;
    Goal goal = Goal::stopped;
    bool fresh = false;
  };
  struct Command {
    Intent intent;
    Completer<CoreLifecycleResult> completer;
  };
  struct Absent {};
  struct Live {
    CoreLease lease;
    quint64 generation = 0;
    quint64 liveRevision = 0;
  };
  struct Leftover {
    CoreLease lease;
  };
  using Slot = std::variant<Absent, Live, Leftover>;

  SharedFuture<CoreLifecycleResult> _submit(Goal goal, bool fresh);
  void _wake();
  QCoro::Task<void> _work();
  QCoro::Task<void> _pursue(Intent intent);
  bool _satisfies(const Intent& intent) const;
  void _settle(const Intent& intent);
  void _failUpTo(quint64 revision, const DesktopCoreFailure& failure);
  QCoro::Task<void> _reconcile(Intent intent);
  QCoro::Task<void> _start(quint64 revision);
  QCoro::Task<void> _release(CoreLease lease, quint64 revision);
  QCoro::Task<void> _shutDown();
  QCoro::Task<void> _cleanUpAfterCrash();
  void _onTransportEvent(const DesktopTransportEvent& event);
  void _lose(const QString& code, std::exception_ptr cause, QString stackTrace);
  void _publish(DesktopCorePhase phase);
  bool _wantsRunning() const { return _latest.goal == Goal::running; }
  // Waits for `wait` while the latest goal stays running; none once it left running.
  template <class T>
  QCoro::Task<std::optional<T>> _whileWanted(SharedFuture<T> wait);
  QCoro::Task<bool> _whileWantedVoid(SharedFuture<void> wait);

  DesktopCoreTransport& _transport;
  std::shared_ptr<DesktopCoreLauncherResolver> _resolver;
  Clock& _clock;
  DesktopCoreTimeouts _timeouts;
  std::function<QString()> _sessionIds;

  DesktopCoreState _state;
  Slot _slot = Absent{};
  Intent _latest;
  quint64 _revisionCounter = 0;
  std::deque<Command> _commands;
  Completer<void> _intentChanged;
  bool _working = false;
  bool _crashed = false;
  std::optional<SharedFuture<CoreLifecycleResult>> _closeResult;
  Broadcast<DesktopCoreState> _states;
  Broadcast<DesktopCoreFailure> _failures;
  Broadcast<DesktopTransportEvent>::Subscription _transportSubscription;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace ov
