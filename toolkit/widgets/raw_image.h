#pragma once
// Images on screen: a decoded image drawn to fit a square box, and the view of image bytes that
// decodes them through the shared decoded-image cache.

#include "toolkit/painting/decoded_image_cache.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/render_object_widget.h"

#include <functional>

namespace tk {

// A box of `extent` x `extent` (within its constraints) drawing the image scaled to fit it,
// centred, keeping its aspect ratio. A null image draws nothing.
class RenderRawImage final : public RenderBox {
 public:
  RenderRawImage(QImage image, double extent) : _image(std::move(image)), _extent(extent) {}
  void setImage(const QImage& image);
  void setExtent(double extent);
  const QImage& image() const { return _image; }
  // Where the image is drawn, in this box's coordinates.
  QRectF imageRect() const;
  void paint(PaintingContext& context, QPointF offset) override;
  QString debugName() const override { return QStringLiteral("RenderRawImage"); }

 protected:
  void performLayout() override;
  QSizeF computeDryLayout(const BoxConstraints& c) override;

 private:
  QImage _image;
  double _extent;
};

class RawImage final : public LeafRenderObjectWidget {
 public:
  RawImage(QImage image, double extent, KeyRef key = nullptr)
      : LeafRenderObjectWidget(std::move(key)), image(std::move(image)), extent(extent) {}
  QImage image;
  double extent;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& ro) const override;
};

// Raster bytes decoded to at most `decodeLimit` x `decodeLimit` pixels, once per bytes and limit
// however many views show them; `fallback` (or nothing) when they are no image.
class MemoryImage final : public StatelessWidget {
 public:
  MemoryImage(QByteArray bytes, double extent, WidgetRef fallback = nullptr, int decodeLimit = 48, KeyRef key = nullptr)
      : StatelessWidget(std::move(key)), bytes(std::move(bytes)), extent(extent), fallback(std::move(fallback)),
        decodeLimit(decodeLimit) {}
  QByteArray bytes;
  double extent;
  WidgetRef fallback;
  int decodeLimit;
  DecodedImageCache* cache = nullptr;  // null: the shared one
  // Called from the build whose bytes did not decode, before the fallback is shown.
  std::function<void()> onError;
  WidgetRef build(BuildContext& context) const override;
};

}  // namespace tk
