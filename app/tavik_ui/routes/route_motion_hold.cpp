/*
 * Holds work back until page transitions are over. _RouteMotion collects the animations and
 * gesture flags around a context, and _RouteMotionHold listens to them, keeping one pending update
 * that it releases when motion ends and frame callbacks have run dry. The arrival cache extent
 * goes through a similar wait once, then widens in two rebuilds. Both check a guard token before
 * touching their state, because a future can complete after the state has gone.
 */
#include "app/tavik_ui/routes/route_motion_hold.h"

#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/sheets/sheet_navigator.h"
#include "toolkit/scheduler/scheduler.h"

namespace tavik {

namespace {

using namespace std::chrono_literals;

// A completed or dismissed animation counts as resting, and so does a null one.
bool running(const tk::AnimationRef<double>& a) {
  return a && (a->status() == tk::AnimationStatus::forward || a->status() == tk::AnimationStatus::reverse);
}

// A frame wait that a state's end voids.
void afterFrame(ViewGuard::Token alive, std::function<void()> fn) {
  tk::Scheduler::instance().endOfFrame().then([alive, fn = std::move(fn)](const tk::Unit&) {
    if (alive) fn();
  });
}

}  // namespace

// ---- route motion

_RouteMotion::_RouteMotion(tk::BuildContext& context) {
  // The routes are read once, here; a state that comes under another route needs a new tracker,
  // which attachHold() makes.
  for (tk::ModalRoute* r : routesCarrying(context)) {
    _animations.push_back(r->animation());
    _animations.push_back(r->secondaryAnimation());
    if (tk::NavigatorState* nav = r->navigator()) _flags.push_back(Flag{r->weak_from_this(), nav});
  }
  _animations.push_back(sheetCoverOf(context));
  // Nulls must go before listeners are added: addListener() dereferences every entry, and the
  // listener ids are matched to the animations by index.
  std::erase(_animations, nullptr);
}

_RouteMotion::~_RouteMotion() { removeListener(); }

bool _RouteMotion::isMoving() const {
  for (const auto& a : _animations)
    if (running(a)) return true;
  for (const Flag& f : _flags) {
    auto r = f.route.lock();
    // The navigator is a bare pointer, so it is touched only while the route is alive and still
    // names it as its navigator.
    if (r && r->navigator() == f.navigator && f.navigator->userGestureInProgress()) return true;
  }
  return false;
}

void _RouteMotion::addListener(std::function<void(tk::AnimationStatus)> onStatus, std::function<void()> onGesture) {
  removeListener();
  _listening = std::make_shared<bool>(true);
  // Callbacks hold this weakly, so resetting `_listening` silences them at once, even one still to
  // be called in a notification already under way.
  std::weak_ptr<bool> live = _listening;
  for (const auto& a : _animations)
    _statusIds.push_back(a->addStatusListener([live, onStatus](tk::AnimationStatus s) {
      if (!live.expired()) onStatus(s);
    }));
  for (Flag& f : _flags)
    f.id = f.navigator->userGestureInProgressNotifier().addListener([live, onGesture] {
      if (!live.expired()) onGesture();
    });
}

void _RouteMotion::removeListener() {
  _listening.reset();
  for (size_t i = 0; i < _statusIds.size(); ++i) _animations[i]->removeStatusListener(_statusIds[i]);
  _statusIds.clear();
  for (Flag& f : _flags) {
    // A navigator that has let its route go may be gone too; its listener is void already.
    auto r = f.route.lock();
    if (f.id && r && r->navigator() == f.navigator) f.navigator->userGestureInProgressNotifier().removeListener(f.id);
    f.id = 0;
  }
}

bool isRouteMoving(tk::BuildContext& context) { return _RouteMotion(context).isMoving(); }

tk::Future<tk::Unit> whenNothingAnimates(int besides) {
  // The pending frame callback holds the shared pointer, which keeps the wait alive although the
  // caller has only the future.
  struct Wait : std::enable_shared_from_this<Wait> {
    int besides;
    tk::Stopwatch watch;
    tk::Completer<tk::Unit> done;
    void check() {
      // With `besides` 1, one registered callback completes the wait at once, while two make it
      // look again at the end of the frame. The time limit is tested at these same checks, so an
      // endless animation cannot hold the caller for good.
      if (tk::Scheduler::instance().transientCallbackCount() <= besides || watch.elapsed() >= 500ms)
        return done.complete();
      auto self = shared_from_this();
      tk::Scheduler::instance().endOfFrame().then([self](const tk::Unit&) { self->check(); });
    }
  };
  auto wait = std::make_shared<Wait>();
  wait->besides = besides;
  wait->watch.start();
  wait->check();
  return wait->done.future();
}

// ---- route motion hold

void _RouteMotionHold::attachHold(tk::StateBase& state) {
  _state = &state;
  tk::ModalRoute* route = routeOf(state.context());
  // On the same route the tracker and its listeners stay, so repeated dependency changes do not
  // disturb a held update.
  if (_motion && route == _route) return;
  if (_motion) _motion->removeListener();
  _route = route;
  _motion = std::make_unique<_RouteMotion>(state.context());
  _motion->addListener([this](tk::AnimationStatus) { releaseHeld(); }, [this] { releaseHeld(); });
}

// A held update is dropped here, not run: its state is going away.
void _RouteMotionHold::detachHold() {
  _motion.reset();
  _held = nullptr;
  endWaits();
}

void _RouteMotionHold::updateWhenRouteSettled(std::function<void()> update) {
  // Settling counts as busy too, so an update asked for between the end of the motion and the end
  // of the wait replaces the held one and does not overtake it.
  if (!_settling && !(_motion && _motion->isMoving())) {
    _held = nullptr;
    if (update) update();
    return;
  }
  _held = std::move(update);
}

void _RouteMotionHold::releaseHeld() {
  // Listeners also fire when an animation starts or while another still runs; those calls stop
  // here, and the last one to come to rest passes.
  if (!_state || !_state->mounted() || (_motion && _motion->isMoving())) return;
  tk::Scheduler& s = tk::Scheduler::instance();
  if (s.phase() == tk::SchedulerPhase::idle && s.transientCallbackCount() == 0) return applyHeld();
  settle();
}

void _RouteMotionHold::settle() {
  // Two animations ending in turn start waits 1 and 2; wait 1 then finds generation 2 and gives
  // up, so the update is applied once.
  const int generation = ++_generation;
  _settling = true;
  const ViewGuard::Token alive = aliveToken();
  afterFrame(alive, [this, generation, alive] {
    whenNothingAnimates().then([this, generation, alive](const tk::Unit&) {
      if (!alive || generation != _generation || !_state->mounted()) return;
      _settling = false;
      // If motion began again during the wait, the update stays held and the end of that motion
      // calls releaseHeld() anew.
      if (!(_motion && _motion->isMoving())) applyHeld();
    });
  });
}

void _RouteMotionHold::applyHeld() {
  // Voids a settle wait still pending. The update is moved out before it runs, so it may itself
  // ask for another hold without losing it.
  ++_generation;
  _settling = false;
  std::function<void()> held = std::exchange(_held, nullptr);
  if (held) held();
}

// ---- arrival cache extent

std::optional<double> _ArrivalCacheExtent::cacheExtent() const {
  if (_step == 0) return 0.0;
  if (_step == 1) return kFirstStep;
  return std::nullopt;
}

void _ArrivalCacheExtent::startWidening(tk::StateBase& state) {
  // Called on every dependency change, but the widening runs once in a state's life and does not
  // start over.
  if (std::exchange(_started, true)) return;
  const ViewGuard::Token alive = aliveToken();
  tk::StateBase* s = &state;
  auto live = [alive, s] { return alive && s->mounted(); };
  whenRouteSettled(state.context()).then([this, s, live, alive](const tk::Unit&) {
    if (!live()) return;
    // The route coming to rest is not enough: other frame callbacks may still be running, and
    // building more rows would compete with them.
    whenNothingAnimates().then([this, s, live, alive](const tk::Unit&) {
      if (!live()) return;
      s->setState([this] { _step = 1; });
      afterFrame(alive, [this, s, live] {
        if (live()) s->setState([this] { _step = 2; });
      });
    });
  });
}

namespace {

class ArrivalCacheExtentBuilderState final : public ArrivalCacheExtentMixin<tk::State<ArrivalCacheExtentBuilder>> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return widget().builder(cacheExtent()); }
};

class NextFrameState final : public tk::State<NextFrame> {
 public:
  void initState() override {
    const ViewGuard::Token alive = _guard.token();
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (!alive || !mounted()) return;
      setState([this] { _shown = true; });
    });
    // The callback waits for the end of a frame, so one is requested in case none is due.
    tk::Scheduler::instance().scheduleFrame();
  }
  tk::WidgetRef build(tk::BuildContext&) override { return _shown ? widget().child : widget().placeholder; }

 private:
  bool _shown = false;
  ViewGuard _guard{this};
};

}  // namespace

std::unique_ptr<tk::StateBase> ArrivalCacheExtentBuilder::createState() const {
  return std::make_unique<ArrivalCacheExtentBuilderState>();
}
std::unique_ptr<tk::StateBase> NextFrame::createState() const { return std::make_unique<NextFrameState>(); }

}  // namespace tavik
