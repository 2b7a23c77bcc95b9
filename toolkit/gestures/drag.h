#pragma once
#include "toolkit/gestures/recognizer.h"
#include "toolkit/gestures/velocity_tracker.h"

namespace tk {

struct DragDownDetails {
  QPointF globalPosition, localPosition;
  Qt::KeyboardModifiers modifiers;  // held at the press
};
struct DragStartDetails {
  QPointF globalPosition, localPosition;
  Duration sourceTimeStamp{0};
  PointerDeviceKind kind = PointerDeviceKind::mouse;
};
struct DragUpdateDetails {
  QPointF delta;  // along the recognizer's axis only (the other component is 0)
  std::optional<double> primaryDelta;
  QPointF globalPosition, localPosition;
  Duration sourceTimeStamp{0};
};
struct DragEndDetails {
  Velocity velocity;
  std::optional<double> primaryVelocity;
};

enum class DragAxis { horizontal, vertical, free };
// Where the drag reports its start: at the down position or where it won the arena.
enum class DragStartBehavior { down, start };

// A pointer that moves past the slop along its axis. The accept test can be replaced
// (acceptTest) so a drag may claim earlier or later than the slop.
class DragGestureRecognizer : public OneSequenceGestureRecognizer {
 public:
  explicit DragGestureRecognizer(DragAxis axis) : _axis(axis) {}
  std::function<void(const DragDownDetails&)> onDown;
  std::function<void(const DragStartDetails&)> onStart;
  std::function<void(const DragUpdateDetails&)> onUpdate;
  std::function<void(const DragEndDetails&)> onEnd;
  std::function<void()> onCancel;
  DragStartBehavior dragStartBehavior = DragStartBehavior::start;
  int allowedButtons = kPrimaryButton;
  std::optional<double> minFlingDistance, minFlingVelocity, maxFlingVelocity;
  // Given the movement so far along the axis (or its length for pan), the device kind and the
  // slop, true when the drag should claim the pointer.
  std::function<bool(double globalDistanceMoved, PointerDeviceKind kind, double slop)> acceptTest;

  bool isPointerAllowed(const PointerEvent& down) const override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;
  DragAxis axis() const { return _axis; }

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& event) override;
  void didStopTrackingLastPointer(int pointer) override;
  virtual bool hasSufficientGlobalDistanceToAccept(PointerDeviceKind kind) const;
  double slopFor(PointerDeviceKind kind) const;

 private:
  enum class State { ready, possible, accepted };
  QPointF onAxis(QPointF p) const;
  std::optional<double> primaryOf(QPointF p) const;
  void checkStart(const PointerEvent& at);
  void checkEnd(int pointer);
  DragAxis _axis;
  State _state = State::ready;
  QPointF _initialPosition, _initialLocal, _pendingDelta;
  double _globalDistanceMoved = 0;
  PointerDeviceKind _kind = PointerDeviceKind::mouse;
  Duration _lastTime{0};
  bool _stoppedBeforeEnd = false;
  std::map<int, VelocityTracker> _velocity;
  std::set<int> _accepted;
};

class HorizontalDragGestureRecognizer final : public DragGestureRecognizer {
 public:
  HorizontalDragGestureRecognizer() : DragGestureRecognizer(DragAxis::horizontal) {}
};
class VerticalDragGestureRecognizer final : public DragGestureRecognizer {
 public:
  VerticalDragGestureRecognizer() : DragGestureRecognizer(DragAxis::vertical) {}
};
class PanGestureRecognizer final : public DragGestureRecognizer {
 public:
  PanGestureRecognizer() : DragGestureRecognizer(DragAxis::free) {}
};

}  // namespace tk
