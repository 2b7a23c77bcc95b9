#pragma once
#include "toolkit/gestures/pointer_event.h"

#include <QTransform>
#include <functional>
#include <map>
#include <vector>

namespace tk {

using PointerRoute = std::function<void(const PointerEvent&)>;
using RouteId = quint64;

// Sends the events of a pointer to the recognizers tracking it, then to global routes.
// Routes added or removed while routing take effect from the next event.
class PointerRouter final {
 public:
  RouteId addRoute(int pointer, PointerRoute route, QTransform toLocal = {});
  void removeRoute(int pointer, RouteId id);
  RouteId addGlobalRoute(PointerRoute route);
  void removeGlobalRoute(RouteId id);
  void route(const PointerEvent& event);
  bool hasRoutes(int pointer) const;

 private:
  struct Entry {
    RouteId id;
    PointerRoute route;
    QTransform toLocal;
  };
  void dispatch(const Entry& e, const PointerEvent& event);
  std::map<int, std::vector<Entry>> _routes;
  std::vector<Entry> _global;
  RouteId _next = 0;
};

// Scroll signals go to one handler only: the first target on the hit path that registers.
class PointerSignalResolver final {
 public:
  void registerHandler(const PointerEvent& event, std::function<void(const PointerEvent&)> handler);
  void resolve(const PointerEvent& event);

 private:
  std::function<void(const PointerEvent&)> _first;
  PointerEvent _event;
};

}  // namespace tk
