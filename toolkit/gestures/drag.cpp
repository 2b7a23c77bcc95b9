/*
 * Turns the events of tracked pointers into drag callbacks along one axis or both. A press takes
 * the state from ready to possible, where moves add up in _pendingDelta until the distance test
 * passes and the recognizer resolves itself as accepted. acceptGesture then reports the start, and
 * later moves go straight out as updates. When the last pointer stops, didStopTrackingLastPointer
 * ends or cancels the drag and returns to ready.
 */
#include "toolkit/gestures/drag.h"

#include <QLineF>
#include <cmath>

namespace tk {

namespace {
// A pointer with no move for this long counts as stopped.
constexpr Duration kAssumeStopped = 40ms;
}  // namespace

bool DragGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  // Buttons are checked for down events only, so a panZoomStart without buttons still reaches the
  // base check.
  if (!(down.buttons & allowedButtons) && down.type == PointerEventType::down) return false;
  return OneSequenceGestureRecognizer::isPointerAllowed(down);
}

QPointF DragGestureRecognizer::onAxis(QPointF p) const {
  switch (_axis) {
    case DragAxis::horizontal: return {p.x(), 0};
    case DragAxis::vertical: return {0, p.y()};
    default: return p;
  }
}

std::optional<double> DragGestureRecognizer::primaryOf(QPointF p) const {
  if (_axis == DragAxis::horizontal) return p.x();
  if (_axis == DragAxis::vertical) return p.y();
  return std::nullopt;
}

double DragGestureRecognizer::slopFor(PointerDeviceKind kind) const {
  // A pan needs twice the distance: it competes with both axes.
  return _axis == DragAxis::free ? computePanSlop(kind, gestureSettings) : computeHitSlop(kind, gestureSettings);
}

bool DragGestureRecognizer::hasSufficientGlobalDistanceToAccept(PointerDeviceKind kind) const {
  if (acceptTest) return acceptTest(_globalDistanceMoved, kind, slopFor(kind));
  // The distance is signed on a single axis, so its size is compared. The test is strict: with a
  // slop of 18, a move of 18 does not claim the pointer and 18.5 does.
  return std::abs(_globalDistanceMoved) > slopFor(kind);
}

void DragGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  startTrackingPointer(down);
  _velocity[down.pointer].addPosition(down.timeStamp, down.position);
  // Only the first pointer sets the origin and clears the distance; one that joins a running drag
  // resolves as accepted without passing the slop itself.
  if (_state == State::ready) {
    _state = State::possible;
    _initialPosition = down.position;
    _initialLocal = down.localPosition;
    _pendingDelta = {};
    _globalDistanceMoved = 0;
    _kind = down.kind;
    _lastTime = down.timeStamp;
    if (onDown) onDown({down.position, down.localPosition, down.modifiers});
  } else if (_state == State::accepted) {
    resolve(GestureDisposition::accepted);
  }
}

void DragGestureRecognizer::handleEvent(const PointerEvent& e) {
  if (e.type == PointerEventType::move || e.type == PointerEventType::panZoomUpdate) {
    if (e.type == PointerEventType::move && !(e.buttons & allowedButtons)) {
      stopTrackingPointer(e.pointer);
      return;
    }
    _velocity[e.pointer].addPosition(e.timeStamp, e.position);
    const QPointF delta = e.delta;
    _lastTime = e.timeStamp;
    if (_state == State::accepted) {
      if (onUpdate) onUpdate({onAxis(delta), primaryOf(delta), e.position, e.localPosition, e.timeStamp});
    } else {
      _pendingDelta += delta;
      const QPointF moved = onAxis(_pendingDelta);
      // This is net movement, not path length: 10 right and 10 back gives 0. primaryOf has a value
      // here because the free axis takes the other branch.
      _globalDistanceMoved = _axis == DragAxis::free ? QLineF(QPointF(), moved).length() : *primaryOf(moved);
      if (hasSufficientGlobalDistanceToAccept(e.kind)) {
        _accepted.insert(e.pointer);
        resolve(GestureDisposition::accepted);
      }
    }
  }
  if (e.type == PointerEventType::up || e.type == PointerEventType::cancel || e.type == PointerEventType::panZoomEnd) {
    // A pointer held still before it lifts has stopped: its last moves are no fling.
    _stoppedBeforeEnd = e.type == PointerEventType::up && e.timeStamp - _lastTime > kAssumeStopped;
    if (_state == State::possible && e.type != PointerEventType::up) resolvePointer(e.pointer, GestureDisposition::rejected);
    // _stoppedBeforeEnd must be set by now, since checkEnd reads it once the last pointer stops.
    // With the last move at 100 ms, a lift at 140 ms may still fling and one at 141 ms does not.
    stopTrackingPointer(e.pointer);
  }
}

void DragGestureRecognizer::acceptGesture(int pointer) {
  (void)pointer;
  if (_state == State::accepted) return;
  _state = State::accepted;
  const QPointF delta = _pendingDelta;
  _pendingDelta = {};
  QPointF at = _initialPosition, atLocal = _initialLocal;
  // Take a horizontal drag pressed at (100, 50) and moved by (20, 5). With start it begins at
  // (120, 50) and the 20 is not sent; with down it begins at (100, 50) and the 20 follows as a
  // first update.
  if (dragStartBehavior == DragStartBehavior::start) {
    at += onAxis(delta);
    atLocal += onAxis(delta);
  }
  if (onStart) onStart({at, atLocal, _lastTime, _kind});
  if (dragStartBehavior == DragStartBehavior::down && !onAxis(delta).isNull() && onUpdate)
    onUpdate({onAxis(delta), primaryOf(delta), _initialPosition + delta, _initialLocal + delta, _lastTime});
}

void DragGestureRecognizer::rejectGesture(int pointer) {
  _accepted.erase(pointer);
  stopTrackingPointer(pointer);
}

void DragGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  if (_state == State::possible) {
    resolve(GestureDisposition::rejected);
    if (onCancel) onCancel();
  } else if (_state == State::accepted) {
    // Must run before the clearing below, because it reads the velocity samples of the pointer
    // that stopped last.
    checkEnd(pointer);
  }
  _velocity.clear();
  _accepted.clear();
  _state = State::ready;
}

void DragGestureRecognizer::checkEnd(int pointer) {
  if (!onEnd) return;
  auto it = _velocity.find(pointer);
  DragEndDetails d;
  if (it != _velocity.end() && _stoppedBeforeEnd) {
    // Mapping a zero point gives 0 on a single axis but no value for a free drag.
    d.primaryVelocity = primaryOf(QPointF());
  } else if (it != _velocity.end()) {
    auto est = it->second.getVelocityEstimate();
    const double minV = minFlingVelocity.value_or(kMinFlingVelocity);
    const double maxV = maxFlingVelocity.value_or(kMaxFlingVelocity);
    const double minD = minFlingDistance.value_or(slopFor(_kind));
    if (est) {
      const QPointF v = onAxis(est->pixelsPerSecond);
      const QPointF off = onAxis(est->offset);
      const double speed = QLineF(QPointF(), v).length();
      const double dist = QLineF(QPointF(), off).length();
      // Both limits must be passed. With the defaults, a horizontal touch drag at 600 px/s flings
      // over 30 px, but over 10 px it misses the slop of 18 and ends with a primary velocity of 0.
      if (speed > minV && dist > minD) {
        d.velocity = Velocity{v}.clampMagnitude(minV, maxV);
        d.primaryVelocity = primaryOf(d.velocity.pixelsPerSecond);
      } else {
        d.primaryVelocity = primaryOf(QPointF());
      }
    }
  }
  onEnd(d);
}

}  // namespace tk
