#pragma once
#include <QtGlobal>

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

}  // namespace tk
