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

// An image a frame can be composited into in place of the view's own: a window's backing store
// lends its image, so that the window's pixels are not held twice.
class FrameSurface {
 public:
  struct Lent {
    QImage* image = nullptr;      // premultiplied ARGB32, the frame's size, pixel ratio 1
    bool holdsLastFrame = false;  // false: the image lost the last frame's pixels (new, or resized)
  };
  virtual ~FrameSurface() = default;
  // The image to composite a frame of `devicePixels` into, or none (the view then composites into
  // its own image). Every lent image is given back by endFrame.
  virtual Lent beginFrame(QSize devicePixels) = 0;
  // The frame is over: `used` is false when the lent image did not fit (the view composited into
  // its own); `changed` holds the device pixels that changed in it (maybe none).
  virtual void endFrame(bool used, const QRegion& changed) = 0;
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
  // The view's own frame image; null while frames go to a surface.
  const QImage& frame() const { return _frame; }
  // Frames go to `surface` while it lends an image (null: always the view's own). The view's own
  // image is dropped while they do. The surface outlives its use here.
  void setFrameSurface(FrameSurface* surface) { _surface = surface; }
  // Whether the last frame went to the surface.
  bool lastFrameLent() const { return _lent; }
  QColor background = QColor(0, 0, 0, 0);
  int lastCompositeMaskCount() const { return _lastMasks; }

 protected:
  void performLayout() override;
  bool storeConstraints(const Constraints& c) override { return RenderBox::storeConstraints(c); }

 private:
  ViewConfiguration _config;
  QImage _frame;
  FrameSurface* _surface = nullptr;
  bool _lent = false;
  std::vector<QRect> _damage;  // pairwise disjoint
  int _lastMasks = 0;
};

}  // namespace tk
