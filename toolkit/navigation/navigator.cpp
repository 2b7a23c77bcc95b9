/*
 * Keeps a stack of routes as history entries with a state each, and mirrors it into an overlay.
 * Pushing stages an entry, installs the route (animation controller, then overlay entries), marks
 * it present and tells the neighbours. Popping asks the route first, reverses its transition and
 * drops the entry once that transition ends. Modal routes add a barrier, a focus scope, pop guards
 * and local history on top of the transition. Lifecycle calls on routes pass through `run`, so
 * hooks see them, and the order of state change and notification matters because `currentRoute` is
 * worked out from the entry states.
 */
#include "toolkit/navigation/navigator.h"

#include "toolkit/painting/canvas.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/semantics.h"
#include "toolkit/widgets/transitions.h"

#include <stdexcept>

namespace tk {

namespace {

// The future is already complete when it is returned, so `maybePop` can act on it within the same
// call instead of waiting.
template <class T>
Future<T> ready(T value) {
  Completer<T> c;
  c.complete(std::move(value));
  return c.future();
}

// Asks guards one after another; the first refusal ends the round.
struct AskInOrder : std::enable_shared_from_this<AskInOrder> {
  // Filled before `next(0)` and not changed afterwards; the index passed to `next` is the only
  // progress kept.
  std::vector<WillPopCallback> asks;
  RoutePopDisposition ifAllAgree = RoutePopDisposition::pop;
  Completer<RoutePopDisposition> done;
  // Call it on an object owned by a shared_ptr, as `shared_from_this` needs one. The callback
  // holds that pointer, which keeps the round alive while a guard takes its time. With three
  // guards, agreement leads through i = 0, 1, 2 to 3, where `done` gets `ifAllAgree`; a refusal at
  // 1 means guard 2 is not asked.
  void next(size_t i) {
    if (i == asks.size()) return done.complete(ifAllAgree);
    auto self = shared_from_this();
    asks[i]().then([self, i](const bool& agreed) {
      if (agreed) self->next(i + 1);
      else self->done.complete(RoutePopDisposition::doNotPop);
    });
  }
};

// Absorbs pointers over its area and paints the barrier colour; dismissal is a tap recognizer
// around it, so a drag that starts on the barrier never dismisses. It leaves what lies under it
// out of the semantics tree. A dismissible barrier is an accessibility node of its own over its
// area less `semanticsClip`, tapped or dismissed to close.
class RenderModalBarrier final : public RenderProxyBoxWithHitTestBehavior {
 public:
  RenderModalBarrier() { setBehavior(HitTestBehavior::opaque); }
  std::optional<QColor> color;
  QString label, tapHint;
  EdgeInsets semanticsClip;
  std::function<void()> onDismiss;
  bool blocksAll = false;  // the barrier of a route that holds the keyboard
  bool sizedByParent() const override { return true; }
  QSizeF computeDryLayout(const BoxConstraints& c) override { return c.biggest(); }
  // Empty because the size depends on the constraints alone and comes from `computeDryLayout`.
  void performLayout() override {}
  void paint(PaintingContext& context, QPointF offset) override {
    // Without a visible colour nothing is drawn, but the opaque hit test behaviour still keeps
    // pointers from what lies below.
    if (!color || color->alpha() == 0) return;
    Paint p;
    p.color = *color;
    context.canvas().drawRect(QRectF(offset, size()), p);
  }
  QRectF semanticBounds() const override {
    // A clip larger than the barrier would give a negative size, so both sides stop at zero: a
    // width of 100 less 70 on the left and 50 on the right is -20 and becomes 0.
    const QRectF r = semanticsClip.deflateRect(QRectF(QPointF(), size()));
    return QRectF(r.topLeft(), QSizeF(std::max(0.0, r.width()), std::max(0.0, r.height())));
  }
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override {
    c.blocksPreviousNodes = true;  // what it keeps the pointer from, it keeps from accessibility too
    c.blocksAllPreviousNodes = blocksAll;  // and what it keeps the keyboard from
    // Without a dismiss action the barrier still blocks the nodes before it but gets no label,
    // hint or action of its own.
    if (!onDismiss) return;
    c.isSemanticBoundary = true;
    c.label = label;
    c.hint = tapHint;  // the node's one hint tells what its tap does
    c.onTap = onDismiss;
    c.onDismiss = onDismiss;
  }
  QString debugName() const override { return QStringLiteral("RenderModalBarrier"); }
};

// Carries the route down to `ModalRoute::of`. The generation differs at each content build, so
// dependants are told again even though the route pointer stays the same.
class ModalScope final : public InheritedWidget {
 public:
  ModalScope(ModalRoute* route, int generation, WidgetRef child)
      : InheritedWidget(std::move(child)), route(route), generation(generation) {}
  ModalRoute* route;
  int generation;
  bool updateShouldNotify(const InheritedWidget& old) const override {
    auto& o = static_cast<const ModalScope&>(old);
    return o.route != route || o.generation != generation;
  }
};

using NavigatorScope = InheritedValue<NavigatorState*>;

}  // namespace

// ---- Route

Route::~Route() = default;

// A route still being staged counts too, since `routes` lists staging entries; a popping one does
// not.
bool Route::isCurrent() const { return _navigator && _navigator->currentRoute() == this; }
bool Route::isFirst() const {
  if (!_navigator) return false;
  auto rs = _navigator->routes();
  return !rs.empty() && rs.front() == this;
}
// False for a route that is popping or removing, even though its entry is still in the history
// while its transition plays.
bool Route::isActive() const {
  if (!_navigator) return false;
  const auto s = _navigator->stateOf(*this);
  return s == RouteEntryState::present || s == RouteEntryState::staging;
}

// Hooks for the same moment and point run in the order they were added.
void Route::addHook(RouteMoment moment, HookPoint point, std::function<void(Route&)> hook) {
  _hooks.push_back({moment, point, std::move(hook)});
}

// Wraps one lifecycle call. The hook list is copied before each loop, so a hook may add hooks
// without upsetting the iteration. The second copy is taken after `base`, so an afterBase hook
// added by a beforeBase hook or by the base call itself still runs in this round.
void Route::run(RouteMoment moment, const std::function<void()>& base) {
  for (auto& h : std::vector<Hook>(_hooks))
    if (h.moment == moment && h.point == HookPoint::beforeBase) h.fn(*this);
  base();
  for (auto& h : std::vector<Hook>(_hooks))
    if (h.moment == moment && h.point == HookPoint::afterBase) h.fn(*this);
}

void Route::install() { _entries = createOverlayEntries(); }

Future<RoutePopDisposition> Route::willPop() { return ready(popDisposition()); }

// True means the route leaves the history; an override returns false when it used the pop up
// inside itself, and `NavigatorState::pop` then stops there.
bool Route::didPop(const RouteResult& result) {
  didComplete(result);
  return true;
}

void Route::dispose() {
  for (auto& e : _entries) e->remove();
  _entries.clear();
}

// ---- TransitionRoute

bool TransitionRoute::isAnimating() const { return _controller && _controller->isAnimating(); }

// Needs `_navigator`, which `installAndInsert` sets before it runs the install.
AnimationControllerRef TransitionRoute::createAnimationController() {
  return std::make_shared<AnimationController>(*_navigator, transitionDuration, reverseTransitionDuration);
}

void TransitionRoute::install() {
  // The controller must exist before the entries do, because the builders and the status handler
  // work with it.
  _controller = createAnimationController();
  _statusListener = _controller->addStatusListener([this](AnimationStatus s) { onAnimationStatus(s); });
  Route::install();
}

void TransitionRoute::onAnimationStatus(AnimationStatus s) {
  // Opaque routes hide what is below only once they fully cover it.
  if (!_entries.empty()) _entries.back()->setOpaque(opaque() && s == AnimationStatus::completed);
  // The end of the exit transition is what removes a popped route. The state check keeps a
  // dismissed status from removing a route that is not being popped. `pop` sets the popping state
  // after `didPop`, so a reverse that ended at once is not finalized here but by `pop` itself.
  if (s == AnimationStatus::dismissed && _navigator &&
      _navigator->stateOf(*this) == RouteEntryState::popping)
    _navigator->finalizeRoute(*this);
}

TickerFuture TransitionRoute::didPush() { return _controller->forward(); }
// An added route appears fully shown, with no entry transition. The handler is called directly so
// that the opaque flag is set without relying on the listener.
void TransitionRoute::didAdd() { _controller->setValue(1.0); onAnimationStatus(_controller->status()); }
void TransitionRoute::didReplace(Route* old) {
  // Takes over the old route's progress: if that one stood at 1.0, the new one starts at 1.0 and
  // does not play an entry.
  if (auto* t = dynamic_cast<TransitionRoute*>(old); t && t->_controller) _controller->setValue(t->_controller->value());
  onAnimationStatus(_controller->status());
}

bool TransitionRoute::didPop(const RouteResult& result) {
  didComplete(result);
  // Only starts the exit. The route stays in the overlay until the controller reports dismissed.
  _controller->reverse();
  return true;
}

// Ties this route's secondary animation to the next route's main one, so this page can move as the
// other arrives, 0 to 1, or leaves, 1 to 0. With no next route, or one without a controller, the
// secondary rests at dismissed.
void TransitionRoute::followNext(Route* next) {
  auto* t = dynamic_cast<TransitionRoute*>(next);
  _secondary->setParent(t && t->_controller ? AnimationRef<double>(t->_controller) : kAlwaysDismissed());
}

// Follows the route that is leaving, not the one after it, so the secondary animation runs back
// along with its exit.
void TransitionRoute::didPopNext(Route* next) { followNext(next); }
void TransitionRoute::didChangeNext(Route* next) { followNext(next); }

void TransitionRoute::dispose() {
  if (_controller) {
    // The listener goes first, so that stopping the controller cannot call back into a route that
    // is being torn down.
    _controller->removeStatusListener(_statusListener);
    _controller->stop();
  }
  // Lets go of the other route's controller, which this route's secondary animation may still be
  // following.
  _secondary->setParent(kAlwaysDismissed());
  Route::dispose();
}

// ---- ModalRoute

WidgetRef ModalRoute::buildTransitions(BuildContext&, AnimationRef<double>, AnimationRef<double>, WidgetRef child) {
  return child;
}

// Makes the calling context depend on the scope, so it is notified whenever the route's content is
// rebuilt. Null when no modal route lies above.
ModalRoute* ModalRoute::of(BuildContext& context) {
  auto* w = context.dependOnInheritedWidgetOfExactType<ModalScope>();
  return w ? w->route : nullptr;
}

void ModalRoute::addLocalHistoryEntry(LocalHistoryEntryRef e) {
  _localHistory.push_back(std::move(e));
  changedInternalState();
}

void ModalRoute::removeLocalHistoryEntry(const LocalHistoryEntryRef& e) {
  auto it = std::find(_localHistory.begin(), _localHistory.end(), e);
  // An entry that is not in the list is ignored and its `onRemove` does not run.
  if (it == _localHistory.end()) return;
  // Erased before `onRemove` is called, so a callback that removes the same entry again finds
  // nothing and does not recurse.
  _localHistory.erase(it);
  if (e->onRemove) e->onRemove();
  changedInternalState();
}

// The order decides: one scope that cannot pop vetoes even a pop that would be handled inside the
// route. Next comes internal handling, and only then the base answer.
RoutePopDisposition ModalRoute::popDisposition() const {
  for (auto* s : _popScopes)
    if (!s->canPop()) return RoutePopDisposition::doNotPop;
  if (willHandlePopInternally()) return RoutePopDisposition::pop;
  return Route::popDisposition();
}

Future<RoutePopDisposition> ModalRoute::willPop() {
  const RoutePopDisposition now = popDisposition();
  // Guards are not asked when the answer is already no, or when the pop would merely undo
  // something inside the route.
  if (now == RoutePopDisposition::doNotPop || willHandlePopInternally()) return ready(now);
  auto ask = std::make_shared<AskInOrder>();
  for (auto* s : _popScopes)
    if (s->onWillPop()) ask->asks.push_back(s->onWillPop());
  if (ask->asks.empty()) return ready(now);
  // The disposition worked out before the round is what a full agreement yields; it is not
  // computed again after the last guard answers.
  ask->ifAllAgree = now;
  ask->next(0);
  return ask->done.future();
}

void ModalRoute::dispose() {
  // The list is emptied before the scopes are told, so a scope that reacts cannot disturb the
  // loop, and the route keeps no pointers to scopes afterwards.
  for (auto* s : std::exchange(_popScopes, {})) s->forgetRoute();
  TransitionRoute::dispose();
}

void ModalRoute::onPopInvoked(bool didPop, const RouteResult& result) {
  // Works on a copy because a callback may register or unregister a scope, which would invalidate
  // iterators into the member list.
  for (auto* s : std::vector<PopScopeState*>(_popScopes)) s->invoked(didPop, result);
}

bool ModalRoute::didPop(const RouteResult& result) {
  if (!_localHistory.empty()) {
    // The newest entry goes first, one per pop, and the false return keeps the route in place. The
    // pop's result is not used in this case. With two entries, it takes a third pop to make the
    // route itself leave.
    auto e = _localHistory.back();
    _localHistory.pop_back();
    if (e->onRemove) e->onRemove();
    changedInternalState();
    return false;
  }
  // A leaving route gives up focus at once; the route below takes it back in didPopNext.
  _focusScope->setDescendantsAreFocusable(false);
  return TransitionRoute::didPop(result);
}

TickerFuture ModalRoute::didPush() {
  focusWhenBuilt();
  return TransitionRoute::didPush();
}

void ModalRoute::didAdd() {
  TransitionRoute::didAdd();
  focusWhenBuilt();
}

void ModalRoute::didReplace(Route* oldRoute) {
  TransitionRoute::didReplace(oldRoute);
  focusWhenBuilt();
}

// Waits for the end of a frame, because the focus scope joins the tree only when the content is
// built. If initial routes A and B both ask, the check for the current route lets just B take
// focus. The weak pointer covers a route that is gone by then.
void ModalRoute::focusWhenBuilt() {
  if (!requestFocus) return;
  std::weak_ptr<Route> weak = weak_from_this();
  Scheduler::instance().addPostFrameCallback([weak](Duration) {
    auto r = std::static_pointer_cast<ModalRoute>(weak.lock());
    if (r && r->isCurrent()) r->_focusScope->requestFocus();
  });
  // The callback runs after a frame, so one is requested in case nothing else would cause it.
  Scheduler::instance().scheduleFrame();
}

void ModalRoute::didChangeNext(Route* next) {
  TransitionRoute::didChangeNext(next);
  // `buildContent` reads `_next` for its delegated transition, hence the rebuild that follows. A
  // next route that is not modal gives null.
  _next = dynamic_cast<ModalRoute*>(next);
  changedInternalState();
}

void ModalRoute::didPopNext(Route* next) {
  TransitionRoute::didPopNext(next);
  _next = nullptr;
  changedInternalState();
  // After a removal or pop further down, this route may still be covered, and then it must not
  // pull focus from the one on top.
  if (isCurrent()) _focusScope->requestFocus();
}

void ModalRoute::changedInternalState() {
  // Index 1 is the content, as `createOverlayEntries` orders them; the barrier is not marked.
  // Before install and after dispose the list is empty and nothing happens.
  if (_entries.size() == 2) _entries[1]->markNeedsBuild();
}

WidgetRef ModalRoute::buildBarrier(BuildContext&) {
  // The settings are copied into locals because the closures below run later, when the barrier is
  // built or tapped.
  const bool dismissible = barrierDismissible;
  const bool blocksAll = holdsKeyboard();
  const auto color = barrierColor;
  const QString label = barrierLabel, tapHint = barrierTapHint;
  NavigatorState* nav = _navigator;
  Route* self = this;
  const std::function<void()> dismiss = dismissible ? std::function<void()>([nav, self] {
    // A tap while the route is covered or already popping does nothing. `maybePop` rather than
    // `pop` gives scopes and guards their say.
    if (nav && nav->currentRoute() == self) nav->maybePop();
  })
                                                    : std::function<void()>();
  auto barrierClipped = [=](const EdgeInsets& clip) -> WidgetRef {
    return make<RenderObjectBuilder<RenderModalBarrier>>([=](RenderModalBarrier& r) {
      r.color = color;
      r.label = label;
      r.tapHint = tapHint;
      r.blocksAll = blocksAll;
      // The semantics update is requested only when the clip really differs, while a repaint is
      // asked for each time.
      if (r.semanticsClip != clip) {
        r.semanticsClip = clip;
        r.markNeedsSemanticsUpdate();
      }
      r.onDismiss = dismiss;
      r.markNeedsPaint();
    });
  };
  // Only the clip's own changes rebuild the barrier.
  WidgetRef barrier = barrierSemanticsClip
                          ? make<ValueListenableBuilder<EdgeInsets>>(
                                barrierSemanticsClip,
                                [barrierClipped](BuildContext&, const EdgeInsets& clip, const WidgetRef&) {
                                  return barrierClipped(clip);
                                })
                          : barrierClipped(EdgeInsets{});
  if (dismiss) {
    auto tap = make<GestureDetector>(barrier);
    tap->onTap = dismiss;
    // A pan competes with the tap, so a press that moves off as a drag is not taken as one.
    tap->onPanStart = [](const DragStartDetails&) {};
    tap->behavior = HitTestBehavior::opaque;
    tap->excludeFromSemantics = true;  // the barrier itself carries the dismiss action
    barrier = tap;
  }
  // Only a coloured barrier fades in and out with the route; without a colour there is nothing to
  // fade.
  if (!color) return barrier;
  return make<FadeTransition>(_controller, barrier);
}

WidgetRef ModalRoute::buildContent(BuildContext& context) {
  // Shared by all modal routes and raised at each build, so no two `ModalScope` widgets carry the
  // same number until it overflows.
  static int generation = 0;
  WidgetRef page = buildPage(context, _controller, _secondary);
  // The route's own transition wraps the page first; one lent by the route above then goes around
  // both.
  WidgetRef child = buildTransitions(context, _controller, _secondary, page);
  // The route above lends its transition, driven by this route's secondary animation.
  if (_next && _next->delegatedTransition) child = _next->delegatedTransition(context, _secondary, child);
  // Uses the route's own node, the same one that `didPop` disables and `focusWhenBuilt` focuses.
  auto scope = make<FocusScope>(child, _focusScope.get());
  // Escape dismisses what a click on the barrier would; it bubbles here only when nothing
  // focused inside the route (a field, a menu) took it first.
  if (barrierDismissible) {
    std::weak_ptr<Route> weak = weak_from_this();
    scope->onKeyEvent = [weak](FocusNode&, const KeyEvent& e) {
      // Only a plain key press counts: releases, other event types and Escape with a modifier pass
      // on.
      if (e.type != KeyEvent::Type::down || e.key != Qt::Key_Escape || e.modifiers != Qt::NoModifier)
        return KeyEventResult::ignored;
      auto self = weak.lock();
      NavigatorState* nav = self ? self->navigator() : nullptr;
      // Returning ignored lets the key travel further when this route is not the one on top.
      if (!nav || nav->currentRoute() != self.get()) return KeyEventResult::ignored;
      nav->maybePop();
      return KeyEventResult::handled;
    };
  }
  WidgetRef held = scope;
  // A route that holds the keyboard is also marked modal in the semantics tree, in a node of its
  // own.
  if (holdsKeyboard()) {
    SemanticsProperties layer;
    layer.isModal = true;
    auto modal = make<Semantics>(layer, scope);
    modal->container = true;
    held = modal;
  }
  return make<ModalScope>(this, ++generation, held);
}

// The order is relied on elsewhere: the barrier lies below the content, `changedInternalState`
// rebuilds index 1, and `onAnimationStatus` sets the opaque flag on the last entry. The content
// builder's copy of the focus scope pointer keeps that node alive as long as the entry.
std::vector<OverlayEntryRef> ModalRoute::createOverlayEntries() {
  auto barrier = std::make_shared<OverlayEntry>([this](BuildContext& c) { return buildBarrier(c); });
  auto content = std::make_shared<OverlayEntry>(
      [this, scope = _focusScope](BuildContext& c) { return buildContent(c); }, false, maintainState);
  return {barrier, content};
}

// ---- PopScope

std::unique_ptr<StateBase> PopScope::createState() const { return std::make_unique<PopScopeState>(); }

void PopScopeState::didChangeDependencies() {
  ModalRoute* r = ModalRoute::of(context());
  // This runs again whenever the route's content is rebuilt, so an unchanged route must not
  // register the scope a second time.
  if (r == _route) return;
  if (_route) _route->unregisterPopScope(this);
  _route = r;
  if (_route) _route->registerPopScope(this);
}

void PopScopeState::dispose() {
  if (_route) _route->unregisterPopScope(this);
  _route = nullptr;
}

// ---- Navigator

std::unique_ptr<StateBase> Navigator::createState() const { return std::make_unique<NavigatorState>(); }

// Looks at the context's own state first, then upwards. With an inner navigator inside an outer
// one, `root` false gives the inner and `root` true the outermost found. Null when there is none.
NavigatorState* Navigator::maybeOf(BuildContext& context, bool root) {
  NavigatorState* found = nullptr;
  if (auto* s = dynamic_cast<NavigatorState*>(context.stateBase())) found = s;
  if (found && !root) return found;
  context.visitAncestorElements([&](Element& e) {
    if (auto* s = dynamic_cast<NavigatorState*>(e.stateBase())) {
      found = s;
      return root;  // keep walking up for the root navigator
    }
    return true;
  });
  return found;
}

NavigatorState& Navigator::of(BuildContext& context, bool root) {
  auto* s = maybeOf(context, root);
  if (!s) throw std::logic_error("no navigator above this context");
  return *s;
}

// The pointer leads into the `_history` vector and goes stale when an entry is added or erased.
// That is why callers look the entry up again after running hooks, which may push or remove
// routes.
NavigatorState::Entry* NavigatorState::entryOf(const Route& r) {
  for (auto& e : _history)
    if (e.route.get() == &r) return &e;
  return nullptr;
}
const NavigatorState::Entry* NavigatorState::entryOf(const Route& r) const {
  return const_cast<NavigatorState*>(this)->entryOf(r);
}

RouteEntryState NavigatorState::stateOf(const Route& r) const {
  const Entry* e = entryOf(r);
  // A route without an entry counts as disposed, which covers both one already removed and one
  // never added.
  return e ? e->state : RouteEntryState::disposed;
}

std::vector<Route*> NavigatorState::routes() const {
  std::vector<Route*> out;
  // Popping and removing entries are left out, so a route stops being current as soon as its state
  // changes, while its exit may still be visible.
  for (auto& e : _history)
    if (e.state == RouteEntryState::present || e.state == RouteEntryState::staging) out.push_back(e.route.get());
  return out;
}

Route* NavigatorState::currentRoute() const {
  auto rs = routes();
  return rs.empty() ? nullptr : rs.back();
}

// Skips entries on their way in or out: with A present, B popping and C present, the route before
// C is A. Null when nothing present precedes it or the route is not in the history.
Route* NavigatorState::previousPresent(const Route& r) const {
  Route* prev = nullptr;
  for (auto& e : _history) {
    if (e.route.get() == &r) return prev;
    if (e.state == RouteEntryState::present) prev = e.route.get();
  }
  return nullptr;
}

Route* NavigatorState::nextPresent(const Route& r) const {
  bool after = false;
  for (auto& e : _history) {
    if (after && e.state == RouteEntryState::present) return e.route.get();
    if (e.route.get() == &r) after = true;
  }
  return nullptr;
}

// Unlike `previousPresent`, this counts routes in any state, because a leaving route still has its
// entries in the overlay and the new ones must go above them.
const OverlayEntry* NavigatorState::topOverlayEntryBelow(const Route& r) const {
  const OverlayEntry* top = nullptr;
  for (auto& e : _history) {
    if (e.route.get() == &r) break;
    if (!e.route->overlayEntries().empty()) top = e.route->overlayEntries().back().get();
  }
  return top;
}

OverlayState* NavigatorState::overlay() const { return _overlayKey->currentState<OverlayState>(); }

void NavigatorState::installAndInsert(Entry& e, const Route* below) {
  (void)below;
  Route& r = *e.route;
  // Must come before install, which creates the animation controller from the navigator.
  r._navigator = this;
  applyFocusEdgeBehaviors(r);
  r.run(RouteMoment::install, [&] { r.install(); });
  const OverlayEntry* above = topOverlayEntryBelow(r);
  // No overlay exists while `initState` adds the first routes, so their entries wait in
  // `_pendingOverlay` until `build` hands them over.
  if (OverlayState* o = overlay()) o->insertAll(r.overlayEntries(), above);
  else _pendingOverlay.insert(_pendingOverlay.end(), r.overlayEntries().begin(), r.overlayEntries().end());
}

void NavigatorState::applyFocusEdgeBehaviors(Route& r) const {
  if (auto* modal = dynamic_cast<ModalRoute*>(&r)) {
    // A route over a barrier (a sheet, a dialog, a menu) holds the keyboard: what lies behind
    // its barrier takes no pointer, so no key reaches it either. Pages follow the navigator.
    const bool overBarrier = modal->holdsKeyboard();
    modal->focusScopeNode().holdsFocus = overBarrier;
    modal->focusScopeNode().traversalEdgeBehavior =
        overBarrier ? TraversalEdgeBehavior::closedLoop : widget().routeTraversalEdgeBehavior;
    modal->focusScopeNode().directionalTraversalEdgeBehavior =
        overBarrier ? TraversalEdgeBehavior::stop : widget().routeDirectionalTraversalEdgeBehavior;
  }
}

void NavigatorState::addInitial(RouteRef route, PageRef page) {
  // Read before the new entry is pushed, because a staging entry would already count as the
  // current route.
  Route* prev = currentRoute();
  _history.push_back(Entry{route, RouteEntryState::staging, std::move(page)});
  installAndInsert(_history.back(), prev);
  Route& r = *route;
  r.run(RouteMoment::didAdd, [&] { r.didAdd(); });
  entryOf(r)->state = RouteEntryState::present;
  r.run(RouteMoment::didChangePrevious, [&] { r.didChangePrevious(prev); });
  if (prev) prev->run(RouteMoment::didChangeNext, [&] { prev->didChangeNext(&r); });
}

void NavigatorState::initState() {
  // Pages go in before the initial routes, so the latter end up on top.
  for (auto& p : widget().pages) addInitial(p->createRoute(), p);
  for (auto& r : widget().initialRoutes) addInitial(r, nullptr);
}

Future<RouteResult> NavigatorState::push(RouteRef route) {
  Route* prev = currentRoute();
  Route& r = *route;
  _history.push_back(Entry{route, RouteEntryState::staging, nullptr});
  installAndInsert(_history.back(), prev);
  // Present before `didPush` runs, so that hooks and neighbours looking up the history find the
  // route in place.
  entryOf(r)->state = RouteEntryState::present;
  r.run(RouteMoment::didPush, [&] { r.didPush(); });
  r.run(RouteMoment::didChangePrevious, [&] { r.didChangePrevious(prev); });
  if (prev) prev->run(RouteMoment::didChangeNext, [&] { prev->didChangeNext(&r); });
  // Completes when the route ends, not when its entry transition does.
  return r.popped();
}

// An empty result, or a route with no recorded result type, passes. Otherwise the types must match
// exactly: an int does not pass for a double. Callers check before they change any state, so a
// throw leaves the history as it was.
void NavigatorState::checkResult(const Route& route, const RouteResult& result) {
  if (result.has_value() && route._resultType && std::type_index(result.type()) != *route._resultType)
    throw std::invalid_argument("route \"" + route.name.toStdString() + "\" popped with a result of another type than it was pushed for");
}

Future<RouteResult> NavigatorState::pushReplacement(RouteRef route, const RouteResult& result) {
  Route* old = currentRoute();
  if (old) checkResult(*old, result);
  Route& r = *route;
  // The new route's neighbour is the one below the old route: with A, B and a replacement C, C is
  // told of A and A of C. With an empty history this amounts to a plain push.
  Route* prev = old ? previousPresent(*old) : nullptr;
  _history.push_back(Entry{route, RouteEntryState::staging, nullptr});
  installAndInsert(_history.back(), old);
  entryOf(r)->state = RouteEntryState::present;
  if (old) entryOf(*old)->state = RouteEntryState::removing;  // leaves once the new one is in
  TickerFuture arrived;
  r.run(RouteMoment::didPush, [&] { arrived = r.didPush(); });
  r.run(RouteMoment::didChangePrevious, [&] { r.didChangePrevious(prev); });
  if (prev) prev->run(RouteMoment::didChangeNext, [&] { prev->didChangeNext(&r); });
  if (old) {
    RouteRef keep = old->shared_from_this();
    // The old route stays in the overlay under the arriving one until that transition completes or
    // is cancelled; only then does it get its result and leave. The captured reference keeps it
    // alive, and the lookup skips the removal if its entry has gone in the meantime.
    arrived.whenCompleteOrCancel([this, keep, result](bool) {
      keep->run(RouteMoment::didComplete, [&] { keep->didComplete(result); });
      if (Entry* e = entryOf(*keep)) remove(*e);
    });
  }
  return r.popped();
}

void NavigatorState::replace(Route& oldRoute, RouteRef newRoute) {
  Entry* oe = entryOf(oldRoute);
  if (!oe) return;
  RouteRef keep = oe->route;
  // Both neighbours are found before the history changes, as the old route is about to lose its
  // present state.
  Route* prev = previousPresent(oldRoute);
  Route* next = nextPresent(oldRoute);
  auto at = std::find_if(_history.begin(), _history.end(), [&](auto& e) { return e.route.get() == &oldRoute; });
  // The new route takes the old one's place in the history and in the overlay.
  const size_t index = size_t(at - _history.begin());
  _history.insert(at + 1, Entry{newRoute, RouteEntryState::staging, nullptr});
  // Looked up by index because the insertion may have moved the entries, which leaves `oe` and
  // `at` unusable.
  Entry& ne = _history[index + 1];
  _history[index].state = RouteEntryState::removing;
  // The new entry sits right after the old one, so its overlay entries land just above the old
  // route's and below those of the route above.
  installAndInsert(ne, &oldRoute);
  Route& r = *newRoute;
  r.run(RouteMoment::didReplace, [&] { r.didReplace(&oldRoute); });
  entryOf(r)->state = RouteEntryState::present;
  r.run(RouteMoment::didChangePrevious, [&] { r.didChangePrevious(prev); });
  if (next) {
    r.run(RouteMoment::didChangeNext, [&] { r.didChangeNext(next); });
    next->run(RouteMoment::didChangePrevious, [&] { next->didChangePrevious(&r); });
  }
  if (prev) prev->run(RouteMoment::didChangeNext, [&] { prev->didChangeNext(&r); });
  // The old route ends with an empty result and goes at once, without an exit transition.
  keep->run(RouteMoment::didComplete, [&] { keep->didComplete(RouteResult()); });
  remove(*entryOf(*keep));
}

void NavigatorState::pop(const RouteResult& result) {
  Route* top = currentRoute();
  if (!top) return;
  checkResult(*top, result);
  RouteRef keep = top->shared_from_this();
  bool popped = false;
  // The route is asked while still present; it leaves that state only if it agrees to go.
  top->run(RouteMoment::didPop, [&] { popped = top->didPop(result); });
  if (!popped) return;  // handled inside the route (local history)
  Entry* e = entryOf(*top);
  e->state = RouteEntryState::popping;
  top->onPopInvoked(true, result);
  // The top is popping by now, so `currentRoute` gives the route that was below it. With a single
  // route in the history there is none to tell.
  if (Route* below = currentRoute()) below->run(RouteMoment::didPopNext, [&] { below->didPopNext(top); });
  if (e->page && widget().onDidRemovePage) widget().onDidRemovePage(*e->page);
  // Routes without an exit transition leave now; the others when it ends.
  if (!top->isAnimating()) finalizeRoute(*top);
}

Future<bool> NavigatorState::maybePop(const RouteResult& result) {
  // A second back press while a guard is still deciding waits for the same answer.
  if (_pendingPop) return *_pendingPop;
  Route* top = currentRoute();
  if (!top) return ready(false);
  // Checked before the guards are asked, so a wrong result type throws at the caller rather than
  // after the decision.
  checkResult(*top, result);
  Completer<bool> done;
  Future<RoutePopDisposition> decision = top->willPop();
  // Without asynchronous guards the pop happens before this call returns.
  if (decision.isCompleted()) {
    actOnPop(*top, decision.value(), result, done);
    return done.future();
  }
  // Calls made while the guard decides get this same future, and the results they pass are
  // dropped.
  _pendingPop = done.future();
  RouteRef keep = top->shared_from_this();
  std::weak_ptr<bool> alive = _alive;
  decision.then([this, alive, keep, result, done](const RoutePopDisposition& d) {
    // The guard may answer after the navigator was disposed; the weak pointer tells this before
    // any member is touched, and the waiting caller gets false.
    if (alive.expired()) return Completer<bool>(done).complete(false);
    // Cleared before acting, so that a `maybePop` called from a pop callback starts a new round
    // instead of getting the old answer.
    _pendingPop.reset();
    // The route left or was covered while its guard decided: nothing to pop any more.
    if (currentRoute() != keep.get() || stateOf(*keep) != RouteEntryState::present)
      return Completer<bool>(done).complete(false);
    actOnPop(*keep, d, result, done);
  });
  return done.future();
}

// The caller learns whether the request was dealt with here, not whether a route left: a refusal
// also gives true, and bubble gives false. Both callers make sure `top` is the current route,
// which is the one `pop` works on.
void NavigatorState::actOnPop(Route& top, RoutePopDisposition d, const RouteResult& result, Completer<bool> done) {
  switch (d) {
    case RoutePopDisposition::bubble:
      done.complete(false);
      break;
    case RoutePopDisposition::doNotPop:
      top.onPopInvoked(false, result);
      done.complete(true);
      break;
    case RoutePopDisposition::pop:
      pop(result);
      done.complete(true);
      break;
  }
}

bool NavigatorState::canPop() const {
  auto rs = routes();
  if (rs.empty()) return false;
  // A single route can still pop when it has something to undo inside itself.
  return rs.size() > 1 || rs.back()->willHandlePopInternally();
}

void NavigatorState::removeRoute(Route& route) {
  Entry* e = entryOf(route);
  if (!e || e->state == RouteEntryState::disposed) return;
  RouteRef keep = e->route;
  Route* prev = previousPresent(route);
  Route* next = nextPresent(route);
  // Read before the state changes, since a removing route is no longer current.
  const bool wasCurrent = currentRoute() == &route;
  e->state = RouteEntryState::removing;
  keep->run(RouteMoment::didComplete, [&] { keep->didComplete(RouteResult()); });
  // With A, B, C and B removed, C is told its previous is now A, and A that its next is now C. Had
  // C been removed from the top, A would get `didPopNext` instead.
  if (next) next->run(RouteMoment::didChangePrevious, [&] { next->didChangePrevious(prev); });
  if (prev) {
    if (wasCurrent) prev->run(RouteMoment::didPopNext, [&] { prev->didPopNext(&route); });
    else prev->run(RouteMoment::didChangeNext, [&] { prev->didChangeNext(next); });
  }
  remove(*entryOf(route));
}

// Stops at the first route that satisfies the predicate, which stays. If none does, the history is
// emptied, unless a pop leaves the same route on top, as one that uses up a local history entry
// does; the check then ends the loop.
void NavigatorState::popUntil(const std::function<bool(Route&)>& predicate) {
  while (Route* top = currentRoute()) {
    if (predicate(*top)) break;
    pop();
    if (currentRoute() == top) break;  // it refused
  }
}

void NavigatorState::finalizeRoute(Route& route) {
  Entry* e = entryOf(route);
  // May be called again for a route that is already gone, for example by both the status listener
  // and `pop`; the second call finds no entry and returns.
  if (!e || e->state == RouteEntryState::disposed) return;
  e->state = RouteEntryState::removing;
  remove(*e);
}

void NavigatorState::remove(Entry& e) {
  // The entry may hold the last reference, so this one keeps the route alive through its dispose
  // hooks and the erase below. `_navigator` is cleared after dispose, so that cleanup can still
  // reach the navigator.
  RouteRef keep = e.route;
  keep->run(RouteMoment::dispose, [&] { keep->dispose(); });
  e.state = RouteEntryState::disposed;
  keep->_navigator = nullptr;
  std::erase_if(_history, [&](auto& x) { return x.route == keep; });
}

void NavigatorState::didStartUserGesture() { _userGesture.setValue(true); }
void NavigatorState::didStopUserGesture() { _userGesture.setValue(false); }

// Looks at all entries, so a route on its way out counts as well.
bool NavigatorState::isRouteMoving() const {
  for (auto& e : _history)
    if (e.route->isAnimating()) return true;
  return false;
}

void NavigatorState::syncPages(const std::vector<PageRef>& pages) {
  // Pages gone from the list leave; new ones are pushed on top, in order.
  for (auto& e : std::vector<Entry>(_history)) {
    // Routes pushed by hand have no page and are left alone. The loop runs over a copy because
    // removals change the history.
    if (!e.page) continue;
    const bool kept = std::any_of(pages.begin(), pages.end(), [&](auto& p) { return p->key->equals(*e.page->key); });
    if (!kept && (e.state == RouteEntryState::present)) {
      // A page on top leaves like a pop, with its exit transition; one that is covered is removed
      // at once, as its exit would not be its own to show.
      if (currentRoute() == e.route.get()) {
        bool popped = false;
        e.route->run(RouteMoment::didPop, [&] { popped = e.route->didPop(RouteResult()); });
        entryOf(*e.route)->state = RouteEntryState::popping;
        if (Route* below = currentRoute()) below->run(RouteMoment::didPopNext, [&] { below->didPopNext(e.route.get()); });
        if (!e.route->isAnimating()) finalizeRoute(*e.route);
      } else {
        removeRoute(*e.route);
      }
    }
  }
  for (auto& p : pages) {
    const bool known = std::any_of(_history.begin(), _history.end(), [&](auto& e) {
      // A page whose route is still popping counts as new, so a page taken out and put back during
      // the exit gets a fresh route.
      return e.page && e.page->key->equals(*p->key) && e.state != RouteEntryState::popping;
    });
    if (!known) {
      push(p->createRoute());
      // The route just pushed is the current one, so this ties its entry to the page for later
      // comparisons.
      entryOf(*currentRoute())->page = p;
    }
  }
}

void NavigatorState::didUpdateWidget(const Widget&) {
  // Routes that hold no keyboard take their edge behaviour from the widget, so a new widget may
  // change it for routes already installed.
  for (Entry& e : _history) applyFocusEdgeBehaviors(*e.route);
  syncPages(widget().pages);
}

void NavigatorState::dispose() {
  // Dropped first, so that a guard answering later sees that the navigator is gone.
  _alive.reset();
  _pendingPop.reset();
  // Iterates a copy, since completing a route runs hooks and wakes those waiting on it, and they
  // may change the history.
  for (auto& e : std::vector<Entry>(_history)) {
    // Whoever awaits a route's result hears that it ended without one.
    if (!e.route->_popped.isCompleted())
      e.route->run(RouteMoment::didComplete, [&] { e.route->didComplete(RouteResult()); });
    e.route->run(RouteMoment::dispose, [&] { e.route->dispose(); });
    e.route->_navigator = nullptr;
  }
  _history.clear();
}

WidgetRef NavigatorState::build(BuildContext&) {
  // Only the entries gathered before the first build are passed on. Later builds hand over an
  // empty list, and the unchanged key ties the new widget to the existing overlay state.
  std::vector<OverlayEntryRef> initial = std::move(_pendingOverlay);
  _pendingOverlay.clear();
  return make<NavigatorScope>(this, make<Overlay>(std::move(initial), _overlayKey));
}

}  // namespace tk
