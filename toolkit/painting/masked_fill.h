#pragma once
#include "toolkit/painting/canvas.h"

#include <QImage>
#include <QPainterPath>
#include <QVarLengthArray>
#include <QtGlobal>
#include <vector>

namespace tk {

// Shapes drawn offscreen and masked by soft (anti-aliased) clips are kept when drawn again:
// a later drawing of the same shape and paint under the same transform and clips, over the
// same offscreen area, composites the kept pixels instead of filling and masking anew. The
// canvas keeps a few per thread; PainterCanvas::clearCaches() drops them.

// Counters of this thread's kept masked fills, for tests and benchmarks.
struct MaskedFillStats {
  qint64 kept = 0;    // fills whose pixels were kept
  qint64 reused = 0;  // drawings composited from kept pixels
};
MaskedFillStats maskedFillStats();

// ---- between the canvas's own sources only

// A shape drawn offscreen and masked by the soft clips over it. Its pixels depend only on the
// shape, the paint, the transform, the offscreen area and the clips' outlines, so a drawing
// that repeats all of them (a still part of a frame redrawn under a moving one) composites the
// pixels kept from before: the same image, without the fill and masks that the raster engine
// spreads over its worker threads once they are a hundred rows tall.
struct MaskedFill {
  Shape shape;
  Paint paint;
  QTransform transform;
  QRect area;
  bool outline = false;  // the clip's outline filled with the paint, not the shape masked
  std::vector<QPainterPath> clips;
  bool built = false;  // seen once so far: drawn directly, pixels not kept yet
  QImage pixels;
};

// Drawings over more pixels than this are masked anew each time.
constexpr qint64 kMaxMaskedFillPixels = 512 * 512;

// The entry kept for drawing `shape` with `paint` under `transform` over `area` through the soft
// clips of outlines `clips` (`outline`: the clip's outline filled with the paint instead), most
// recently used now; null when the drawing is seen for the first time, which makes its entry.
MaskedFill* keptMaskedFill(const Shape& shape, const Paint& paint, const QTransform& transform, const QRect& area, bool outline,
                           const QVarLengthArray<const QPainterPath*, 8>& clips);
// Keeps `pixels` as the entry's drawing.
void keepMaskedFill(MaskedFill& fill, QImage&& pixels);
// Drops this thread's kept masked fills and their counters.
void clearMaskedFills();

}  // namespace tk
