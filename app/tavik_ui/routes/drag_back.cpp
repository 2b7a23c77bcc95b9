/*
 * Lets a route be dragged away with the finger and decides on release whether it pops or returns.
 * The detector feeds startDragBack, updateDragBack and endDragBack with movement signed toward the
 * end side; updates aim a spring-driven _DragFollower, whose ticks set the route's controller and
 * _overdrag through didFollowDragBack. On release settleDragBack runs the controller or the
 * follower to its end, then finishDragBack closes the gesture. A didStartUserGesture needs exactly
 * one didStopUserGesture, and _active tells finishDragBack, abortDragBack and disposeDragBack
 * whether it is still owed.
 */
#include "app/tavik_ui/routes/card_motion.h"
#include "app/tavik_ui/routes/drag_back.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/shapes/motion.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/gestures/drag.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/media_query.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace tavik {

using namespace std::chrono_literals;

// ---- _DragFollower

_DragFollower::_DragFollower(tk::NavigatorState& navigator, std::function<void()> onTick)
    : _navigator(navigator), _onTick(std::move(onTick)),
      _ticker(navigator.createTicker([this](tk::Duration e) { tick(e); })) {}

// The ticker goes first so that no tick runs during teardown; completing the pending future then
// keeps its waiters from hanging.
_DragFollower::~_DragFollower() {
  _ticker.reset();
  complete();
}

// _pending is emptied before completing, so a listener that calls moveTo gets a new future.
void _DragFollower::complete() {
  if (!_pending) return;
  tk::Completer<tk::Unit> done = *_pending;
  _pending.reset();
  done.complete();
}

// Starts from the current position and, when no velocity is given, the running one, so a new
// target in mid-flight causes no jump. Calls made while a move is pending share one future, which
// completes when the last move ends or is stopped.
tk::Future<tk::Unit> _DragFollower::moveTo(QPointF target, const tk::SpringDescription& spring,
                                           std::optional<QPointF> velocity, bool endsOnArrival) {
  const QPointF v = velocity ? *velocity : _velocity;
  // When x is already at the target there is no crossing to watch for; the test in tick would
  // otherwise end the move at once, with y still moving.
  _arrivalX = endsOnArrival && target.x() != _position.x() ? std::optional<double>(target.x()) : std::nullopt;
  _x = std::make_unique<tk::SpringSimulation>(spring, _position.x(), target.x(), v.x(), tk::Tolerance{}, true);
  _y = std::make_unique<tk::SpringSimulation>(spring, _position.y(), target.y(), v.y(), tk::Tolerance{}, true);
  if (!_ticker->isActive()) {
    _lastElapsed = _origin = tk::Duration(0);
    _ticker->start();
  } else {
    // The new springs start at the last tick.
    _origin = _lastElapsed;
  }
  if (!_pending) _pending.emplace();
  return _pending->future();
}

void _DragFollower::tick(tk::Duration elapsed) {
  // A fresh run starts one frame interval in: at 16 ms, the tick with elapsed 0 samples the
  // springs at 16 ms.
  if (elapsed.count() == 0 && _navigator.mounted()) _origin = -frameIntervalOf(_navigator.context());
  _lastElapsed = elapsed;
  const double t = tk::inSeconds(elapsed - _origin);
  const double previousX = _position.x();
  _position = QPointF(_x->x(t), _y->x(t));
  _velocity = QPointF(_x->dx(t), _y->dx(t));
  bool arrived = false;
  // The product is zero or negative once x reaches or crosses the target. Going from 390 to 405
  // with a target of 400 gives 5 times -10, so the move ends at exactly 400 instead of
  // overshooting.
  if (_arrivalX && (_position.x() - *_arrivalX) * (previousX - *_arrivalX) <= 0) {
    arrived = true;
    _position.setX(*_arrivalX);
  }
  if (!arrived && (!_x->isDone(t) || !_y->isDone(t))) {
    _onTick();
    return;
  }
  _velocity = QPointF();
  _ticker->stop();
  _onTick();
  complete();
}

// Position and velocity are kept for a following moveTo. The pending future completes although the
// target was not reached.
void _DragFollower::stop() {
  _ticker->stop();
  _x.reset();
  _y.reset();
  complete();
}

void _DragFollower::reset() {
  stop();
  _position = _velocity = QPointF();
}

// ---- the detector

namespace {

class _DragBackDetector final : public tk::StatefulWidget {
 public:
  _DragBackDetector(DragBackRoute* route, tk::WidgetRef child) : route(route), child(std::move(child)) {}
  DragBackRoute* route;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// A pan that locks onto one axis once the pointer has moved past the slop: toward the end side
// (horizontal) or downward (vertical). A movement leaning anywhere else rejects the gesture.
class _DismissGestureRecognizer final : public tk::DragGestureRecognizer {
 public:
  _DismissGestureRecognizer() : tk::DragGestureRecognizer(tk::DragAxis::free) {}
  double towardEnd = 1;
  std::function<double(tk::PointerDeviceKind)> slop;
  std::optional<tk::Axis> locked;
  bool refused = false;  // the movement leaned the wrong way

 protected:
  void addAllowedPointer(const tk::PointerEvent& down) override {
    _down = down.position;
    locked.reset();
    refused = false;
    tk::DragGestureRecognizer::addAllowedPointer(down);
  }
  void handleEvent(const tk::PointerEvent& e) override {
    if (e.type == tk::PointerEventType::move && !locked && !refused) {
      const QPointF d = e.position - _down;
      if (QLineF(QPointF(), d).length() > slop(e.kind)) {
        // The lock is decided before the base class sees this move, so
        // hasSufficientGlobalDistanceToAccept can already answer true for it.
        locked = DragBackRoute::lockOf(d, towardEnd);
        if (!locked) {
          refused = true;
          resolve(tk::GestureDisposition::rejected);
          return;
        }
      }
    }
    tk::DragGestureRecognizer::handleEvent(e);
  }
  bool hasSufficientGlobalDistanceToAccept(tk::PointerDeviceKind) const override { return locked.has_value(); }

 private:
  QPointF _down;
};

class _DragBackDetectorState final : public tk::State<_DragBackDetector> {
 public:
  void initState() override {
    if (widget().route->dragBackLocksAxis()) {
      auto pan = std::make_unique<_DismissGestureRecognizer>();
      pan->slop = [this](tk::PointerDeviceKind kind) {
        return widget().route->dragBackSlopOf(kind, _recognizer->gestureSettings);
      };
      _dismiss = pan.get();
      _recognizer = std::move(pan);
    } else {
      _recognizer = std::make_unique<tk::HorizontalDragGestureRecognizer>();
      // Only a drag toward the end side wins.
      _recognizer->acceptTest = [this](double moved, tk::PointerDeviceKind kind, double) {
        return moved * _towardEnd > widget().route->dragBackSlopOf(kind, _recognizer->gestureSettings);
      };
    }
    // A lone recognizer wins its arena at once, before any slop: the drag then begins only
    // once the pointer has gone past the slop the way that closes the route.
    _recognizer->onStart = [this](const tk::DragStartDetails& d) {
      if (!mounted()) return;
      _candidate = true;
      _kind = d.kind;
      _startLocal = d.localPosition;
      maybeBegin(d.globalPosition);
    };
    _recognizer->onUpdate = [this](const tk::DragUpdateDetails& d) {
      if (_dragging) return widget().route->updateDragBack(QPointF(d.delta.x() * _towardEnd, d.delta.y()));
      if (_candidate) maybeBegin(d.globalPosition);
    };
    _recognizer->onEnd = [this](const tk::DragEndDetails& d) {
      _candidate = false;
      if (!std::exchange(_dragging, false)) return;
      const QPointF v = d.velocity.pixelsPerSecond;
      widget().route->endDragBack(QPointF(v.x() * _towardEnd, v.y()));
    };
    // A cancelled drag is ended with zero velocity, so no fling counts toward closing.
    _recognizer->onCancel = [this] {
      _candidate = false;
      if (std::exchange(_dragging, false)) widget().route->endDragBack(QPointF());
    };
  }
  // Starts the drag once the movement since the press qualifies. Without an axis lock and with a
  // slop of 18, a signed x of 10 keeps waiting, 19 begins, and -20 drops the candidate, so turning
  // round later in the same press starts nothing.
  void maybeBegin(QPointF global) {
    const QPointF moved((global.x() - _downGlobal.x()) * _towardEnd, global.y() - _downGlobal.y());
    tk::Axis axis = tk::Axis::horizontal;
    if (_dismiss) {
      if (_dismiss->refused) _candidate = false;
      if (!_candidate || !_dismiss->locked) return;
      axis = *_dismiss->locked;
    } else {
      const double slop = widget().route->dragBackSlopOf(_kind, _recognizer->gestureSettings);
      if (moved.x() < -slop) _candidate = false;
      if (moved.x() <= slop || !_candidate) return;
    }
    _candidate = false;
    _dragging = true;
    const auto* box = dynamic_cast<const tk::RenderBox*>(context().renderObject());
    widget().route->startDragBack(logical(_startLocal), box ? box->size() : QSizeF(), axis);
    // The page follows the whole way from the press.
    widget().route->updateDragBack(_dismiss ? moved : QPointF(moved.x(), 0));
  }
  void dispose() override {
    _recognizer->dispose();
    if (std::exchange(_dragging, false)) widget().route->abortDragBack();
  }
  tk::WidgetRef build(tk::BuildContext& context) override {
    _towardEnd = tk::Directionality::of(context) == tk::TextDirection::rtl ? -1 : 1;
    if (_dismiss) _dismiss->towardEnd = _towardEnd;
    _recognizer->gestureSettings = tk::DeviceGestureSettings{tk::MediaQuery::gestureSettingsOf(context).touchSlop};
    auto listener = tk::make<tk::Listener>(widget().child);
    listener->behavior = tk::HitTestBehavior::translucent;
    listener->onPointerDown = [this](const tk::PointerEvent& e) {
      // canDragBack is asked only here, at the press; maybeBegin does not ask again.
      if (!mounted() || _dragging || !widget().route->canDragBack()) return;
      _downGlobal = e.position;
      _recognizer->addPointer(e);
    };
    return listener;
  }

 private:
  // In right-to-left layout x is mirrored to count from the start side: 30 in a box 400 wide
  // becomes 370.
  QPointF logical(QPointF local) const {
    const auto* box = dynamic_cast<const tk::RenderBox*>(context().renderObject());
    return _towardEnd > 0 || !box ? local : QPointF(box->size().width() - local.x(), local.y());
  }
  std::unique_ptr<tk::DragGestureRecognizer> _recognizer;
  _DismissGestureRecognizer* _dismiss = nullptr;  // _recognizer when the route locks an axis
  double _towardEnd = 1;
  bool _dragging = false;
  bool _candidate = false;  // won the arena, not yet past the slop
  QPointF _downGlobal, _startLocal;
  tk::PointerDeviceKind _kind = tk::PointerDeviceKind::mouse;
};

std::unique_ptr<tk::StateBase> _DragBackDetector::createState() const { return std::make_unique<_DragBackDetectorState>(); }

// Slides its child by (1 − t) widths toward the end side; hits follow the child.
class _DragBackSlide final : public tk::StatelessWidget {
 public:
  _DragBackSlide(tk::AnimationRef<double> t, double shift, tk::WidgetRef child)
      : t(std::move(t)), shift(shift), child(std::move(child)) {}
  tk::AnimationRef<double> t;
  double shift;  // one width, signed toward the end side
  tk::WidgetRef child;
  // With t at 0.75 and a shift of 400 the page sits 100 toward the end side. The page is handed
  // over as the builder's child, so ticks move it without building it again.
  tk::WidgetRef build(tk::BuildContext&) const override {
    auto t = this->t;
    const double shift = this->shift;
    return tk::make<tk::AnimatedBuilder>(
        t,
        [t, shift](tk::BuildContext&, const tk::WidgetRef& page) -> tk::WidgetRef {
          return tk::Transform::translate(QPointF((1 - t->value()) * shift, 0), page);
        },
        child);
  }
};

}  // namespace

// ---- DragBackRoute

DragBackRoute::DragBackRoute() = default;
DragBackRoute::~DragBackRoute() = default;

const tk::SpringDescription& DragBackRoute::releaseSpring() {
  static const tk::SpringDescription s = durationSpring(300ms, 0.15);
  return s;
}

const tk::SpringDescription& DragBackRoute::followSpring() {
  static const tk::SpringDescription s = durationSpring(80ms, 0.15);
  return s;
}

// r is in widths per second. Up to 1 it stays unchanged, also when negative; the factor then grows
// to 4.25 at 1.5, so 1.25 becomes about 3.28 and 1.5 becomes 6.375.
double DragBackRoute::releaseSpeedOf(double r) { return r * (1 + 3.25 * std::clamp((r - 1) / 0.5, 0.0, 1.0)); }

// e is the sign of the end side. The lesser axis may have at most 0.4 of the greater one's
// movement: with e = 1, (50, 10) locks horizontal, (10, 50) vertical and (30, 30) neither. Upward
// movement, however slight, gives no lock.
std::optional<tk::Axis> DragBackRoute::lockOf(QPointF d, double e) {
  const double dx = d.x(), dy = d.y();
  if (dy < 0) return std::nullopt;
  if (e * dx > 0 && dy <= 0.4 * e * dx) return tk::Axis::horizontal;
  if (dy > 0 && std::abs(dx) <= 0.4 * dy) return tk::Axis::vertical;
  return std::nullopt;
}

// Beyond the start side the target lags more and more and stays short of half a width: at width
// 400, x = -200 gives about -71. Toward the end side it follows one to one up to the full width.
QPointF DragBackRoute::dragBackTargetOf(QPointF offset) const {
  const double w = _size.width(), l = w / 2, x = offset.x();
  if (x < 0) return QPointF(l > 0 ? -l * (1 - 1 / (1 + 0.55 * (-x) / l)) : 0, 0);
  return QPointF(std::min(x, w), 0);
}

tk::SpringDescription DragBackRoute::dragBackFollowSpring(bool) const { return followSpring(); }

// At width 400, x = 100 gives a progress of 0.75, while x = -71 gives about 1.18, of which the
// controller takes 0.999999 and _overdrag the rest. A zero width returns before the division.
void DragBackRoute::didFollowDragBack(QPointF position) {
  const double w = _size.width();
  if (w == 0) return;
  const double p = 1 - position.x() / w;
  const double clamped = std::clamp(p, 0.000001, 0.999999);
  // Never completed nor dismissed while the finger drags.
  dragBackController()->setValue(clamped);
  _overdrag->setValue(std::max(0.0, p - clamped));
}

// Projects the release 0.35 seconds ahead. At width 400 the threshold is 186.6, so an offset of
// 100 pops at velocity 300 (205) but not at 200 (170); a flick back lowers the sum.
bool DragBackRoute::dragBackPops(QPointF offset, QPointF velocity) const {
  return offset.x() + 0.35 * velocity.x() >= 0.4665 * _size.width();
}

// The route must be on top with another below it, allow a pop that removes the route itself, and
// be fully shown with no transition over it. A gesture already running on the navigator also rules
// the drag out.
bool DragBackRoute::canDragBack() const {
  const tk::ModalRoute& r = dragBackRoute();
  const tk::NavigatorState* nav = r.navigator();
  if (!nav || !r.isCurrent() || r.isFirst()) return false;
  if (r.willHandlePopInternally() || r.popDisposition() == tk::RoutePopDisposition::doNotPop) return false;
  if (!r.animation() || r.animation()->status() != tk::AnimationStatus::completed) return false;
  if (r.secondaryAnimation()->status() != tk::AnimationStatus::dismissed) return false;
  return !nav->userGestureInProgress();
}

void DragBackRoute::gestureChanged() { dragBackRoute().changedInternalState(); }

void DragBackRoute::startDragBack(QPointF origin, QSizeF size, tk::Axis axis) {
  tk::ModalRoute& r = dragBackRoute();
  _active = _held = true;
  _origin = origin;
  _size = size;
  _axis = axis;
  _offset = QPointF();
  if (!_follower)
    _follower = std::make_unique<_DragFollower>(*r.navigator(), [this] { didFollowDragBack(_follower->position()); });
  // The follower is kept from drag to drag, so what the last one left is cleared.
  _follower->reset();
  _hadFocus = r.focusScopeNode().hasFocus();
  _focusNode = _hadFocus ? tk::FocusManager::instance().primaryFocus() : nullptr;
  didStartDragBack();
  r.navigator()->didStartUserGesture();
  gestureChanged();
}

// _offset sums the raw finger movement and only the target is damped, so moving back retraces the
// same curve. The first-move test has to read _offset before the delta is added.
void DragBackRoute::updateDragBack(QPointF delta) {
  if (!_follower) return;
  const bool first = _offset.isNull() && !_follower->moving();
  _offset += delta;
  _follower->moveTo(dragBackTargetOf(_offset), dragBackFollowSpring(first));
}

void DragBackRoute::endDragBack(QPointF velocity) {
  tk::ModalRoute& r = dragBackRoute();
  _held = false;
  if (_follower) _follower->stop();
  // A route no longer on top is not judged by the drag: popped meanwhile, it goes on leaving;
  // merely covered by another route, it returns.
  const bool pops = r.isCurrent() ? dragBackPops(_offset, velocity) : !r.isActive();
  std::optional<tk::Future<tk::Unit>> settled = settleDragBack(pops, velocity);
  if (!settled) return finishDragBack();
  const ViewGuard::Token alive = _guard.token();
  settled->then([this, alive](const tk::Unit&) {
    if (alive) finishDragBack();
  });
}

std::optional<tk::Future<tk::Unit>> DragBackRoute::settleDragBack(bool pops, QPointF velocity) {
  tk::ModalRoute& r = dragBackRoute();
  tk::AnimationController* c = dragBackController();
  const double w = _size.width();
  const double s = releaseSpeedOf(w > 0 ? velocity.x() / w : 0);
  const double end = pops ? 0 : 1;
  if (pops && r.isCurrent() && r.navigator()) r.navigator()->pop();
  // With no overdrag the controller itself can close the page. The pop comes first because it
  // starts the run that the release spring replaces here. The speed is negated since the value
  // falls as the page moves toward the end side.
  if (pops && _overdrag->value() <= 0) {
    if (!c->isAnimating()) return std::nullopt;
    auto spring = std::make_shared<tk::SpringSimulation>(releaseSpring(), c->value(), 0, -s, cardMotionTolerance(), true);
    c->animateBackWith(std::make_shared<ArrivingSimulation>(std::move(spring), 0));
    return whenStopped(*c);  // c is the route's own animation
  }
  // Otherwise the follower carries the page, since the overdrag lies outside the controller's
  // range. It goes to 0 when staying and to one full width when popping.
  c->stop();
  if (!_follower) return std::nullopt;
  const ViewGuard::Token alive = _guard.token();
  tk::Completer<tk::Unit> done;
  _follower->moveTo(QPointF((1 - end) * w, 0), releaseSpring(), QPointF(s * w, 0), pops)
      .then([this, alive, done, end](const tk::Unit&) mutable {
        // didFollowDragBack stops at 0.000001 and 0.999999, so the exact end value has to be
        // written here.
        if (alive && _follower) dragBackController()->setValue(end);
        done.complete();
      });
  return done.future();
}

void DragBackRoute::finishDragBack() {
  // The drag may already have been ended by abortDragBack or disposeDragBack; the navigator must
  // not be told twice.
  if (!_active) return;
  _active = false;
  _overdrag->setValue(0);
  didEndDragBack();
  tk::ModalRoute& r = dragBackRoute();
  if (tk::NavigatorState* nav = r.navigator()) nav->didStopUserGesture();
  gestureChanged();
  refocusAfterDragBack();
}

void DragBackRoute::refocusAfterDragBack() {
  tk::FocusNode* node = std::exchange(_focusNode, nullptr);
  if (!node) return;
  const ViewGuard::Token alive = _guard.token();
  tk::Scheduler::instance().addPostFrameCallback([this, alive, node](tk::Duration) {
    if (!alive) return;
    tk::ModalRoute& r = dragBackRoute();
    // Focus that has meanwhile settled inside the route is left where it is.
    if (!r.isCurrent() || r.focusScopeNode().hasFocus()) return;
    // Compared, never followed, until found still inside the route.
    const auto inside = r.focusScopeNode().descendants();
    if (std::find(inside.begin(), inside.end(), node) != inside.end()) node->requestFocus();
  });
  tk::Scheduler::instance().scheduleFrame();
}

// Ends the drag without settling it. The detector calls this while being disposed, so telling the
// navigator waits until the frame is over; the callback holds the route weakly because it may be
// gone by then.
void DragBackRoute::abortDragBack() {
  tk::ModalRoute& r = dragBackRoute();
  if (!_active || !r.navigator()) return;
  if (_follower) _follower->stop();
  _active = _held = false;
  _overdrag->setValue(0);
  _focusNode = nullptr;
  didEndDragBack();
  tk::NavigatorState* nav = r.navigator();
  std::weak_ptr<tk::Route> route = r.weak_from_this();
  tk::Scheduler::instance().addPostFrameCallback([route](tk::Duration) {
    auto held = std::dynamic_pointer_cast<tk::ModalRoute>(route.lock());
    if (held && held->navigator() && held->navigator()->mounted()) held->navigator()->didStopUserGesture();
  });
  (void)nav;
  tk::Scheduler::instance().scheduleFrame();
}

std::optional<tk::Future<tk::Unit>> DragBackRoute::followDragBackTo(const tk::SpringDescription& spring) {
  if (!_follower) return std::nullopt;
  return _follower->moveTo(QPointF(), spring);
}

// Waits on the route's animation, not on the controller passed in, so that controller has to be
// the one driving it.
std::optional<tk::Future<tk::Unit>> DragBackRoute::whenStopped(tk::AnimationController& controller) {
  if (!controller.isAnimating()) return std::nullopt;
  return whenStill(dragBackRoute().animation());
}

tk::WidgetRef DragBackRoute::dragBackDetector(tk::WidgetRef child) {
  return tk::make<_DragBackDetector>(this, std::move(child));
}

// Outside a drag the always-complete animation gives an offset of zero, so the route's own push
// and pop do not move the page here.
tk::WidgetRef DragBackRoute::dragBackSlide(tk::BuildContext& context, tk::AnimationRef<double> animation,
                                           tk::WidgetRef child) {
  const double e = tk::Directionality::of(context) == tk::TextDirection::rtl ? -1 : 1;
  // The drag's own width: the page's, measured when it began.
  return tk::make<_DragBackSlide>(_active ? std::move(animation) : tk::kAlwaysComplete(), e * _size.width(),
                                  std::move(child));
}

void DragBackRoute::disposeDragBack() {
  // A drag settling while its route goes (a close ends by removing it) still ends the gesture.
  if (_active) {
    _active = _held = false;
    _overdrag->setValue(0);
    _focusNode = nullptr;
    didEndDragBack();
    if (tk::NavigatorState* nav = dragBackRoute().navigator()) nav->didStopUserGesture();
  }
  // The guard closes before the follower goes, because the follower's destructor completes its
  // pending future and callbacks waiting on it must not touch the route any more.
  _guard.close();
  _follower.reset();
}

}  // namespace tavik
