#pragma once
#include "toolkit/gestures/recognizer.h"

namespace tk {

struct LongPressDetails {
  QPointF globalPosition, localPosition;
  QPointF offsetFromOrigin;  // for move updates and the end
};

// A press held for 500 ms (by default) without drifting past the slop; the pointer may then
// move freely until it is lifted.
class LongPressGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  explicit LongPressGestureRecognizer(Duration duration = kLongPressTimeout, int button = kPrimaryButton);
  std::function<void(const LongPressDetails&)> onLongPressDown, onLongPressStart, onLongPressMoveUpdate,
      onLongPressEnd;
  std::function<void()> onLongPress, onLongPressUp, onLongPressCancel;
  bool isPointerAllowed(const PointerEvent& down) const override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handlePrimaryPointer(const PointerEvent& event) override;
  void didExceedDeadline() override;

 private:
  int _button;
  bool _accepted = false;
  bool _sentDown = false;
};

}  // namespace tk
