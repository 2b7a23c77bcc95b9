/*
 * Keeps callbacks per pointer and global ones, and calls them with the event mapped into each
 * route's own coordinates. The signal resolver beside it holds one scroll handler until it is
 * resolved.
 */
#include "toolkit/gestures/pointer_router.h"

#include <algorithm>

namespace tk {

RouteId PointerRouter::addRoute(int pointer, PointerRoute route, QTransform toLocal) {
  // Both kinds of route share this counter, which is raised first, so 0 is never handed out as an
  // id.
  _routes[pointer].push_back({++_next, std::move(route), toLocal});
  return _next;
}

void PointerRouter::removeRoute(int pointer, RouteId id) {
  auto it = _routes.find(pointer);
  if (it == _routes.end()) return;
  auto& v = it->second;
  v.erase(std::remove_if(v.begin(), v.end(), [id](const Entry& e) { return e.id == id; }), v.end());
  // hasRoutes only looks for the key, so an empty list must not stay behind.
  if (v.empty()) _routes.erase(it);
}

RouteId PointerRouter::addGlobalRoute(PointerRoute route) {
  _global.push_back({++_next, std::move(route), {}});
  return _next;
}

void PointerRouter::removeGlobalRoute(RouteId id) {
  _global.erase(std::remove_if(_global.begin(), _global.end(), [id](const Entry& e) { return e.id == id; }),
                _global.end());
}

bool PointerRouter::hasRoutes(int pointer) const { return _routes.count(pointer) != 0; }

void PointerRouter::dispatch(const Entry& e, const PointerEvent& event) {
  PointerEvent local = event;
  local.toLocal = e.toLocal;
  local.localPosition = e.toLocal.map(event.position);
  e.route(local);
}

void PointerRouter::route(const PointerEvent& event) {
  // Copies: a route may remove itself or others.
  if (auto it = _routes.find(event.pointer); it != _routes.end()) {
    const std::vector<Entry> copy = it->second;
    for (const Entry& e : copy) {
      // Looked up again for each entry, since a callback may have erased the whole list. If A
      // removes B and adds D while A, B and C are routed, A and C run now and D waits for the next
      // event.
      auto now = _routes.find(event.pointer);
      if (now == _routes.end()) break;
      if (std::any_of(now->second.begin(), now->second.end(), [&](const Entry& x) { return x.id == e.id; }))
        dispatch(e, event);
    }
  }
  // Copied after the pointer routes have run, so a global route they add already gets this event.
  const std::vector<Entry> global = _global;
  for (const Entry& e : global)
    if (std::any_of(_global.begin(), _global.end(), [&](const Entry& x) { return x.id == e.id; })) dispatch(e, event);
}

void PointerSignalResolver::registerHandler(const PointerEvent& event, std::function<void(const PointerEvent&)> h) {
  if (_first) return;
  _first = std::move(h);
  _event = event;
}

void PointerSignalResolver::resolve(const PointerEvent&) {
  if (!_first) return;
  auto h = std::move(_first);
  // Cleared before the call, so the handler can register again and the next signal starts with an
  // empty slot.
  _first = nullptr;
  h(_event);
}

}  // namespace tk
