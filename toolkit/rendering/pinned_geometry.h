#pragma once
// The geometry of a header pinned at the viewport's leading edge: painted whole there at every
// offset, taking layout room only while its own extent is scrolled into view, so that what
// follows scrolls under it.

#include "toolkit/rendering/sliver.h"

namespace tk {

// `extent` is the header's main-axis extent, `cacheExtent` the part of 0..extent inside the
// constraints' cache area.
SliverGeometry pinnedHeaderGeometry(const SliverConstraints& c, double extent, double cacheExtent);

}  // namespace tk
