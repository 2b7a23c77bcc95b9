#pragma once
#include "toolkit/foundation/time.h"

#include <QPointF>
#include <QTransform>
#include <QtGlobal>
#include <qnamespace.h>

namespace tk {

enum class PointerDeviceKind { mouse, touch, stylus, invertedStylus, trackpad, unknown };
enum class PointerEventType { down, move, up, cancel, hover, enter, exit, scroll, panZoomStart, panZoomUpdate, panZoomEnd };

// Button bits, the same values as Qt's mouse buttons.
constexpr int kPrimaryButton = 0x01;
constexpr int kSecondaryButton = 0x02;
constexpr int kMiddleButton = 0x04;

// One pointer event in the host window's logical coordinates. The gestures module routes these
// through hit-test paths; mouse regions read hover events directly.
struct PointerEvent {
  PointerEventType type = PointerEventType::hover;
  int pointer = 0;
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  QPointF position;
  QPointF localPosition;  // filled per target when dispatched
  QTransform toLocal;     // window to the target's coordinates, set with localPosition
  QPointF delta;          // movement since the previous event of this pointer
  QPointF scrollDelta;
  // Trackpad pan-zoom: the pan of this update, and the scale since panZoomStart.
  QPointF pan;
  double scale = 1.0;
  int buttons = 0;
  // Keyboard modifiers held when the event happened (Shift+click extends a selection).
  Qt::KeyboardModifiers modifiers;
  double pressure = 0;
  Duration timeStamp{0};
};

}  // namespace tk
