#pragma once
// Between the canvas's own sources only: fills blended straight into an image surface, from
// coverage and pixels kept across frames or from the colour alone, to the bit as the raster
// engine draws them.

#include "toolkit/painting/canvas.h"

#include <QPainter>

#include <optional>

namespace tk {

// Fills an axis-aligned rounded rectangle (device coordinates, radii already fitted) with a
// solid colour in source-over, through a coverage mask rasterized once per shape and
// sub-pixel position. Returns false when the shape is not one it caches.
// With `surface` (the painter's own premultiplied image) and `clip` (exactly the painter's
// clip there), blends straight into the pixels instead of through drawImage.
bool fillRoundedRectCached(QPainter& p, const RRect& device, QColor color, QImage* surface, const QRect* clip);

// Fills or strokes a path or an oval with a solid colour in source-over from the coverage kept
// for it, straight into the painter's premultiplied image surface whose clip is exactly `clip`
// (no anti-aliased clip reaching it); false when the drawing is not one it keeps, or is seen for
// the first time (the caller draws it).
// A translucent colour is kept only where the raster engine touches each pixel once (fills, and
// strokes over one device pixel wide, which it fills as outlines): its thin-line stroker can
// blend a pixel twice, which no single coverage reproduces.
bool drawPathFromCoverage(QPainter& p, const QRect& clip, const Shape& shape, const Paint& paint);

// Whether the canvas fills `shape` with `paint` itself when it covers whole device pixels.
bool solidRectFill(const Shape& shape, const Paint& paint);

// A fill of whole device pixels in one colour (premultiplied as the raster engine does it)
// straight into an image surface: `rect` lies inside it, and may be empty.
struct WholePixelFill {
  QImage* surface = nullptr;
  QRect rect;
  QRgb color = 0;
};

// The fill of the whole device pixels `whole` with the paint's colour in source-over into the
// painter's image surface whose clip is exactly `clip` (every pixel fully covered, with or
// without anti-aliasing); none when it cannot be done there. `T` is the drawing's transform.
std::optional<WholePixelFill> wholePixelFill(QPainter& p, const QTransform& T, const QRect& clip, const Paint& paint,
                                             const QRect& whole);
// Blends the fill's colour over its pixels as the raster engine does.
void fillWholePixels(const WholePixelFill& fill);

// Drops this thread's kept fills: rounded rectangles' and paths' coverage, gradients' pixels.
void clearFillCaches();

}  // namespace tk
