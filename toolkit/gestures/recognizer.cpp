/*
 * Carries each pointer from its down event to an arena decision. addPointer filters the down,
 * startTrackingPointer registers a route and an arena entry for it, and later events arrive at
 * handleEvent. Routes and entries end separately: stopTrackingPointer drops the route but leaves
 * the entry, so a recognizer can still win or lose after the pointer has lifted. The
 * primary-pointer part goes from ready to possible on a down and is ready again once the last
 * tracked pointer stops.
 */
#include "toolkit/gestures/recognizer.h"

#include "toolkit/gestures/gesture_binding.h"

#include <QLineF>

namespace tk {

GestureRecognizer::~GestureRecognizer() { GestureBinding::instance().arena().forget(this); }

void GestureRecognizer::addPointer(const PointerEvent& down) {
  _pointerKinds[down.pointer] = down.kind;
  if (isPointerAllowed(down)) addAllowedPointer(down);
  else handleNonAllowedPointer(down);
}

bool GestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
  return supportedDevices.empty() || supportedDevices.count(down.kind) != 0;
}

void GestureRecognizer::dispose() { GestureBinding::instance().arena().forget(this); }

void OneSequenceGestureRecognizer::addAllowedPointer(const PointerEvent& down) { startTrackingPointer(down); }

void OneSequenceGestureRecognizer::startTrackingPointer(const PointerEvent& down) {
  const int pointer = down.pointer;
  auto& b = GestureBinding::instance();
  // The callback captures this, so the route must be removed before the recognizer is destroyed;
  // dispose does so for pointers still tracked.
  _routes[pointer] = b.router().addRoute(pointer, [this](const PointerEvent& e) { handleEvent(e); }, down.toLocal);
  _tracked.insert(pointer);
  _entries[pointer] = b.arena().add(pointer, this);
}

void OneSequenceGestureRecognizer::stopTrackingPointer(int pointer) {
  if (!_tracked.count(pointer)) return;
  GestureBinding::instance().router().removeRoute(pointer, _routes[pointer]);
  _routes.erase(pointer);
  _tracked.erase(pointer);
  if (_tracked.empty()) didStopTrackingLastPointer(pointer);
}

void OneSequenceGestureRecognizer::stopTrackingIfPointerNoLongerDown(const PointerEvent& event) {
  if (event.type == PointerEventType::up || event.type == PointerEventType::cancel ||
      event.type == PointerEventType::panZoomEnd)
    stopTrackingPointer(event.pointer);
}

void OneSequenceGestureRecognizer::resolve(GestureDisposition d) {
  // The map is emptied before the first entry is resolved, so a nested resolve from a callback
  // finds nothing to resolve twice.
  auto entries = std::move(_entries);
  _entries.clear();
  for (auto& [p, e] : entries) e.resolve(d);
}

void OneSequenceGestureRecognizer::resolvePointer(int pointer, GestureDisposition d) {
  auto it = _entries.find(pointer);
  if (it == _entries.end()) return;
  GestureArenaEntry e = it->second;
  _entries.erase(it);
  e.resolve(d);
}

void OneSequenceGestureRecognizer::dispose() {
  resolve(GestureDisposition::rejected);
  // Iterates over a copy because stopTrackingPointer erases from _tracked.
  for (int p : std::set<int>(_tracked)) stopTrackingPointer(p);
  GestureRecognizer::dispose();
}

void PrimaryPointerGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
  startTrackingPointer(down);
  // Later pointers are tracked too, but leave the primary pointer, its start position and the
  // timer alone.
  if (_state == GestureRecognizerState::ready) {
    _state = GestureRecognizerState::possible;
    _primaryPointer = down.pointer;
    _primaryAccepted = false;
    _initialPosition = down.position;
    _initialLocal = down.localPosition;
    if (deadline) _timer.start(*deadline, [this] { didExceedDeadline(); });
  }
}

double PrimaryPointerGestureRecognizer::distanceFromInitial(const PointerEvent& e) const {
  return QLineF(_initialPosition, e.position).length();
}

void PrimaryPointerGestureRecognizer::handleEvent(const PointerEvent& event) {
  if (_state == GestureRecognizerState::possible && _primaryPointer && event.pointer == *_primaryPointer) {
    const double d = distanceFromInitial(event);
    // An empty tolerance turns its check off. The comparison is strict: with a tolerance of 10, a
    // move by (6, 8) gives d = 10 and passes, while (6, 9) rejects.
    const bool preExceeded = !_primaryAccepted && preAcceptSlopTolerance && d > *preAcceptSlopTolerance;
    const bool postExceeded = _primaryAccepted && postAcceptSlopTolerance && d > *postAcceptSlopTolerance;
    if (event.type == PointerEventType::move && (preExceeded || postExceeded)) {
      // Rejects while _primaryPointer is still set; stopping the last pointer clears it, and a
      // rejectGesture after that would no longer match.
      resolve(GestureDisposition::rejected);
      stopTrackingPointer(*_primaryPointer);
    } else {
      handlePrimaryPointer(event);
    }
  }
  stopTrackingIfPointerNoLongerDown(event);
}

void PrimaryPointerGestureRecognizer::acceptGesture(int pointer) {
  if (_primaryPointer && pointer == *_primaryPointer) {
    _timer.cancel();
    _primaryAccepted = true;
  }
}

void PrimaryPointerGestureRecognizer::rejectGesture(int pointer) {
  if (_primaryPointer && pointer == *_primaryPointer && _state == GestureRecognizerState::possible) {
    _timer.cancel();
    _state = GestureRecognizerState::defunct;
  }
}

void PrimaryPointerGestureRecognizer::didStopTrackingLastPointer(int) {
  _timer.cancel();
  _state = GestureRecognizerState::ready;
  _primaryPointer.reset();
}

void PrimaryPointerGestureRecognizer::dispose() {
  _timer.cancel();
  OneSequenceGestureRecognizer::dispose();
}

}  // namespace tk
