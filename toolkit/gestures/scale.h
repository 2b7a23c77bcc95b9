#pragma once
#include "toolkit/gestures/recognizer.h"
#include "toolkit/gestures/velocity_tracker.h"

namespace tk {

struct ScaleStartDetails {
  QPointF focalPoint;
  int pointerCount = 0;
};
struct ScaleUpdateDetails {
  QPointF focalPoint, focalPointDelta;
  double scale = 1.0;
  int pointerCount = 0;
};
struct ScaleEndDetails {
  Velocity velocity;
  int pointerCount = 0;
};

// Pinch and pan with any number of pointers (or a trackpad's pan-zoom). The focal point is
// the pointers' centroid; the scale is their mean distance from it over the distance at start.
class ScaleGestureRecognizer final : public OneSequenceGestureRecognizer {
 public:
  std::function<void(const ScaleStartDetails&)> onStart;
  std::function<void(const ScaleUpdateDetails&)> onUpdate;
  std::function<void(const ScaleEndDetails&)> onEnd;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;

 private:
  void update();
  void restartBaseline();
  enum class State { ready, possible, accepted, started };
  State _state = State::ready;
  std::map<int, QPointF> _positions;
  std::map<int, VelocityTracker> _velocity;
  QPointF _focal, _initialFocal, _lastFocal;
  double _span = 0, _initialSpan = 0, _baseScale = 1.0, _trackpadScale = 1.0;
  PointerDeviceKind _kind = PointerDeviceKind::touch;
};

}  // namespace tk
