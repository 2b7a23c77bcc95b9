/*
 * Recognizes a press that outlasts the deadline and then reports its moves until the lift. The
 * base class tracks the primary pointer, while _accepted records that the deadline has passed and
 * _sentDown that the press was announced. Together they decide whether an ending is reported as an
 * end or a cancel.
 */
#include "toolkit/gestures/long_press.h"

namespace tk {

LongPressGestureRecognizer::LongPressGestureRecognizer(Duration duration, int button) : _button(button) {
  deadline = duration;
  postAcceptSlopTolerance.reset();
}

bool LongPressGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  // The match is exact: with the primary button (1) wanted, primary and secondary together (3) are
  // refused.
  return down.buttons == _button && PrimaryPointerGestureRecognizer::isPointerAllowed(down);
}

void LongPressGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  // A further pointer during a press must not clear the flags of the press under way.
  if (_state == GestureRecognizerState::ready) {
    preAcceptSlopTolerance = computeHitSlop(down.kind, gestureSettings);
    _accepted = false;
    _sentDown = false;
  }
  PrimaryPointerGestureRecognizer::addAllowedPointer(down);
  if (!_sentDown && _primaryPointer == down.pointer) {
    _sentDown = true;
    if (onLongPressDown) onLongPressDown({down.position, down.localPosition, {}});
  }
}

void LongPressGestureRecognizer::didExceedDeadline() {
  // Set before resolving, because rejectGesture reads this flag to decide whether to report a
  // cancel.
  _accepted = true;
  // The press is the long press's now: moving on past the slop drags it, as the move updates tell.
  _primaryAccepted = true;
  resolve(GestureDisposition::accepted);
  if (onLongPressStart) onLongPressStart({_initialPosition, _initialLocal, {}});
  if (onLongPress) onLongPress();
}

void LongPressGestureRecognizer::handlePrimaryPointer(const PointerEvent& e) {
  if (e.type == PointerEventType::up) {
    if (_accepted) {
      if (onLongPressEnd) onLongPressEnd({e.position, e.localPosition, e.position - _initialPosition});
      if (onLongPressUp) onLongPressUp();
    } else {
      resolve(GestureDisposition::rejected);
    }
    _accepted = false;
  } else if (e.type == PointerEventType::cancel) {
    // _accepted is still unchanged here, so rejectGesture stays silent for a started long press
    // and the next line reports its cancel once.
    resolve(GestureDisposition::rejected);
    if (_accepted && onLongPressCancel) onLongPressCancel();
    _accepted = false;
  } else if (e.type == PointerEventType::move && _accepted) {
    if (onLongPressMoveUpdate) onLongPressMoveUpdate({e.position, e.localPosition, e.position - _initialPosition});
  }
}

void LongPressGestureRecognizer::acceptGesture(int pointer) {
  // Winning the arena early (alone in it) does not end the wait: the press must still last.
  (void)pointer;
}

void LongPressGestureRecognizer::rejectGesture(int pointer) {
  // Read before the base call, which may change the state being tested.
  const bool wasPossible = _state == GestureRecognizerState::possible && _primaryPointer == pointer;
  PrimaryPointerGestureRecognizer::rejectGesture(pointer);
  if (wasPossible && _sentDown && !_accepted && onLongPressCancel) onLongPressCancel();
}

}  // namespace tk
