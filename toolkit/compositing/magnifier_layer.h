#pragma once
#include "toolkit/compositing/layer.h"

#include <QPainterPath>

namespace tk {

// Draws, inside `rect` (clipped to `clip` when set), a magnified copy of what the scene shows
// beneath it: the whole layer tree from its root is replayed scaled by `magnification` about
// the focal point (the rectangle's centre moved by `focalOffset`), leaving this layer out, then
// its children are drawn over the copy. A change under the focal point redraws it (it widens the
// frame's damage like a backdrop filter).
class MagnifierLayer final : public ContainerLayer {
 public:
  void setGeometry(const QRectF& rect, QPointF focalOffset, double magnification, QPainterPath clip = {});
  const QRectF& rect() const { return _rect; }
  QPointF focalPoint() const { return _rect.center() + _focalOffset; }
  double magnification() const { return _magnification; }
  // What the focal point's surroundings cover before magnification, in this layer's coordinates.
  QRectF sampledRect() const;

  void composite(Canvas& canvas) const override;
  QRectF paintBounds() const override { return ContainerLayer::paintBounds().united(_rect); }
  void collectBackdropAreas(const QTransform& parentToDevice, const QRectF& deviceClip,
                            std::vector<BackdropArea>& out) const override;
  bool dependsOnPlacement() const override { return true; }

 private:
  QRectF _rect;
  QPointF _focalOffset;
  double _magnification = 1;
  QPainterPath _clip;
  // Keeps the compositor widening damage for backdrops while this magnifier exists.
  BackdropFilterLayer _backdropMarker;
  static inline int _replaying = 0;  // layers live on the UI thread
};

}  // namespace tk
