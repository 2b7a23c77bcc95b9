#pragma once
#include "toolkit/rendering/box.h"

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

  // Damage in device pixels since the last composite.
  void addDamage(const QRectF& deviceRect);
  // Composites into the frame image when anything is damaged; returns the device-pixel
  // rectangle that changed (empty when none did).
  QRect compositeFrame();
  const QImage& frame() const { return _frame; }
  QColor background = QColor(0, 0, 0, 0);
  int lastCompositeMaskCount() const { return _lastMasks; }

 protected:
  void performLayout() override;
  bool storeConstraints(const Constraints& c) override { return RenderBox::storeConstraints(c); }

 private:
  ViewConfiguration _config;
  QImage _frame;
  QRectF _damage;
  int _lastMasks = 0;
};

}  // namespace tk
