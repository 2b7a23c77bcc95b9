#pragma once

// The one queue through which the core's events (and the crash events of lost core sessions)
// reach the app: each event's data is decoded by its type and handed to every listener.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <optional>

#include "app/core/rpc_records.h"
#include "app/models/common/dns_query.h"
#include "app/models/common/log.h"
#include "app/models/common/tracker_info.h"
#include "app/models/connection_log.h"

namespace ov {

class Clock;

// One operation per event type. Implementations may throw; a failure fails only that event for
// that listener.
class CoreEventListener {
 public:
  virtual ~CoreEventListener() = default;
  virtual void onLog(const Log&) {}
  virtual void onDelay(const Delay&) {}
  virtual void onRequest(const TrackerInfo&) {}
  virtual void onRequestTraffic(const QHash<QString, TrafficFigures>&) {}
  virtual void onRequestsClosed(const QList<ClosedRequest>&) {}
  virtual void onDns(const DnsQuery&) {}
  virtual void onLoaded(const QString&) {}
  virtual void onCrash(const QString&) {}
  virtual void onGeoUpdate(const QString& /*type*/, bool /*updating*/, bool /*skipped*/,
                           const std::optional<QString>& /*error*/) {}
  virtual void onRouteChanged(const RouteSnapshot&) {}
  virtual void onDialerLoop(const QString&) {}
};

// Lives on the UI loop. Events are dispatched one at a time, asynchronously (on a later turn of
// the clock's loop), in the order they were queued.
class CoreEventManager final {
 public:
  // The process-wide manager, created on first use; posts through appClock().
  static CoreEventManager& instance();

  // Posts dispatch turns on `clock` (not owned; it must outlive the manager).
  explicit CoreEventManager(Clock& clock);
  CoreEventManager(const CoreEventManager&) = delete;
  CoreEventManager& operator=(const CoreEventManager&) = delete;

  // Appends: a listener added twice is called twice. Not owned.
  void addListener(CoreEventListener* listener);
  // Takes out one registration; nothing when absent.
  void removeListener(CoreEventListener* listener);

  void sendEvent(CoreEvent event);

  // Decodes `event` for one listener and calls it; throws what decoding or the listener threw.
  static void dispatchTo(CoreEventListener& listener, const CoreEvent& event);

 private:
  void drain();

  Clock& _clock;
  QList<CoreEventListener*> _listeners;
  std::deque<CoreEvent> _queue;
  bool _scheduled = false;
};

inline CoreEventManager& coreEventManager() { return CoreEventManager::instance(); }

}  // namespace ov
