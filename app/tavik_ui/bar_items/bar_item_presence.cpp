/*
 * Animates bar items in and out with their route and moves them into an overlay while that route
 * is in transition or covered. Route animations call _handleMotion(), which turns now() into a
 * target for the _presence spring, and _updateLift() decides whether the content sits in its slot
 * or in the overlay. A pass after the frame pairs an arriving item with a leaving one in the same
 * place, so that their glyphs swap while the item stays. A global key lets the content keep its
 * state between slot and overlay, and the render objects further down do the fading, scaling and
 * placing.
 */
#include "app/tavik_ui/bar_items/bar_item_presence.h"

#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/routes/page_transition.h"
#include "toolkit/scheduler/scheduler.h"
#include "app/tavik_ui/shapes/motion.h"
#include "toolkit/animation/simulation.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/ticker_mode.h"

#include <algorithm>
#include <cmath>

namespace tavik {

namespace {

// A missing animation counts as one that is not running.
bool animating(const tk::Animation<double>* a) { return a && a->isAnimating(); }

// Bar items of all routes share one glass group: their panes never see each other.
const void* barItemsGroup() {
  // Only the address matters: it is the same on every call and belongs to no other object.
  static const int tag = 0;
  return &tag;
}

// The position at `t` seconds of a spring from 0 to 1 started at rest; 0 before it starts.
double springAt(const tk::SpringDescription& spring, double t) {
  if (t <= 0) return 0;
  return tk::SpringSimulation(spring, 0, 1, 0).x(t);
}

}  // namespace

// A route counts as lifted as long as another one covers it even partly, and as shown when it is
// entering or in place and the covering route is absent or on its way out. So `shown` flips at the
// start of a transition, not at its end.
BarItemsState barItemsOf(const tk::Animation<double>* animation, const tk::Animation<double>* secondary) {
  BarItemsState s;
  s.lifted = secondary && !secondary->isDismissed();
  s.moving = animating(animation) || animating(secondary);
  const bool cameIn = !animation || animation->isForwardOrCompleted();
  const bool covered = secondary && secondary->isForwardOrCompleted();
  s.shown = cameIn && !covered;
  return s;
}

const tk::SpringDescription& BarItemPresence::presenceSpring() {
  static const tk::SpringDescription s = durationSpring(tk::Duration(416'000), 0.25);
  return s;
}

const tk::SpringDescription& BarItemPresence::titleSpring() {
  static const tk::SpringDescription s = durationSpring(tk::Duration(330'000));
  return s;
}

std::unique_ptr<tk::StateBase> BarItemPresence::createState() const { return std::make_unique<_BarItemPresenceState>(); }

// Registers a dependency on the scope. Outside a presence there is none, and callers get null.
std::shared_ptr<tk::ValueNotifier<bool>> BarItemPresence::filledOf(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<_PresenceScope>();
  return scope ? scope->filled : nullptr;
}

// Horizontal and vertical scale for pulse progress p from 0 to 1. Both grow by up to a fifth on
// one spring and are brought back by delayed ones, the vertical after 0.113 s and the horizontal
// after 0.142 s, so the item is briefly wider than tall. At p = 0 the result is exactly (1, 1).
QPointF _pulseAt(double p) {
  static const tk::SpringDescription up = durationSpring(tk::Duration(292'000), 0.5);
  static const tk::SpringDescription downAcross = durationSpring(tk::Duration(416'000), 0.5);
  static const tk::SpringDescription downDown = durationSpring(tk::Duration(416'000), 0.416);
  // Turns progress into seconds and has to match the 900'000 duration of the _pulse controller.
  const double t = p * 0.9;
  const double u = springAt(up, t), across = springAt(downAcross, t - 0.142), down = springAt(downDown, t - 0.113);
  return {1 + 0.2 * (u - across), 1 + 0.2 * (u - down)};
}

// ---- state

void _BarItemPresenceState::initState() {
  // From here on _pair() can see this item, until dispose() takes it out again.
  _live().push_back(this);
  // Starts at 1, which means no swap: the item's own glyph is fully in.
  _swap = std::make_shared<_Spring>(*this, 1.0);
  _swap->addListener([this] {
    if (!mounted()) return;
    // A swap that has come to rest drops the glyph it swapped out.
    setState([&] {
      if (!_swap->isMoving()) _swapFrom = nullptr;
    });
    _updateLift();
  });
  _pulse = std::make_shared<tk::AnimationController>(*this, tk::Duration(900'000));
  _pulse->addListener([this] {
    if (mounted()) setState();
  });
  // Whether the pulse runs is one of the reasons to stay lifted, so its end has to be noticed even
  // when no further value follows.
  _pulse->addStatusListener([this](tk::AnimationStatus) { _updateLift(); });
}

// The guard closes first so that pending after-frame callbacks do nothing, and leaving the live
// list keeps _pair() from reaching a dead item. _presence is created in didChangeDependencies()
// and may still be null.
void _BarItemPresenceState::dispose() {
  _guard.close();
  std::erase(_live(), this);
  _unsubscribe();
  if (_presence) _presence->dispose();
  _swap->dispose();
  _pulse->stop();
}

// Reads the route's state for this kind of item. Titles, feet and held items take part only while
// their route is covered; before that they get the default state and move with their page.
BarItemsState _BarItemPresenceState::now() const {
  if (!_route) return {};
  const BarItemsState r = barItemsOf(_animation.get(), _secondary.get());
  switch (widget().kind) {
    case _PresenceKind::item:
      return r;
    case _PresenceKind::title:
    case _PresenceKind::foot:
      if (!r.lifted) return {};
      return {true, false, r.shown, r.tracking};
    case _PresenceKind::held: {
      if (!r.lifted) return {};
      std::optional<double> t = r.tracking;
      // The dock fades out exactly as the covering route comes in.
      if (!t && !r.shown) t = 1 - (_secondary ? _secondary->value() : 0);
      return {true, false, r.shown, t};
    }
  }
  return {};
}

// The ids are read by position: _subscribe() puts the status listener first and the value
// listener, if there is one, second. Listeners go before the pointers to their animations are
// cleared.
void _BarItemPresenceState::_unsubscribe() {
  if (_animation)
    for (tk::ListenerId id : _animationIds) _animation->removeStatusListener(id);
  if (_secondary) {
    if (_secondaryIds.size() > 0) _secondary->removeStatusListener(_secondaryIds[0]);
    if (_secondaryIds.size() > 1) _secondary->removeListener(_secondaryIds[1]);
  }
  _animationIds.clear();
  _secondaryIds.clear();
  _animation = _secondary = nullptr;
}

// Expects _unsubscribe() to have run, as it appends to the id lists. A null route leaves the item
// without animations.
void _BarItemPresenceState::_subscribe(tk::ModalRoute* route) {
  _route = route;
  if (!route) return;
  _animation = route->animation();
  _secondary = route->secondaryAnimation();
  if (_animation) _animationIds.push_back(_animation->addStatusListener([this](tk::AnimationStatus) { _handleMotion(); }));
  if (_secondary) {
    _secondaryIds.push_back(_secondary->addStatusListener([this](tk::AnimationStatus) { _handleMotion(); }));
    // The held kind follows every frame of the covering route.
    if (widget().kind == _PresenceKind::held) _secondaryIds.push_back(_secondary->addListener([this] { _handleMotion(); }));
  }
}

void _BarItemPresenceState::didChangeDependencies() {
  State::didChangeDependencies();
  if (!_presence) {
    _presence = std::make_shared<_Spring>(*this, 1.0);
    _presence->addListener([this] {
      if (!mounted()) return;
      setState();
      _updateLift();
    });
  }
  // With tickers off a spring would never advance, so running motions are brought to their end.
  if (!tk::TickerMode::of(context())) _finishMotion();
  tk::ModalRoute* route = routeOf(context());
  // Any other kind of route is treated as no route, and the item then just stays in its bar.
  if (!dynamic_cast<CardPageRoute*>(route)) route = nullptr;
  // The second condition lets the first call through even without a route, when both pointers are
  // null but the starting value is not set yet.
  if (route == _route && _restTarget) return;
  _unsubscribe();
  _subscribe(route);
  _routeRef = route ? route->weak_from_this() : std::weak_ptr<tk::Route>();
  std::vector<tk::Listenable*> motions;
  if (route)
    for (tk::ModalRoute* r : routesCarrying(context())) {
      if (r->animation()) motions.push_back(r->animation().get());
      if (r->secondaryAnimation()) motions.push_back(r->secondaryAnimation().get());
    }
  // Merges the animations of all routes that carry this item, so the lifted copy repaints while
  // any of them moves its slot.
  _routeMotion = motions.empty() ? nullptr : tk::Listenable::merge(std::move(motions));
  if (!_restTarget) {
    // No animation on first appearance; an item of a route still coming in starts absent and
    // springs in with it.
    const BarItemsState n = now();
    const bool arriving = widget().kind == _PresenceKind::item && _animation && _animation->status() == tk::AnimationStatus::forward;
    // For an arriving item this gives 0. The _handleMotion() call at the end then sees it shown
    // with a target of 0, and springs it to 1.
    _restTarget = n.shown && !n.lifted && !arriving ? 1.0 : 0.0;
    _presence->jumpTo(*_restTarget);
  }
  _handleMotion();
}

// Runs on route status changes, and for the held kind on each value of the covering route. Without
// a tracked value the presence springs to 0 or 1; with one it follows that value directly.
void _BarItemPresenceState::_handleMotion() {
  if (!mounted()) return;
  const BarItemsState n = now();
  // A lifted item takes pointers only while its route is shown and on top.
  if (lifted()) setState();
  // The route's own tracking: the held kind's stand-in from the covering route does not count.
  const bool ownTracking = _route && barItemsOf(_animation.get(), _secondary.get()).tracking.has_value();
  _filled->setValue(!n.lifted || n.shown || ownTracking);
  if (!n.tracking) {
    const double x = n.shown ? 1 : 0;
    // Status changes that leave the target alone must not restart the spring. After tracking, the
    // target is settled again even if it is the same number, since the presence may stand
    // anywhere.
    if (!_tracking && _restTarget == x) return;
    _tracking = false;
    // Set before _settle(), because the pairing pass tells arriving from leaving items by this
    // target.
    _restTarget = x;
    _settle(x);
    _updateLift();
    return;
  }
  _tracking = true;
  _presence->jumpTo(*n.tracking);
  _updateLift();
}

// Held items jump, as their fade is driven by the covering route. The others spring and ask for a
// pairing pass, since an item that starts to move may have a partner in another route.
void _BarItemPresenceState::_settle(double x) {
  if (widget().kind == _PresenceKind::held) {
    _presence->jumpTo(x);
    return;
  }
  if (!_presence->isMoving() && _presence->value() == x) return;
  // Keeps the velocity of a running motion; starts at rest otherwise.
  _presence->springTo(widget().kind == _PresenceKind::item ? BarItemPresence::presenceSpring() : BarItemPresence::titleSpring(), x);
  _schedulePairing();
}

// Puts presence, swap and pulse at their end values, after which the item may return to its slot.
void _BarItemPresenceState::_finishMotion() {
  if (_presence && _presence->isMoving() && _restTarget) _presence->jumpTo(*_restTarget);
  if (isSwapping() || isPulsing()) _endSwap();
  _updateLift();
}

// ---- hand-over

std::vector<_BarItemPresenceState*>& _BarItemPresenceState::_live() {
  // One list for all items of all routes; pairing needs to see both sides of a transition.
  static std::vector<_BarItemPresenceState*> live;
  return live;
}

namespace {
// Shared by all items, like the list, so a frame in which many start to spring gets a single pass.
bool pairingScheduled = false;
}  // namespace

void _BarItemPresenceState::_schedulePairing() {
  if (pairingScheduled) return;
  pairingScheduled = true;
  // One pass after the frame serves every item that started to spring in it.
  tk::Scheduler::instance().addPostFrameCallback([](tk::Duration) { _pair(); });
  tk::Scheduler::instance().scheduleFrame();
}

void _BarItemPresenceState::_pair() {
  // Reset first, so that an item which starts to spring during this pass can request another one.
  pairingScheduled = false;
  // The arriving items are collected up front, because a hand-over changes the very values that
  // _arriving() tests. Each is looked up in the live list again in case it has gone since.
  std::vector<_BarItemPresenceState*> arriving;
  for (_BarItemPresenceState* s : _live())
    if (s->_arriving()) arriving.push_back(s);
  for (_BarItemPresenceState* a : arriving) {
    if (std::find(_live().begin(), _live().end(), a) == _live().end()) continue;
    for (_BarItemPresenceState* b : _live())
      if (a->_sharesSlotWith(*b)) {
        a->_takeOver(*b);
        // One partner per item. Leaving the loop here also means the live list is not walked
        // further after _takeOver() has changed states.
        break;
      }
  }
}

bool _BarItemPresenceState::_materializes() const { return widget().kind == _PresenceKind::item; }

bool _BarItemPresenceState::_arriving() const {
  // An item that is more than a tenth in, or already swapping, is too far along to be taken as a
  // fresh arrival.
  return mounted() && _materializes() && _restTarget == 1.0 && presence() <= 0.1 && !_swapFrom;
}

// The counterpart of _arriving(): a leaving item that has dropped to 0.85 no longer qualifies, and
// the two then cross-fade.
bool _BarItemPresenceState::_leaving() const {
  return mounted() && widget().kind == _PresenceKind::item && _restTarget == 0.0 && presence() >= 0.9;
}

bool _BarItemPresenceState::_sharesSlotWith(const _BarItemPresenceState& other) const {
  if (&other == this || !other._leaving()) return false;
  const auto mine = _routeRef.lock(), theirs = other._routeRef.lock();
  if (!mine || !theirs || mine == theirs || !mine->navigator() || mine->navigator() != theirs->navigator()) return false;
  // Both places are measured against a null ancestor, so that items from different routes can be
  // compared in the same coordinates.
  const std::optional<Place> a = placeIn(nullptr), b = other.placeIn(nullptr);
  if (!a || !b) return false;
  const auto near = [](QPointF p, QPointF q) { return std::hypot(p.x() - q.x(), p.y() - q.y()) < 0.5; };
  return near(a->rect.topLeft(), b->rect.topLeft()) && near(a->rect.bottomRight(), b->rect.bottomRight());
}

// Returns the child of the single BarItemGlyph in the content. With none or several there is no
// clear glyph to swap, and the result is null. The walk does not look inside a glyph it has found.
tk::WidgetRef _BarItemPresenceState::_glyph() const {
  std::vector<tk::WidgetRef> found;
  std::function<void(tk::Element&)> walk = [&](tk::Element& e) {
    if (auto* g = dynamic_cast<const BarItemGlyph*>(&e.widget())) {
      found.push_back(g->child);
      return;
    }
    e.visitChildren(walk);
  };
  if (tk::Element* root = _subtreeKey->currentElement()) walk(*root);
  return found.size() == 1 ? found.front() : nullptr;
}

// Separately built widgets are compared by what they draw. Anything that is not a GlyphIcon counts
// as different unless it is the same object.
bool _sameGlyph(const tk::WidgetRef& a, const tk::WidgetRef& b) {
  if (a == b) return true;
  const auto* x = dynamic_cast<const GlyphIcon*>(a.get());
  const auto* y = dynamic_cast<const GlyphIcon*>(b.get());
  return x && y && x->glyph == y->glyph && x->fill == y->fill && x->size == y->size && x->color == y->color;
}

// The arriving item steps in at full presence and the other vanishes in the same pass, so the item
// seems to stay put. If the glyphs differ, the old one is swapped for the new one with a pulse.
void _BarItemPresenceState::_takeOver(_BarItemPresenceState& other) {
  const tk::WidgetRef g = _glyph(), h = other._glyph();
  // Without one marked glyph each, the two items cross-fade.
  if (!g || !h) return;
  // Read before _handOver(), which resets the other item's swap to 1 and its pulse to 0.
  const std::optional<double> a = other.isSwapping() ? std::optional(other.swap()) : std::nullopt;
  const std::optional<double> b = other.isPulsing() ? std::optional(other.pulse()) : std::nullopt;
  other._handOver();
  if (!_sameGlyph(g, h)) {
    // A hand-over of a running swap carries its point and the pulse on.
    _swap->jumpTo(a ? 1 - *a : 0.0);
    _swap->springTo(BarItemPresence::presenceSpring(), 1);
    _pulse->forward(b.value_or(0.0));
    // Set after the spring is moving, because the _swap listener drops _swapFrom whenever it runs
    // with the spring at rest.
    setState([&] { _swapFrom = h; });
  }
  _presence->jumpTo(1);
  _updateLift();
}

void _BarItemPresenceState::_handOver() {
  _endSwap();
  _presence->jumpTo(0);
  _updateLift();
}

void _BarItemPresenceState::_endSwap() {
  _swap->jumpTo(1);
  _pulse->stop();
  _pulse->setValue(0);
  if (_swapFrom) setState([&] { _swapFrom = nullptr; });
}

// A new widget may change the size or place of the content, which the overlay copy cannot notice
// by itself.
void _BarItemPresenceState::didUpdateWidget(const tk::Widget& old) {
  State::didUpdateWidget(old);
  if (lifted()) _scheduleRemeasure();
}

// ---- lifting

void _BarItemPresenceState::_afterFrame(std::function<void()> fn) {
  const ViewGuard::Token alive = _guard.token();
  tk::Scheduler::instance().addPostFrameCallback([alive, fn = std::move(fn)](tk::Duration) {
    if (alive) fn();
  });
  tk::Scheduler::instance().scheduleFrame();
}

// The content stays in the overlay as long as anything still moves, not merely while the route is
// covered. Otherwise a spring that outlasts the transition would finish inside the page.
bool _BarItemPresenceState::_lifts() const {
  const BarItemsState n = now();
  return n.lifted || n.moving || isAnimating() || isSwapping() || isPulsing() || _tracking;
}

// Brings the actual place of the content in line with _lifts(), and does nothing if they already
// agree. The deferred call decides afresh, so a wish that was reversed within the frame has no
// effect.
void _BarItemPresenceState::_updateLift() {
  if (!mounted() || _lifts() == lifted()) return;
  const bool inFrame = tk::Scheduler::instance().phase() == tk::SchedulerPhase::persistentCallbacks ||
                       (context().owner() && context().owner()->building());
  if (inFrame) {
    // Never in the middle of a build, layout or paint: at the end of the frame.
    if (_liftScheduled) return;
    _liftScheduled = true;
    _afterFrame([this] {
      _liftScheduled = false;
      _updateLift();
    });
    return;
  }
  if (_lifts()) _lift();
  else _setRest(std::nullopt);
}

// Gives the slot's rectangle and scale in the ancestor's coordinates, or nothing if the slot has
// no usable size or place. A slot 90 wide that maps to 45 has scale 0.5.
std::optional<_BarItemPresenceState::Place> _BarItemPresenceState::placeIn(const tk::RenderObject* ancestor) const {
  if (!mounted()) return std::nullopt;
  auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
  if (!box || !box->attached() || !box->hasSize() || box->size().width() <= 0) return std::nullopt;
  // Card and container transitions contribute nothing: the place the slot has at rest.
  const QTransform m = measureAtRest([&] { return box->getTransformTo(ancestor); });
  const QRectF r = m.mapRect(QRectF(QPointF(), box->size()));
  // The comparisons also turn away empty rectangles, which would leave the lifted content nowhere
  // to go.
  if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.right()) || !std::isfinite(r.bottom()) ||
      !(r.left() < r.right()) || !(r.top() < r.bottom()))
    return std::nullopt;
  return Place{r, r.width() / box->size().width()};
}

tk::RenderBox* _BarItemPresenceState::contentBox() const {
  tk::Element* e = _subtreeKey->currentElement();
  return e ? dynamic_cast<tk::RenderBox*>(e->renderObject()) : nullptr;
}

// Picks by _inRootOverlay, so measurements use the overlay that _lift() chose and not the one that
// would be chosen now.
const tk::RenderObject* _BarItemPresenceState::_overlayBox() const {
  if (!mounted()) return nullptr;
  tk::OverlayState* o = _inRootOverlay ? tk::rootOverlayOf(context()) : tk::Overlay::maybeOf(context());
  return o && o->mounted() ? o->context().findRenderObject() : nullptr;
}

// A covered route's item goes to the root overlay and any other to the nearest one. Slot and
// overlay must both be measurable before anything changes.
void _BarItemPresenceState::_lift() {
  const bool covered = _secondary && !_secondary->isDismissed();
  tk::OverlayState* o = covered ? tk::rootOverlayOf(context()) : tk::Overlay::maybeOf(context());
  const tk::RenderObject* overlayBox = o && o->mounted() ? o->context().findRenderObject() : nullptr;
  const std::optional<Place> r = overlayBox ? placeIn(overlayBox) : std::nullopt;
  // A slot that cannot be measured keeps its content; the next update tries again.
  if (!r) return;
  // The own entry belongs to the overlay it was built for; a new one is made when the target
  // changes.
  if (covered != _inRootOverlay) _ownEntry = nullptr;
  _inRootOverlay = covered;
  // Read before _setRest(), which sends the content to the overlay. Content that was not painted,
  // being fully absent, is not in the snapshot, so no new one is needed.
  bool painted = true;
  if (tk::RenderBox* content = contentBox())
    if (auto* p = dynamic_cast<_RenderPresence*>(content->parent())) painted = p->painted();
  _setRest(r->rect);
  // The snapshot taken for the transition still shows the item in its slot.
  if (painted)
    if (auto* card = dynamic_cast<CardRoute*>(_routeRef.lock().get())) card->cardMotion().retakeSnapshot();
}

// A rectangle lifts the content and nothing puts it back. The slot's own size is stored too, so
// the bar keeps its layout around the empty place.
void _BarItemPresenceState::_setRest(std::optional<QRectF> rect) {
  setState([&] {
    _restRect = rect;
    _restSize.reset();
    if (rect)
      if (auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject()); box && box->hasSize()) _restSize = box->size();
  });
  if (rect) _overlayControl->show();
  else _overlayControl->hide();
}

// Called during the overlay's layout, when setState() is not possible. The size is stored at once,
// which stops repeated reports, and the slot is rebuilt after the frame.
void _BarItemPresenceState::_handleLiftedSize(QSizeF size) {
  if (_restSize == size) return;
  _restSize = size;
  _afterFrame([this] {
    if (!mounted() || !lifted()) return;
    setState();
    _scheduleRemeasure();
  });
}

// Waits for the frame's end because the slot's new place is known only after layout. Several
// requests within a frame share one measurement.
void _BarItemPresenceState::_scheduleRemeasure() {
  if (_remeasureScheduled) return;
  _remeasureScheduled = true;
  _afterFrame([this] {
    _remeasureScheduled = false;
    if (!mounted() || !lifted()) return;
    const std::optional<Place> r = placeIn(_overlayBox());
    if (r && r->rect != _restRect) setState([&] { _restRect = r->rect; });
  });
}

// Used for both the slot and the overlay, so the content looks the same in either. Only items
// scale with their presence; titles, feet and held items just fade.
tk::WidgetRef _BarItemPresenceState::_present(tk::WidgetRef keyed) const {
  return tk::make<_PresenceScope>(_presence, _swap, _swapFrom, _filled,
                                  tk::make<_Presence>(widget().kind == _PresenceKind::item, presence(), pulse(), std::move(keyed)));
}

tk::WidgetRef _BarItemPresenceState::_buildLifted(tk::WidgetRef keyed) {
  auto route = _routeRef.lock();
  // An item still springing out, or one whose route lies under another, must not take taps from
  // what is now on top. Without a route `shown` alone decides.
  const bool takesPointers = now().shown && (!route || route->isCurrent());
  tk::WidgetRef content = tk::make<tk::RepaintBoundary>(tk::make<tk::IgnorePointer>(!takesPointers, _present(std::move(keyed))));
  return tk::make<_LiftedItem>(
      _restSize.value_or(QSizeF()), [this]() -> std::optional<Place> { return placeIn(_overlayBox()); }, _routeMotion, _slotConstraints,
      [this](QSizeF s) { _handleLiftedSize(s); }, std::move(content));
}

// Builds the slot and an overlay portal. While lifted the slot holds an empty box of the stored
// size, and the keyed content is built in the overlay instead.
tk::WidgetRef _BarItemPresenceState::build(tk::BuildContext&) {
  const BarItemPresence& w = widget();
  tk::WidgetRef child = w.child;
  if (w.kind != _PresenceKind::held) child = tk::make<LiquidGlassGroup>(barItemsGroup(), child);
  tk::WidgetRef keyed = tk::make<tk::KeyedSubtree>(child, _subtreeKey);
  // The own entry is created once but lives through many builds. Its builder reads the latest
  // content from here, and the markNeedsBuild() call below makes it do so.
  _keyed = keyed;
  tk::WidgetRef slot = lifted() ? tk::WidgetRef(tk::make<tk::SizedBox>(_restSize ? _restSize->width() : 0.0, _restSize ? _restSize->height() : 0.0))
                                : _present(keyed);
  // Remembers the constraints the bar gives the slot, so the lifted content can be laid out under
  // the same ones.
  slot = tk::make<_SlotProbe>([this](const tk::BoxConstraints& c) { _slotConstraints = c; }, slot);
  if (_ownEntry) _ownEntry->markNeedsBuild();
  auto portal = tk::make<tk::OverlayPortal>(
      _overlayControl,
      [this, keyed](tk::BuildContext&) -> tk::WidgetRef {
        if (!_inRootOverlay) return _buildLifted(keyed);
        // What the lifted item opens stays above it in an overlay of its own.
        if (!_ownEntry) _ownEntry = std::make_shared<tk::OverlayEntry>([this](tk::BuildContext&) -> tk::WidgetRef {
          return _buildLifted(_keyed);
        });
        return tk::make<tk::Overlay>(std::vector<tk::OverlayEntryRef>{_ownEntry});
      },
      slot);
  portal->targetsRootOverlay = _inRootOverlay;
  return portal;
}

// ---- BarItemGlyph

namespace {

class BarItemGlyphState final : public tk::State<BarItemGlyph> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override {
    tk::WidgetRef keyed = tk::make<tk::KeyedSubtree>(widget().child, _key);
    const auto* scope = context.dependOnInheritedWidgetOfExactType<_PresenceScope>();
    if (!scope) return keyed;
    // Blurring is kept to the richest glass: elsewhere glyphs only fade and scale.
    const bool ultra = LiquidGlassScope::of(context) && LiquidGlassScope::qualityOf(context) == LiquidGlassQuality::ultra;
    if (scope->swapFrom && scope->swap) {
      return tk::make<tk::AnimatedBuilder>(
          scope->swap, [swap = scope->swap, from = scope->swapFrom, keyed, ultra](tk::BuildContext&, const tk::WidgetRef&) -> tk::WidgetRef {
            auto stack = tk::make<tk::Stack>(
                std::vector<tk::WidgetRef>{_GlyphSwap(1 - swap->value(), ultra, from), _GlyphSwap(swap->value(), ultra, keyed)},
                tk::Alignment::center());
            stack->clipBehavior = tk::Clip::hardEdge;
            return stack;
          });
    }
    // Outside a swap the glyph sharpens along with the item's presence, but only on the richest
    // glass.
    if (!ultra || !scope->presence) return keyed;
    return tk::make<tk::AnimatedBuilder>(scope->presence, [presence = scope->presence, keyed](tk::BuildContext&, const tk::WidgetRef&) {
      return _blurAbsent(keyed, presence->value());
    });
  }

 private:
  // Keeps the glyph's state while the views around it change between swapping and not.
  tk::GlobalKeyRef _key = tk::makeGlobalKey();
};

}  // namespace

std::unique_ptr<tk::StateBase> BarItemGlyph::createState() const { return std::make_unique<BarItemGlyphState>(); }

tk::WidgetRef _GlyphSwap(double t, bool blur, tk::WidgetRef child) {
  // The scale goes from 0.2 to 1: at t = 0.5 it is 0.6. It is not clamped, so a spring that
  // overshoots to 1.1 gives 1.08, while the opacity is held within 0 and 1.
  const double s = 0.8 * t + 0.2;
  if (blur) child = _blurAbsent(std::move(child), t);
  return tk::make<tk::Opacity>(std::clamp(t, 0.0, 1.0), tk::make<tk::Transform>(QTransform::fromScale(s, s), std::move(child)));
}

tk::WidgetRef _blurAbsent(tk::WidgetRef child, double t) {
  // At t = 0.7 the blur is 3. From t = 1 on there is none and the child is returned without a
  // filter around it.
  const double sigma = std::clamp(10 * (1 - t), 0.0, 10.0);
  if (sigma <= 0) return child;
  return tk::make<tk::Filtered>(sigma, std::nullopt, std::move(child));
}

// ---- _RenderPresence

int _RenderPresence::alpha() const {
  const double opacity = std::clamp(_presence, 0.0, 1.0);
  // Rounds to the nearest step: a presence of 0.5 gives 128. Values under about 0.002 give 0, and
  // paint() then draws nothing.
  return int(std::floor(opacity * 255 + 0.5));
}

QTransform _RenderPresence::transform() const {
  // An absent item is a fifth larger and comes down to its size as it appears: 1.2 at presence 0,
  // 1.1 at 0.5.
  const double a = _scales ? 1.2 - 0.2 * _presence : 1;
  const QPointF pulse = _pulseAt(_pulse);
  const double sx = pulse.x() * a, sy = pulse.y() * a;
  const QPointF c(size().width() / 2, size().height() / 2);
  // Scales about the centre. For a width of 40 and a factor of 1.1 the shift is 20 - 22 = -2, so
  // the content spans -2 to 42.
  return QTransform(sx, 0, 0, sy, c.x() - sx * c.x(), c.y() - sy * c.y());
}

// The setters take present() and absent() before changing a field and pass them here, so
// compositing and semantics are updated only when one of them flips. A repaint is needed in any
// case.
void _RenderPresence::_changed(bool wasPresent, bool wasAbsent) {
  if (wasPresent != present()) markNeedsCompositingBitsUpdate();
  if (wasAbsent != absent()) markNeedsSemanticsUpdate();
  markNeedsPaint();
}

void _RenderPresence::setScales(bool v) {
  if (v == _scales) return;
  const bool p = present(), a = absent();
  _scales = v;
  _changed(p, a);
}

void _RenderPresence::setPresence(double v) {
  if (v == _presence) return;
  const bool p = present(), a = absent();
  _presence = v;
  _changed(p, a);
}

void _RenderPresence::setPulse(double v) {
  if (v == _pulse) return;
  const bool p = present(), a = absent();
  _pulse = v;
  _changed(p, a);
}

// Three cases: fully present content is painted directly without layers, invisible content is not
// painted at all, and anything between goes through a transform and an opacity layer. _painted
// records the outcome for _lift().
void _RenderPresence::paint(tk::PaintingContext& context, QPointF offset) {
  _painted = _child != nullptr;
  if (!_child) return;
  if (present()) {
    setLayer(nullptr);
    _opacity = nullptr;
    context.paintChild(*_child, offset);
    return;
  }
  const int a = alpha();
  if (a <= 0) {
    _painted = false;
    setLayer(nullptr);
    _opacity = nullptr;
    return;
  }
  setLayer(context.pushTransform(
      needsCompositing(), offset, transform(),
      [this, a](tk::PaintingContext& c, QPointF o) {
        _opacity = c.pushOpacity(o, a, [this](tk::PaintingContext& cc, QPointF oo) { cc.paintChild(*_child, oo); }, _opacity);
      },
      layer()));
}

bool _RenderPresence::hitTest(tk::BoxHitTestResult& result, QPointF position) {
  if (present() || !_child) return RenderProxyBox::hitTest(result, position);
  // Tested against the untransformed box, so the part of an enlarged item that reaches beyond its
  // slot takes no hits.
  if (!QRectF(QPointF(), size()).contains(position)) return false;
  const bool hit = result.addWithPaintTransform(transform(), position, [this](tk::BoxHitTestResult& r, QPointF p) { return _child->hitTest(r, p); });
  if (hit) result.add(this);
  return hit;
}

// Has to agree with paint(), which applies no transform to present content.
void _RenderPresence::applyPaintTransform(const tk::RenderObject&, QTransform& t) const {
  if (!present()) t = t * transform();
}

void _RenderPresence::describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const {
  if (absent()) c.isHidden = true;
}

std::unique_ptr<tk::RenderObject> _Presence::createRenderObject(tk::BuildContext& context) const {
  auto r = std::make_unique<_RenderPresence>();
  updateRenderObject(context, *r);
  return r;
}

void _Presence::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<_RenderPresence&>(ro);
  r.setScales(scales);
  r.setPresence(presence);
  r.setPulse(pulse);
}

// ---- _RenderSlotProbe, _RenderLiftedItem

void _RenderSlotProbe::performLayout() {
  // Reported before the child is laid out, so the stored constraints are current even if the slot
  // holds just the placeholder.
  if (onLayout) onLayout(boxConstraints());
  RenderProxyBox::performLayout();
}

std::unique_ptr<tk::RenderObject> _SlotProbe::createRenderObject(tk::BuildContext& context) const {
  return tk::createConfigured<_RenderSlotProbe>(*this, context);
}

void _SlotProbe::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const { static_cast<_RenderSlotProbe&>(r).onLayout = onLayout; }

void _RenderLiftedItem::setRest(QSizeF rest) {
  if (rest == _rest) return;
  _rest = rest;
  markNeedsLayout();
}

void _RenderLiftedItem::setSlot(std::optional<tk::BoxConstraints> slot) {
  if (slot == _slot) return;
  _slot = slot;
  markNeedsLayout();
}

// Subscribes to the followed motion only while attached to a tree. The repaint matters because
// paint() is where the place is asked for again.
void _RenderLiftedItem::_listen(bool on) {
  if (on == _listening) return;
  _listening = on;
  _followId = on && _follow ? _follow->listen([this] { markNeedsPaint(); }) : tk::ListenerHandle();
}

void _RenderLiftedItem::setFollow(std::shared_ptr<tk::Listenable> follow) {
  if (follow == _follow) return;
  // The old subscription ends before _follow is replaced, and the new one begins only if the
  // object was listening before.
  const bool listening = _listening;
  _listen(false);
  _follow = std::move(follow);
  _listen(listening);
  markNeedsPaint();
}

void _RenderLiftedItem::attach(tk::PipelineOwner* owner) {
  RenderBoxWithChild::attach(owner);
  _listen(true);
}

void _RenderLiftedItem::detach() {
  _listen(false);
  RenderBoxWithChild::detach();
}

void _RenderLiftedItem::performLayout() {
  // Fills the overlay; the child keeps its own size and is moved into place when painted.
  setSize(boxConstraints().biggest());
  if (!_child) return;
  if (_slot) {
    // With known slot constraints the child may change size while lifted, and onSize lets the slot
    // follow. Without them it is forced to the stored size, so there is nothing to report.
    _child->layoutBox(*_slot, true);
    if (onSize) onSize(_child->size());
  } else {
    _child->layoutBox(tk::BoxConstraints::tight(_rest));
  }
}

QTransform _RenderLiftedItem::placeTransform() const {
  if (!_last) return {};
  return QTransform(_last->scale, 0, 0, _last->scale, _last->rect.left(), _last->rect.top());
}

void _RenderLiftedItem::paint(tk::PaintingContext& context, QPointF offset) {
  // When the slot cannot be measured, for instance because it is detached, the last known place
  // stays in use.
  if (auto p = place ? place() : std::nullopt) _last = p;
  if (!_child) return;
  // A transform layer is needed only for a scaled place; at scale 1 an offset is enough.
  if (_last && _last->scale != 1) {
    _transformLayer = context.pushTransform(
        needsCompositing(), offset, placeTransform(), [this](tk::PaintingContext& c, QPointF o) { c.paintChild(*_child, o); }, _transformLayer);
    return;
  }
  _transformLayer = nullptr;
  context.paintChild(*_child, offset + (_last ? _last->rect.topLeft() : QPointF()));
}

// Uses the place of the last paint, so hits land where the item was actually drawn.
bool _RenderLiftedItem::hitTest(tk::BoxHitTestResult& result, QPointF position) {
  if (!_child) return false;
  return result.addWithPaintTransform(placeTransform(), position, [this](tk::BoxHitTestResult& r, QPointF p) { return _child->hitTest(r, p); });
}

void _RenderLiftedItem::applyPaintTransform(const tk::RenderObject&, QTransform& t) const { t = t * placeTransform(); }

std::unique_ptr<tk::RenderObject> _LiftedItem::createRenderObject(tk::BuildContext& context) const {
  return tk::createConfigured<_RenderLiftedItem>(*this, context);
}

void _LiftedItem::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<_RenderLiftedItem&>(ro);
  // The callbacks are stored without a relayout or repaint, as they are new closures on each
  // build. The setters below compare their values and invalidate what is needed.
  r.place = place;
  r.onSize = onSize;
  r.setRest(rest);
  r.setSlot(slot);
  r.setFollow(follow);
}

}  // namespace tavik
