/*
 * Sizes, paints and hit-tests a slot holding a trailing part and an optional handle, all from one
 * animation value and the direction it is heading in. Static functions turn that value into a
 * width progress, a scale and a slide. Layout depends on the width alone, while `childTransform`
 * serves painting, hit testing and coordinate mapping, so the three agree on where a child is. A
 * tick therefore needs a new layout only if the width progress has changed since the last one.
 */
#include "app/tavik_ui/sort/sortable_slot.h"

#include "app/tavik_ui/shapes/motion.h"
#include "toolkit/animation/curves.h"
#include "toolkit/widgets/directionality.h"

#include <cmath>
#include <numbers>

namespace tavik {

namespace {

double interval(double x, double a, double b, const tk::CurveRef& curve) {
  if (x <= a) return 0;
  if (x >= b) return 1;
  return curve->transform((x - a) / (b - a));
}

// Perceived duration 350 ms, bounce 0.55, over 0.65 s of spring time.
const tk::Curve& handleSpring() {
  static const SpringCurve curve = [] {
    // With mass 1, stiffness comes to about 322 and damping to about 16.2. Critical damping would
    // be about 35.9, so the ratio is 0.45 and the handle overshoots before it settles. The 0.65 s
    // equals the entering run's 650 ms.
    const double duration = 0.35;
    const double stiffness = std::pow(2 * std::numbers::pi / duration, 2);
    const double damping = 4 * std::numbers::pi * (1 - 0.55) / duration;
    return SpringCurve(tk::SpringDescription{1, stiffness, damping}, 0.65);
  }();
  return curve;
}

}  // namespace

RenderSortableSlot::~RenderSortableSlot() = default;

// Leaving, `t` falls from 1 to 0 and `1 - t` is the elapsed share: the width holds until `t` is
// 0.8 and has fully returned at 0.2. Entering, it is done at 0.5.
double RenderSortableSlot::widthProgress(double t, bool sorting) {
  if (sorting) return interval(t, 0, 0.5, tk::Curves::easeOutCubic);
  return 1 - interval(1 - t, 0.2, 0.8, tk::Curves::easeInOutCubic);
}

// Entering, the trailing part is gone at `t` 0.2. Leaving, it starts to grow once `t` drops below
// 0.6, and easeOutBack takes it briefly above full size.
double RenderSortableSlot::trailingScale(double t, bool sorting) {
  if (sorting) return 1 - interval(t, 0, 0.2, tk::Curves::easeIn);
  return interval(1 - t, 0.4, 1.0, tk::Curves::easeOutBack);
}

// Leaving, the handle is fully out once `t` has fallen to 0.55, before the trailing part starts to
// grow at 0.6 would have finished. Entering, the spring can return more than 1.
double RenderSortableSlot::handleProgress(double t, bool sorting) {
  if (sorting) return handleSpring().transform(t);
  return interval(t, 0.55, 1.0, tk::Curves::easeOut);
}

double RenderSortableSlot::lerpWidth(std::optional<double> handleWidth, double trailingWidth) const {
  if (!handleWidth) return trailingWidth;
  // Halfway, a trailing width of 20 and a handle width of 48 give 34.
  return trailingWidth + (*handleWidth - trailingWidth) * widthProgress(t(), _sorting);
}

void RenderSortableSlot::setAnimation(tk::AnimationRef<double> a) {
  if (a == _animation) return;
  _listener.reset();
  _animation = std::move(a);
  // Listening is tied to being attached: a detached slot just stores the animation, and `attach`
  // starts the listener later.
  if (attached()) listen();
  markNeedsLayout();
}

void RenderSortableSlot::setSorting(bool v) {
  if (v == _sorting) return;
  _sorting = v;
  markNeedsLayout();
}

void RenderSortableSlot::setTextDirection(tk::TextDirection v) {
  if (v == _direction) return;
  _direction = v;
  markNeedsLayout();
}

void RenderSortableSlot::attach(tk::PipelineOwner* owner) {
  RenderBoxContainer::attach(owner);
  listen();
}

void RenderSortableSlot::listen() {
  _listener = _animation ? _animation->listen([this] { onTick(); }) : tk::ListenerHandle();
}

void RenderSortableSlot::detach() {
  _listener.reset();
  RenderBoxContainer::detach();
}

void RenderSortableSlot::onTick() {
  // Only a slot whose width still moves lays out again; otherwise the children just move.
  if (_lastWidthProgress && *_lastWidthProgress != widthProgress(t(), _sorting)) {
    ++_tickLayouts;
    markNeedsLayout();
  } else {
    markNeedsPaint();
  }
}

void RenderSortableSlot::performLayout() {
  const tk::BoxConstraints c = boxConstraints();
  const tk::BoxConstraints loose = c.loosen();
  tk::RenderBox* tr = trailing();
  tk::RenderBox* h = handle();
  QSizeF ts(0, 0), hs(0, 0);
  if (tr) {
    tr->layoutBox(loose, true);
    ts = tr->size();
  }
  if (h) {
    h->layoutBox(loose, true);
    hs = h->size();
  }
  // Left empty without a handle or when both children are equally wide, since the width then
  // cannot move; `onTick` takes that as a reason to repaint only.
  _lastWidthProgress.reset();
  if (h && hs.width() != ts.width()) _lastWidthProgress = widthProgress(t(), _sorting);
  const QSizeF size = c.constrain(QSizeF(lerpWidth(h ? std::optional(hs.width()) : std::nullopt, ts.width()),
                                         std::max(ts.height(), h ? hs.height() : 0.0)));
  setSize(size);
  // Both children sit at the end edge, centred vertically.
  for (tk::RenderBox* child : _children) {
    // A child wider than the slot hangs over the start edge: in a 34-wide left-to-right slot, a
    // 48-wide handle gets x = -14.
    const double x = _direction == tk::TextDirection::ltr ? size.width() - child->size().width() : 0;
    child->parentDataAs<tk::BoxParentData>()->offset = QPointF(x, (size.height() - child->size().height()) / 2);
  }
}

// Uses the same size formula as `performLayout`, at the current animation value, without laying
// the children out. The two must be changed together.
QSizeF RenderSortableSlot::computeDryLayout(const tk::BoxConstraints& c) {
  const QSizeF ts = trailing() ? trailing()->getDryLayout(c.loosen()) : QSizeF(0, 0);
  const std::optional<QSizeF> hs = handle() ? std::optional(handle()->getDryLayout(c.loosen())) : std::nullopt;
  return c.constrain(QSizeF(lerpWidth(hs ? std::optional(hs->width()) : std::nullopt, ts.width()),
                            std::max(ts.height(), hs ? hs->height() : 0.0)));
}

double RenderSortableSlot::computeMinIntrinsicWidth(double height) {
  const double tw = trailing() ? trailing()->getMinIntrinsicWidth(height) : 0;
  return lerpWidth(handle() ? std::optional(handle()->getMinIntrinsicWidth(height)) : std::nullopt, tw);
}
double RenderSortableSlot::computeMaxIntrinsicWidth(double height) {
  const double tw = trailing() ? trailing()->getMaxIntrinsicWidth(height) : 0;
  return lerpWidth(handle() ? std::optional(handle()->getMaxIntrinsicWidth(height)) : std::nullopt, tw);
}
// Height is not animated: the taller child sets it for as long as the handle is present.
double RenderSortableSlot::computeMinIntrinsicHeight(double width) {
  return std::max(trailing() ? trailing()->getMinIntrinsicHeight(width) : 0.0, handle() ? handle()->getMinIntrinsicHeight(width) : 0.0);
}
double RenderSortableSlot::computeMaxIntrinsicHeight(double width) {
  return std::max(trailing() ? trailing()->getMaxIntrinsicHeight(width) : 0.0, handle() ? handle()->getMaxIntrinsicHeight(width) : 0.0);
}

QTransform RenderSortableSlot::childTransform(const tk::RenderBox& child) const {
  const QPointF o = child.parentDataAs<tk::BoxParentData>()->offset;
  const QSizeF s = child.size();
  if (&child == trailing()) {
    const double k = trailingScale(t(), _sorting);
    // The shift by half the lost size keeps the centre still. At scale 0.5 a 20-wide child moves
    // by 5 and covers 5 to 15, still centred on 10.
    return QTransform(k, 0, 0, k, o.x() + s.width() / 2 * (1 - k), o.y() + s.height() / 2 * (1 - k));
  }
  const double p = handleProgress(t(), _sorting);
  const double d = _direction == tk::TextDirection::ltr ? 1 : -1;
  // At progress 0 the handle lies one full width beyond the end edge, to the right in
  // left-to-right text. Progress above 1 carries it past its resting place toward the start.
  return QTransform::fromTranslate(o.x() + d * (1 - p) * s.width(), o.y());
}

void RenderSortableSlot::applyPaintTransform(const tk::RenderObject& child, QTransform& t) const {
  // QTransform maps row vectors, so the left factor acts first: child space goes to slot space
  // before whatever `t` already holds.
  t = childTransform(static_cast<const tk::RenderBox&>(child)) * t;
}

void RenderSortableSlot::paint(tk::PaintingContext& context, QPointF offset) {
  auto paintChild = [&](tk::RenderBox* child, tk::ContainerLayerRef& layer) {
    layer = context.pushTransform(needsCompositing(), offset, childTransform(*child),
                                  [child](tk::PaintingContext& c, QPointF o) { c.paintChild(*child, o); }, layer);
  };
  const double s = trailingScale(t(), _sorting);
  // A trailing part scaled to zero is skipped and its layer dropped. NaN fails `s > 0`, so it is
  // tested separately and still painted.
  if (tk::RenderBox* tr = trailing(); tr && (s > 0 || std::isnan(s))) paintChild(tr, _trailingLayer);
  else _trailingLayer = nullptr;
  // The handle is painted above the trailing part.
  if (tk::RenderBox* h = handle()) paintChild(h, _handleLayer);
  else _handleLayer = nullptr;
}

bool RenderSortableSlot::hitTestChildren(tk::BoxHitTestResult& result, QPointF position) {
  auto hit = [&](tk::RenderBox* child) {
    return result.addWithPaintTransform(childTransform(*child), position,
                                        [child](tk::BoxHitTestResult& r, QPointF p) { return child->hitTest(r, p); });
  };
  // The handle is tried first because it is painted on top.
  if (tk::RenderBox* h = handle(); h && hit(h)) return true;
  // In sort mode the trailing part takes no pointer, even while it still shrinks.
  if (tk::RenderBox* tr = trailing(); tr && !_sorting && trailingScale(t(), _sorting) > 0) return hit(tr);
  return false;
}

void SortableSlot::updateRenderObject(tk::BuildContext& context, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderSortableSlot&>(ro);
  // Each setter returns early on an equal value, so a rebuild with unchanged settings asks for no
  // layout.
  r.setAnimation(animation);
  r.setSorting(sorting);
  r.setTextDirection(tk::Directionality::of(context));
}

}  // namespace tavik
