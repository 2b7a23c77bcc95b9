#pragma once
#include "toolkit/painting/canvas.h"

#include <QPainter>

namespace tk {

// Blurred shapes (box shadows) drawn from masks kept across frames, so a shadow that moves or
// is drawn again costs a blit instead of a blur. A mask is keyed by what its pixels depend on:
// the shape's kind, size, corner radii and position within the mask's pixel grid, the blur
// sigma, the colour and anti-aliasing. Under a translation or a positive scale the mask is made
// in device pixels (the same pixels as blurring on the spot); under any other transform
// (rotation, perspective) it is made in the shape's own plane at a quantised scale and drawn
// through the transform, so a tilting card keeps one mask.
// The cache holds at most kBlurredMaskCacheBytes of masks, least recently used dropped first.
using RawShapeFn = void (*)(QPainter& painter, const Shape& shape, const Paint& paint);

// Draws `shape` filled with `paint` (its mask blur applied) under `t` onto `painter` in `mode`.
// `local` is the shape's bounds grown by the paint's outset; `raw` draws the unblurred shape.
// Shapes with a shader or a stroke are blurred on the spot, uncached.
void drawBlurredShape(QPainter& painter, const Shape& shape, const Paint& paint, const QTransform& t,
                      const QRectF& local, QPainter::CompositionMode mode, RawShapeFn raw);

constexpr qint64 kBlurredMaskCacheBytes = 32ll << 20;

// Counters of this thread's mask cache, for tests and benchmarks.
struct BlurredMaskStats {
  qint64 made = 0;    // masks blurred (cached or not)
  qint64 reused = 0;  // draws served from the cache
  qint64 bytes = 0;   // held now
};
BlurredMaskStats blurredMaskStats();
void clearBlurredMasks();

}  // namespace tk
