#include "app/core/core_rpc_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/common/async.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/models/common/connection_list_reader.h"

namespace ov {

namespace {

const QString kDisconnected = QStringLiteral("transport_disconnected");
const QString kTransportError = QStringLiteral("transport_error");
const QString kSpillError = QStringLiteral("spill_error");
const QString kClientClosed = QStringLiteral("Core RPC client is closed");

void log(const QString& text, LogLevel level) { commonPrint().log(text, level); }

std::string_view viewOf(const QByteArray& bytes) { return {bytes.constData(), size_t(bytes.size())}; }

// Completes `race` with `tag` once `future` has an outcome, whatever it is.
QCoro::Task<void> signalWhenDone(SharedFuture<std::any> future, Completer<int> race, int tag) {
  try {
    co_await future;
  } catch (...) {
  }
  race.complete(tag);
}

QCoro::Task<void> signalConnection(QCoro::Task<TransportConnected> wait, Completer<int> race,
                                   std::shared_ptr<std::exception_ptr> error) {
  try {
    co_await wait;
  } catch (...) {
    *error = std::current_exception();
  }
  race.complete(0);
}

void removeQuietly(const QString& path) { QFile::remove(path); }

// Reads a spill file as a whole reply, applies the model and deletes the file; a failure
// becomes a reply with "spill_error". Runs in a worker.
CoreFrame readSpilledReply(QString path, std::optional<QString> id, std::optional<CoreResultModel> model) {
  CoreFrame frame;
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      throw CoreFrameError(QStringLiteral("Unable to read spill file ") + path + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();
    removeQuietly(path);
    const Json json = Json::parse(bytes.begin(), bytes.end());
    if (!json.is_object()) throw CoreFrameError(QStringLiteral("Core transport data is not an object"));
    CoreMethodResponse response = CoreMethodResponse::fromJson(json);
    response.id = id;
    response.file.reset();
    frame = applyResultModel(std::move(response), model);
  } catch (const std::exception& e) {
    removeQuietly(path);
    frame = CoreFrame{};
    frame.response.id = id;
    frame.response.error = CoreMethodError{kSpillError, QString::fromUtf8(e.what()), Json()};
  }
  return frame;
}

QString readSpilledTextFile(QString path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    const QString reason = file.errorString();
    removeQuietly(path);
    throw std::runtime_error((QStringLiteral("Unable to read spill file ") + path + QStringLiteral(": ") + reason).toStdString());
  }
  const QByteArray bytes = file.readAll();
  file.close();
  removeQuietly(path);
  return QString::fromUtf8(bytes);
}

}  // namespace

QString coreSpillFolder() { return AppPath().homeDirPath() + QStringLiteral("/responses"); }

CoreRpcClient::CoreRpcClient(DesktopCoreTransport& transport, QString spillFolder, CoreEventManager& events, Clock& clock)
    : _transport(transport),
      _spillFolder(QDir::cleanPath(QFileInfo(spillFolder).absoluteFilePath())),
      _events(events),
      _clock(clock),
      _lastReplyMicros(clock.monotonicMicros()) {
  std::weak_ptr<bool> alive = _alive;
  _frameSubscription = _transport.frames().listen([this, alive](const QByteArray& bytes) {
    if (alive.lock()) _receive(InboxItem{bytes, nullptr, {}});
  });
  _eventSubscription = _transport.events().listen([this, alive](const DesktopTransportEvent& event) {
    if (alive.lock()) _receiveEvent(event);
  });
}

CoreRpcClient::~CoreRpcClient() {
  close();
  *_alive = false;
}

std::optional<CoreResultModel> CoreRpcClient::coreResultModelOf(CoreMethod method) {
  if (method != CoreMethod::connectionList) return std::nullopt;
  return CoreResultModel{[](const Json& result) -> std::any { return trackerInfosOf(result); },
                         [](std::string_view text) -> std::any { return trackerInfosOfText(text); }};
}

QCoro::Task<std::any> CoreRpcClient::invoke(CoreMethod method, InvokeOptions options) {
  const QString name = coreMethodWireName(method);
  if (_closed) throw CoreMethodException(kDisconnected, kClientClosed);
  const QString id = QString::number(++_idCounter);
  Completer<std::any> completer;
  _pending.insert(id, Pending{completer, options.model ? options.model : coreResultModelOf(method)});
  SharedFuture<std::any> result = completer.future();
  const std::chrono::milliseconds t = options.timeout.value_or(kDefaultCoreCallTimeout);
  const qint64 start = _clock.monotonicMicros();
  const std::shared_ptr<bool> alive = _alive;
  const auto gone = [] { return CoreMethodException(kDisconnected, kClientClosed); };
  try {
    {
      Completer<int> race;
      auto connectError = std::make_shared<std::exception_ptr>();
      signalWhenDone(result, race, 1);
      auto wait = _transport.waitUntilConnected(std::min(kCoreConnectionWait, t));
      signalConnection(std::move(wait), race, connectError);
      SharedFuture<int> first = race.future();
      const int which = co_await first;
      if (!*alive) throw gone();
      if (which == 1 || result.isReady()) {
        std::any value = co_await result;
        co_return value;
      }
      if (*connectError) std::rethrow_exception(*connectError);
    }
    const QString timedOut = QStringLiteral("Core method ") + name + QStringLiteral(" timed out");
    const qint64 tMicros = qint64(t.count()) * 1000;
    if (_clock.monotonicMicros() - start >= tMicros) throw CoreTimeoutException(timedOut);

    _transport.send(encodeCoreRequest(id, method, options.arguments));

    // A call expires t after the later of its start and the last reply from the core, and never
    // later than the cap after its start.
    const qint64 capMicros = std::min(3 * tMicros, tMicros + 30LL * 1000 * 1000);
    while (!result.isReady()) {
      const qint64 now = _clock.monotonicMicros();
      const qint64 sinceStart = now - start;
      const qint64 remaining = tMicros - std::min(sinceStart, now - _lastReplyMicros);
      const qint64 wait = std::min(remaining, capMicros - sinceStart);
      if (wait <= 0) throw CoreTimeoutException(timedOut);
      Completer<int> race;
      signalWhenDone(result, race, 1);
      TimerHandle timer =
          _clock.startTimer(std::chrono::milliseconds((wait + 999) / 1000), [race]() mutable { race.complete(0); });
      SharedFuture<int> first = race.future();
      co_await first;
      timer.cancel();
      if (!*alive) throw gone();
    }
    std::any value = co_await result;
    co_return value;
  } catch (const CoreTimeoutException&) {
    if (*alive) {
      log(QStringLiteral("Core method ") + name + QStringLiteral(" timed out after ") +
              QString::number((_clock.monotonicMicros() - start) / 1000) + QStringLiteral("ms"),
          LogLevel::warning);
      _remove(id, completer);
    }
    throw;
  } catch (const CoreMethodException&) {
    if (*alive) _remove(id, completer);
    throw;
  } catch (...) {
    if (!*alive) throw;
    _remove(id, completer);
    throw CoreMethodException(kTransportError, QStringLiteral("Unable to send ") + name + QStringLiteral(" to Core"),
                              toUtf8(compactError(std::current_exception())));
  }
}

void CoreRpcClient::_remove(const QString& id, const Completer<std::any>& completer) {
  const auto it = _pending.find(id);
  if (it != _pending.end() && it->completer.future() == completer.future()) _pending.erase(it);
  Completer<std::any> own = completer;
  own.complete(std::any());
}

void CoreRpcClient::close() {
  if (_closed) return;
  _closed = true;
  const auto pending = std::exchange(_pending, {});
  for (Pending p : pending) p.completer.completeError(std::make_exception_ptr(CoreMethodException(kDisconnected, kClientClosed)));
  _frameSubscription.cancel();
  _eventSubscription.cancel();
}

void CoreRpcClient::_receiveEvent(const DesktopTransportEvent& event) {
  switch (event.kind) {
    case DesktopTransportEvent::Kind::failed:
      _receive(InboxItem{std::nullopt,
                         std::make_exception_ptr(CoreMethodException(kTransportError, QStringLiteral("Core transport failed"),
                                                                     toUtf8(compactError(event.failed.error)))),
                         _pending.keys()});
      return;
    case DesktopTransportEvent::Kind::disconnected:
      _receive(InboxItem{std::nullopt,
                         std::make_exception_ptr(CoreMethodException(kDisconnected, QStringLiteral("Core transport disconnected"))),
                         _pending.keys()});
      return;
    case DesktopTransportEvent::Kind::ready:
    case DesktopTransportEvent::Kind::connected:
      return;
  }
}

void CoreRpcClient::_receive(InboxItem item) {
  _inbox.push_back(std::move(item));
  if (!_draining) _drainInbox();
}

QCoro::Task<void> CoreRpcClient::_drainInbox() {
  const std::shared_ptr<bool> alive = _alive;
  _draining = true;
  while (!_inbox.empty()) {
    InboxItem item = std::move(_inbox.front());
    _inbox.pop_front();
    if (item.frame) {
      auto handling = _handleFrame(std::move(*item.frame));
      co_await handling;
      if (!*alive) co_return;
      continue;
    }
    // Calls made after the failure are not touched.
    for (const QString& id : item.ids) {
      const auto it = _pending.find(id);
      if (it == _pending.end()) continue;
      Completer<std::any> completer = it->completer;
      _pending.erase(it);
      completer.completeError(item.failure);
      if (!*alive) co_return;
    }
  }
  _draining = false;
}

QCoro::Task<void> CoreRpcClient::_handleFrame(QByteArray bytes) {
  const std::shared_ptr<bool> alive = _alive;
  try {
    CoreResultModels models;
    for (auto it = _pending.cbegin(); it != _pending.cend(); ++it)
      if (it->model) models.insert(it.key(), *it->model);
    CoreFrame frame;
    if (bytes.size() < kLargeCoreFrameBytes) {
      frame = decodeCoreFrame(viewOf(bytes), models);
    } else {
      auto decoding = compute([](QByteArray b, CoreResultModels m) { return decodeCoreFrame(viewOf(b), m); },
                              std::move(bytes), std::move(models));
      frame = co_await decoding;
      if (!*alive) co_return;
    }
    if (frame.isCall) {
      _handleMethodCall(frame.call);
    } else {
      auto handling = _handleResponse(std::move(frame));
      co_await handling;
    }
  } catch (const std::exception& e) {
    if (*alive) log(QStringLiteral("Failed to parse transport data: ") + QString::fromUtf8(e.what()), LogLevel::error);
  }
}

QCoro::Task<void> CoreRpcClient::_handleResponse(CoreFrame frame) {
  const std::shared_ptr<bool> alive = _alive;
  _lastReplyMicros = _clock.monotonicMicros();
  std::optional<Pending> entry;
  if (frame.response.id) {
    const auto it = _pending.find(*frame.response.id);
    if (it != _pending.end()) {
      entry = *it;
      _pending.erase(it);
    }
  }
  if (!entry || entry->completer.isCompleted()) {
    if (!frame.response.id)
      log(QStringLiteral("Dropped a Core reply without \"id\""), LogLevel::warning);
    else
      log(QStringLiteral("Dropped a Core reply for ") + *frame.response.id + QStringLiteral(": no call is waiting for it"),
          LogLevel::debug);
    discardSpilledResponse(frame.response);
    co_return;
  }
  if (frame.response.file) {
    auto resolving = resolveSpilledResponse(frame.response, entry->model);
    frame = co_await resolving;
    if (!*alive) co_return;
  }
  _complete(entry->completer, std::move(frame));
}

void CoreRpcClient::_complete(Completer<std::any>& completer, CoreFrame frame) {
  if (const auto& error = frame.response.error) {
    completer.completeError(std::make_exception_ptr(CoreMethodException(error->code, error->message, error->details)));
    return;
  }
  completer.complete(frame.modeled ? std::move(*frame.modeled) : std::any(std::move(frame.response.result)));
}

void CoreRpcClient::_handleMethodCall(const CoreMethodCall& call) {
  if (call.method != CoreMethod::message) {
    log(QStringLiteral("Unknown core callback method: ") + coreMethodWireName(call.method), LogLevel::warning);
    return;
  }
  const Json& arguments = call.arguments;
  const auto deliver = [this](const Json& item) {
    if (!item.is_object()) return;
    try {
      _events.sendEvent(CoreEvent::fromJson(item));
    } catch (const std::exception& e) {
      log(QStringLiteral("Unable to parse Core event: ") + QString::fromUtf8(e.what()), LogLevel::error);
    }
  };
  if (arguments.is_array())
    for (const Json& item : arguments) deliver(item);
  else
    deliver(arguments);
}

bool CoreRpcClient::isSpilled(const QString& path) const {
  if (path.isEmpty()) return false;
  return QDir::cleanPath(QFileInfo(path).absolutePath()) == _spillFolder;
}

QCoro::Task<CoreFrame> CoreRpcClient::resolveSpilledResponse(CoreMethodResponse response,
                                                             std::optional<CoreResultModel> model) {
  if (!response.file) co_return CoreFrame{false, {}, std::move(response), std::nullopt};
  const QString path = *response.file;
  if (!isSpilled(path)) {
    CoreFrame frame;
    frame.response.id = response.id;
    frame.response.error = CoreMethodError{
        kSpillError, QStringLiteral("Core answered with a file outside its spill directory: ") + path, Json()};
    co_return frame;
  }
  auto reading = compute(&readSpilledReply, path, response.id, std::move(model));
  CoreFrame frame = co_await reading;
  co_return frame;
}

QCoro::Task<QString> CoreRpcClient::readSpilledText(QString path) {
  if (!isSpilled(path))
    throw CoreMethodException(kSpillError, QStringLiteral("Core wrote a file outside its spill directory: ") + path);
  auto reading = compute(&readSpilledTextFile, path);
  QString text = co_await reading;
  co_return text;
}

void CoreRpcClient::discardSpilledResponse(const CoreMethodResponse& response) {
  // Only files in the spill folder: a path elsewhere is never the core's to have deleted.
  if (response.file && isSpilled(*response.file)) removeQuietly(*response.file);
  discardSpilledFile(response.result);
}

void CoreRpcClient::discardSpilledFile(const Json& value) {
  if (!value.is_string()) return;
  const QString path = fromUtf8(value.get_ref<const std::string&>());
  if (isSpilled(path)) removeQuietly(path);
}

}  // namespace ov
