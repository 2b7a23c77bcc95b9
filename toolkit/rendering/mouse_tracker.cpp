/*
 * Turns mouse input into enter, hover, exit and cursor callbacks by comparing the annotations a
 * new hit test finds with those entered before. Events other than exit go through handleEvent to
 * update, and updateAllDevices replays the last of them after the tree may have moved. The new
 * entered list is stored before any callback runs, so code called from here sees the current
 * state.
 */
#include "toolkit/rendering/mouse_tracker.h"

#include <algorithm>

namespace tk {

namespace {
// Callbacks may destroy annotations (their own or others'); every call checks first.
bool alive(const MouseTrackerAnnotation* a) { return liveMouseTrackerAnnotations().count(a) > 0; }
}  // namespace

void MouseTracker::handleEvent(const PointerEvent& event) {
  if (event.kind != PointerDeviceKind::mouse) return;
  if (event.type == PointerEventType::exit) {
    // Emptied before the callbacks, so an event sent from inside onMouseExit finds nothing entered
    // and causes no second exit.
    const auto entered = std::move(_entered);
    _entered.clear();
    _hasPointer = false;
    for (auto* a : entered)
      if (alive(a)) a->onMouseExit(event);
    return;
  }
  _hasPointer = true;
  update(event, false);
}

void MouseTracker::updateAllDevices() {
  if (_hasPointer) update(_last, true);
}

void MouseTracker::update(const PointerEvent& event, bool fromFrame) {
  _last = event;
  HitTestResult result;
  _hitTest(result, event.position);
  std::vector<MouseTrackerAnnotation*> now;
  std::vector<QTransform> transforms;
  for (const auto& entry : result.path()) {
    auto* a = dynamic_cast<MouseTrackerAnnotation*>(entry.target);
    if (!a || !a->validForMouseTracker()) continue;
    if (auto* ro = dynamic_cast<RenderObject*>(entry.target); ro && !ro->attached()) continue;
    // A target can be on the path twice; its first, deepest entry supplies the transform.
    if (std::find(now.begin(), now.end(), a) != now.end()) continue;
    now.push_back(a);
    transforms.push_back(entry.transform);
  }
  auto contains = [](const std::vector<MouseTrackerAnnotation*>& v, MouseTrackerAnnotation* a) {
    return std::find(v.begin(), v.end(), a) != v.end();
  };
  // Exits go out before enters. With old {B, A} and now {C, A}, B exits, C enters and A hears
  // neither.
  const auto old = std::move(_entered);
  _entered = now;
  for (auto* a : old) {
    if (!contains(now, a) && alive(a)) {
      PointerEvent e = event;
      e.type = PointerEventType::exit;
      a->onMouseExit(e);
    }
  }
  // Enter outermost first, like the pointer crossing into nested regions.
  for (size_t i = now.size(); i-- > 0;) {
    MouseTrackerAnnotation* a = now[i];
    if (!contains(old, a) && alive(a)) {
      PointerEvent e = event;
      e.type = PointerEventType::enter;
      e.localPosition = transforms[i].map(event.position);
      a->onMouseEnter(e);
    }
  }
  // A frame recheck sends no hover, since the pointer itself did not move.
  if (!fromFrame && (event.type == PointerEventType::hover || event.type == PointerEventType::move)) {
    for (size_t i = 0; i < now.size(); ++i) {
      if (!alive(now[i])) continue;
      PointerEvent e = event;
      e.localPosition = transforms[i].map(event.position);
      now[i]->onMouseHover(e);
    }
  }
  MouseCursor c = MouseCursor::basic;
  // The list is deepest first, so the innermost annotation that does not defer wins.
  for (auto* a : now) {
    if (!alive(a)) continue;
    const MouseCursor wanted = a->mouseCursor();
    if (wanted != MouseCursor::defer) {
      c = wanted;
      break;
    }
  }
  if (c != _cursor) {
    _cursor = c;
    if (onCursorChanged) onCursorChanged(c);
  }
}

}  // namespace tk
