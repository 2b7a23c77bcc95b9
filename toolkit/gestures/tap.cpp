/*
 * Recognizes single and double taps by combining pointer events with arena decisions, which can
 * arrive in either order. A single tap needs both an up and a won arena: handlePrimaryPointer
 * records the up, acceptGesture records the win, and whichever comes second completes the tap
 * through checkUp. The double tap follows each press in _trackers, moves the first finished one to
 * _firstTap and holds its arena until a second tap, a timeout or a rejection settles it. Both
 * clear their own state before resolving or reporting completion where a callback could come back
 * in.
 */
#include "toolkit/gestures/tap.h"

#include "toolkit/gestures/gesture_binding.h"

#include <QLineF>

namespace tk {

namespace {
TapDetails details(const PointerEvent& e) { return {e.position, e.localPosition, e.kind, e.buttons, e.modifiers}; }
}  // namespace

bool TapGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  // The buttons must match exactly, so a press with both held is refused. Without a callback for
  // its button the tap stays out of the arena and does not compete.
  if (down.buttons == kPrimaryButton) {
    if (!onTapDown && !onTapUp && !onTap && !onTapCancel) return false;
  } else if (down.buttons == kSecondaryButton) {
    if (!onSecondaryTapDown && !onSecondaryTapUp && !onSecondaryTap && !onSecondaryTapCancel) return false;
  } else {
    return false;
  }
  return PrimaryPointerGestureRecognizer::isPointerAllowed(down);
}

void TapGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  // A new press gives up an earlier tap still waiting for its (held) arena.
  if (_state == GestureRecognizerState::possible && _up && trackedPointers().empty()) {
    reset();
    _state = GestureRecognizerState::ready;
    _primaryPointer.reset();
  }
  // Has to run before the base call, which leaves the ready state. A second finger during a press
  // therefore changes neither _down nor the slop.
  if (_state == GestureRecognizerState::ready) {
    const double slop = computeHitSlop(down.kind, gestureSettings);
    preAcceptSlopTolerance = postAcceptSlopTolerance = slop;
    _down = down;
    _up.reset();
  }
  PrimaryPointerGestureRecognizer::addAllowedPointer(down);
}

void TapGestureRecognizer::handlePrimaryPointer(const PointerEvent& e) {
  if (e.type == PointerEventType::up) {
    _up = e;
    checkUp();
  } else if (e.type == PointerEventType::cancel) {
    resolve(GestureDisposition::rejected);
    // If the rejection above has already come back through rejectGesture, reset has cleared
    // _sentTapDown and the cancel is not reported twice.
    if (_sentTapDown) checkCancel();
    reset();
  } else if (e.type == PointerEventType::move && _down && e.buttons != _down->buttons) {
    resolve(GestureDisposition::rejected);
    stopTrackingPointer(e.pointer);
  }
}

void TapGestureRecognizer::didExceedDeadline() { checkDown(); }

void TapGestureRecognizer::acceptGesture(int pointer) {
  PrimaryPointerGestureRecognizer::acceptGesture(pointer);
  if (_primaryPointer && pointer == *_primaryPointer) {
    // A quick tap can be released before the deadline, with no down reported yet. Reporting it
    // here keeps the order down, up, tap; _wonArena must then be set before checkUp, which returns
    // without it.
    checkDown();
    _wonArena = true;
    checkUp();
  }
}

void TapGestureRecognizer::rejectGesture(int pointer) {
  const bool mine = _primaryPointer && pointer == *_primaryPointer;
  PrimaryPointerGestureRecognizer::rejectGesture(pointer);
  if (mine) {
    if (_sentTapDown) checkCancel();
    reset();
    // With the pointer already lifted, no further stop will come to restore the ready state, so it
    // is done here. Otherwise the recognizer stays defunct until the last pointer stops.
    if (trackedPointers().empty()) {
      _state = GestureRecognizerState::ready;
      _primaryPointer.reset();
    }
  }
}

void TapGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  // An up that has not won keeps the tap alive until the sweep decides.
  const bool keep = _up && !_wonArena && _state == GestureRecognizerState::possible;
  PrimaryPointerGestureRecognizer::didStopTrackingLastPointer(pointer);
  if (keep) {
    _primaryPointer = pointer;
    _state = GestureRecognizerState::possible;
  } else if (!_up) {
    // Dropped before its up (slid past the slop after winning): a reported down is cancelled.
    if (_sentTapDown) checkCancel();
    reset();
  }
}

void TapGestureRecognizer::checkDown() {
  if (_sentTapDown || !_down) return;
  _sentTapDown = true;
  const TapDetails d = details(*_down);
  if (_down->buttons == kPrimaryButton) {
    if (onTapDown) onTapDown(d);
  } else if (onSecondaryTapDown) {
    onSecondaryTapDown(d);
  }
}

void TapGestureRecognizer::checkUp() {
  if (!_wonArena || !_up || !_down) return;
  // Position and modifiers come from the release but the button from the press. Both are copied
  // out because reset clears the events, and the callbacks then find the recognizer ready for a
  // new tap.
  const TapDetails d = details(*_up);
  const int buttons = _down->buttons;
  reset();
  _state = GestureRecognizerState::ready;
  _primaryPointer.reset();
  if (buttons == kPrimaryButton) {
    if (onTapUp) onTapUp(d);
    if (onTap) onTap();
  } else {
    if (onSecondaryTapUp) onSecondaryTapUp(d);
    if (onSecondaryTap) onSecondaryTap();
  }
}

void TapGestureRecognizer::checkCancel() {
  // Callers must run this before reset, since the press decides which cancel callback is used.
  if (!_down) return;
  if (_down->buttons == kPrimaryButton) {
    if (onTapCancel) onTapCancel();
  } else if (onSecondaryTapCancel) {
    onSecondaryTapCancel();
  }
}

void TapGestureRecognizer::reset() {
  _sentTapDown = false;
  _wonArena = false;
  _up.reset();
  _down.reset();
}

// ---- double tap

DoubleTapGestureRecognizer::~DoubleTapGestureRecognizer() { clearTrackers(); }

bool DoubleTapGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  if (!_firstTap && down.buttons != kPrimaryButton) return false;
  if (!onDoubleTap && !onDoubleTapDown && !onDoubleTapCancel) return false;
  return GestureRecognizer::isPointerAllowed(down);
}

void DoubleTapGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  if (_firstTap) {
    // The distance check is strict, so a second press exactly at the slop still counts; the time
    // is measured from down to down. A press that fails is not tracked and does not start a new
    // double tap.
    if (QLineF(_firstTap->initial, down.position).length() > kDoubleTapSlop ||
        down.timeStamp - _firstTap->downTime < kDoubleTapMinTime) {
      reset();  // the first tap stands alone
      return;
    }
    if (onDoubleTapDown) onDoubleTapDown(TapDetails{down.position, down.localPosition, down.kind, down.buttons, down.modifiers});
  }
  track(down);
}

void DoubleTapGestureRecognizer::track(const PointerEvent& down) {
  // Only the second press has to beat the timeout, not its release. After a first release at 200
  // ms the 300 ms timer would end at 500; a press at 450 stops it, and a release at 600 still
  // completes the double tap.
  _doubleTapTimer.cancel();
  auto& b = GestureBinding::instance();
  Tracked t{down.pointer, down.position, down.timeStamp, b.arena().add(down.pointer, this), 0};
  t.route = b.router().addRoute(down.pointer, [this](const PointerEvent& e) { handleEvent(e); });
  _trackers[down.pointer] = t;
}

void DoubleTapGestureRecognizer::handleEvent(const PointerEvent& e) {
  auto it = _trackers.find(e.pointer);
  if (it == _trackers.end()) return;
  // Works on a copy because registering the tap erases the map element.
  Tracked t = it->second;
  if (e.type == PointerEventType::up) {
    if (!_firstTap) registerFirstTap(t);
    else registerSecondTap(t);
  } else if (e.type == PointerEventType::move) {
    if (QLineF(t.initial, e.position).length() > computeHitSlop(e.kind, gestureSettings)) reject(it->second);
  } else if (e.type == PointerEventType::cancel) {
    reject(it->second);
  }
}

void DoubleTapGestureRecognizer::registerFirstTap(Tracked t) {
  _doubleTapTimer.start(kDoubleTapTimeout, [this] { reset(); });
  GestureBinding::instance().arena().hold(t.pointer);
  stopTracking(t);
  _trackers.erase(t.pointer);
  // Stored after stopTracking, so the kept copy has route 0 while its arena entry stays open for
  // the later decision.
  _firstTap = t;
}

void DoubleTapGestureRecognizer::registerSecondTap(Tracked t) {
  Tracked first = *_firstTap;
  // Both entries are accepted before the hold is released; released first, the arena could go to a
  // competing tap.
  first.entry.resolve(GestureDisposition::accepted);
  t.entry.resolve(GestureDisposition::accepted);
  GestureBinding::instance().arena().release(first.pointer);
  stopTracking(t);
  _trackers.erase(t.pointer);
  _firstTap.reset();
  clearTrackers();
  if (onDoubleTap) onDoubleTap();
}

void DoubleTapGestureRecognizer::reject(Tracked& t) {
  // t refers into _trackers, so it is copied before the erase. Erasing before resolving also means
  // that a rejectGesture call coming back finds no tracker.
  Tracked copy = t;
  _trackers.erase(t.pointer);
  stopTracking(copy);
  copy.entry.resolve(GestureDisposition::rejected);
  if (_firstTap && _trackers.empty()) reset();
}

void DoubleTapGestureRecognizer::rejectGesture(int pointer) {
  auto it = _trackers.find(pointer);
  if (it != _trackers.end()) {
    Tracked t = it->second;
    // The entry is not resolved here, since the arena has already decided against this pointer.
    _trackers.erase(it);
    stopTracking(t);
    if (_firstTap && onDoubleTapCancel) onDoubleTapCancel();
  }
  if (_firstTap && _firstTap->pointer == pointer) {
    _firstTap.reset();
    _doubleTapTimer.cancel();
  }
}

void DoubleTapGestureRecognizer::stopTracking(Tracked& t) {
  // Route 0 means no route, which makes a repeated call harmless.
  if (t.route) GestureBinding::instance().router().removeRoute(t.pointer, t.route);
  t.route = 0;
}

void DoubleTapGestureRecognizer::reset() {
  _doubleTapTimer.cancel();
  if (_firstTap) {
    Tracked first = *_firstTap;
    // Cancel is reported only while a second press is in progress; a first tap that merely times
    // out ends silently.
    if (!_trackers.empty() && onDoubleTapCancel) onDoubleTapCancel();
    _firstTap.reset();
    // Rejected before the release, so this recognizer is out of the running when the held arena is
    // freed for the others.
    first.entry.resolve(GestureDisposition::rejected);
    GestureBinding::instance().arena().release(first.pointer);
  }
  clearTrackers();
}

void DoubleTapGestureRecognizer::clearTrackers() {
  // Moved out first because resolving can call rejectGesture, which erases from _trackers and
  // would disturb the loop.
  auto trackers = std::move(_trackers);
  _trackers.clear();
  for (auto& [p, t] : trackers) {
    stopTracking(t);
    t.entry.resolve(GestureDisposition::rejected);
  }
}

void DoubleTapGestureRecognizer::dispose() {
  // Gives up a held first tap and releases its arena before the arena forgets this recognizer.
  reset();
  GestureRecognizer::dispose();
}

}  // namespace tk
