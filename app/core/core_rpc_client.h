#pragma once

// The UI program's end of the core's control protocol: one request frame per call, replies
// matched to calls by id, each call's deadline, large replies and spill files decoded in a
// background worker, every waiting call failed when the transport disconnects or fails, and the
// core's "message" calls passed on to the event manager as events.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <any>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

#include "app/common/clock.h"
#include "app/common/future.h"
#include "app/core/core_event_manager.h"
#include "app/core/core_frames.h"
#include "app/core/core_transport.h"

namespace ov {

inline constexpr std::chrono::milliseconds kDefaultCoreCallTimeout{180000};
// The longest a call waits for a core to connect.
inline constexpr std::chrono::milliseconds kCoreConnectionWait{10000};

// The folder "responses" under the app's home folder, where the core may spill a reply.
QString coreSpillFolder();

class CoreRpcClient final {
 public:
  struct InvokeOptions {
    Json arguments;                        // a record goes in its JSON form
    std::optional<CoreResultModel> model;  // else the method's default model
    std::optional<std::chrono::milliseconds> timeout;
  };

  // Subscribes to the transport's frames and events; sends nothing.
  CoreRpcClient(DesktopCoreTransport& transport, QString spillFolder = coreSpillFolder(),
                CoreEventManager& events = coreEventManager(), Clock& clock = appClock());
  ~CoreRpcClient();
  CoreRpcClient(const CoreRpcClient&) = delete;
  CoreRpcClient& operator=(const CoreRpcClient&) = delete;

  // The call's result: the model's value, or the raw Json "result" without a model. Fails with
  // CoreMethodException or CoreTimeoutException.
  QCoro::Task<std::any> invoke(CoreMethod method, InvokeOptions options = {});
  // Every pending call fails with "Core RPC client is closed"; later calls fail at once.
  void close();
  bool isClosed() const { return _closed; }

  // "connection.list" answers become QList<TrackerInfo>; no other method has a default model.
  static std::optional<CoreResultModel> coreResultModelOf(CoreMethod method);

  // Spill files: only files directly in the spill folder count; each is read once and deleted.
  bool isSpilled(const QString& path) const;
  QCoro::Task<QString> readSpilledText(QString path);
  QCoro::Task<CoreFrame> resolveSpilledResponse(CoreMethodResponse response, std::optional<CoreResultModel> model);
  void discardSpilledResponse(const CoreMethodResponse& response);
  void discardSpilledFile(const Json& value);

  qsizetype pendingCount() const { return _pending.size(); }
  // Calls sent since this client was made, answered or not: what an idle program must not grow.
  quint64 callsSent() const { return _idCounter; }
  const QString& spillFolder() const { return _spillFolder; }

 private:
  struct Pending {
    Completer<std::any> completer;
    std::optional<CoreResultModel> model;
  };
  struct InboxItem {
    std::optional<QByteArray> frame;
    std::exception_ptr failure;  // with the ids pending when it happened
    QList<QString> ids;
  };

  void _receive(InboxItem item);
  QCoro::Task<void> _drainInbox();
  QCoro::Task<void> _handleFrame(QByteArray bytes);
  QCoro::Task<void> _handleResponse(CoreFrame frame);
  void _handleMethodCall(const CoreMethodCall& call);
  void _receiveEvent(const DesktopTransportEvent& event);
  void _remove(const QString& id, const Completer<std::any>& completer);
  static void _complete(Completer<std::any>& completer, CoreFrame frame);
  qint64 _sinceLastReplyMicros() const { return _clock.monotonicMicros() - _lastReplyMicros; }

  DesktopCoreTransport& _transport;
  QString _spillFolder;
  CoreEventManager& _events;
  Clock& _clock;
  QHash<QString, Pending> _pending;
  quint64 _idCounter = 0;
  std::deque<InboxItem> _inbox;
  bool _draining = false;
  qint64 _lastReplyMicros;
  bool _closed = false;
  Broadcast<QByteArray>::Subscription _frameSubscription;
  Broadcast<DesktopTransportEvent>::Subscription _eventSubscription;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace ov
