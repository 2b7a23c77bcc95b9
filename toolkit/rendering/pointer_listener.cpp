/*
 * Picks the callback that matches an event's type, and works out the size the box takes when there
 * is no child to measure.
 */
#include "toolkit/rendering/pointer_listener.h"

namespace tk {

void RenderPointerListener::handleEvent(const PointerEvent& e, const HitTestEntry&) {
  const Callback* cb = nullptr;
  switch (e.type) {
    case PointerEventType::down: cb = &onPointerDown; break;
    case PointerEventType::move: cb = &onPointerMove; break;
    case PointerEventType::up: cb = &onPointerUp; break;
    case PointerEventType::cancel: cb = &onPointerCancel; break;
    case PointerEventType::hover: cb = &onPointerHover; break;
    case PointerEventType::scroll: cb = &onPointerSignal; break;
    case PointerEventType::panZoomStart: cb = &onPointerPanZoomStart; break;
    case PointerEventType::panZoomUpdate: cb = &onPointerPanZoomUpdate; break;
    case PointerEventType::panZoomEnd: cb = &onPointerPanZoomEnd; break;
    default: break;
  }
  // An event type without a case leaves the pointer null, and calling an unset std::function would
  // throw, so both are tested.
  if (cb && *cb) (*cb)(e);
}

QSizeF RenderPointerListener::computeDryLayout(const BoxConstraints& c) {
  if (_child) return RenderProxyBox::computeDryLayout(c);
  // Each axis is settled alone: width 0 to 300 with unbounded height from 20 gives 300 by 20.
  return {c.hasBoundedWidth() ? c.maxWidth : c.minWidth, c.hasBoundedHeight() ? c.maxHeight : c.minHeight};
}

}  // namespace tk
