#pragma once
#include "toolkit/rendering/sliver.h"

namespace tk {

// A sliver that is exactly its one sliver child: the child's constraints, geometry, paint and
// hits, at the same place. Lets a widget that needs a render object of its own (an overlay
// portal) stand around a sliver.
class RenderSliverProxy final : public RenderSliver, public SingleChildRenderHost {
 public:
  ~RenderSliverProxy() override;
  SingleChildRenderHost* singleChildHost() override { return this; }
  void setChildRenderObject(RenderObject* child) override;
  RenderSliver* child() const { return _child; }
  void visitChildren(const std::function<void(RenderObject&)>& v) const override {
    if (_child) v(*_child);
  }
  void paint(PaintingContext& context, QPointF offset) override;
  void applyPaintTransform(const RenderObject&, QTransform&) const override {}
  QString debugName() const override { return QStringLiteral("RenderSliverProxy"); }

 protected:
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, double main, double cross) override;

 private:
  RenderSliver* _child = nullptr;
};

}  // namespace tk
