/*
 * Queues core events and delivers them, decoded, to the registered listeners. sendEvent appends to
 * the queue and posts a drain unless one is already pending; drain then empties the queue in order
 * and passes each event to dispatchTo once per listener, so the data is decoded anew for each of
 * them. Errors from decoding or from a listener travel up to drain, which logs them and goes on.
 */
#include "app/core/core_event_manager.h"

#include "app/common/clock.h"
#include "app/common/print.h"
#include "app/models/common/json_fields.h"

namespace ov {

namespace {

QString textData(const Json& data) { return readJsonValue<QString>(data); }

// An absent key and an explicit null both give the fallback; a value of the wrong type still
// throws, with the key added to the error.
template <class T>
T fieldOr(const Json& object, const char* key, T fallback) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  try {
    return readJsonValue<T>(*it);
  } catch (const JsonReadError& e) {
    throw e.under(QString::fromLatin1(key));
  }
}

// The whole list is decoded before the listener is called, so one bad item means neither callback
// runs. When an id occurs twice, the later figures replace the earlier ones, but each closed item
// is kept.
void dispatchTraffic(CoreEventListener& listener, const Json& data) {
  if (!data.is_array()) throwWrongType("a list", data);
  QHash<QString, TrafficFigures> figures;
  QList<ClosedRequest> closed;
  qsizetype i = 0;
  for (const Json& item : data) {
    try {
      requireKeys(item, {"id"});
      const QString id = fieldOr<QString>(item, "id", {});
      figures.insert(id, TrafficFigures{fieldOr<qint64>(item, "download", 0), fieldOr<qint64>(item, "upload", 0)});
      // The core sends its whole record with the close, so that the app keeps how the connection
      // failed or ended and when the core closed it, not when the app heard of it. A bare item
      // (id and counters only) still closes at the app's clock.
      if (fieldOr<bool>(item, "closed", false))
        closed.append(ClosedRequest{id, item.contains("start") ? std::optional<TrackerInfo>(TrackerInfo::fromJson(item))
                                                               : std::nullopt});
    } catch (const JsonReadError& e) {
      // The index goes around the key that fieldOr added: a bad "download" in the third item is
      // reported under "download" and then under "[2]".
      throw e.under(QStringLiteral("[%1]").arg(i));
    }
    ++i;
  }
  // Traffic goes first, so a listener has the final figures of a connection before it hears of the
  // close.
  listener.onRequestTraffic(figures);
  if (!closed.isEmpty()) listener.onRequestsClosed(closed);
}

}  // namespace

CoreEventManager& CoreEventManager::instance() {
  static CoreEventManager manager(appClock());
  return manager;
}

CoreEventManager::CoreEventManager(Clock& clock) : _clock(clock) {}

void CoreEventManager::addListener(CoreEventListener* listener) { _listeners.append(listener); }

void CoreEventManager::removeListener(CoreEventListener* listener) { _listeners.removeOne(listener); }

void CoreEventManager::sendEvent(CoreEvent event) {
  _queue.push_back(std::move(event));
  if (_scheduled) return;
  _scheduled = true;
  _clock.post([this] { drain(); });
}

void CoreEventManager::drain() {
  // Cleared before the loop, so an event sent by a listener posts another drain. This loop
  // normally takes that event too, and the later turn finds the queue empty.
  _scheduled = false;
  while (!_queue.empty()) {
    const CoreEvent event = std::move(_queue.front());
    _queue.pop_front();
    // A copy: listeners added or removed meanwhile count from the next event.
    const QList<CoreEventListener*> listeners = _listeners;
    // A listener removed while this event is being delivered is still called from the copy, so it
    // must stay alive until the loop ends.
    for (CoreEventListener* listener : listeners) {
      try {
        dispatchTo(*listener, event);
      } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("Unable to dispatch Core event ") + enumName(event.type) + QStringLiteral(": ") +
                              compactError(e),
                          LogLevel::error);
      }
    }
  }
}

void CoreEventManager::dispatchTo(CoreEventListener& listener, const CoreEvent& event) {
  const Json& data = event.data;
  switch (event.type) {
    case CoreEventType::log:
      listener.onLog(Log::fromJson(data));
      break;
    case CoreEventType::delay:
      listener.onDelay(Delay::fromJson(data));
      break;
    case CoreEventType::request:
      listener.onRequest(TrackerInfo::fromJson(data));
      break;
    case CoreEventType::requestTraffic:
      dispatchTraffic(listener, data);
      break;
    case CoreEventType::dns:
      listener.onDns(DnsQuery::fromJson(data));
      break;
    case CoreEventType::loaded:
      listener.onLoaded(textData(data));
      break;
    case CoreEventType::crash:
      listener.onCrash(textData(data));
      break;
    case CoreEventType::geoUpdate: {
      // "skipped" and "error" may be left out: they become false and nullopt.
      if (!data.is_object()) throwWrongType("an object", data);
      requireKeys(data, {"type", "updating"});
      listener.onGeoUpdate(fieldOr<QString>(data, "type", {}), fieldOr<bool>(data, "updating", false),
                           fieldOr<bool>(data, "skipped", false),
                           fieldOr<std::optional<QString>>(data, "error", std::nullopt));
      break;
    }
    case CoreEventType::routeChanged:
      listener.onRouteChanged(fromJson<RouteSnapshot>(data));
      break;
    case CoreEventType::dialerLoop:
      listener.onDialerLoop(textData(data));
      break;
  }
}

}  // namespace ov
