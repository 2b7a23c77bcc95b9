/*
 * Drives one card route's motion and publishes what its page and bars need to know. Pushes and
 * pops run the route's controller on a spring, while listeners on the route's animations, the user
 * gesture, a sheet cover and the next route refresh a set of notifiers. The transition widgets
 * take those notifiers to learn of snapshots, receding and covering. install fetches the
 * animations and subscribes; before it the snapshot rule does nothing and the bar items keep their
 * defaults. dispose undoes the subscriptions.
 */
#include "app/tavik_ui/routes/card_route.h"
#include "app/tavik_ui/routes/deferred_push.h"

#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/shapes/motion.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/snapshot_widget.h"

namespace tavik {

namespace {
// A null animation counts as not running, so callers needn't check optional ones such as the sheet
// cover.
bool running(const tk::AnimationRef<double>& a) {
  return a && (a->status() == tk::AnimationStatus::forward || a->status() == tk::AnimationStatus::reverse);
}
bool statusIs(const tk::AnimationRef<double>& a, tk::AnimationStatus s) { return a && a->status() == s; }
}  // namespace

CardRouteMotion::CardRouteMotion(tk::ModalRoute& route, CardRoute& card, Options options)
    : _route(route), _card(card), _options(options) {}

CardRouteMotion::~CardRouteMotion() { dispose(); }

DragBackRoute* CardRouteMotion::dragBack() const { return dynamic_cast<DragBackRoute*>(&_route); }

// `_nextCard` is a raw pointer, so the weak reference to the same route decides whether it may
// still be used.
CardRoute* CardRouteMotion::nextCard() const { return _next.expired() ? nullptr : _nextCard; }

double CardRouteMotion::settleLead() const {
  // A route ticking through a ticker capture gets its two-frame lead there.
  auto* deferred = dynamic_cast<DeferredPushRoute*>(&_route);
  if (deferred && deferred->tickerCapture()) return 0;
  tk::NavigatorState* nav = _route.navigator();
  // The lead is one frame interval in seconds, about 0.0167 at 60 frames a second, or 0 without a
  // mounted navigator.
  return nav && nav->mounted() ? tk::inSeconds(frameIntervalOf(nav->context())) : 0;
}

bool CardRouteMotion::gesture() const { return _userGesture && _userGesture->value(); }

// ---- route moments

void CardRouteMotion::install() {
  // A second run would subscribe again and overwrite the listener ids that dispose needs.
  if (_installed) return;
  _installed = true;
  _animation = _route.animation();
  _secondary = _route.secondaryAnimation();
  auto bars = [this] { updateBarItems(); };
  auto status = [this](tk::AnimationStatus) { handleStatus(); };
  // Value ticks refresh only the bar items; status changes also re-evaluate the snapshot rule.
  _aValue = _animation->addListener(bars);
  _aStatus = _animation->addStatusListener(status);
  _sValue = _secondary->addListener(bars);
  _sStatus = _secondary->addStatusListener(status);
  _recedesId = _recedes->addListener([this] {
    updateMotionSnapshot();
    updateBarItems();
  });
  // The navigator disposes its routes while it lives, so the flag outlasts this watch.
  if (tk::NavigatorState* nav = _route.navigator()) {
    _userGesture = &nav->userGestureInProgressNotifier();
    _userGestureId = _userGesture->addListener([this] { handleStatus(); });
  }
}

void CardRouteMotion::watchSheetCover(tk::AnimationRef<double> cover) {
  // The old cover is released before the new one replaces it. Passing null just ends the watch.
  if (_sheetCover && _sheetCoverId) _sheetCover->removeStatusListener(_sheetCoverId);
  _sheetCoverId = 0;
  _sheetCover = std::move(cover);
  if (_sheetCover) _sheetCoverId = _sheetCover->addStatusListener([this](tk::AnimationStatus) { updateMotionSnapshot(); });
  updateMotionSnapshot();
}

void CardRouteMotion::handleStatus() {
  updateBarItems();
  updateMotionSnapshot();
}

tk::TickerFuture CardRouteMotion::didPush(const std::function<void()>& base) {
  // The base handling goes first, so the spring started afterwards is the one left driving the
  // controller.
  base();
  return settleTo(1);
}

tk::TickerFuture CardRouteMotion::settleTo(double target, std::optional<double> velocity) {
  tk::AnimationController* c = _route.controller();
  const double x0 = c->value();
  // Without a given velocity the speed grows with the distance: a full push starts at 9 per
  // second, and a return from 0.25 to 0 at -2.25.
  const double v = velocity ? *velocity : (target - x0) * kSettleSpeedFactor;
  auto spring = std::make_shared<tk::SpringSimulation>(pushSpring(), x0, target, v, cardMotionTolerance(), true);
  auto sim = std::make_shared<ArrivingSimulation>(std::move(spring), target, settleLead());
  // The direction matters beyond the motion: it sets the forward or reverse status that the
  // snapshot and bar item rules read.
  return target == 1 ? c->animateWith(std::move(sim)) : c->animateBackWith(std::move(sim));
}

// A pop that interrupts a running motion carries its velocity into the closing spring; from rest
// none is passed and settleTo derives one.
bool CardRouteMotion::didPop(const std::function<bool()>& base) {
  tk::AnimationController* c = _route.controller();
  // Read before the base handling restarts the controller.
  const std::optional<double> v = c->isAnimating() ? std::optional<double>(c->velocity()) : std::nullopt;
  if (!base()) return false;
  DragBackRoute* drag = dragBack();
  // An active drag back is left in charge of the controller, and a dismissed route has nothing
  // left to settle.
  if (!(drag && drag->dragBackActive()) && c->status() != tk::AnimationStatus::dismissed) settleTo(0, v);
  return true;
}

void CardRouteMotion::didPopNext(tk::Route*, const std::function<void()>& base) {
  base();
  retakeSnapshot();
}

void CardRouteMotion::unwatchNext() {
  if (_nextOverdrag && _nextOverdragId) _nextOverdrag->removeListener(_nextOverdragId);
  _nextOverdrag.reset();
  _nextOverdragId = 0;
  if (_nextSecondary && _nextSecondaryId) _nextSecondary->removeStatusListener(_nextSecondaryId);
  _nextSecondary.reset();
  _nextSecondaryId = 0;
}

void CardRouteMotion::didChangeNext(tk::Route* next, const std::function<void()>& base) {
  // A route that is no longer active is treated as having nothing above it, which releases its
  // watches.
  if (!_route.isActive()) next = nullptr;
  _nextCard = dynamic_cast<CardRoute*>(next);
  _next = _nextCard ? next->weak_from_this() : std::weak_ptr<tk::Route>();
  // The old watches must end before new ones are stored, since both use the same fields and ids.
  unwatchNext();
  if (auto* drag = dynamic_cast<DragBackRoute*>(next)) {
    _nextOverdrag = drag->dragBackOverdrag();
    _nextOverdragId = _nextOverdrag->addListener([this] { copyOverdrag(); });
  }
  copyOverdrag();
  // This runs after `_nextCard` and `_next` are set because changing `_recedes` calls listeners
  // that read them. With no card above, `_recedes` keeps its last value.
  if (_nextCard) {
    _nextSecondary = static_cast<tk::TransitionRoute*>(next)->secondaryAnimation();
    _nextSecondaryId = _nextSecondary->addStatusListener([this](tk::AnimationStatus) { syncCoveredByOpaque(); });
    _recedes->setValue(_nextCard->recede());
  }
  syncCoveredByOpaque();
  base();
  retakeSnapshot();
}

void CardRouteMotion::dispose() {
  if (!_installed) return;
  // Cleared first so that updateMotionSnapshot, reached through watchSheetCover below, returns
  // without doing anything.
  _installed = false;
  _animation->removeListener(_aValue);
  _animation->removeStatusListener(_aStatus);
  _secondary->removeListener(_sValue);
  _secondary->removeStatusListener(_sStatus);
  _recedes->removeListener(_recedesId);
  if (_userGesture && _userGestureId) _userGesture->removeListener(_userGestureId);
  _userGesture = nullptr;
  watchSheetCover(nullptr);
  unwatchNext();
  _nextCard = nullptr;
  _next.reset();
}

// ---- covering

void CardRouteMotion::syncCoveredByOpaque() {
  CardRoute* next = nextCard();
  // True only while the next card is opaque, doesn't make this page recede and has a dismissed
  // secondary animation of its own, so it isn't being covered in turn.
  _coveredByOpaque->setValue(next && next->cardOpaque() && !next->recede() &&
                             (!_nextSecondary || _nextSecondary->status() == tk::AnimationStatus::dismissed));
}

void CardRouteMotion::copyOverdrag() { _coveringOverdrag->setValue(_nextOverdrag ? _nextOverdrag->value() : 0.0); }

// ---- snapshot and bar items

void CardRouteMotion::updateMotionSnapshot() {
  if (!_installed) return;
  const bool g = gesture();
  // A moving sheet cover calls for a snapshot only when the page has no glass, and then it
  // overrides the other rules.
  const bool coverMoving = !_glass && running(_sheetCover);
  bool allow = coverMoving;
  if (!allow && !_recedes->value()) {
    // For a page that doesn't recede, being covered counts unless a user gesture is under way. Its
    // own motion counts when it is closing or when a gesture drives it, so a plain push is drawn
    // live.
    const bool covering = statusIs(_secondary, tk::AnimationStatus::forward) && !g;
    const bool own = running(_animation) && (statusIs(_animation, tk::AnimationStatus::reverse) || g);
    DragBackRoute* drag = dragBack();
    const bool dragged = drag && drag->dragBackActive();
    switch (_options.snapshotRule) {
      case SnapshotRule::full: allow = covering || own || dragged; break;
      case SnapshotRule::withoutDragBack: allow = covering || own; break;
      case SnapshotRule::coverAndCoveringOnly: allow = covering; break;
    }
  } else if (!allow) {
    // A receding page is drawn from an image only once its own entrance is complete and the route
    // above is moving.
    allow = statusIs(_animation, tk::AnimationStatus::completed) && running(_secondary);
  }
  _motionSnapshot->setAllowSnapshotting(allow);
}

void CardRouteMotion::retakeSnapshot() {
  if (!_motionSnapshot->allowSnapshotting()) return;
  // Switching snapshots off and on again drops the old image, so the next one shows the page as it
  // is now. If the rule no longer allows one, it stays off.
  _motionSnapshot->setAllowSnapshotting(false);
  updateMotionSnapshot();
}

BarItems CardRouteMotion::computeBarItems() const {
  BarItems b;
  if (!_animation) return b;
  // A page that doesn't recede, or has nothing above it, is judged by its own and its secondary
  // animation. During a push it is shown as soon as its value passes 0.
  if (!_recedes->value() || statusIs(_secondary, tk::AnimationStatus::dismissed)) {
    DragBackRoute* drag = _options.dragBackTerm ? dragBack() : nullptr;
    b.lifted = false;
    b.moving = running(_animation) || running(_secondary) || (drag && drag->dragBackActive());
    b.shown = hasCome(*_animation) && !hasCome(*_secondary);
    return b;
  }
  CardRoute* next = nextCard();
  b.lifted = true;
  b.moving = true;
  b.shown = !hasCome(*_secondary);
  // Tracking is empty when the next card has gone, though the page still counts as lifted.
  b.tracking = next ? next->barItemsUncovering() : std::nullopt;
  return b;
}

BarItems CardRouteMotion::updateBarItems() {
  BarItems b = computeBarItems();
  _barItems->setValue(b);
  return b;
}

// ---- transitions

tk::WidgetRef CardRouteMotion::snapshotWhileMoving(tk::BuildContext& context, tk::WidgetRef page) {
  // `_glass` must be set before the update below, which reads it to decide on sheet cover
  // snapshots.
  _glass = LiquidGlassScope::of(context);
  updateMotionSnapshot();
  // While it moves as a whole the page is drawn from one image instead of its content.
  return tk::make<tk::SnapshotWidget>(_motionSnapshot, tk::make<LiquidGlassHost>(_glass, std::move(page)),
                                      tk::SnapshotMode::permissive, true);
}

tk::WidgetRef CardRouteMotion::buildTransition(tk::BuildContext& context, tk::WidgetRef page,
                                               const tk::BorderRadius& radius, QColor fill) {
  DragBackRoute* drag = dragBack();
  // Made before the transition rather than inside its argument list, because this call sets the
  // `_glass` that is passed along with it.
  tk::WidgetRef child = snapshotWhileMoving(context, std::move(page));
  return tk::make<_CardTransition>(_route.animation(), _route.secondaryAnimation(),
                                   drag ? drag->dragBackOverdrag() : _stillOverdrag, _coveringOverdrag, radius, fill,
                                   _recedes, _coveredByOpaque, _glass, std::move(child));
}

tk::WidgetRef CardRouteMotion::coveredTransition(tk::BuildContext& context, tk::AnimationRef<double> secondaryAnimation,
                                                 tk::WidgetRef child) {
  tk::WidgetRef page = snapshotWhileMoving(context, std::move(child));
  // The page's own animation is given as complete, so only the motion of being covered has an
  // effect here.
  return tk::make<_CardTransition>(tk::kAlwaysComplete(), std::move(secondaryAnimation), _stillOverdrag,
                                   _coveringOverdrag, displayRadiusOf(context), QColor(Qt::transparent), _recedes,
                                   _coveredByOpaque, _glass, std::move(page));
}

}  // namespace tavik
