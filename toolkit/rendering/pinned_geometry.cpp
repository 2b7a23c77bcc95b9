#include "toolkit/rendering/pinned_geometry.h"

#include <algorithm>

namespace tk {

SliverGeometry pinnedHeaderGeometry(const SliverConstraints& c, double extent, double cacheExtent, double sectionExtent) {
  // Where the header is painted, from this sliver's layout position: below the overlap, its end
  // never past the section's end, and never above its own place in the scroll.
  const double natural = -c.scrollOffset;
  const double top = std::max(natural, std::min(c.overlap, sectionExtent - c.scrollOffset - extent));
  SliverGeometry g;
  g.scrollExtent = extent;
  g.paintOrigin = top;
  // Counted from the painted top, which lies above the leading edge while the header is pushed off.
  const double bottom = std::min(top + extent, c.remainingPaintExtent);
  g.paintExtent = bottom > 0 ? std::max(0.0, bottom - top) : 0.0;
  g.layoutExtent = std::clamp(extent - c.scrollOffset, 0.0, c.remainingPaintExtent);
  g.maxPaintExtent = extent;
  g.hitTestExtent = g.paintExtent;
  g.cacheExtent = cacheExtent;
  g.visible = g.paintExtent > 0;
  g.hasVisualOverflow = extent > c.remainingPaintExtent || top < 0;
  return g;
}

}  // namespace tk
