#include "app/core/desktop/lifecycle.h"

#include "app/common/print.h"
#include "app/common/snowflake.h"

namespace ov {

namespace {

void log(const QString& text, LogLevel level) { commonPrint().log(text, level); }

QString causeText(const std::exception_ptr& cause) { return cause ? compactError(cause) : QStringLiteral("null"); }

// The failure as it is, or wrapped under `code`.
DesktopCoreFailure asFailure(const std::exception_ptr& error, const QString& code, DesktopCorePhase phase,
                             quint64 revision) {
  try {
    std::rethrow_exception(error);
  } catch (const DesktopCoreFailure& failure) {
    return failure;
  } catch (...) {
  }
  DesktopCoreFailure failure(code, phase, revision);
  failure.cause = error;
  failure.stackTrace = errorTrace(error);
  return failure;
}

// Completes with the open, or fails with a time-out when it takes longer than `limit`.
QCoro::Task<void> openWithin(DesktopCoreTransport& transport, std::chrono::milliseconds limit, Clock& clock) {
  Completer<void> done;
  TimerHandle timer = clock.startTimer(limit, [done, limit]() mutable {
    done.completeError(std::make_exception_ptr(CoreTimeoutException(
        QStringLiteral("The pipe was not bound within ") + QString::number(limit.count()) + QStringLiteral("ms"))));
  });
  SharedFuture<void> opening = share(transport.open());
  [](SharedFuture<void> opening, Completer<void> done) -> QCoro::Task<void> {
    try {
      co_await opening;
      done.complete();
    } catch (...) {
      done.completeError(std::current_exception());
    }
  }(opening, done);
  SharedFuture<void> result = done.future();
  try {
    co_await result;
  } catch (...) {
    timer.cancel();
    throw;
  }
  timer.cancel();
}

}  // namespace

QString desktopCorePhaseName(DesktopCorePhase phase) {
  switch (phase) {
    case DesktopCorePhase::idle: return QStringLiteral("idle");
    case DesktopCorePhase::starting: return QStringLiteral("starting");
    case DesktopCorePhase::running: return QStringLiteral("running");
    case DesktopCorePhase::stopping: return QStringLiteral("stopping");
    case DesktopCorePhase::failed: return QStringLiteral("failed");
    case DesktopCorePhase::closed: return QStringLiteral("closed");
  }
  return {};
}

DesktopCoreFailure::DesktopCoreFailure(QString code_, DesktopCorePhase phase_, quint64 revision_)
    : code(std::move(code_)), phase(phase_), revision(revision_) {}

DesktopCoreFailure& DesktopCoreFailure::withLease(const CoreLease& lease) {
  if (lease) {
    owner = lease->owner();
    pid = lease->pid();
  }
  return *this;
}

QString DesktopCoreFailure::toString() const {
  auto orNull = [](const auto& v) { return v ? QString::number(*v) : QStringLiteral("null"); };
  return QStringLiteral("DesktopCoreFailure(") + code + QStringLiteral(", ") + desktopCorePhaseName(phase) +
         QStringLiteral(", revision: ") + QString::number(revision) + QStringLiteral(", owner: ") +
         (owner ? coreProcessOwnerName(*owner) : QStringLiteral("null")) + QStringLiteral(", pid: ") + orNull(pid) +
         QStringLiteral(", generation: ") + orNull(generation) + QStringLiteral(", cause: ") + causeText(cause) +
         u')';
}

const char* DesktopCoreFailure::what() const noexcept {
  _what = toString().toUtf8();
  return _what.constData();
}

QString createCoreSessionId() { return _randomPipeId(); }

DesktopCoreLifecycle::DesktopCoreLifecycle(DesktopCoreTransport& transport,
                                           std::shared_ptr<DesktopCoreLauncherResolver> resolver, Clock& clock,
                                           DesktopCoreTimeouts timeouts, std::function<QString()> sessionIds)
    : _transport(transport),
      _resolver(std::move(resolver)),
      _clock(clock),
      _timeouts(timeouts),
      _sessionIds(std::move(sessionIds)),
      _states(clock),
      _failures(clock) {
  _transportSubscription = _transport.events().listen([this](const DesktopTransportEvent& e) { _onTransportEvent(e); });
}

DesktopCoreLifecycle::~DesktopCoreLifecycle() {
  *_alive = false;
  _transportSubscription.cancel();
}

CoreLease DesktopCoreLifecycle::liveLease() const {
  if (const Live* live = std::get_if<Live>(&_slot)) return live->lease;
  return nullptr;
}

SharedFuture<CoreLifecycleResult> DesktopCoreLifecycle::start() { return _submit(Goal::running, false); }
SharedFuture<CoreLifecycleResult> DesktopCoreLifecycle::restart() { return _submit(Goal::running, true); }
SharedFuture<CoreLifecycleResult> DesktopCoreLifecycle::close() {
  if (!_closeResult) _closeResult = _submit(Goal::closed, false);
  return *_closeResult;
}

SharedFuture<CoreLifecycleResult> DesktopCoreLifecycle::_submit(Goal goal, bool fresh) {
  if (_latest.goal == Goal::closed) {
    Completer<CoreLifecycleResult> refused;
    refused.completeError(
        std::make_exception_ptr(DesktopCoreFailure(QStringLiteral("lifecycle_closed"), DesktopCorePhase::closed,
                                                   _revisionCounter)));
    return refused.future();
  }
  const Intent intent{++_revisionCounter, goal, fresh};
  Command command{intent, {}};
  SharedFuture<CoreLifecycleResult> result = command.completer.future();
  _commands.push_back(std::move(command));
  _latest = intent;
  Completer<void> changed = std::exchange(_intentChanged, Completer<void>());
  changed.complete();
  _wake();
  return result;
}

void DesktopCoreLifecycle::_wake() {
  if (_working) return;
  _working = true;
  _work();
}

QCoro::Task<void> DesktopCoreLifecycle::_work() {
  std::shared_ptr<bool> alive = _alive;
  for (;;) {
    if (_crashed) {
      _crashed = false;
      auto cleaning = _cleanUpAfterCrash();
      co_await cleaning;
    } else if (!_commands.empty()) {
      auto pursuing = _pursue(_latest);
      co_await pursuing;
    } else {
      break;
    }
    if (!*alive) co_return;
  }
  _working = false;
}

QCoro::Task<void> DesktopCoreLifecycle::_pursue(Intent intent) {
  std::shared_ptr<bool> alive = _alive;
  std::exception_ptr error;
  try {
    auto reconciling = _reconcile(intent);
    co_await reconciling;
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) co_return;
  if (!error) {
    if (_satisfies(_latest)) _settle(_latest);
    co_return;
  }
  DesktopCoreFailure failure = asFailure(error, QStringLiteral("lifecycle_error"), _state.phase, intent.revision);
  if (_latest.revision == intent.revision) {
    _publish(DesktopCorePhase::failed);
    _failUpTo(intent.revision, failure);
  } else if (_latest.goal != Goal::closed && _latest.goal != intent.goal) {
    _failUpTo(intent.revision, failure);
  }
}

bool DesktopCoreLifecycle::_satisfies(const Intent& intent) const {
  switch (intent.goal) {
    case Goal::running: {
      const Live* live = std::get_if<Live>(&_slot);
      return live && (!intent.fresh || live->liveRevision >= intent.revision);
    }
    case Goal::closed:
      return _state.phase == DesktopCorePhase::closed;
    case Goal::stopped:
      return false;
  }
  return false;
}

void DesktopCoreLifecycle::_settle(const Intent& intent) {
  while (!_commands.empty() && _commands.front().intent.revision <= intent.revision) {
    Command command = std::move(_commands.front());
    _commands.pop_front();
    CoreLifecycleOutcome outcome = command.intent.revision == intent.revision ? CoreLifecycleOutcome::applied
                                   : command.intent.goal == intent.goal       ? CoreLifecycleOutcome::coalesced
                                                                              : CoreLifecycleOutcome::superseded;
    command.completer.complete(CoreLifecycleResult{outcome});
  }
}

void DesktopCoreLifecycle::_failUpTo(quint64 revision, const DesktopCoreFailure& failure) {
  while (!_commands.empty() && _commands.front().intent.revision <= revision) {
    Command command = std::move(_commands.front());
    _commands.pop_front();
    command.completer.completeError(std::make_exception_ptr(failure));
  }
}

QCoro::Task<void> DesktopCoreLifecycle::_reconcile(Intent intent) {
  // No declarations in if conditions here: GCC 12 mishandles them around a co_await.
  CoreLease release;
  if (std::holds_alternative<Live>(_slot)) {
    const Live live = std::get<Live>(_slot);
    const bool replace = intent.fresh && live.liveRevision < intent.revision;
    if (intent.goal == Goal::running && !replace) co_return;
    _publish(DesktopCorePhase::stopping);
    _slot = Leftover{live.lease};
    release = live.lease;
  } else if (std::holds_alternative<Leftover>(_slot)) {
    release = std::get<Leftover>(_slot).lease;
  }
  if (release) {
    auto releasing = _release(release, intent.revision);
    co_await releasing;
  }
  if (intent.goal == Goal::closed) {
    auto shuttingDown = _shutDown();
    co_await shuttingDown;
  } else if (intent.goal == Goal::running && _wantsRunning()) {
    auto starting = _start(intent.revision);
    co_await starting;
  }
}

template <class T>
QCoro::Task<std::optional<T>> DesktopCoreLifecycle::_whileWanted(SharedFuture<T> wait) {
  std::shared_ptr<bool> alive = _alive;
  while (_wantsRunning()) {
    if (wait.isReady()) {
      T value = co_await wait;  // rethrows its failure
      co_return value;
    }
    // Whichever comes first: the wait, or a change of intent.
    Completer<void> either;
    SharedFuture<void> changed = _intentChanged.future();
    [](SharedFuture<T> wait, Completer<void> either) -> QCoro::Task<void> {
      try {
        co_await wait;
      } catch (...) {
      }
      either.complete();
    }(wait, either);
    [](SharedFuture<void> changed, Completer<void> either) -> QCoro::Task<void> {
      co_await changed;
      either.complete();
    }(changed, either);
    SharedFuture<void> first = either.future();
    co_await first;
    if (!*alive) co_return std::nullopt;
  }
  co_return std::nullopt;
}

QCoro::Task<bool> DesktopCoreLifecycle::_whileWantedVoid(SharedFuture<void> wait) {
  auto mapped = [](SharedFuture<void> wait) -> QCoro::Task<bool> {
    co_await wait;
    co_return true;
  };
  SharedFuture<bool> asBool = share(mapped(std::move(wait)));
  auto waiting = _whileWanted(asBool);
  std::optional<bool> done = co_await waiting;
  co_return done.value_or(false);
}

QCoro::Task<void> DesktopCoreLifecycle::_start(quint64 revision) {
  std::shared_ptr<bool> alive = _alive;
  const QString sessionId = _sessionIds();
  _publish(DesktopCorePhase::starting);
  // Every local lives outside the try block: GCC 12 loses locals declared inside a try block
  // of a coroutine across a co_await.
  CoreLease lease;
  std::exception_ptr error;
  std::shared_ptr<CoreProcessLauncher> launcher;
  std::optional<TransportConnected> connected;
  bool opened = false;
  quint64 liveRevision = 0;
  try {
    if (_transport.connection() || _transport.state() == DesktopTransportState::starting) {
      auto resetting = _transport.reset();
      co_await resetting;
    }
    _transport.setLease(std::nullopt);
    SharedFuture<void> opening = share(openWithin(_transport, _timeouts.bind, _clock));
    auto binding = _whileWantedVoid(opening);
    opened = co_await binding;
    if (!*alive || !opened) co_return;
    liveRevision = _revisionCounter;
    auto resolving = _resolver->resolve();
    launcher = co_await resolving;
    if (!*alive || !_wantsRunning()) co_return;
    auto launching = launcher->start(_transport.address(), sessionId);
    lease = co_await launching;
    if (!*alive) co_return;
    if (lease->sessionId() != sessionId)
      throw DesktopCoreFailure(QStringLiteral("session_mismatch"), DesktopCorePhase::starting, revision).withLease(lease);
    _transport.setLease(quint32(lease->pid()));
    SharedFuture<TransportConnected> connecting = share(_transport.waitUntilConnected(_timeouts.connect));
    auto waiting = _whileWanted(connecting);
    connected = co_await waiting;
    if (!*alive) co_return;
    if (connected && _wantsRunning()) {
      if (!connected->pid || qint64(*connected->pid) != lease->pid()) {
        DesktopCoreFailure failure(QStringLiteral("peer_pid_mismatch"), DesktopCorePhase::starting, revision);
        failure.withLease(lease);
        failure.generation = connected->generation;
        failure.cause = std::make_exception_ptr(std::runtime_error(
            (QStringLiteral("Expected Core PID ") + QString::number(lease->pid()) + QStringLiteral(", connected ") +
             (connected->pid ? QString::number(*connected->pid) : QStringLiteral("null")))
                .toStdString()));
        throw failure;
      }
      _slot = Live{lease, connected->generation, liveRevision};
      _publish(DesktopCorePhase::running);
      co_return;
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) co_return;
  if (!error) {
    // The goal left running while the core was being started.
    if (lease) {
      auto releasing = _release(lease, revision);
      co_await releasing;
    }
    co_return;
  }
  DesktopCoreFailure failure = asFailure(error, QStringLiteral("start_failed"), DesktopCorePhase::starting, revision);
  if (lease && !failure.pid) failure.withLease(lease);
  if (lease) {
    auto releasing = _release(lease, revision);  // a failed release replaces the start failure
    co_await releasing;
  }
  throw failure;
}

QCoro::Task<void> DesktopCoreLifecycle::_release(CoreLease lease, quint64 revision) {
  std::shared_ptr<bool> alive = _alive;
  std::exception_ptr error;
  try {
    auto stopping = lease->stop();
    CoreProcessStopResult result = co_await stopping;
    if (!result.exited)
      error = std::make_exception_ptr(
          DesktopCoreFailure(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping, revision)
              .withLease(lease));
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) co_return;
  if (!error) {
    _slot = Absent{};
    _transport.setLease(std::nullopt);
    if (_latest.goal != Goal::closed && _transport.connection()) {
      co_await delay(std::chrono::milliseconds(0), _clock);
      if (!*alive) co_return;
      if (_transport.connection()) {
        auto resetting = _transport.reset();
        co_await resetting;
      }
    }
    co_return;
  }
  if (_latest.goal == Goal::closed) {
    // Shutdown goes on, but a core that may still run is never forgotten silently.
    log(QStringLiteral("Core ") + QString::number(lease->pid()) + QStringLiteral(" not confirmed stopped while closing: ") +
            compactError(error),
        LogLevel::warning);
    _slot = Absent{};
    co_return;
  }
  _slot = Leftover{lease};
  DesktopCoreFailure failure = asFailure(error, QStringLiteral("stop_failed"), DesktopCorePhase::stopping, revision);
  if (!failure.pid) failure.withLease(lease);
  throw failure;
}

QCoro::Task<void> DesktopCoreLifecycle::_shutDown() {
  _transportSubscription.cancel();
  std::shared_ptr<bool> alive = _alive;
  try {
    auto closing = _transport.close();
    co_await closing;
  } catch (...) {
    log(QStringLiteral("IPC transport did not close cleanly: ") + compactError(std::current_exception()),
        LogLevel::warning);
  }
  if (!*alive) co_return;
  _publish(DesktopCorePhase::closed);
  _states.close();
  _failures.close();
}

QCoro::Task<void> DesktopCoreLifecycle::_cleanUpAfterCrash() {
  if (!std::holds_alternative<Leftover>(_slot)) co_return;
  CoreLease lease = std::get<Leftover>(_slot).lease;
  try {
    auto releasing = _release(lease, _revisionCounter);
    co_await releasing;
  } catch (...) {
    log(QStringLiteral("Leftover Core ") + QString::number(lease->pid()) + QStringLiteral(" not released: ") +
            compactError(std::current_exception()),
        LogLevel::warning);
  }
}

void DesktopCoreLifecycle::_onTransportEvent(const DesktopTransportEvent& event) {
  const Live* live = std::get_if<Live>(&_slot);
  if (!live) return;
  if (event.kind == DesktopTransportEvent::Kind::disconnected) {
    if (event.disconnected.generation == live->generation)
      _lose(QStringLiteral("unexpected_disconnect"), event.disconnected.error, {});
  } else if (event.kind == DesktopTransportEvent::Kind::failed) {
    _lose(QStringLiteral("transport_failed"), event.failed.error, event.failed.stackTrace);
  }
}

void DesktopCoreLifecycle::_lose(const QString& code, std::exception_ptr cause, QString stackTrace) {
  const Live live = std::get<Live>(_slot);
  _slot = Leftover{live.lease};
  DesktopCoreFailure failure(code, DesktopCorePhase::running, _revisionCounter);
  failure.withLease(live.lease);
  failure.generation = live.generation;
  failure.cause = std::move(cause);
  failure.stackTrace = std::move(stackTrace);
  _publish(DesktopCorePhase::failed);
  _failures.publish(failure);
  _crashed = true;
  _wake();
}

void DesktopCoreLifecycle::_publish(DesktopCorePhase phase) {
  _state = DesktopCoreState{phase};
  _states.publish(_state);
}

}  // namespace ov
