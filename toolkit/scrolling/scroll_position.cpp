/*
 * Keeps a scroll offset and moves it through one activity at a time: idle, drag, ballistic or
 * driven. beginActivity makes each switch, and drag and animation callbacks check that their
 * activity is still current, because a listener may have replaced it meanwhile. Layout reports the
 * viewport dimension first and the content dimensions after it, which settles the offset before
 * the activity learns of the new size. A controller relays changes from the positions attached to
 * it and passes jumps and animations on to them.
 */
#include "toolkit/scrolling/scroll_position.h"

#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/component.h"

#include <cmath>
#include <stdexcept>

namespace tk {

// The scrollable that sent the notification does not count towards its own depth.
bool ScrollNotification::visitAncestor(Element& ancestor) {
  if (Notification::visitAncestor(ancestor)) return true;
  // Listeners above an enclosing scrollable hear it one level deeper.
  if (auto* c = dynamic_cast<ScrollContext*>(ancestor.stateBase()); c && c != origin) ++depth;
  return false;
}

// ---- activities

void ScrollActivity::dispatchStart() {
  ScrollStartNotification n(_position.metrics());
  n.byUser = byUser();
  _position.context().dispatchScrollNotification(n);
}
void ScrollActivity::dispatchUpdate(double delta) {
  ScrollUpdateNotification n(_position.metrics(), delta, byUser());
  _position.context().dispatchScrollNotification(n);
}
void ScrollActivity::dispatchOverscroll(double over) {
  OverscrollNotification n(_position.metrics(), over, velocity());
  _position.context().dispatchScrollNotification(n);
}
void ScrollActivity::dispatchEnd() {
  ScrollEndNotification n(_position.metrics());
  _position.context().dispatchScrollNotification(n);
}

// Zero velocity lets the physics spring back an offset that the new size left out of range;
// otherwise goIdle finds the position idle already and does nothing.
void IdleScrollActivity::applyNewDimensions() { _position.goBallistic(0); }

DragScrollActivity::DragScrollActivity(ScrollPosition& p) : ScrollActivity(p) {}
DragScrollActivity::~DragScrollActivity() = default;

void DragScrollActivity::update(double primaryDelta) {
  // Calls that arrive after the end, or after another activity took over, are ignored.
  if (_ended || _position.activity() != this) return;
  // Moving the pointer toward the axis end pulls the content along, lowering pixels.
  const double delta = axisIsReversed(_position.context().axisDirection()) ? primaryDelta : -primaryDelta;
  if (delta == 0) return;
  // On a downward axis a pointer moving up by 10 gives a delta of 10: pixels grow and the
  // direction is reverse.
  _position.didUpdateScrollDirection(delta > 0 ? ScrollDirection::reverse : ScrollDirection::forward);
  _position.applyUserOffset(delta);
}

void DragScrollActivity::end(double primaryVelocity) {
  if (_ended || _position.activity() != this) return;
  // Set before goBallistic, which replaces this activity and may run listeners that call back in.
  _ended = true;
  const double v = axisIsReversed(_position.context().axisDirection()) ? primaryVelocity : -primaryVelocity;
  _lastVelocity = v;
  _position.goBallistic(v);
}

// Ending at zero velocity still lets overscrolled content spring back.
void DragScrollActivity::cancel() { end(0); }

BallisticScrollActivity::BallisticScrollActivity(ScrollPosition& p, SimulationRef sim) : ScrollActivity(p) {
  _controller = AnimationController::unbounded(p.context().vsync(), p.pixels());
  // Ticks are ignored until beginActivity has made this activity the current one.
  _controller->addListener([this] { tick(); });
  _controller->animateWith(std::move(sim)).then([this] {
    // The run settles before its last value is announced; apply it here.
    if (_position.activity() == this) _position.setPixels(_controller->value());
    // Checked again because setPixels runs listeners, and one of them may have started another
    // activity.
    if (_position.activity() == this) _position.goIdle();
  });
}

void BallisticScrollActivity::tick() {
  if (_position.activity() != this) return;
  const double before = _position.pixels();
  const double over = _position.setPixels(_controller->value());
  // A fling that hit a hard edge is over.
  if (over != 0 && _position.activity() == this) {
    (void)before;
    _position.goIdle();
  }
}

// The fling restarts at its present speed so that its simulation knows the new extents.
void BallisticScrollActivity::applyNewDimensions() { _position.goBallistic(velocity()); }

DrivenScrollActivity::DrivenScrollActivity(ScrollPosition& p, double from, double to, Duration duration,
                                           CurveRef curve)
    : ScrollActivity(p) {
  _controller = AnimationController::unbounded(p.context().vsync(), from);
  _controller->addListener([this] {
    if (_position.activity() != this) return;
    if (_position.setPixels(_controller->value()) != 0 && _position.activity() == this) _position.goIdle();
  });
  _done = _controller->animateTo(to, duration, curve);
  _done.then([this] {
    if (_position.activity() == this) _position.setPixels(_controller->value());
    // Going ballistic instead of idle brings the content back if the target lay outside the range
    // and the physics let it go there.
    if (_position.activity() == this) _position.goBallistic(0);
  });
}

// ---- position

ScrollPosition::ScrollPosition(ScrollPhysicsRef physics, ScrollContext& context, double initialPixels,
                               const ScrollPosition* old)
    : _physics(std::move(physics)), _context(context) {
  if (!_physics) _physics = std::make_shared<ClampingScrollPhysics>();
  // A replacement position takes over the old offset and extents and ignores `initialPixels`; the
  // old activity is not carried over.
  if (old && old->hasPixels()) {
    _pixels = old->_pixels;
    _min = old->_min;
    _max = old->_max;
    _viewport = old->_viewport;
  } else {
    _pixels = initialPixels;
  }
  _activity = std::make_unique<IdleScrollActivity>(*this);
}

ScrollPosition::~ScrollPosition() {
  // Iterates over a copy because a callback may change `_onDispose`; the activity is still alive
  // while they run.
  for (auto& [id, fn] : std::map<int, std::function<void()>>(_onDispose)) fn();
  _activity.reset();
}

ScrollMetrics ScrollPosition::metrics() const {
  return ScrollMetrics{minScrollExtent(), maxScrollExtent(), pixels(), viewportDimension(), _context.axisDirection(),
                       _context.devicePixelRatio()};
}

// Only records the change; applyContentDimensions acts on it once the extents are known too.
bool ScrollPosition::applyViewportDimension(double d) {
  if (_viewport != d) {
    _viewport = d;
    _didChangeViewport = true;
  }
  return true;
}

// Corrections add up here and take effect in the next applyContentDimensions, without telling
// listeners.
void ScrollPosition::correctBy(double delta) { _pendingCorrection += delta; }

// Returns false when it moved the offset, because the layout just made was for the old one.
bool ScrollPosition::applyContentDimensions(double minExtent, double maxExtent) {
  // Content of 400 in a viewport of 600 may report a range of 0 to -200, which becomes 0 to 0.
  maxExtent = std::max(minExtent, maxExtent);
  if (_pendingCorrection != 0) {
    _pixels = pixels() + _pendingCorrection;
    _pendingCorrection = 0;
    _min = minExtent;
    _max = maxExtent;
    return false;
  }
  const bool changed = !_min || !nearEqual(*_min, minExtent, 1e-10) || !nearEqual(*_max, maxExtent, 1e-10) ||
                       _didChangeViewport;
  if (!changed) return true;
  // The extents last accepted, with the pixels as they are now (a jump since then counts).
  ScrollMetrics oldM = _lastMetrics.value_or(metrics());
  oldM.pixels = pixels();
  _min = minExtent;
  _max = maxExtent;
  const ScrollMetrics newM = metrics();
  // The first time there are no earlier dimensions to adjust from, so the offset stands.
  const double adjusted = _haveDimensions ? _physics->adjustPositionForNewDimensions(
                                                oldM, newM, _activity && _activity->isScrolling(),
                                                _activity ? _activity->velocity() : 0.0)
                                          : newM.pixels;
  _didChangeViewport = false;
  _haveDimensions = true;
  if (adjusted != pixels()) {
    _pixels = adjusted;
    return false;
  }
  _lastMetrics = metrics();
  applyNewDimensions();
  notifyMetrics();
  return true;
}

void ScrollPosition::applyNewDimensions() {
  _context.setCanDrag(_physics->shouldAcceptUserOffset(metrics()));
  if (_activity) _activity->applyNewDimensions();
}

void ScrollPosition::notifyMetrics() {
  ScrollMetricsNotification n(metrics());
  _context.dispatchScrollNotification(n);
}

// Returns the part of the move that the physics refused, which tells a fling that it hit an edge.
// With clamping physics and a maximum of 1000, moving from 990 to 1020 sends an update of 10 and
// an overscroll of 20, and returns 20.
double ScrollPosition::setPixels(double value) {
  if (value == pixels()) return 0.0;
  const double over = _physics->applyBoundaryConditions(metrics(), value);
  const double old = pixels();
  _pixels = value - over;
  if (*_pixels != old) {
    notifyListeners();
    if (_activity) _activity->dispatchUpdate(*_pixels - old);
  }
  if (over != 0 && _activity) _activity->dispatchOverscroll(over);
  return over;
}

void ScrollPosition::jumpTo(double value) {
  // Comes before the comparison so that a jump to the current offset still stops a running motion.
  goIdle();
  if (pixels() == value) return;
  moveInOneStep(value);
  // The jump skips the boundary conditions and may land out of range, from where this springs it
  // back.
  goBallistic(0);
}

// Needs an idle activity, as both callers ensure: the start and end are sent by hand here, and a
// scrolling activity would send its own as well.
void ScrollPosition::moveInOneStep(double target) {
  const double old = pixels();
  _pixels = target;
  notifyListeners();
  _activity->dispatchStart();
  _activity->dispatchUpdate(target - old);
  _activity->dispatchEnd();
}

TickerFuture ScrollPosition::animateTo(double to, Duration duration, CurveRef curve) {
  if (nearEqual(to, pixels(), _physics->tolerance(metrics()).distance) || duration.count() == 0) {
    jumpTo(to);
    return TickerFuture::complete();
  }
  auto a = std::make_unique<DrivenScrollActivity>(*this, pixels(), to, duration, std::move(curve));
  // Taken before beginActivity, which consumes `a` and may run listeners that replace it.
  TickerFuture f = a->done();
  beginActivity(std::move(a));
  return f;
}

void ScrollPosition::pointerScroll(double delta) {
  if (delta == 0 || !_physics->shouldAcceptUserOffset(metrics())) return;
  // Wheel steps never overscroll: 980 plus 60 stops at a maximum of 1000.
  const double target = std::clamp(pixels() + delta, minScrollExtent(), maxScrollExtent());
  if (target == pixels()) return;
  goIdle();
  didUpdateScrollDirection(delta > 0 ? ScrollDirection::reverse : ScrollDirection::forward);
  moveInOneStep(target);
  // No activity follows a wheel step that would reset the direction later.
  didUpdateScrollDirection(ScrollDirection::idle);
}

ScrollDrag* ScrollPosition::drag() {
  auto a = std::make_unique<DragScrollActivity>(*this);
  auto* d = a.get();
  beginActivity(std::move(a));
  // The position keeps ownership; the caller only borrows the drag.
  return d;
}

void ScrollPosition::applyUserOffset(double delta) {
  setPixels(pixels() + _physics->applyPhysicsToUserOffset(metrics(), delta));
}

void ScrollPosition::beginActivity(std::unique_ptr<ScrollActivity> a) {
  const bool wasScrolling = _activity && _activity->isScrolling();
  std::unique_ptr<ScrollActivity> old = std::move(_activity);
  _activity = std::move(a);
  if (old) {
    // The old activity may be running this very call (a tick or a drag end), so it is
    // destroyed once the call stack has unwound.
    auto retired = std::shared_ptr<ScrollActivity>(std::move(old));
    Scheduler::instance().scheduleMicrotask([retired] {});
  }
  _context.setIgnorePointer(_activity->shouldIgnorePointer());
  const bool scrolling = _activity->isScrolling();
  // A drag that turns into a fling is scrolling on both sides of the switch, so the two share one
  // start and one end notification.
  if (wasScrolling && !scrolling) {
    ScrollEndNotification n(metrics());
    _context.dispatchScrollNotification(n);
  }
  _isScrolling.setValue(scrolling);
  if (!wasScrolling && scrolling) _activity->dispatchStart();
}

void ScrollPosition::goIdle() {
  if (dynamic_cast<IdleScrollActivity*>(_activity.get())) return;
  beginActivity(std::make_unique<IdleScrollActivity>(*this));
  didUpdateScrollDirection(ScrollDirection::idle);
}

void ScrollPosition::goBallistic(double velocity) {
  // Before the first layout there is no range to simulate against, so the position just goes idle.
  SimulationRef sim = hasContentDimensions() ? _physics->createBallisticSimulation(metrics(), velocity) : nullptr;
  if (sim) {
    beginActivity(std::make_unique<BallisticScrollActivity>(*this, std::move(sim)));
  } else {
    goIdle();
  }
}

void ScrollPosition::didUpdateScrollDirection(ScrollDirection d) {
  if (d == _userDirection) return;
  // Stored before dispatching, so a listener that causes the same change again does not send it
  // twice.
  _userDirection = d;
  UserScrollNotification n(metrics(), d);
  _context.dispatchScrollNotification(n);
}

// ---- controller

ScrollController::~ScrollController() {
  // The listeners capture this controller and must not outlive it; a position destroyed earlier
  // has to be detached first.
  for (auto& [p, id] : _ids) p->removeListener(id);
}

ScrollPosition& ScrollController::position() const {
  if (_positions.size() != 1) throw std::logic_error("scroll controller needs exactly one position");
  return *_positions.front();
}

void ScrollController::jumpTo(double v) {
  // Iterates over a copy because a jump runs listeners that may attach or detach positions.
  for (auto* p : std::vector<ScrollPosition*>(_positions)) p->jumpTo(v);
}

TickerFuture ScrollController::animateTo(double to, Duration duration, CurveRef curve) {
  // With several positions the caller gets the last one's future, and with none a completed one.
  TickerFuture last = TickerFuture::complete();
  for (auto* p : std::vector<ScrollPosition*>(_positions)) last = p->animateTo(to, duration, curve);
  return last;
}

std::unique_ptr<ScrollPosition> ScrollController::createScrollPosition(ScrollPhysicsRef physics,
                                                                       ScrollContext& context,
                                                                       const ScrollPosition* old) {
  return std::make_unique<ScrollPosition>(std::move(physics), context, initialScrollOffset, old);
}

void ScrollController::attach(ScrollPosition& p) {
  _positions.push_back(&p);
  // The id is kept beside its position so that detach can remove this very listener.
  _ids.emplace_back(&p, p.addListener([this] { notifyListeners(); }));
}

void ScrollController::detach(ScrollPosition& p) {
  std::erase(_positions, &p);
  std::erase_if(_ids, [&](auto& e) {
    if (e.first != &p) return false;
    p.removeListener(e.second);
    return true;
  });
}

}  // namespace tk
