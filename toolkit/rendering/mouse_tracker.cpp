#include "toolkit/rendering/mouse_tracker.h"

#include <algorithm>

namespace tk {

std::set<const RenderMouseRegion*>& liveMouseRegions() {
  static std::set<const RenderMouseRegion*> s;
  return s;
}

void MouseTracker::handleEvent(const PointerEvent& event) {
  if (event.kind != PointerDeviceKind::mouse) return;
  if (event.type == PointerEventType::exit) {
    PointerEvent e = event;
    for (auto* r : _regions)
      if (liveMouseRegions().count(r) && r->onExit) r->onExit(e);
    _regions.clear();
    _hasPointer = false;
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
  std::vector<RenderMouseRegion*> now;
  std::vector<QTransform> transforms;
  for (const auto& entry : result.path()) {
    if (auto* r = dynamic_cast<RenderMouseRegion*>(entry.target)) {
      if (!r->validForMouseTracker || !r->attached()) continue;
      now.push_back(r);
      transforms.push_back(entry.transform);
    }
  }
  auto contains = [](const std::vector<RenderMouseRegion*>& v, RenderMouseRegion* r) {
    return std::find(v.begin(), v.end(), r) != v.end();
  };
  auto old = std::move(_regions);
  _regions = now;
  for (auto* r : old) {
    if (!contains(now, r) && liveMouseRegions().count(r) && r->onExit) {
      PointerEvent e = event;
      e.type = PointerEventType::exit;
      r->onExit(e);
    }
  }
  // Enter outermost first, like the pointer crossing into nested regions.
  for (size_t i = now.size(); i-- > 0;) {
    RenderMouseRegion* r = now[i];
    if (!contains(old, r) && r->onEnter) {
      PointerEvent e = event;
      e.type = PointerEventType::enter;
      e.localPosition = transforms[i].map(event.position);
      r->onEnter(e);
    }
  }
  if (!fromFrame && (event.type == PointerEventType::hover || event.type == PointerEventType::move)) {
    for (size_t i = 0; i < now.size(); ++i) {
      if (!liveMouseRegions().count(now[i]) || !now[i]->onHover) continue;
      PointerEvent e = event;
      e.localPosition = transforms[i].map(event.position);
      now[i]->onHover(e);
    }
  }
  MouseCursor c = MouseCursor::basic;
  for (auto* r : now) {
    if (r->cursor != MouseCursor::defer) {
      c = r->cursor;
      break;
    }
  }
  if (c != _cursor) {
    _cursor = c;
    if (onCursorChanged) onCursorChanged(c);
  }
}

}  // namespace tk
