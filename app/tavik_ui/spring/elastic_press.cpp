/*
 * Turns presses, drags and hovers into a swell and a pull on a child, then paints and hit-tests
 * the child through the resulting transform. Pointer events and handle calls both end in the same
 * few state methods, which do no more than retarget springs. Each spring tick calls setState, and
 * build hands the current values to the render object, which repaints and tells its followers when
 * one of them changed.
 */
#include "app/tavik_ui/spring/elastic_press.h"

#include "app/tavik_ui/shapes/motion.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"

#include <algorithm>
#include <cmath>

namespace tavik {

// ---- springs

const tk::SpringDescription& ElasticPress::pressSpring() {
  static const tk::SpringDescription s{1, 311, 20.915337817018397};
  return s;
}

const tk::SpringDescription& ElasticPress::trackSpring() {
  static const tk::SpringDescription s = durationSpring(tk::Duration(120'000));
  return s;
}

const tk::SpringDescription& ElasticPress::settleSpring() {
  static const tk::SpringDescription s = durationSpring(tk::Duration(500'000), 0.32);
  return s;
}

// ---- ElasticPress

std::unique_ptr<tk::StateBase> ElasticPress::createState() const { return std::make_unique<_ElasticPressState>(); }

ElasticPressHandle* ElasticPress::maybeOf(tk::BuildContext& context) { return context.findAncestorStateOfType<_ElasticPressState>(); }

// m carries the box up through each enclosing press transform, while back is the plain path to the
// outermost one. Joining m with the inverse of back leaves just the press effect, in the box's own
// coordinates. A 100 × 40 box that fills a press scaled by 1.1 without a pull gives (-5, -2, 110,
// 44).
QRectF ElasticPress::paintBoundsOf(const tk::RenderBox& box) {
  const QRectF rect(QPointF(), box.size());
  // Qt maps row vectors, so "apply m, then G, then T" is m * G * T.
  QTransform m;
  const tk::RenderObject* last = &box;
  bool found = false;
  for (const tk::RenderObject* a = box.parent(); a; a = a->parent()) {
    const auto* press = dynamic_cast<const _RenderPressTransform*>(a);
    if (!press || !press->hasSize()) continue;
    m = m * last->getTransformTo(a) * press->pressTransform();
    last = a;
    found = true;
  }
  if (!found) return rect;
  const QTransform back = box.getTransformTo(last);
  if (!back.isInvertible()) return rect;
  return (m * back.inverted()).mapRect(rect);
}

std::function<void()> ElasticPress::followPresses(const tk::RenderObject& renderObject, std::function<void()> listener) {
  struct Followed {
    _RenderPressTransform* press;
    std::weak_ptr<void> lifetime;
    _RenderPressTransform::FollowerId id;
  };
  std::vector<Followed> followed;
  for (tk::RenderObject* a = renderObject.parent(); a; a = a->parent())
    if (auto* press = dynamic_cast<_RenderPressTransform*>(a)) followed.push_back({press, press->lifetime(), press->follow(listener)});
  // The caller may run this after a press has been destroyed, so the weak lifetime is checked
  // before the raw pointer is used. A second call finds no matching ids and changes nothing.
  return [followed] {
    for (const Followed& f : followed)
      if (!f.lifetime.expired()) f.press->unfollow(f.id);
  };
}

// ---- _ElasticPressState

void _ElasticPressState::initState() {}

void _ElasticPressState::dispose() {
  for (auto* slot : {&_lift, &_hover, &_pullX, &_pullY})
    if (*slot) (*slot)->dispose();
}

// Creates the spring on first use. `settles` counts only at that moment, because the listener
// captures it, so each call for _lift must pass true or a delayed shrink would never start.
_Spring& _ElasticPressState::_spring(std::unique_ptr<_Spring>& slot, bool settles) {
  if (!slot) {
    slot = std::make_unique<_Spring>(*this, 0.0);
    slot->addListener([this, settles] {
      if (!mounted()) return;
      if (settles) _settle();
      setState();
    });
  }
  return *slot;
}

QPointF _ElasticPressState::_toLocal(QPointF global) const {
  auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
  return box ? box->globalToLocal(global) : global;
}

QRectF _ElasticPressState::_boundsRect() const {
  auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
  if (!box || !box->hasSize()) return {};
  return widget().bounds ? widget().bounds(*box) : QRectF(QPointF(), box->size());
}

void _ElasticPressState::press(QPointF globalPosition) {
  if (mounted() && widget().enabled) _swell(_toLocal(globalPosition));
}

void _ElasticPressState::drag(QPointF globalPosition) {
  if (mounted()) _pullToward(_toLocal(globalPosition));
}

void _ElasticPressState::release() {
  if (mounted()) _release();
}

void _ElasticPressState::hover(bool entering) {
  if (!mounted()) return;
  // Several hover regions can share one press, so it stays swollen until the last is left. The
  // floor of 0 keeps an unmatched leave from cancelling a later enter.
  _hoverCount = std::max(0, _hoverCount + (entering ? 1 : -1));
  _spring(_hover).springTo(ElasticPress::settleSpring(), widget().enabled && _hoverCount > 0 ? 0.4 : 0.0);
}

void _ElasticPressState::_swell(QPointF local) {
  _pressOrigin = local;
  // A new press cancels the shrink still waiting from an earlier quick tap.
  _settlePending = false;
  _spring(_lift, true).springTo(ElasticPress::pressSpring(), 1);
}

void _ElasticPressState::_pullToward(QPointF local) {
  const QRectF r = _boundsRect();
  // Bounds of 100 × 40 give a limit of 8.75. Empty bounds give 0, for which _rubberBand returns no
  // pull at all.
  const double limit = widget().pullLimit.value_or(0.21875 * std::min(r.width(), r.height()));
  QPointF anchor = _pressOrigin;
  // Clamping the pointer into the bounds gives no pull while it is inside. At x = 130 over a width
  // of 100 the distance is 30, which a limit of 8.75 turns into a pull of about 5.7. The inner max
  // keeps the clamp range ordered.
  if (widget().pullFromEdge)
    anchor = QPointF(std::clamp(local.x(), r.left(), std::max(r.left(), r.right())),
                     std::clamp(local.y(), r.top(), std::max(r.top(), r.bottom())));
  const QPointF d = local - anchor;
  _spring(_pullX).springTo(ElasticPress::trackSpring(), _rubberBand(d.x(), limit));
  _spring(_pullY).springTo(ElasticPress::trackSpring(), _rubberBand(d.y(), limit));
}

void _ElasticPressState::_release() {
  _activePointer.reset();
  _spring(_pullX).springTo(ElasticPress::pressSpring(), 0);
  _spring(_pullY).springTo(ElasticPress::pressSpring(), 0);
  // The pull returns at once, but the swell may have to grow further first, so the shrink is only
  // requested here and _settle decides when it starts.
  _settlePending = true;
  _settle();
}

void _ElasticPressState::_settle() {
  // A quick tap still shows nearly the full swell before the element shrinks back.
  const double lift = _lift ? _lift->value() : 0;
  // Runs on release and again on each lift tick. A tap released at a lift of 0.4 keeps swelling
  // and turns back on the first tick at 0.975 or above. A NaN lift would fail that comparison
  // forever, so it settles too.
  if (!_settlePending || !(lift >= 0.975 || std::isnan(lift))) return;
  _settlePending = false;
  _spring(_lift, true).springTo(ElasticPress::pressSpring(), 0);
}

tk::WidgetRef _ElasticPressState::build(tk::BuildContext&) {
  const ElasticPress& w = widget();
  auto listener = tk::make<tk::Listener>(w.child);
  listener->behavior = tk::HitTestBehavior::deferToChild;
  listener->onPointerDown = [this](const tk::PointerEvent& e) {
    // Only the first primary-button pointer is followed. Move and up don't check `enabled`, so a
    // press begun before the widget was disabled can still be released.
    if (!mounted() || !widget().enabled || _activePointer || !(e.buttons & tk::kPrimaryButton)) return;
    _activePointer = e.pointer;
    _swell(e.localPosition);
  };
  listener->onPointerMove = [this](const tk::PointerEvent& e) {
    if (mounted() && _activePointer == e.pointer) _pullToward(e.localPosition);
  };
  listener->onPointerUp = listener->onPointerCancel = [this](const tk::PointerEvent& e) {
    if (mounted() && _activePointer == e.pointer) _release();
  };
  // Hover fills part of what the press leaves open, so the two never add up past a full swell by
  // themselves: with h = 0.4, l = 0 gives 0.4, l = 0.5 gives 0.7 and l = 1 stays 1.
  const double l = liftValue(), h = hoverValue();
  return tk::make<_PressTransform>(l + (1 - l) * h, l, pullValue(), w.swellExtent, w.bounds, listener);
}

// ---- _RenderPressTransform

void _RenderPressTransform::setLift(double v) {
  if (v == _lift) return;
  _lift = v;
  _moved();
}

// The press value doesn't enter pressTransform, yet followers are told because they may read it.
void _RenderPressTransform::setPress(double v) {
  if (v == _press) return;
  _press = v;
  _moved();
}

void _RenderPressTransform::setPull(QPointF v) {
  if (v == _pull) return;
  _pull = v;
  _moved();
}

void _RenderPressTransform::_moved() {
  markNeedsPaint();
  // A follower may unfollow while being told.
  const auto followers = _followers;
  // A follower removed during this round is still called if its turn comes later, as the copy
  // keeps it.
  for (const auto& [id, fn] : followers) fn();
}

_RenderPressTransform::FollowerId _RenderPressTransform::follow(std::function<void()> listener) {
  _followers.emplace_back(_nextFollower, std::move(listener));
  return _nextFollower++;
}

void _RenderPressTransform::unfollow(FollowerId id) {
  auto it = std::find_if(_followers.begin(), _followers.end(), [id](const auto& f) { return f.first == id; });
  if (it != _followers.end()) _followers.erase(it);
}

QRectF _RenderPressTransform::boundsRect() const { return _bounds ? _bounds(*this) : QRectF(QPointF(), size()); }

QTransform _RenderPressTransform::pressTransform() const {
  const QRectF r = boundsRect();
  const QPointF c = r.center();
  const double longer = std::max(r.width(), r.height());
  // With an extent of 16, a side of 200 grows by 0.08 to 216. A side of 40 would grow by 0.4, so
  // the cap holds it to 0.25.
  const double s = longer > 0 ? std::min(_swellExtent / longer, 0.25) : 0.0;
  const double k = 1 + _lift * s;
  // An element pulled sideways also stretches along that axis.
  const double sx = k * (1 + (r.width() > 0 ? std::abs(_pull.x()) / r.width() * 0.5 : 0.0));
  const double sy = k * (1 + (r.height() > 0 ? std::abs(_pull.y()) / r.height() * 0.5 : 0.0));
  // The offsets keep the centre fixed before the pull is added. For a width of 200 and sx = 1.08
  // the shift is 100 - 108 = -8, so the edges land at -8 and 208.
  return QTransform(sx, 0, 0, sy, c.x() - sx * c.x() + _pull.x(), c.y() - sy * c.y() + _pull.y());
}

bool _RenderPressTransform::hitTest(tk::BoxHitTestResult& result, QPointF position) {
  const QRectF own(QPointF(), size());
  // Points inside the layout box go to the child unmapped, so its targets don't shift under the
  // pointer while it swells.
  if (own.contains(position) || _still()) return RenderProxyBox::hitTest(result, position);
  // A swollen or pulled element takes hits on its whole visible area, at the nearest point of
  // its box.
  if (!pressTransform().mapRect(own).contains(position)) return false;
  // Stops just short of the right and bottom edges, so a test that counts those edges as outside
  // still accepts the point.
  const QPointF clamped(std::clamp(position.x(), 0.0, std::max(0.0, own.width() - 1e-10)),
                        std::clamp(position.y(), 0.0, std::max(0.0, own.height() - 1e-10)));
  return RenderProxyBox::hitTest(result, clamped);
}

void _RenderPressTransform::paint(tk::PaintingContext& context, QPointF offset) {
  if (!_child) return;
  // A finished spring takes its target exactly, so _still becomes true after release and the
  // transform layer is dropped.
  if (size().width() <= 0 || size().height() <= 0 || _still()) {
    setLayer(nullptr);
    context.paintChild(*_child, offset);
    return;
  }
  setLayer(context.pushTransform(needsCompositing(), offset, pressTransform(),
                                 [this](tk::PaintingContext& c, QPointF o) { c.paintChild(*_child, o); }, layer()));
}

std::unique_ptr<tk::RenderObject> _PressTransform::createRenderObject(tk::BuildContext& context) const {
  auto r = std::make_unique<_RenderPressTransform>();
  updateRenderObject(context, *r);
  return r;
}

void _PressTransform::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<_RenderPressTransform&>(ro);
  // Extent and bounds come first because the later setters call followers at once, and those may
  // measure with them. A follower can still see the new lift with the old pull until setPull has
  // run.
  r.setSwellExtent(swellExtent);
  r.setBounds(bounds);
  r.setLift(lift);
  r.setPress(press);
  r.setPull(pull);
}

// ---- ElasticHover

std::unique_ptr<tk::StateBase> ElasticHover::createState() const { return std::make_unique<_ElasticHoverState>(); }

// Leaves on removal too, or the press would keep counting a hover that no longer exists.
void _ElasticHoverState::dispose() { _leave(); }

void _ElasticHoverState::_enter() {
  if (_held) return;
  if (ElasticPressHandle* press = ElasticPress::maybeOf(context())) {
    // The press found on entry is kept so that the leave reaches the same one, which keeps its
    // count balanced.
    _held = press;
    _heldLifetime = press->lifetime();
    press->hover(true);
  }
}

void _ElasticHoverState::_leave() {
  if (!_held) return;
  if (!_heldLifetime.expired()) _held->hover(false);
  _held = nullptr;
}

tk::WidgetRef _ElasticHoverState::build(tk::BuildContext&) {
  auto region = tk::make<tk::MouseRegion>(widget().child, tk::MouseCursor::defer);
  region->opaque = false;
  region->hitTestBehavior = tk::HitTestBehavior::deferToChild;
  region->onEnter = [this](const tk::PointerEvent&) {
    if (mounted()) _enter();
  };
  region->onExit = [this](const tk::PointerEvent&) {
    if (mounted()) _leave();
  };
  return region;
}

}  // namespace tavik
