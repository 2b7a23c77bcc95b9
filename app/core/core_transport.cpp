/*
 * Takes the pipe server through bind, listen, drop and rebind, and turns its raw events into a
 * state, numbered connections and two broadcasts. open() starts _open, which waits for earlier
 * drops, binds and listens; _onEvent then admits, holds or refuses a client by the lease. _refuse,
 * _fail, reset and close all go through _dropServer, so closings run one after another on
 * _dropChain. Raising _openEpoch makes an open still in flight give up its result.
 */
#include "app/core/core_transport.h"

#include "app/common/print.h"
#include "app/core/core_method.h"
#include "app/orvane_api/api/ipc.h"

namespace ov {

namespace {

void log(const QString& text, LogLevel level = LogLevel::info) { commonPrint().log(text, level); }

std::exception_ptr transportError(const QString& text) { return std::make_exception_ptr(TransportError(text)); }

const QString kClosed = QStringLiteral("IPC transport is closed");
const QString kAbandoned = QStringLiteral("IPC transport stopped listening while binding");

class NativePipeServer final : public CorePipeServer {
 public:
  explicit NativePipeServer(std::shared_ptr<IpcServer> server) : _server(std::move(server)) {}
  QCoro::Task<void> close() override { return _server->close(); }
  BridgeStream<IpcEvent> events() override { return _server->events(); }
  void send(const QByteArray& bytes) override { _server->send(bytes); }

 private:
  std::shared_ptr<IpcServer> _server;
};

QCoro::Task<std::shared_ptr<CorePipeServer>> bindNative(QString name) {
  auto task = IpcServer::bind(std::move(name));
  std::shared_ptr<IpcServer> server = co_await task;
  co_return std::make_shared<NativePipeServer>(std::move(server));
}

// One step of the drop chain: waits for the earlier drops, closes the server, then cancels its
// events (also when closing failed).
QCoro::Task<void> dropStep(SharedFuture<void> previous, std::shared_ptr<CorePipeServer> server,
                           BridgeStream<IpcEvent>::Subscription subscription, Completer<void> step,
                           Completer<void> chainNext) {
  if (previous.isValid()) co_await previous;  // never fails
  std::exception_ptr error;
  try {
    auto closing = server->close();
    co_await closing;
  } catch (...) {
    error = std::current_exception();
  }
  subscription.cancel();
  // Completed whether or not closing failed, so one bad close cannot block later binds; the error
  // goes to step alone, for the caller that asked for this drop.
  chainNext.complete();
  if (error)
    step.completeError(error);
  else
    step.complete();
}

}  // namespace

CorePipeBind nativePipeBind() { return [](QString name) { return bindNative(std::move(name)); }; }

IpcCoreTransport::IpcCoreTransport(QString address, CorePipeBind bind, Clock& clock)
    : _address(std::move(address)), _bind(std::move(bind)), _clock(clock), _events(clock), _frames(clock) {
  Completer<void> done;
  done.complete();
  _dropChain = done.future();
}

// _open and the callbacks of _listen share this flag and read it when they wake, so one that wakes
// after destruction returns without touching a member.
IpcCoreTransport::~IpcCoreTransport() {
  *_alive = false;
  if (_live) _live->subscription.cancel();
}

QCoro::Task<void> IpcCoreTransport::open() {
  switch (_state) {
    case DesktopTransportState::closed:
      throw TransportError(kClosed);
    case DesktopTransportState::ready:
    case DesktopTransportState::connected:
      co_return;
    case DesktopTransportState::starting: {
      SharedFuture<void> pending = _pendingOpen;
      co_await pending;
      co_return;
    }
    case DesktopTransportState::idle:
    case DesktopTransportState::failed:
      break;
  }
  const quint64 epoch = ++_openEpoch;
  // Set before _open is called: a QCoro task runs at once up to its first real wait, so _open may
  // already have moved the state on to ready or failed when it returns.
  _state = DesktopTransportState::starting;
  _lastFailure.reset();
  _pendingOpen = share(_open(epoch));
  SharedFuture<void> pending = _pendingOpen;
  co_await pending;
}

// Binds for one epoch. It waits for _dropChain because the old server must be closed before its
// name is bound again. After that wait and after binding it checks that the object still exists
// and that its epoch is current: with epoch 3 and _openEpoch now 4 it throws kAbandoned and leaves
// the state alone.
QCoro::Task<void> IpcCoreTransport::_open(quint64 epoch) {
  std::shared_ptr<bool> alive = _alive;
  try {
    SharedFuture<void> drops = _dropChain;
    co_await drops;
    if (!*alive) co_return;
    if (epoch != _openEpoch) throw TransportError(kAbandoned);
    auto binding = _bind(_address);
    std::shared_ptr<CorePipeServer> server = co_await binding;
    if (!*alive) co_return;
    // This server came too late and was never stored in _live, so _dropServer cannot reach it and
    // it is closed here. An error from that close is swallowed; the waiters see kAbandoned.
    if (epoch != _openEpoch) {
      try {
        auto closing = server->close();
        co_await closing;
      } catch (...) {
      }
      throw TransportError(kAbandoned);
    }
    _listen(server);
    _state = DesktopTransportState::ready;
    log(QStringLiteral("IPC Ready"));
    _publish({DesktopTransportEvent::Kind::ready, {}, {}, {}});
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (*alive && epoch == _openEpoch) _fail(error, errorTrace(error));
    throw;
  }
}

// Weak pointers let a dropped server go even while these callbacks still exist. Once _dropServer
// empties _live, isLive returns null, so late events from a server that is closing change nothing.
void IpcCoreTransport::_listen(const std::shared_ptr<CorePipeServer>& server) {
  _live = LiveServer{server, server->events(), {}};
  std::weak_ptr<CorePipeServer> weak = server;
  std::weak_ptr<bool> alive = _alive;
  // Every callback first checks that its server is still the live one.
  auto isLive = [this, weak, alive]() -> std::shared_ptr<CorePipeServer> {
    auto a = alive.lock();
    auto s = weak.lock();
    if (!a || !*a || !s || !_live || _live->server != s) return nullptr;
    return s;
  };
  _live->subscription = _live->stream.listen(
      [this, isLive](const IpcEvent& event) {
        // The strong pointer s keeps the server alive through _onEvent, which may empty _live by
        // refusing or failing.
        if (auto s = isLive()) _onEvent(s, event);
      },
      [this, isLive](std::exception_ptr error) {
        if (isLive()) _fail(error, errorTrace(error));
      },
      [this, isLive]() {
        if (isLive()) _fail(transportError(QStringLiteral("IPC server stopped unexpectedly")), {});
      });
}

void IpcCoreTransport::_onEvent(const std::shared_ptr<CorePipeServer>&, const IpcEvent& event) {
  switch (event.kind) {
    case IpcEventKind::connected: {
      const QString pidText = event.peerPid ? QString::number(*event.peerPid) : QStringLiteral("unknown");
      if (_connection) {
        // The live core keeps its connection; nobody replaces it.
        log(QStringLiteral("IPC refused a second client (pid ") + pidText + QStringLiteral(") while the core is connected"),
            LogLevel::warning);
        return;
      }
      // With no lease yet, a client that has a pid waits in _held. One without a pid is refused at
      // once, because it could never match. With lease 4120, pid 4120 is admitted and pid 977 is
      // refused.
      if (!_leasePid && event.peerPid) {
        _held = HeldClient{event.peerPid, {}};
        return;
      }
      if (!event.peerPid || !_leasePid || *event.peerPid != *_leasePid) {
        _refuse(event.peerPid);
        return;
      }
      _admit(event.peerPid);
      return;
    }
    case IpcEventKind::message:
      if (_held) {
        // Bounded: a client that talks this much before its lease is known is no core of ours.
        if (_held->frames.size() < 256) _held->frames.append(event.bytes);
        return;
      }
      if (!_connection) return;  // from a client that was refused
      _frames.publish(event.bytes);
      return;
    case IpcEventKind::disconnected:
      if (_held) {
        _held.reset();
        return;
      }
      _disconnect(event.message ? transportError(QStringLiteral("IPC error: ") + *event.message) : nullptr);
      return;
    case IpcEventKind::failed: {
      const std::exception_ptr error = transportError(QStringLiteral("IPC error: ") + event.message.value_or(QString()));
      _fail(error, errorTrace(error));
      return;
    }
  }
}

// Clearing the lease leaves a held client waiting. Setting one settles that client: admitted on a
// match, refused otherwise. A connection already admitted is not checked again.
void IpcCoreTransport::setLease(std::optional<quint32> pid) {
  _leasePid = pid;
  if (!_held || !pid) return;
  HeldClient held = std::move(*_held);
  _held.reset();
  if (!held.pid || *held.pid != *pid) {
    _refuse(held.pid);
    return;
  }
  _admit(held.pid);
  // Sent after the connected event and in arrival order, so subscribers learn of the connection
  // before its first frame.
  for (const QByteArray& frame : held.frames) _frames.publish(frame);
}

// The counter only rises, so a generation names one connection of this transport: 1 for the first,
// 2 after a reconnect. State and connection are set before publishing, so a handler that reads
// them sees the new values.
void IpcCoreTransport::_admit(std::optional<quint32> pid) {
  _connection = TransportConnected{pid, ++_connectionCounter};
  _state = DesktopTransportState::connected;
  log(QStringLiteral("IPC Connected: ") + (pid ? QString::number(*pid) : QStringLiteral("unknown")));
  _publish({DesktopTransportEvent::Kind::connected, *_connection, {}, {}});
}

// The native server holds one client; the only way to be rid of an intruder is to drop that
// server and listen afresh under the same name, where the launched core connects again.
void IpcCoreTransport::_refuse(std::optional<quint32> pid) {
  log(QStringLiteral("IPC refused a client: pid ") + (pid ? QString::number(*pid) : QStringLiteral("unknown")) +
          QStringLiteral(" is not the launched core") +
          (_leasePid ? QStringLiteral(" (") + QString::number(*_leasePid) + u')' : QString()),
      LogLevel::warning);
  // _dropServer must run before _open: it extends _dropChain, which _open awaits before binding.
  // The attempt is not awaited here; an open() call in the meantime joins it, and a failure is
  // published through _fail.
  const quint64 epoch = ++_openEpoch;
  _state = DesktopTransportState::starting;
  _dropServer();
  _pendingOpen = share(_open(epoch));
}

// Does nothing without a connection, so one connection yields at most one disconnected event. The
// server is left listening, hence the return to ready.
void IpcCoreTransport::_disconnect(std::exception_ptr error) {
  if (!_connection) return;
  if (error)
    log(QStringLiteral("IPC Disconnected: ") + compactError(error), LogLevel::warning);
  else
    log(QStringLiteral("IPC Disconnected"));
  const quint64 generation = _connection->generation;
  _connection.reset();
  _state = DesktopTransportState::ready;
  _publish({DesktopTransportEvent::Kind::disconnected, {}, TransportDisconnected{generation, error}, {}});
}

// The first failure stands until open() or reset() clears it; later ones are ignored. A connection
// lost this way is announced by the failed event alone, without a disconnected one.
void IpcCoreTransport::_fail(std::exception_ptr error, QString stackTrace) {
  if (_state == DesktopTransportState::failed || _state == DesktopTransportState::closed) return;
  log(QStringLiteral("IPC error: ") + compactError(error), LogLevel::debug);
  _connection.reset();
  _lastFailure = TransportFailed{error, std::move(stackTrace)};
  _state = DesktopTransportState::failed;
  _dropServer();
  _publish({DesktopTransportEvent::Kind::failed, {}, {}, *_lastFailure});
}

// Empties _live at once and lets the server close in the background. The returned future carries
// this closing's error, while _dropChain completes regardless. With no live server it returns the
// chain, so the caller still waits for earlier drops.
SharedFuture<void> IpcCoreTransport::_dropServer() {
  _held.reset();
  if (!_live) return _dropChain;
  LiveServer live = std::move(*_live);
  _live.reset();
  Completer<void> step;
  Completer<void> chainNext;
  // Saved before _dropChain is replaced; otherwise the step would wait for its own end.
  SharedFuture<void> previous = _dropChain;
  _dropChain = chainNext.future();
  dropStep(previous, std::move(live.server), live.subscription, step, chainNext);
  return step.future();
}

QCoro::Task<void> IpcCoreTransport::reset() {
  if (_state == DesktopTransportState::closed) throw TransportError(kClosed);
  std::optional<SharedFuture<void>> pending;
  if (_state == DesktopTransportState::starting) pending = _pendingOpen;
  ++_openEpoch;
  _disconnect(transportError(QStringLiteral("IPC transport was reset")));
  // Set after _disconnect, which leaves the state at ready when there was a connection.
  _state = DesktopTransportState::idle;
  _lastFailure.reset();
  if (pending) {
    try {
      co_await *pending;
    } catch (...) {
    }
  }
  SharedFuture<void> drop = _dropServer();
  co_await drop;
}

QCoro::Task<void> IpcCoreTransport::close() {
  if (!_closing) _closing = share(_close());
  SharedFuture<void> closing = *_closing;
  co_await closing;
}

QCoro::Task<void> IpcCoreTransport::_close() {
  ++_openEpoch;
  _state = DesktopTransportState::closed;
  _connection.reset();
  std::exception_ptr error;
  try {
    SharedFuture<void> drop = _dropServer();
    co_await drop;
  } catch (...) {
    error = std::current_exception();
  }
  // The streams end after the drop, even a failed one. The end of the event stream wakes
  // waitUntilConnected with kClosed; no disconnected event is published.
  _events.close();
  _frames.close();
  if (error) std::rethrow_exception(error);
}

// Opens nothing itself: when idle or starting it just listens. Ready and disconnected events keep
// it waiting; connected, failed, the end of the stream or the timer settle it, and both exits
// cancel the subscription and the timer.
QCoro::Task<TransportConnected> IpcCoreTransport::waitUntilConnected(std::chrono::milliseconds timeout) {
  if (_connection) co_return *_connection;
  if (_lastFailure) std::rethrow_exception(_lastFailure->error);
  if (_state == DesktopTransportState::closed) throw TransportError(kClosed);
  Completer<TransportConnected> done;
  auto subscription = _events.listen(
      [done](const DesktopTransportEvent& e) mutable {
        if (e.kind == DesktopTransportEvent::Kind::connected) done.complete(e.connected);
        else if (e.kind == DesktopTransportEvent::Kind::failed) done.completeError(e.failed.error);
      },
      [done]() mutable { done.completeError(transportError(kClosed)); });
  TimerHandle timer = _clock.startTimer(timeout, [done, timeout]() mutable {
    done.completeError(std::make_exception_ptr(CoreTimeoutException(
        QStringLiteral("No core connected within ") + QString::number(timeout.count()) + QStringLiteral("ms"))));
  });
  SharedFuture<TransportConnected> future = done.future();
  try {
    TransportConnected connected = co_await future;
    subscription.cancel();
    timer.cancel();
    co_return connected;
  } catch (...) {
    subscription.cancel();
    timer.cancel();
    throw;
  }
}

void IpcCoreTransport::send(const QByteArray& bytes) {
  if (!_live)
    throw TransportError(_state == DesktopTransportState::closed ? kClosed : QStringLiteral("IPC transport is not open"));
  _live->server->send(bytes);
}

}  // namespace ov
