#pragma once
#include "toolkit/rendering/box.h"

#include <QRegion>
#include <vector>

namespace tk {

struct ViewConfiguration {
  QSizeF size;  // logical pixels
  double devicePixelRatio = 1.0;
  bool operator==(const ViewConfiguration&) const = default;
};

// The root of a render tree: lays its child out to the view's size and composites the layer
// tree into a retained frame image, redrawing only what changed since the last frame.
class RenderView final : public RenderBoxWithChild {
 public:
  RenderView();
  void setConfiguration(const ViewConfiguration& c);
  const ViewConfiguration& configuration() const { return _config; }
  bool isRepaintBoundary() const override { return true; }
  ContainerLayerRef updateCompositedLayer(ContainerLayerRef oldLayer) override;
  void paint(PaintingContext& context, QPointF offset) override;
  bool hitTestRoot(HitTestResult& result, QPointF position);
  // Call once the pipeline is attached.
  void prepareInitialFrame(PipelineOwner& owner);

  // Damage in device pixels since the last composite. Separate areas stay separate (a few
  // rectangles, overlapping ones merged), so two small changes far apart do not redraw all
  // that lies between them.
  void addDamage(const QRectF& deviceRect);
  // Composites into the frame image when anything is damaged; returns the device pixels that
  // changed (empty when none did).
  QRegion compositeFrame();
  const QImage& frame() const { return _frame; }
  QColor background = QColor(0, 0, 0, 0);
  int lastCompositeMaskCount() const { return _lastMasks; }

 protected:
  void performLayout() override;
  bool storeConstraints(const Constraints& c) override { return RenderBox::storeConstraints(c); }

 private:
  ViewConfiguration _config;
  QImage _frame;
  std::vector<QRect> _damage;  // pairwise disjoint
  int _lastMasks = 0;
};

}  // namespace tk
