/*
 * Grows a page out of an element on the page below and shrinks it back when it closes. The widget
 * state builds the element under two global keys and pushes a route that uses them to find,
 * measure and adopt it. Measuring records the element's rectangle and themes, leaves a placeholder
 * behind and lets the route's page build the element; reaching dismissed, or disposal, reverses
 * that. The controller's progress drives opacities, snapshots and bar items, while a drag back
 * works through a separate offset and, if it closes the page, hands over to a simulation chasing
 * the element's rectangle.
 */
#include "app/tavik_ui/routes/open_container.h"

#include "app/tavik_ui/inset_hold/keyboard_inset_hold.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/snapshot_widget.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/ticker_mode.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace tavik {

using namespace std::chrono_literals;

namespace {
// The rubber band past a pull's range, in the route's width w.
double rubberBand(double d, double w) { return w > 0 ? w * (1 - 1 / (1 + 0.55 * d / w)) : 0; }
// NaN becomes 1, since std::clamp would pass it through unchanged.
double clamp01(double v) { return std::isnan(v) ? 1 : std::clamp(v, 0.0, 1.0); }
}  // namespace

// ---- ClosedThemes

ClosedThemes ClosedThemes::capture(tk::BuildContext& context) {
  // Has to run with a context on the source page, because the lookups give the theme and surface
  // level in force at that place in the tree.
  return ClosedThemes{Theme::of(context), SurfaceScope::of(context)};
}

tk::WidgetRef ClosedThemes::wrap(tk::WidgetRef child) const {
  return tk::make<Theme>(theme, tk::make<SurfaceScope>(level, std::move(child)));
}

// ---- _Hideable

std::unique_ptr<tk::StateBase> _Hideable::createState() const { return std::make_unique<_HideableState>(); }

// An unchanged size returns early, so a second measurement with the same result causes no rebuild.
void _HideableState::setPlaceholderSize(std::optional<QSizeF> s) {
  if (s == _placeholder) return;
  setState([&] { _placeholder = s; });
}

void _HideableState::setVisible(bool v) {
  if (v == _visible) return;
  setState([&] { _visible = v; });
}

// The placeholder wins over visibility. While it stands the child is not built here, which frees
// its keyed subtree to live inside the route; a merely hidden child stays in the tree and keeps
// its state.
tk::WidgetRef _HideableState::build(tk::BuildContext&) {
  if (_placeholder) return tk::make<tk::SizedBox>(_placeholder->width(), _placeholder->height());
  return tk::make<tk::Offstage>(!_visible, tk::make<tk::TickerMode>(_visible, widget().child));
}

// ---- _DragDismiss

_DragDismiss::_DragDismiss(std::shared_ptr<tk::SpringSimulation> morph, ChaseTarget chaseTarget, double scale,
                           double scaleVelocity, QPointF center, QPointF centerVelocity)
    : tk::Simulation(tk::Tolerance{0.001, 0.001, 0.001}), _morph(std::move(morph)), _chaseTarget(std::move(chaseTarget)),
      _scale(scale), _scaleVelocity(scaleVelocity), _center(center), _centerVelocity(centerVelocity) {}

// Integrates the chase from the last time reached up to t and stores the result in the mutable
// fields. An earlier or equal t changes nothing, so repeated queries in one frame are harmless,
// but the simulation cannot be rewound. A 1/60 s frame takes about eight steps.
void _DragDismiss::advance(double t) const {
  const tk::SpringDescription& s = _OpenContainerRoute::chaseScaleSpring();
  const tk::SpringDescription& p = _OpenContainerRoute::chasePlaceSpring();
  while (_time < t) {
    const double h = std::min(t - _time, 1.0 / 480);
    _time += h;
    // The target depends on the morph's progress at this very step, so the chase follows a closed
    // rectangle that moves while the source page comes forward.
    const Target target = _chaseTarget(_morph->x(_time));
    // Semi-implicit Euler: the velocity first, the position with the new velocity.
    _scaleVelocity += (-s.stiffness * (_scale - target.scale) - s.damping * _scaleVelocity) / s.mass * h;
    _scale += _scaleVelocity * h;
    const QPointF a = (-p.stiffness * (_center - target.center) - p.damping * _centerVelocity) / p.mass;
    _centerVelocity += a * h;
    _center += _centerVelocity * h;
  }
}

// Only the progress is returned to the controller. Advancing here is what keeps scale() and
// center() in step with it for the painting code.
double _DragDismiss::x(double time) const {
  advance(time);
  return _morph->x(time);
}

double _DragDismiss::dx(double time) const { return _morph->dx(time); }

// Waits for the progress and for both chases to be near their target and slow. Ending on the
// progress alone could stop the page short of the element while a chase is still swinging.
bool _DragDismiss::isDone(double time) const {
  advance(time);
  const Target target = _chaseTarget(_morph->x(time));
  return _morph->isDone(time) && std::abs(_scale - target.scale) < 0.0001 && std::abs(_scaleVelocity) < 0.001 &&
         QLineF(_center, target.center).length() < 0.05 && QLineF(QPointF(), _centerVelocity).length() < 0.5;
}

// ---- _ContainerRouteMotion

_ContainerRouteMotion::_ContainerRouteMotion(_OpenContainerRoute& route)
    : CardRouteMotion(route, route, Options{true, SnapshotRule::coverAndCoveringOnly}), _container(route) {}

// A given velocity wins. Otherwise an opening starts with speed in proportion to the distance
// left, so from 0.25 it gets 0.75 of openSpeed(), and a closing starts from rest. Every target
// other than exactly 1 takes the close spring and runs the controller backward.
tk::TickerFuture _ContainerRouteMotion::settleTo(double target, std::optional<double> velocity) {
  tk::AnimationController* c = _container.controller();
  const double x0 = c->value();
  const bool open = target == 1;
  const double v = velocity ? *velocity : open ? (1 - x0) * _OpenContainerRoute::openSpeed() : 0;
  auto spring = std::make_shared<tk::SpringSimulation>(
      open ? _OpenContainerRoute::openSpring() : _OpenContainerRoute::closeSpring(), x0, target, v,
      cardMotionTolerance(), true);
  auto sim = std::make_shared<ArrivingSimulation>(std::move(spring), target, settleLead());
  return open ? c->animateWith(std::move(sim)) : c->animateBackWith(std::move(sim));
}

// At rest the card motion's answer stands. Under a drag the last value fades from 1 to 0 over the
// first 0.6 of the drag progress, so 0.3 gives 0.5; in other movement it is left empty.
BarItems _ContainerRouteMotion::computeBarItems() const {
  BarItems base = CardRouteMotion::computeBarItems();
  const auto a = _container.animation();
  if (!a || a->status() == tk::AnimationStatus::completed) return base;
  if (_container.followsDrag())
    return BarItems{true, true, true, std::clamp(1 - _container.dragProgress() / 0.6, 0.0, 1.0)};
  return BarItems{true, true, base.shown, std::nullopt};
}

// ---- _OpenContainerRoute: springs

const tk::SpringDescription& _OpenContainerRoute::openSpring() {
  static const tk::SpringDescription s = durationSpring(340ms, 0);
  return s;
}
const tk::SpringDescription& _OpenContainerRoute::closeSpring() {
  static const tk::SpringDescription s = durationSpring(340ms, 0.08);
  return s;
}
double _OpenContainerRoute::openSpeed() { return 0.016 * openSpring().stiffness; }
const tk::SpringDescription& _OpenContainerRoute::firstFollowSpring() {
  static const tk::SpringDescription s = durationSpring(200ms, 0);
  return s;
}
const tk::SpringDescription& _OpenContainerRoute::returnSpring() {
  static const tk::SpringDescription s = durationSpring(250ms, 0);
  return s;
}
const tk::SpringDescription& _OpenContainerRoute::morphSpring() {
  static const tk::SpringDescription s = durationSpring(400ms, 0);
  return s;
}
const tk::SpringDescription& _OpenContainerRoute::chasePlaceSpring() {
  static const tk::SpringDescription s = durationSpring(450ms, 0.18);
  return s;
}
const tk::SpringDescription& _OpenContainerRoute::chaseScaleSpring() {
  static const tk::SpringDescription s = durationSpring(420ms, 0.2);
  return s;
}

// ---- _OpenContainerRoute: fields and derived values

_OpenContainerRoute::_OpenContainerRoute(ClosedContainerBuilder closedBuilder, tk::GlobalKeyRef closedKey,
                                         tk::BorderRadius closedRadius, tk::GlobalKeyRef hideableKey,
                                         OpenContainerPageBuilder openBuilder)
    : closedRadius(closedRadius), _closedBuilder(std::move(closedBuilder)), _openBuilder(std::move(openBuilder)),
      _hideableKey(std::move(hideableKey)), _closedKey(std::move(closedKey)) {
  // The navigator reads these; the motion itself runs on springs.
  transitionDuration = _settlingTimeOf(openSpring(), openSpeed());
  // Timed from rest, whereas the opening is timed with openSpeed(); these are the starting speeds
  // settleTo uses for a full run without a given velocity.
  reverseTransitionDuration = _settlingTimeOf(closeSpring(), 0);
  maintainState = true;
  setMotion(std::make_unique<_ContainerRouteMotion>(*this));
  // Captures the shared notifier and not the route, so a change reported after the route is gone
  // touches no freed memory.
  auto bump = [changes = _closedChanges] { changes->setValue(changes->value() + 1); };
  _closedRect->addListener(bump);
  _hasClosed->addListener(bump);
  _closedThemes->addListener(bump);
}

// The raw pointer may be used only while the weak one is alive; it spares a cast from Route back
// to ModalRoute.
tk::ModalRoute* _OpenContainerRoute::sourceRoute() const { return _source.expired() ? nullptr : _sourceRaw; }

bool _OpenContainerRoute::settled() const {
  return animation() && animation()->status() == tk::AnimationStatus::completed;
}

double _OpenContainerRoute::sourceCovered() const {
  tk::ModalRoute* s = sourceRoute();
  return s && s->secondaryAnimation() ? s->secondaryAnimation()->value() : 0;
}

// Empty until a measurement has succeeded. The stored rectangle is that of an unreceded source
// page, so the present recession is applied here on each call.
std::optional<QRectF> _OpenContainerRoute::closedRectIn(QSizeF size) const {
  const std::optional<QRectF> r = _closedRect->value();
  if (!r || !_sourceRecedes) return r;
  return recededRect(*r, size, sourceCovered());
}

// Takes the recession x from the caller, which lets the dismissal ask for the rectangle at the
// progress of its own step instead of the source's current animation value.
QRectF _OpenContainerRoute::closedRectAt(QSizeF size, double x) const {
  const QRectF r = _closedRect->value().value_or(QRectF(QPointF(), size));
  return _sourceRecedes ? recededRect(r, size, x) : r;
}

// The page is fully opaque from progress 0.65 on: 0.325 gives 0.5. With closedOpacity() the fades
// overlap, both standing at about 0.77 at progress 0.5.
double _OpenContainerRoute::openOpacity() const {
  if (settled()) return 1;
  return clamp01(animation()->value() / 0.65);
}

// Mirror image of the page's fade: the element stays fully opaque up to progress 0.35 and is gone
// at 1.
double _OpenContainerRoute::closedOpacity() const {
  if (settled()) return 0;
  return clamp01((1 - animation()->value()) / 0.65);
}

double _OpenContainerRoute::extent() const {
  return dragBackAxis() == tk::Axis::horizontal ? dragBackSize().width() : dragBackSize().height();
}

// Progress 1 means a pull of 0.6 of the page's extent along the drag axis: 120 on a 400 wide page
// gives 0.5. It is not clamped, so it turns negative for a pull the other way and passes 1 in the
// rubber band. Without an extent it is 0.
double _OpenContainerRoute::dragProgress() const {
  const double e = extent();
  return e > 0 ? along(_dragOffset->value()) / (0.6 * e) : 0;
}

// Shrinks the page by 0.4 per unit of progress and shifts its centre so that the grabbed point
// keeps to the offset. With centre 200, origin 300, offset 120 and scale 0.8 the centre goes to
// 200 + 120 + 20 = 340, and the grabbed point to 340 + 80 = 420, which is 300 + 120.
_OpenContainerRoute::Placement _OpenContainerRoute::draggedTransform(QSizeF size, tk::TextDirection direction) const {
  const double s = 1 - 0.4 * dragProgress();
  const QPointF mid(size.width() / 2, size.height() / 2);
  QPointF o = _dragOffset->value();
  // The offset is kept in reading direction, so it is mirrored for the screen in right-to-left
  // layouts.
  if (direction == tk::TextDirection::rtl) o.setX(-o.x());
  return Placement{s, mid + o + (dragBackOrigin() - mid) * (1 - s)};
}

// Starts only at drag progress 0.4 and is complete at 1, so 0.7 gives 0.5. Without a followed drag
// there is no value.
std::optional<double> _OpenContainerRoute::barItemsUncovering() const {
  if (!followsDrag()) return std::nullopt;
  return std::clamp((dragProgress() - 0.4) / 0.6, 0.0, 1.0);
}

void _OpenContainerRoute::closeContainer(const tk::RouteResult& returnValue) {
  if (tk::NavigatorState* nav = navigator()) nav->pop(returnValue);
}

// ---- route moments

void _OpenContainerRoute::install() {
  Base::install();
  // Bar items depend on the drag progress, so each move of the offset has to refresh them. The id
  // is kept because the listener captures this and must be removed in dispose().
  _snapshotOffsetId = _dragOffset->addListener([this] { updateOpenSnapshot(); });
}

// Looks up the source route first, since measuring needs to know whether it recedes, and measures
// before the base push, so the element's rectangle is known when the opening starts.
tk::TickerFuture _OpenContainerRoute::didPush() {
  _source.reset();
  _sourceRaw = nullptr;
  _sourceRecedes = false;
  if (tk::BuildContext* hideable = _hideableKey->currentContext()) {
    if (tk::ModalRoute* s = tk::ModalRoute::of(*hideable)) {
      _sourceRaw = s;
      _source = s->weak_from_this();
      // The rectangle is corrected for recession only if the source is a card route that moves
      // along with this one; otherwise the measured place is used as it is.
      _sourceRecedes = dynamic_cast<CardRoute*>(s) != nullptr && CardRouteMotion::movesTogetherWith(this);
    }
  }
  takeMeasurements(_hideableKey->currentContext(), false);
  _pushed = true;
  return Base::didPush();
}

// A push measures at once. A pop waits until the end of a frame, so that the source page's layout
// from that frame is what gets measured.
void _OpenContainerRoute::takeMeasurements(tk::BuildContext*, bool delayForSourceRoute) {
  if (!delayForSourceRoute) return measure();
  const ViewGuard::Token alive = _guard.token();
  tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
    // By then the route may be disposed, or dismissed with the element already returned; measuring
    // in that case would put the placeholder back on the source page.
    if (!alive || animation()->status() == tk::AnimationStatus::dismissed) return;
    measure();
  });
  tk::Scheduler::instance().scheduleFrame();
}

// Stores nothing unless the navigator and the element's holder are both attached and the holder
// has a size, so a failed attempt keeps the previous measurement. The later run, after a pop,
// measures the placeholder in the element's stead.
void _OpenContainerRoute::measure() {
  tk::NavigatorState* nav = navigator();
  tk::BuildContext* hideable = _hideableKey->currentContext();
  if (!nav || !nav->mounted() || !hideable) return;
  auto* box = dynamic_cast<tk::RenderBox*>(nav->context().renderObject());
  auto* element = dynamic_cast<tk::RenderBox*>(hideable->renderObject());
  if (!box || !box->attached() || !element || !element->attached() || !element->hasSize()) return;
  QRectF r = element->getTransformTo(box).mapRect(QRectF(QPointF(), element->size()));
  // Takes out the recession present at this moment, because closedRectIn() and closedRectAt() add
  // it again; storing the receded rectangle would apply it twice.
  if (_sourceRecedes) r = unrecededRect(r, box->size(), sourceCovered());
  auto* state = _hideableKey->currentState<_HideableState>();
  // Taken in one turn: the next frame shows the placeholder on the source page and the element
  // inside the route, its subtree moved across under the closed key.
  _closedThemes->setValue(ClosedThemes::capture(*hideable));
  _closedRect->setValue(r);
  if (state) state->setPlaceholderSize(r.size());
  _hasClosed->setValue(true);
}

void _OpenContainerRoute::onAnimationStatus(tk::AnimationStatus s) {
  updateOpenSnapshot();
  // Before didPush() no element has been looked for, so earlier statuses have nothing to hide or
  // give back.
  if (_pushed) handleOpenStatus(s);
  Base::onAnimationStatus(s);
}

void _OpenContainerRoute::handleOpenStatus(tk::AnimationStatus status) {
  if (status == tk::AnimationStatus::completed) {
    // An element never moved in would stand on the source page under the open page.
    if (!_hasClosed->value())
      if (auto* state = _hideableKey->currentState<_HideableState>()) state->setVisible(false);
  } else if (status == tk::AnimationStatus::dismissed) {
    returnClosedChild();
  }
}

// Undoes both ways of taking the element off its page, the placeholder and the hiding, then makes
// the route's page drop it. Changing both sides in one turn lets the keyed subtree move back with
// its state.
void _OpenContainerRoute::returnClosedChild() {
  if (auto* state = _hideableKey->currentState<_HideableState>()) {
    state->setPlaceholderSize(std::nullopt);
    state->setVisible(true);
  }
  _hasClosed->setValue(false);
  // Its snapshot was taken with the placeholder in place.
  if (auto* card = dynamic_cast<CardRoute*>(sourceRoute())) card->cardMotion().retakeSnapshot();
}

// The measurement is only queued here, so the closing starts toward the old rectangle and picks up
// the new one later. The dismissal is started after the base pop, so that it is what drives the
// controller from then on.
bool _OpenContainerRoute::didPop(const tk::RouteResult& result) {
  takeMeasurements(nullptr, true);
  const bool popped = Base::didPop(result);
  if (popped && dragBackActive()) dismissFromDrag();
  return popped;
}

// Covers a route that goes away without having been dismissed, which would leave the source page
// with a placeholder or a hidden element.
void _OpenContainerRoute::dispose() {
  if (auto* state = _hideableKey->currentState<_HideableState>();
      state && (state->placeholderSize() || !state->isVisible())) {
    tk::GlobalKeyRef key = _hideableKey;
    // Holds the key, not the route or the state, since both may be gone when the frame ends; the
    // state is looked up afresh.
    tk::Scheduler::instance().addPostFrameCallback([key](tk::Duration) {
      if (auto* s = key->currentState<_HideableState>()) {
        s->setPlaceholderSize(std::nullopt);
        s->setVisible(true);
      }
    });
    tk::Scheduler::instance().scheduleFrame();
  }
  _guard.close();
  // The offset notifier is shared with the page's render object and can outlive the route, while
  // the listener points at it.
  if (_snapshotOffsetId) _dragOffset->removeListener(_snapshotOffsetId);
  _snapshotOffsetId = 0;
  Base::dispose();
}

// Besides the snapshot flag this recomputes the bar items of this route and of the source route,
// so it is called at every change of status, drag offset or dismissal.
void _OpenContainerRoute::updateOpenSnapshot() {
  _openSnapshot->setAllowSnapshotting(!settled());
  cardMotion().updateBarItems();
  if (auto* card = dynamic_cast<CardRoute*>(sourceRoute())) card->cardMotion().updateBarItems();
}

// ---- page

tk::WidgetRef _OpenContainerRoute::closedChild() {
  // Built once and kept, so rebuilds of the page get the identical widget.
  if (_closedChild) return _closedChild;
  auto surface = tk::make<Surface>(tk::make<tk::Builder>(
      [builder = _closedBuilder](tk::BuildContext& context) {
        // Inside the route the element opens nothing.
        return builder(context, [] {
          // The action still returns a finished future, so code in the element that waits on it
          // goes on.
          tk::Completer<tk::Unit> none;
          none.complete();
          return none.future();
        });
      },
      _closedKey));
  // In the route the element is only a picture: it takes no pointer or focus and is not announced
  // a second time beside the open page.
  _closedChild = tk::make<tk::IgnorePointer>(
      true, tk::make<tk::ExcludeFocus>(tk::make<tk::ExcludeSemantics>(
                tk::make<tk::SnapshotWidget>(_closedSnapshot, surface, tk::SnapshotMode::permissive, false))));
  return _closedChild;
}

tk::WidgetRef _OpenContainerRoute::openPage() {
  if (_openPage) return _openPage;
  auto page = tk::make<tk::Builder>([this](tk::BuildContext& context) -> tk::WidgetRef {
    return tk::make<KeyboardInsetHold>(
        _openBuilder(context, [this](const tk::RouteResult& r) { closeContainer(r); }));
  });
  _openPage = tk::make<tk::SnapshotWidget>(_openSnapshot, tk::make<tk::RepaintBoundary>(tk::make<Surface>(page)),
                                           tk::SnapshotMode::permissive, false);
  return _openPage;
}

tk::WidgetRef _OpenContainerRoute::buildPage(tk::BuildContext&, tk::AnimationRef<double>, tk::AnimationRef<double>) {
  // Taken outside the builder, so a change of the closed element rebuilds the frame around the
  // page but hands it the same page widget.
  tk::WidgetRef open = openPage();
  return scopePageRoute(
      this, tk::make<tk::AnimatedBuilder>(_closedChanges, [this, open](tk::BuildContext& context, const tk::WidgetRef&) {
        const ColorScheme& scheme = Theme::of(context)->colorScheme;
        tk::WidgetRef closed;
        if (_hasClosed->value()) {
          closed = closedChild();
          if (const auto& themes = _closedThemes->value()) closed = themes->wrap(closed);
        }
        return tk::make<_ContainerTransition>(this, SurfaceLevelExt::colorOf(SurfaceLevel::page, scheme),
                                              scheme.surface, closed, open);
      }));
}

tk::WidgetRef _OpenContainerRoute::buildTransitions(tk::BuildContext& context, tk::AnimationRef<double>,
                                                    tk::AnimationRef<double> secondaryAnimation, tk::WidgetRef child) {
  return dragBackDetector(cardMotion().coveredTransition(context, std::move(secondaryAnimation), std::move(child)));
}

// ---- drag back

QPointF _OpenContainerRoute::dragBackTargetOf(QPointF offset) const {
  const double w = dragBackSize().width();
  const bool horizontal = dragBackAxis() == tk::Axis::horizontal;
  const double a = horizontal ? offset.x() : offset.y();
  const double c = horizontal ? offset.y() : offset.x();
  const double l = 0.6 * extent();
  // Up to 0.6 of the extent the page follows the finger one to one, then the rubber band takes
  // over; pulls backward or across are banded from the start. On a 400 wide page a horizontal pull
  // of 340 gives 240 + 48.4 = 288.4, and one of -100 gives -48.4.
  const double t = a >= 0 ? (a <= l ? a : l + rubberBand(a - l, w)) : -rubberBand(-a, w);
  const double across = c == 0 ? 0 : std::copysign(rubberBand(std::abs(c), w), c);
  return horizontal ? QPointF(t, across) : QPointF(across, t);
}

tk::SpringDescription _OpenContainerRoute::dragBackFollowSpring(bool firstMove) const {
  return firstMove ? firstFollowSpring() : followSpring();
}

void _OpenContainerRoute::didStartDragBack() {
  // Off completed, so the frame is drawn and the page may be drawn from a snapshot.
  controller()->setValue(0.999999);
  updateOpenSnapshot();
}

void _OpenContainerRoute::didFollowDragBack(QPointF position) { _dragOffset->setValue(position); }

// Judges where the finger would be 0.1 s later. A pull of 100 at speed 600 counts as 160 and
// closes; a pull of 200 flung back at -600 counts as 140 and does not.
bool _OpenContainerRoute::dragBackPops(QPointF offset, QPointF velocity) const {
  return along(offset) + 0.1 * along(velocity) >= 150;
}

std::optional<tk::Future<tk::Unit>> _OpenContainerRoute::settleDragBack(bool pops, QPointF) {
  updateOpenSnapshot();
  // Staying open, the offset springs back to its start and didEndDragBack() then restores the
  // resting state.
  if (!pops) return followDragBackTo(returnSpring());
  // The navigator pops its top route, so this is done only while that is this one. The pop comes
  // back through didPop(), which starts the dismissal that the returned future waits for.
  if (isCurrent() && navigator()) navigator()->pop();
  return whenStopped(*controller());
}

// Still current means the drag did not close the page: the offset is cleared and the controller,
// held just below 1 since the start, returns to completed. After a pop both are left alone, as the
// dismissal is using the controller.
void _OpenContainerRoute::didEndDragBack() {
  if (isCurrent()) {
    _dragOffset->setValue(QPointF());
    controller()->setValue(1);
  }
  updateOpenSnapshot();
}

// Turns the drag's present placement and speed into the start of the chase, so the page neither
// jumps nor loses momentum when the finger lets go.
void _OpenContainerRoute::dismissFromDrag() {
  const QSizeF size = dragBackSize();
  tk::TextDirection direction = tk::TextDirection::ltr;
  if (tk::NavigatorState* nav = navigator(); nav && nav->mounted())
    direction = tk::Directionality::maybeOf(nav->context()).value_or(tk::TextDirection::ltr);
  const Placement now = draggedTransform(size, direction);
  const QPointF v = dragBackFollowVelocity();
  const double e = extent();
  // Time derivative of the scale in draggedTransform(): speed 600 on an extent of 400 gives -0.4 *
  // 600 / 240 = -1 per second.
  const double k = e > 0 ? -0.4 * along(v) / (0.6 * e) : 0;
  const QPointF mid(size.width() / 2, size.height() / 2);
  const QPointF onScreen(direction == tk::TextDirection::rtl ? -v.x() : v.x(), v.y());
  // Derivative of the centre in the same formula; the shrinking itself moves the centre whenever
  // the grab was off the middle.
  const QPointF centerVelocity = onScreen - (dragBackOrigin() - mid) * k;
  auto morph = std::make_shared<tk::SpringSimulation>(morphSpring(), controller()->value(), 0, 0,
                                                      tk::Tolerance{0.001, 0.001, 0.001}, true);
  const ViewGuard::Token alive = _guard.token();
  auto chase = [this, alive, size](double x) -> _DragDismiss::Target {
    // After disposal the route's fields must not be read, so the target falls back to the full
    // page, using only the captured size.
    if (!alive) return {1, QPointF(size.width() / 2, size.height() / 2)};
    // Measured afresh each step: the measurement taken after the pop is followed at once.
    const QRectF r = closedRectAt(size, x);
    return {size.width() > 0 ? r.width() / size.width() : 1, r.center()};
  };
  _dismissal = std::make_shared<_DragDismiss>(std::move(morph), std::move(chase), now.scale, k, now.center,
                                              centerVelocity);
  // _dismissal is set before this call because followsDrag() turns false with it, and listeners
  // run by the controller must already see the dismissal in charge.
  controller()->animateBackWith(_dismissal);
  updateOpenSnapshot();
}

// ---- OpenContainer

std::unique_ptr<tk::StateBase> _OpenContainerBase::createState() const { return std::make_unique<_OpenContainerState>(); }

// Only the container value gives a plain card page. In the other case the route receives both
// keys, through which it finds this element's holder and takes over its subtree.
tk::RouteRef _OpenContainerState::makeRoute() {
  const _OpenContainerBase& w = widget();
  if (w.transition == OpenContainerTransition::container) {
    OpenContainerPageBuilder open = w.openBuilder;
    return std::make_shared<CardPageRoute>([open](tk::BuildContext& context) {
      tk::BuildContext* page = &context;
      return open(context, [page](const tk::RouteResult& r) { tk::Navigator::of(*page).pop(r); });
    });
  }
  return std::make_shared<_OpenContainerRoute>(w.closedBuilder, _closedKey,
                                               w.closedShape ? w.closedShape->borderRadius : tk::BorderRadius{},
                                               _hideableKey, w.openBuilder);
}

// Opens the page and returns a future that also completes, at once, when the element is no longer
// mounted.
tk::Future<tk::Unit> _OpenContainerState::openContainer() {
  tk::Completer<tk::Unit> done;
  if (!mounted()) {
    done.complete();
    return done.future();
  }
  const ViewGuard::Token alive = _guard.token();
  widget()._pusher(tk::Navigator::of(context()), makeRoute()).then([this, alive, done](const tk::RouteResult& r) mutable {
    // The callback is read from the widget at closing time, so a rebuild meanwhile is respected.
    // It is skipped when the element is gone, but the future below still completes so that no
    // waiter hangs.
    if (alive && mounted() && widget().onClosed) widget().onClosed(r);
    done.complete();
  });
  return done.future();
}

// The closed key sits on the builder inside the surface, the same spot as in the route's
// closedChild(), so the content moves between the two while each side keeps its own surface. The
// hideable key stays here throughout and marks the place to measure.
tk::WidgetRef _OpenContainerState::build(tk::BuildContext&) {
  const _OpenContainerBase& w = widget();
  auto surface = tk::make<Surface>(tk::make<tk::Builder>(
      [this, builder = w.closedBuilder](tk::BuildContext& context) {
        return builder(context, [this] { return openContainer(); });
      },
      _closedKey));
  surface->color = QColor(Qt::transparent);
  surface->shape = w.closedShape;
  surface->clipBehavior = w.clipBehavior;
  surface->absorbsHits = true;
  return tk::make<_Hideable>(tk::make<tk::RepaintBoundary>(surface), _hideableKey);
}

}  // namespace tavik
