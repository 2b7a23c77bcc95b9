#pragma once
// Slivers in lanes side by side across the scroll axis: each lane lays its slivers out one after
// another as a viewport would, over an equal share of the cross extent, and the whole is as long
// as its longest lane. Leading-edge axes only (down, right).

#include "toolkit/rendering/sliver.h"
#include "toolkit/widgets/render_object_widget.h"

#include <vector>

namespace tk {

struct SliverLaneParentData : ParentData {
  int lane = 0;
  double paintOffset = 0;  // main axis, from this sliver's visible leading edge
  double crossOffset = 0;
};

class RenderSliverLanes final : public RenderSliver, public MultiChildRenderHost {
 public:
  MultiChildRenderHost* multiChildHost() override { return this; }
  ~RenderSliverLanes() override;
  // The lane of each child in child order, and the lane count.
  void setLanes(std::vector<int> laneOfChild, int laneCount);
  void setSpacing(double spacing);
  int laneCount() const { return _laneCount; }
  double laneCrossExtent() const;
  const std::vector<RenderSliver*>& slivers() const { return _children; }

  void insertChildRenderObject(RenderObject* child, RenderObject* after) override;
  void moveChildRenderObject(RenderObject* child, RenderObject* after) override;
  void removeChildRenderObject(RenderObject* child) override;
  void setupParentData(RenderObject& child) override;
  void visitChildren(const std::function<void(RenderObject&)>& v) const override {
    for (auto* s : _children) v(*s);
  }
  void paint(PaintingContext& context, QPointF offset) override;
  void applyPaintTransform(const RenderObject& child, QTransform& t) const override;
  QString debugName() const override { return QStringLiteral("RenderSliverLanes"); }

 protected:
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, double main, double cross) override;

 private:
  QPointF childOffset(const RenderSliver& child) const;
  std::vector<RenderSliver*> _children;
  std::vector<int> _laneOf;
  int _laneCount = 1;
  double _spacing = 0;
};

// `lanes[l]` holds the slivers of lane l in order; `spacing` lies between lanes.
class SliverLanes final : public MultiChildRenderObjectWidget {
 public:
  SliverLanes(const std::vector<std::vector<WidgetRef>>& lanes, double spacing, KeyRef key = nullptr);
  std::vector<int> laneOf;
  int laneCount;
  double spacing;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& ro) const override;
};

}  // namespace tk
