#pragma once
#include "toolkit/compositing/layer.h"

#include <QImage>

namespace tk {

// While enabled, draws its children once into an image (the box of `size` from this layer's
// origin and whatever the children draw beyond it, at `pixelRatio` device pixels per logical
// pixel) and from then on draws that image; changes of
// the children do not show until the image is cleared or the layer disabled. Transforms,
// clips and opacity above apply to the image. Disabled, the children are drawn live.
// Unforced capture draws live instead when the children depend on their placement (backdrops,
// leaders, followers); forced capture takes them as they paint offscreen.
class SnapshotLayer final : public OffsetLayer {
 public:
  void setEnabled(bool enabled);
  bool enabled() const { return _enabled; }
  void setForced(bool forced);
  // The area to capture; with `retakeOnResize` an image of another size or ratio is dropped,
  // else it is kept and drawn at the size it was taken at.
  void setSource(QSizeF size, double pixelRatio, bool retakeOnResize);
  // Drops the image; the next composite while enabled takes a fresh one.
  void clear();
  bool hasImage() const { return !_image.isNull(); }
  // Images taken so far (for tests and benchmarks).
  int captures() const { return _captures; }

  void composite(Canvas& canvas) const override;
  QRectF paintBounds() const override;
  bool dependsOnPlacement() const override;
  void collectBackdropAreas(const QTransform& parentToDevice, const QRectF& deviceClip,
                            std::vector<BackdropArea>& out) const override;

 private:
  // Whether composites draw the image rather than the children.
  bool drawsImage() const;
  void capture() const;
  bool _enabled = false;
  bool _forced = false;
  QSizeF _size;
  double _pixelRatio = 1;
  mutable QImage _image;  // device pixels; empty until taken
  mutable QRectF _imageRect;  // where it is drawn, in this layer's coordinates
  mutable int _captures = 0;
};

}  // namespace tk
