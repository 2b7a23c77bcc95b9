#pragma once
#include "toolkit/foundation/time.h"

#include <QPointF>
#include <QtGlobal>

namespace tk {

enum class PointerDeviceKind { mouse, touch, stylus, trackpad, unknown };
enum class PointerEventType { down, move, up, cancel, hover, enter, exit, scroll, panZoomStart, panZoomUpdate, panZoomEnd };

// One pointer event in the host window's logical coordinates. The gestures module routes these
// through hit-test paths; mouse regions read hover events directly.
struct PointerEvent {
  PointerEventType type = PointerEventType::hover;
  int pointer = 0;
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  QPointF position;
  QPointF localPosition;  // filled per target when dispatched
  QPointF delta;
  QPointF scrollDelta;
  int buttons = 0;
  Duration timeStamp{0};
};

}  // namespace tk
