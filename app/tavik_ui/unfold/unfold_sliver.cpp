/*
 * Lays out, paints and hit-tests a section whose length follows an animation. While attached it
 * listens to the animation's value and status, and a change of either requests layout. Layout
 * derives the hidden and shown parts from the value and moves the child's scroll offset on by the
 * hidden part, so painting and hit testing use the child without a shift of their own. Once the
 * status is completed, the child's own geometry applies and the clip and the reach are dropped.
 */
#include "app/tavik_ui/unfold/unfold_sliver.h"

#include "toolkit/painting/canvas.h"

#include <algorithm>

namespace tavik {

RenderUnfoldSliver::RenderUnfoldSliver(tk::BoxDecoration decoration, tk::AnimationRef<double> motion, double reach,
                                       double unfoldingExtent)
    : _motion(std::move(motion)), _unfoldingExtent(unfoldingExtent), _reach(reach), _decoration(std::move(decoration)) {}

RenderUnfoldSliver::~RenderUnfoldSliver() { unlisten(); }

// ---- properties

void RenderUnfoldSliver::setDecoration(const tk::BoxDecoration& d) {
  if (d == _decoration) return;
  _decoration = d;
  markNeedsPaint();
}

void RenderUnfoldSliver::setMotion(tk::AnimationRef<double> m) {
  if (m == _motion) return;
  // The ids belong to the old animation, so unlisten has to run before _motion is replaced.
  // Listening resumes only if it was on: a detached section stays unsubscribed until attach.
  const bool listening = _valueId != 0;
  unlisten();
  _motion = std::move(m);
  if (listening) listen();
  markNeedsLayout();
}

void RenderUnfoldSliver::setReach(double r) {
  if (r == _reach) return;
  _reach = r;
  markNeedsPaint();
}

void RenderUnfoldSliver::setUnfoldingExtent(double u) {
  if (u == _unfoldingExtent) return;
  _unfoldingExtent = u;
  markNeedsLayout();
}

void RenderUnfoldSliver::listen() {
  if (!_motion || _valueId) return;
  _valueId = _motion->addListener([this] { markNeedsLayout(); });
  // completed() selects another layout, so a status change needs layout even when the value stays
  // the same.
  _statusId = _motion->addStatusListener([this](tk::AnimationStatus) { markNeedsLayout(); });
}

void RenderUnfoldSliver::unlisten() {
  if (_motion && _valueId) {
    _motion->removeListener(_valueId);
    _motion->removeStatusListener(_statusId);
  }
  _valueId = _statusId = 0;
}

// ---- children

void RenderUnfoldSliver::setChildRenderObject(tk::RenderObject* child) {
  if (_child) dropChild(*_child);
  _child = static_cast<tk::RenderSliver*>(child);
  if (_child) adoptChild(*_child);
}

void RenderUnfoldSliver::attach(tk::PipelineOwner* owner) {
  tk::RenderSliver::attach(owner);
  listen();
}

void RenderUnfoldSliver::detach() {
  unlisten();
  tk::RenderSliver::detach();
}

// ---- layout

double RenderUnfoldSliver::hidden() const {
  // With an extent of 400 and a value of 0.25, 300 is hidden and 100 shown. A completed status
  // gives 0 whatever the value.
  return completed() ? 0 : _unfoldingExtent - value() * _unfoldingExtent;
}

double RenderUnfoldSliver::shown() const { return _unfoldingExtent * value(); }

void RenderUnfoldSliver::performLayout() {
  const tk::SliverConstraints& c = sliverConstraints();
  if (!_child) {
    _childOffset = 0;
    return setGeometry({});
  }
  _childOffset = -hidden();
  if (completed()) {
    _child->layout(c, true);
    return setGeometry(_child->geometry());
  }
  // The child's content is pulled up by the part still folded away, so the section's leading
  // edge shows the child at scrollOffset + hidden: the child is laid out from there, and for the
  // viewport's own paint and cache reach cut at the unfolded part. What it builds is what the
  // cache reaches of the part shown; nothing folded away above or beyond the unfolding extent.
  const double h = hidden();
  const double end = shown();  // the unfolded part ends there, in the section's own offsets
  tk::SliverConstraints cc = c;
  // With an extent of 400 and a value of 0.25, h is 300 and end is 100. At scrollOffset 40 with
  // 600 left to paint, the child starts at 340 and may paint 60; at scrollOffset 150 the
  // difference is negative and clamps to 0.
  cc.scrollOffset = c.scrollOffset + h;
  cc.remainingPaintExtent = std::clamp(end - c.scrollOffset, 0.0, c.remainingPaintExtent);
  cc.remainingCacheExtent = std::clamp(end - (c.scrollOffset + c.cacheOrigin), 0.0, c.remainingCacheExtent);
  _child->layout(cc, true);
  // A value below 0 would otherwise give a negative scroll extent.
  const double extent = _unfoldingExtent * std::max(value(), 0.0);
  tk::SliverGeometry g;
  g.scrollExtent = extent;
  g.paintExtent = calculatePaintOffset(c, 0, extent);
  g.paintOrigin = 0;
  g.layoutExtent = g.paintExtent;
  g.maxPaintExtent = extent;
  g.hitTestExtent = g.paintExtent;
  g.cacheExtent = calculateCacheOffset(c, 0, extent);
  g.hasVisualOverflow = true;
  g.visible = g.paintExtent > 0;
  setGeometry(g);
}

// ---- hit testing and painting

bool RenderUnfoldSliver::hitTestChildren(tk::BoxHitTestResult& result, double main, double cross) {
  const tk::SliverConstraints& c = sliverConstraints();
  // main counts from the visible edge, so the scroll offset is added before comparing with
  // shown(): at scrollOffset 40 with 100 shown, 59 goes on to the child and 60 is refused.
  if (!completed() && c.scrollOffset + main >= shown()) return false;  // still folded away
  if (!_child || _child->geometry().hitTestExtent <= 0) return false;
  return _child->hitTest(result, main, cross);  // laid out at the shifted scroll offset: no paint shift
}

void RenderUnfoldSliver::paintDecoration(tk::Canvas& canvas, QPointF offset) {
  const tk::SliverConstraints& c = sliverConstraints();
  const double reach = completed() ? 0 : _reach;
  // At scrollOffset 40, reach 10 and scroll extent 100, the box runs from -50 to 60.
  const double start = -c.scrollOffset - reach;
  const double end = geometry().scrollExtent - c.scrollOffset;
  const QRectF rect = c.axis() == tk::Axis::vertical ? QRectF(0, start, c.crossAxisExtent, end - start)
                                                     : QRectF(start, 0, end - start, c.crossAxisExtent);
  _decoration.paint(canvas, rect.translated(offset));
}

void RenderUnfoldSliver::paint(tk::PaintingContext& context, QPointF offset) {
  if (!geometry().visible) return;
  // Painted outside the clip, which starts at 0 and would cut off the reach above the section.
  paintDecoration(context.canvas(), offset);
  if (!_child || !_child->geometry().visible) return;
  if (completed()) {
    _clipLayer.reset();
    context.paintChild(*_child, offset);
    return;
  }
  const tk::SliverConstraints& c = sliverConstraints();
  const double extent = geometry().paintExtent;
  const QRectF clip = c.axis() == tk::Axis::vertical ? QRectF(0, 0, c.crossAxisExtent, extent)
                                                     : QRectF(0, 0, extent, c.crossAxisExtent);
  _clipLayer = context.pushClipRect(
      needsCompositing(), offset, clip,
      [this](tk::PaintingContext& inner, QPointF o) { inner.paintChild(*_child, o); },
      tk::Clip::hardEdge, _clipLayer);
}

// ---- view

std::unique_ptr<tk::RenderObject> UnfoldSliver::createRenderObject(tk::BuildContext&) const {
  return std::make_unique<RenderUnfoldSliver>(decoration, motion, reach, unfoldingExtent);
}

void UnfoldSliver::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderUnfoldSliver&>(ro);
  // Each setter returns early on an equal value, so an update with unchanged properties requests
  // neither layout nor paint.
  r.setDecoration(decoration);
  r.setMotion(motion);
  r.setReach(reach);
  r.setUnfoldingExtent(unfoldingExtent);
}

}  // namespace tavik
