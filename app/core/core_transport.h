#pragma once

// The pipe the core connects to. The UI program owns the server: `IpcCoreTransport` keeps at
// most one named-pipe server alive under a pipe name fixed for the process run, numbers every
// connection, and republishes connections, disconnections, failures and received frames on two
// broadcast streams. It moves opaque byte frames; their meaning is the RPC client's.
//
// Only the launched core may connect: the lifecycle sets the lease (the core's process id)
// before the core can connect, and a client with another or no pid is refused; while a core is
// connected, no second client replaces it.

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/common/clock.h"
#include "app/common/future.h"
#include "app/core/broadcast.h"
#include "app/core/core_method.h"
#include "app/orvane_api/bridge_stream.h"
#include "app/orvane_api/records.h"

namespace ov {

enum class DesktopTransportState { idle, starting, ready, connected, failed, closed };

// A failure of the transport; the texts are fixed ("IPC transport is closed", ...).
class TransportError : public CoreTextError {
 public:
  using CoreTextError::CoreTextError;
};

struct TransportReady {};
struct TransportConnected {
  std::optional<quint32> pid;
  quint64 generation = 0;
};
struct TransportDisconnected {
  quint64 generation = 0;
  std::exception_ptr error;  // none for an orderly end
};
struct TransportFailed {
  std::exception_ptr error;
  QString stackTrace;
};

struct DesktopTransportEvent {
  enum class Kind { ready, connected, disconnected, failed };
  Kind kind = Kind::ready;
  TransportConnected connected;
  TransportDisconnected disconnected;
  TransportFailed failed;
};

// A bound pipe server as the transport uses it.
class CorePipeServer {
 public:
  virtual ~CorePipeServer() = default;
  virtual QCoro::Task<void> close() = 0;
  virtual BridgeStream<IpcEvent> events() = 0;
  virtual void send(const QByteArray& bytes) = 0;  // throws on failure
};
using CorePipeBind = std::function<QCoro::Task<std::shared_ptr<CorePipeServer>>(QString)>;

// The native library's server (IpcServer::bind).
CorePipeBind nativePipeBind();

class DesktopCoreTransport {
 public:
  virtual ~DesktopCoreTransport() = default;
  virtual const QString& address() const = 0;
  virtual DesktopTransportState state() const = 0;
  virtual std::optional<TransportConnected> connection() const = 0;
  virtual Broadcast<DesktopTransportEvent>& events() = 0;
  virtual Broadcast<QByteArray>& frames() = 0;
  // The process id of the launched core; none refuses every client. A client that connects
  // before the lease is known (a core whose launcher answers late) is held until it is set.
  virtual void setLease(std::optional<quint32> pid) = 0;
  virtual QCoro::Task<void> open() = 0;
  // Fails with the held failure, "IPC transport is closed", or CoreTimeoutException.
  virtual QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds timeout) = 0;
  virtual void send(const QByteArray& bytes) = 0;
  virtual QCoro::Task<void> reset() = 0;
  virtual QCoro::Task<void> close() = 0;
};

class IpcCoreTransport final : public DesktopCoreTransport {
 public:
  explicit IpcCoreTransport(QString address, CorePipeBind bind = nativePipeBind(), Clock& clock = appClock());
  ~IpcCoreTransport() override;
  IpcCoreTransport(const IpcCoreTransport&) = delete;
  IpcCoreTransport& operator=(const IpcCoreTransport&) = delete;

  const QString& address() const override { return _address; }
  DesktopTransportState state() const override { return _state; }
  std::optional<TransportConnected> connection() const override { return _connection; }
  Broadcast<DesktopTransportEvent>& events() override { return _events; }
  Broadcast<QByteArray>& frames() override { return _frames; }

  void setLease(std::optional<quint32> pid) override;
  std::optional<quint32> lease() const { return _leasePid; }

  QCoro::Task<void> open() override;
  QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds timeout) override;
  void send(const QByteArray& bytes) override;
  QCoro::Task<void> reset() override;
  QCoro::Task<void> close() override;

 private:
  struct LiveServer {
    std::shared_ptr<CorePipeServer> server;
    BridgeStream<IpcEvent> stream;
    BridgeStream<IpcEvent>::Subscription subscription;
  };

  QCoro::Task<void> _open(quint64 epoch);
  QCoro::Task<void> _close();
  void _listen(const std::shared_ptr<CorePipeServer>& server);
  void _onEvent(const std::shared_ptr<CorePipeServer>& server, const IpcEvent& event);
  void _refuse(std::optional<quint32> pid);
  void _disconnect(std::exception_ptr error);
  void _fail(std::exception_ptr error, QString stackTrace);
  SharedFuture<void> _dropServer();
  void _publish(DesktopTransportEvent event) { _events.publish(event); }

  QString _address;
  CorePipeBind _bind;
  Clock& _clock;
  DesktopTransportState _state = DesktopTransportState::idle;
  std::optional<LiveServer> _live;
  std::optional<TransportConnected> _connection;
  std::optional<TransportFailed> _lastFailure;
  SharedFuture<void> _pendingOpen;
  std::optional<SharedFuture<void>> _closing;
  SharedFuture<void> _dropChain;
  quint64 _connectionCounter = 0;
  quint64 _openEpoch = 0;
  std::optional<quint32> _leasePid;
  // A client that connected while no lease was set, and the frames it sent meanwhile.
  struct HeldClient {
    std::optional<quint32> pid;
    QList<QByteArray> frames;
  };
  std::optional<HeldClient> _held;
  void _admit(std::optional<quint32> pid);
  Broadcast<DesktopTransportEvent> _events;
  Broadcast<QByteArray> _frames;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace ov
