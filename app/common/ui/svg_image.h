#pragma once
// SVG icons from bytes: drawn once into an image within the icon limit, kept by their bytes, and
// shown as the toolkit shows raster icons.

#include <QByteArray>
#include <QImage>

#include "toolkit/painting/decoded_image_cache.h"
#include "toolkit/widgets/component.h"

#include <functional>

namespace ov {

// Raster icons are decoded to fit within this many pixels a side, whatever their source size.
inline constexpr int kIconDecodeLimit = 48;

// The picture fitted within `limit` x `limit` pixels keeping its aspect (its default size when
// smaller); a null image for bytes that are no SVG.
QImage renderSvgWithin(const QByteArray& bytes, int limit);

// The process-wide cache of rendered SVG icons, created on first use. UI thread only.
tk::DecodedImageCache& svgImageCache();

// Icon bytes in a square of `extent`: SVG when `isSvg`, else raster; `fallback` when they draw
// nothing, after `onError` (when given) is called.
tk::WidgetRef bytesImage(const QByteArray& bytes, bool isSvg, double extent, tk::WidgetRef fallback,
                         std::function<void()> onError = nullptr);

}  // namespace ov
