/*
 * Renders SVG bytes into a bounded raster image and shows icon bytes through the toolkit's memory
 * image, where SVG and raster differ only in the cache that view uses.
 */
#include "app/common/ui/svg_image.h"

#include <QPainter>
#include <QSvgRenderer>

#include "toolkit/widgets/raw_image.h"

namespace ov {

QImage renderSvgWithin(const QByteArray& bytes, int limit) {
  QSvgRenderer renderer(bytes);
  if (!renderer.isValid()) return {};
  QSize natural = renderer.defaultSize();
  // A file without a usable default size is measured by its view box, and failing that by a square
  // of the limit.
  if (natural.isEmpty()) natural = renderer.viewBox().size();
  if (natural.isEmpty()) natural = QSize(limit, limit);
  const QSize size = tk::boundedDecodeSize(natural, limit);
  if (size.isEmpty()) return {};
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, so whatever the drawing leaves uncovered must be
  // cleared first.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(QPointF(), size));
  return image;
}

tk::DecodedImageCache& svgImageCache() {
  static tk::DecodedImageCache cache(1000, renderSvgWithin);
  return cache;
}

tk::WidgetRef bytesImage(const QByteArray& bytes, bool isSvg, double extent, tk::WidgetRef fallback,
                         std::function<void()> onError) {
  auto view = tk::make<tk::MemoryImage>(bytes, extent, std::move(fallback), kIconDecodeLimit);
  // This cache was built with renderSvgWithin as its decoder, which is what turns the SVG bytes
  // into a picture.
  if (isSvg) view->cache = &svgImageCache();
  view->onError = std::move(onError);
  return view;
}

}  // namespace ov
