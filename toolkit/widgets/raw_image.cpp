/*
 * Decodes image bytes through a cache and draws the result centred in a square box. MemoryImage
 * picks between the decoded image and a fallback at build time, RawImage carries the image to the
 * render object, and the setters there request only the work a change needs.
 */
#include "toolkit/widgets/raw_image.h"

#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"

#include <algorithm>

namespace tk {

void RenderRawImage::setImage(const QImage& image) {
  // The cache key identifies the pixel data without comparing pixels, so handing over the same
  // image again costs no repaint. Layout depends only on the extent, hence no relayout for a new
  // image.
  if (image.cacheKey() == _image.cacheKey()) return;
  _image = image;
  markNeedsPaint();
}

void RenderRawImage::setExtent(double extent) {
  if (extent == _extent) return;
  _extent = extent;
  markNeedsLayout();
}

QSizeF RenderRawImage::computeDryLayout(const BoxConstraints& c) { return c.constrain(QSizeF(_extent, _extent)); }

void RenderRawImage::performLayout() { setSize(computeDryLayout(boxConstraints())); }

QRectF RenderRawImage::imageRect() const {
  // Also keeps the divisions below from seeing a zero width or height.
  if (_image.isNull()) return {};
  const QSizeF box = size();
  // The smaller ratio lets both sides fit. A 200 x 100 image in a 50 x 50 box scales by 0.25 to 50
  // x 25 and sits at (0, 12.5). Small images are enlarged the same way.
  const double scale = std::min(box.width() / _image.width(), box.height() / _image.height());
  const QSizeF drawn(_image.width() * scale, _image.height() * scale);
  return QRectF(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn);
}

void RenderRawImage::paint(PaintingContext& context, QPointF offset) {
  if (_image.isNull() || size().isEmpty()) return;
  Paint paint;
  context.canvas().drawImageRect(_image, QRectF(QPointF(), _image.size()), imageRect().translated(offset), paint);
}

std::unique_ptr<RenderObject> RawImage::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderRawImage>(image, extent);
}

void RawImage::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderRawImage&>(ro);
  r.setImage(image);
  r.setExtent(extent);
}

WidgetRef MemoryImage::build(BuildContext&) const {
  DecodedImageCache& c = cache ? *cache : DecodedImageCache::shared();
  const QImage image = c.get(bytes, decodeLimit);
  if (image.isNull()) {
    // Runs on every build that gets a null image, so it can fire repeatedly for the same bytes.
    if (onError) onError();
    // Without a fallback an empty box asks for the same extent, so the surrounding layout does not
    // shift.
    return fallback ? fallback : make<SizedBox>(extent, extent);
  }
  return make<RawImage>(image, extent);
}

}  // namespace tk
