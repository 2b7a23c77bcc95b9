#pragma once

// The caches a screen's first frame fills (text layouts, painter, glyph and fill caches,
// blurred masks), emptied so that an opening benchmark meets them as a first open does.

#include "toolkit/painting/blurred_mask.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/fast_fills.h"
#include "toolkit/painting/glyph_coverage.h"
#include "toolkit/painting/text_layout_cache.h"

namespace ov::bench {

inline void emptyFirstFrameCaches() {
  tk::TextLayoutCache::instance().clear();
  tk::PainterCanvas::clearCaches();
  tk::clearGlyphCaches();
  tk::clearFillCaches();
  tk::clearBlurredMasks();
}

}  // namespace ov::bench
