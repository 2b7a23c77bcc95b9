/*
 * Feeds each pointer event to the targets hit at its press, then to the router, and drives the
 * gesture arena around that. A press gets a fresh id and a stored path; moves reuse the path, and
 * the up or cancel takes it out again before the arena is swept.
 */
#include "toolkit/gestures/gesture_binding.h"

namespace tk {

GestureBinding& GestureBinding::instance() {
  static GestureBinding binding;
  return binding;
}

// _nextPointer keeps counting, so ids handed out before a reset do not come back.
void GestureBinding::reset() {
  _paths.clear();
  _gone.clear();
  _last.clear();
  _active.clear();
  _arena = GestureArenaManager();
  _router = PointerRouter();
}

void GestureBinding::forgetTarget(const HitTestTarget* target) {
  for (const auto& [pointer, path] : _paths)
    for (const HitTestEntry& e : path.path())
      if (e.target == target) {
        // One mark covers every stored path, because dispatch looks targets up by address; the
        // search can stop at the first match.
        _gone.insert(target);
        return;
      }
}

void GestureBinding::dispatch(const PointerEvent& event, const HitTestResult& path) {
  for (const HitTestEntry& e : path.path()) {
    if (!_gone.empty() && _gone.count(e.target)) continue;
    PointerEvent local = event;
    local.toLocal = e.transform;
    local.localPosition = e.transform.map(event.position);
    e.target->handleEvent(local, e);
  }
  _router.route(event);
}

void GestureBinding::handlePointerEvent(PointerEvent event) {
  const int raw = event.pointer;
  const bool starts = event.type == PointerEventType::down || event.type == PointerEventType::panZoomStart;
  // If touch 1000 is the first press it becomes 1, and its next press becomes 2. Hover and scroll
  // events with no press active keep the device id.
  if (starts) _active[raw] = ++_nextPointer;
  if (auto a = _active.find(raw); a != _active.end()) {
    event.pointer = a->second;
    if (event.type == PointerEventType::up || event.type == PointerEventType::cancel ||
        event.type == PointerEventType::panZoomEnd)
      _active.erase(a);
  } else if (event.type == PointerEventType::move || event.type == PointerEventType::up ||
             event.type == PointerEventType::cancel) {
    return;  // no down was seen for this pointer
  }
  const int p = event.pointer;
  // A delta supplied with the event is kept; otherwise it is worked out from the last position,
  // and a pointer's first event has none.
  if (event.delta.isNull() && _last.count(p)) event.delta = event.position - _last[p];
  _last[p] = event.position;
  switch (event.type) {
    case PointerEventType::down:
    case PointerEventType::panZoomStart: {
      HitTestResult result;
      if (hitTester) hitTester(result, event.position);
      // A new object may live where a freed one did.
      for (const HitTestEntry& e : result.path()) _gone.erase(e.target);
      // Stored before dispatching, so that forgetTarget can find the path if a handler frees one
      // of its targets.
      _paths[p] = result;
      dispatch(event, _paths[p]);
      _arena.close(p);
      break;
    }
    case PointerEventType::move:
    case PointerEventType::panZoomUpdate:
      if (auto it = _paths.find(p); it != _paths.end()) dispatch(event, it->second);
      else _router.route(event);
      break;
    case PointerEventType::up:
    case PointerEventType::cancel:
    case PointerEventType::panZoomEnd: {
      HitTestResult path;
      if (auto it = _paths.find(p); it != _paths.end()) {
        path = std::move(it->second);
        _paths.erase(it);
      }
      dispatch(event, path);
      // Other pointers' paths may still hold freed targets, so the marks stay until no path is
      // left.
      if (_paths.empty()) _gone.clear();
      _last.erase(p);
      _arena.sweep(p);
      break;
    }
    case PointerEventType::scroll: {
      HitTestResult result;
      if (hitTester) hitTester(result, event.position);
      dispatch(event, result);
      // Targets register their scroll handlers during the dispatch above, so the winner can only
      // be called after it.
      _signals.resolve(event);
      break;
    }
    default: {  // hover, enter, exit: mouse regions read these through the mouse tracker
      HitTestResult result;
      if (hitTester && event.type == PointerEventType::hover) hitTester(result, event.position);
      dispatch(event, result);
      break;
    }
  }
}

}  // namespace tk
