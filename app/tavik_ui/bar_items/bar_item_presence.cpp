#include "app/tavik_ui/bar_items/bar_item_presence.h"

#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/shapes/motion.h"
#include "toolkit/animation/simulation.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/ticker_mode.h"

#include <algorithm>
#include <cmath>

namespace tavik {

namespace {

bool animating(const tk::Animation<double>* a) { return a && a->isAnimating(); }

// Bar items of all routes share one glass group: their panes never see each other.
const void* barItemsGroup() {
  static const int tag = 0;
  return &tag;
}

// The position at `t` seconds of a spring from 0 to 1 started at rest; 0 before it starts.
double springAt(const tk::SpringDescription& spring, double t) {
  if (t <= 0) return 0;
  return tk::SpringSimulation(spring, 0, 1, 0).x(t);
}

}  // namespace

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

std::shared_ptr<tk::ValueNotifier<bool>> BarItemPresence::filledOf(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<_PresenceScope>();
  return scope ? scope->filled : nullptr;
}

QPointF _pulseAt(double p) {
  static const tk::SpringDescription up = durationSpring(tk::Duration(292'000), 0.5);
  static const tk::SpringDescription downAcross = durationSpring(tk::Duration(416'000), 0.5);
  static const tk::SpringDescription downDown = durationSpring(tk::Duration(416'000), 0.416);
  const double t = p * 0.9;
  const double u = springAt(up, t), across = springAt(downAcross, t - 0.142), down = springAt(downDown, t - 0.113);
  return {1 + 0.2 * (u - across), 1 + 0.2 * (u - down)};
}

// ---- state

void _BarItemPresenceState::initState() {}

void _BarItemPresenceState::dispose() {
  _unsubscribe();
  if (_presence) _presence->dispose();
}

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
      if (mounted()) setState();
    });
  }
  if (!tk::TickerMode::of(context())) _finishMotion();
  tk::ModalRoute* route = routeOf(context());
  if (!dynamic_cast<CardPageRoute*>(route)) route = nullptr;
  if (route == _route && _restTarget) return;
  _unsubscribe();
  _subscribe(route);
  if (!_restTarget) {
    // No animation on first appearance; an item of a route still coming in starts absent and
    // springs in with it.
    const BarItemsState n = now();
    const bool arriving = widget().kind == _PresenceKind::item && _animation && _animation->status() == tk::AnimationStatus::forward;
    _restTarget = n.shown && !n.lifted && !arriving ? 1.0 : 0.0;
    _presence->jumpTo(*_restTarget);
  }
  _handleMotion();
}

void _BarItemPresenceState::_handleMotion() {
  if (!mounted()) return;
  const BarItemsState n = now();
  // The route's own tracking: the held kind's stand-in from the covering route does not count.
  const bool ownTracking = _route && barItemsOf(_animation.get(), _secondary.get()).tracking.has_value();
  _filled->setValue(!n.lifted || n.shown || ownTracking);
  if (!n.tracking) {
    const double x = n.shown ? 1 : 0;
    if (!_tracking && _restTarget == x) return;
    _tracking = false;
    _restTarget = x;
    _settle(x);
    return;
  }
  _tracking = true;
  _presence->jumpTo(*n.tracking);
}

void _BarItemPresenceState::_settle(double x) {
  if (widget().kind == _PresenceKind::held) {
    _presence->jumpTo(x);
    return;
  }
  if (!_presence->isMoving() && _presence->value() == x) return;
  // Keeps the velocity of a running motion; starts at rest otherwise.
  _presence->springTo(widget().kind == _PresenceKind::item ? BarItemPresence::presenceSpring() : BarItemPresence::titleSpring(), x);
}

void _BarItemPresenceState::_finishMotion() {
  if (_presence && _presence->isMoving() && _restTarget) _presence->jumpTo(*_restTarget);
}

tk::WidgetRef _BarItemPresenceState::build(tk::BuildContext&) {
  const BarItemPresence& w = widget();
  tk::WidgetRef child = w.child;
  if (w.kind != _PresenceKind::held) child = tk::make<LiquidGlassGroup>(barItemsGroup(), child);
  return tk::make<_PresenceScope>(_filled, tk::make<_Presence>(w.kind == _PresenceKind::item, presence(), 0.0, child));
}

// ---- _RenderPresence

int _RenderPresence::alpha() const {
  const double opacity = std::clamp(_presence, 0.0, 1.0);
  return int(std::floor(opacity * 255 + 0.5));
}

QTransform _RenderPresence::transform() const {
  const double a = _scales ? 1.2 - 0.2 * _presence : 1;
  const QPointF pulse = _pulseAt(_pulse);
  const double sx = pulse.x() * a, sy = pulse.y() * a;
  const QPointF c(size().width() / 2, size().height() / 2);
  return QTransform(sx, 0, 0, sy, c.x() - sx * c.x(), c.y() - sy * c.y());
}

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
  if (!QRectF(QPointF(), size()).contains(position)) return false;
  const bool hit = result.addWithPaintTransform(transform(), position, [this](tk::BoxHitTestResult& r, QPointF p) { return _child->hitTest(r, p); });
  if (hit) result.add(this);
  return hit;
}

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

}  // namespace tavik
