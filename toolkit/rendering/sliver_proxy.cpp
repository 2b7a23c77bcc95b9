/*
 * Hands the sliver protocol through to one child: layout passes the constraints down and copies
 * the resulting geometry back, and painting reads that copy to skip an invisible child.
 */
#include "toolkit/rendering/sliver_proxy.h"

namespace tk {

RenderSliverProxy::~RenderSliverProxy() = default;

void RenderSliverProxy::setChildRenderObject(RenderObject* child) {
  if (_child) dropChild(*_child);
  _child = static_cast<RenderSliver*>(child);
  if (_child) adoptChild(*_child);
}

void RenderSliverProxy::performLayout() {
  // Default geometry has zero extents and is not visible.
  if (!_child) return setGeometry({});
  _child->layout(sliverConstraints(), true);
  setGeometry(_child->geometry());
}

void RenderSliverProxy::paint(PaintingContext& context, QPointF offset) {
  if (_child && geometry().visible) context.paintChild(*_child, offset);
}

bool RenderSliverProxy::hitTestChildren(BoxHitTestResult& result, double main, double cross) {
  return _child && _child->hitTest(result, main, cross);
}

}  // namespace tk
