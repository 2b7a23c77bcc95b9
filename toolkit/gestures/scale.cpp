/*
 * Turns the positions of all tracked pointers into a focal point, a span and a scale, and reports
 * them as one gesture. Each down, move or lift changes _positions, and update() then recomputes
 * centroid and span from the whole map. While the state is possible, handleEvent compares them
 * with the baseline and claims the arena once a slop is passed; acceptGesture then starts the
 * gesture, and the last pointer to stop ends it.
 */
#include "toolkit/gestures/scale.h"

#include <QLineF>
#include <cmath>

namespace tk {

void ScaleGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  startTrackingPointer(down);
  _positions[down.pointer] = down.position;
  _velocity[down.pointer].addPosition(down.timeStamp, down.position);
  _kind = down.kind;
  if (_state == State::ready) {
    _state = State::possible;
    _trackpadScale = 1.0;
    _baseScale = 1.0;
  }
  update();
  restartBaseline();
}

void ScaleGestureRecognizer::restartBaseline() {
  // A pointer joining or leaving keeps the current scale and continues from it.
  if (_initialSpan > 0 && _state == State::started) _baseScale *= _span / _initialSpan;
  _initialSpan = _span;
  // Moving _lastFocal along keeps the centroid's jump out of the next delta: a pointer at (0, 0)
  // joined by one at (100, 0) shifts the focal point by 50 without any movement.
  _initialFocal = _lastFocal = _focal;
}

void ScaleGestureRecognizer::update() {
  QPointF sum;
  for (auto& [p, pos] : _positions) sum += pos;
  const int n = int(_positions.size());
  _focal = n ? sum / n : QPointF();
  double spread = 0;
  for (auto& [p, pos] : _positions) spread += QLineF(_focal, pos).length();
  // Pointers at (0, 0) and (100, 0) give a span of 50. A single pointer gives 0, which is why the
  // scale falls back to a ratio of 1.
  _span = n ? spread / n : 0;
}

void ScaleGestureRecognizer::handleEvent(const PointerEvent& e) {
  bool changedCount = false;
  if (e.type == PointerEventType::move || e.type == PointerEventType::panZoomUpdate) {
    QPointF pos = e.type == PointerEventType::panZoomUpdate ? e.position + e.pan : e.position;
    _positions[e.pointer] = pos;
    _velocity[e.pointer].addPosition(e.timeStamp, pos);
    if (e.type == PointerEventType::panZoomUpdate) _trackpadScale = e.scale;
  } else if (e.type == PointerEventType::up || e.type == PointerEventType::cancel ||
             e.type == PointerEventType::panZoomEnd) {
    // Only the position goes; the velocity samples stay for didStopTrackingLastPointer to read.
    _positions.erase(e.pointer);
    changedCount = true;
  } else {
    return;
  }
  update();
  if (changedCount) restartBaseline();
  const double scale = _baseScale * (_initialSpan > 0 ? _span / _initialSpan : 1.0) * _trackpadScale;
  if (_state == State::possible) {
    const double slop = computePanSlop(_kind, gestureSettings);
    const bool moved = QLineF(_initialFocal, _focal).length() > slop;
    const bool spread = std::abs(_span - _initialSpan) > computeHitSlop(_kind, gestureSettings);
    if (moved || spread || std::abs(_trackpadScale - 1.0) > 0.01) resolve(GestureDisposition::accepted);
  }
  if (_state == State::started && !changedCount && onUpdate)
    onUpdate({_focal, _focal - _lastFocal, scale, int(_positions.size())});
  _lastFocal = _focal;
  // Comes last because stopping the last pointer ends the gesture and clears the positions used
  // above.
  stopTrackingIfPointerNoLongerDown(e);
}

void ScaleGestureRecognizer::acceptGesture(int) {
  if (_state != State::possible) return;
  // Set before restartBaseline, which folds the span ratio into _baseScale only when started.
  // Growth from 50 to 60 before winning is thus kept as a base of 1.2.
  _state = State::started;
  restartBaseline();
  if (onStart) onStart({_focal, int(_positions.size())});
}

void ScaleGestureRecognizer::rejectGesture(int pointer) {
  _positions.erase(pointer);
  stopTrackingPointer(pointer);
}

void ScaleGestureRecognizer::didStopTrackingLastPointer(int pointer) {
  if (_state == State::possible) resolve(GestureDisposition::rejected);
  if (_state == State::started && onEnd) {
    Velocity v = _velocity.count(pointer) ? _velocity[pointer].getVelocity() : Velocity{};
    onEnd({v.clampMagnitude(0, kMaxFlingVelocity), 0});
  }
  _state = State::ready;
  _positions.clear();
  _velocity.clear();
  _initialSpan = 0;
}

}  // namespace tk
