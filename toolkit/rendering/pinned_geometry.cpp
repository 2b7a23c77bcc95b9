#include "toolkit/rendering/pinned_geometry.h"

#include <algorithm>

namespace tk {

SliverGeometry pinnedHeaderGeometry(const SliverConstraints& c, double extent, double cacheExtent) {
  SliverGeometry g;
  g.scrollExtent = extent;
  g.paintExtent = std::min(extent, c.remainingPaintExtent);
  g.layoutExtent = std::clamp(extent - c.scrollOffset, 0.0, g.paintExtent);
  g.maxPaintExtent = extent;
  g.hitTestExtent = g.paintExtent;
  g.cacheExtent = cacheExtent;
  g.visible = g.paintExtent > 0;
  g.hasVisualOverflow = extent > c.remainingPaintExtent;
  return g;
}

}  // namespace tk
