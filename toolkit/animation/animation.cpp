/*
 * Implements animations that derive their value or status from other animations: one forwards a
 * replaceable parent, one mirrors status, one applies curves and one merges two sources. Callbacks
 * that capture the object are registered on the sources, and their ids are kept so the destructors
 * can remove them before the object goes away.
 */
#include "toolkit/animation/animation.h"

namespace tk {

ProxyAnimation::ProxyAnimation(AnimationRef<double> parent) : _parent(std::move(parent)) {
  subscribe();
}

ProxyAnimation::~ProxyAnimation() { unsubscribe(); }

void ProxyAnimation::subscribe() {
  if (!_parent) return;
  _l = _parent->addListener([this] { notifyListeners(); });
  _s = _parent->addStatusListener([this](AnimationStatus s) { notifyStatusListeners(s); });
}

void ProxyAnimation::unsubscribe() {
  if (!_parent) return;
  _parent->removeListener(_l);
  _parent->removeStatusListener(_s);
}

void ProxyAnimation::setParent(AnimationRef<double> parent) {
  if (parent == _parent) return;
  // Read before the switch so listeners hear only real differences: going from a parent at 0.3 to
  // one at 0.7, both running forward, notifies value listeners but not status listeners.
  const double oldValue = value();
  const AnimationStatus oldStatus = status();
  // Must run while _parent is still the old one, since the stored ids belong to it.
  unsubscribe();
  if (_parent) {
    _value = _parent->value();
    _status = _parent->status();
  }
  _parent = std::move(parent);
  subscribe();
  if (value() != oldValue) notifyListeners();
  if (status() != oldStatus) notifyStatusListeners(status());
}

namespace {
AnimationStatus reverseStatus(AnimationStatus s) {
  switch (s) {
    case AnimationStatus::forward: return AnimationStatus::reverse;
    case AnimationStatus::reverse: return AnimationStatus::forward;
    case AnimationStatus::completed: return AnimationStatus::dismissed;
    case AnimationStatus::dismissed: return AnimationStatus::completed;
  }
  return s;
}
}  // namespace

AnimationStatus ReverseAnimation::status() const { return reverseStatus(_parent->status()); }

ListenerId ReverseAnimation::addStatusListener(StatusListener l) {
  // The wrapper sits directly on the parent, so the returned id is the parent's. It captures only
  // the listener, not this object.
  return _parent->addStatusListener([l = std::move(l)](AnimationStatus s) { l(reverseStatus(s)); });
}

CurvedAnimation::CurvedAnimation(AnimationRef<double> parent, CurveRef c, CurveRef rc)
    : curve(std::move(c)), reverseCurve(std::move(rc)), _parent(std::move(parent)) {
  // The parent may already be running, and no status event would report that.
  updateDirection(_parent->status());
  _statusId = _parent->addStatusListener([this](AnimationStatus s) { updateDirection(s); });
}

CurvedAnimation::~CurvedAnimation() { _parent->removeStatusListener(_statusId); }

void CurvedAnimation::updateDirection(AnimationStatus s) {
  switch (s) {
    case AnimationStatus::dismissed:
    case AnimationStatus::completed:
      _curveDirection.reset();
      break;
    case AnimationStatus::forward:
      // The direction is fixed until an end is reached, so turning round midway keeps the same
      // curve and the value doesn't jump.
      if (!_curveDirection) _curveDirection = AnimationStatus::forward;
      break;
    case AnimationStatus::reverse:
      if (!_curveDirection) _curveDirection = AnimationStatus::reverse;
      break;
  }
}

double CurvedAnimation::value() const {
  const bool useReverse =
      reverseCurve && (_curveDirection ? *_curveDirection : _parent->status()) == AnimationStatus::reverse;
  const CurveRef& active = useReverse ? reverseCurve : curve;
  const double t = _parent->value();
  if (!active) return t;
  // The ends bypass the curve and stay exactly 0 and 1.
  if (t == 0.0 || t == 1.0) return t;
  return active->transform(t);
}

CompoundAnimation::CompoundAnimation(AnimationRef<double> first, AnimationRef<double> next)
    : _first(std::move(first)), _next(std::move(next)) {
  _last = CompoundAnimation::status();
  _l1 = _first->addListener([this] { notifyListeners(); });
  _l2 = _next->addListener([this] { notifyListeners(); });
  auto onStatus = [this](AnimationStatus) {
    // Recomputed from both sources: if the first completes while the next runs forward, the result
    // stays forward and nobody is notified.
    AnimationStatus s = status();
    if (s != _last) {
      _last = s;
      notifyStatusListeners(s);
    }
  };
  _s1 = _first->addStatusListener(onStatus);
  _s2 = _next->addStatusListener(onStatus);
}

CompoundAnimation::~CompoundAnimation() {
  _first->removeListener(_l1);
  _next->removeListener(_l2);
  _first->removeStatusListener(_s1);
  _next->removeStatusListener(_s2);
}

AnimationStatus CompoundAnimation::status() const {
  // The later one wins while it moves, else the first.
  if (_next->isAnimating()) return _next->status();
  return _first->status();
}

}  // namespace tk
