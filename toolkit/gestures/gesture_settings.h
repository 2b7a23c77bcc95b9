#pragma once
#include "toolkit/foundation/time.h"
#include "toolkit/gestures/pointer_event.h"

#include <optional>

namespace tk {

// Distances in logical pixels, times on the scheduler's clock.
constexpr double kTouchSlop = 18.0;
constexpr double kPanSlop = 36.0;
constexpr double kPrecisePointerHitSlop = 1.0;
constexpr double kPrecisePointerPanSlop = 2.0;
constexpr double kDoubleTapSlop = 100.0;
constexpr double kMinFlingVelocity = 50.0;  // px/s
constexpr double kMaxFlingVelocity = 8000.0;
constexpr Duration kPressTimeout = 100ms;
constexpr Duration kDoubleTapTimeout = 300ms;
constexpr Duration kDoubleTapMinTime = 40ms;
constexpr Duration kLongPressTimeout = 500ms;

// What the platform says about its pointing devices; a missing slop means unknown.
struct DeviceGestureSettings {
  std::optional<double> touchSlop;
  double panSlop() const { return touchSlop ? *touchSlop * 2 : kPanSlop; }
  bool operator==(const DeviceGestureSettings&) const = default;
};

// How far a pointer may move before a press stops being a tap (and a drag may begin).
inline double computeHitSlop(PointerDeviceKind kind, const std::optional<DeviceGestureSettings>& s) {
  if (kind == PointerDeviceKind::mouse) return kPrecisePointerHitSlop;
  return s && s->touchSlop ? *s->touchSlop : kTouchSlop;
}
inline double computePanSlop(PointerDeviceKind kind, const std::optional<DeviceGestureSettings>& s) {
  if (kind == PointerDeviceKind::mouse) return kPrecisePointerPanSlop;
  return s ? s->panSlop() : kPanSlop;
}

}  // namespace tk
