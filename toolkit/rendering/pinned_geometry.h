#pragma once
// The geometry of a header pinned at the viewport's leading edge: painted whole there, below
// whatever pinned content overlaps that edge (the constraints' overlap), taking layout room only
// while its own extent is scrolled into view, so that what follows scrolls under it. A header
// bound to a section is pushed off with the section's end instead of staying over what follows.

#include "toolkit/rendering/sliver.h"

#include <limits>

namespace tk {

// `extent` is the header's main-axis extent, `cacheExtent` the part of 0..extent inside the
// constraints' cache area, `sectionExtent` the scroll extent from the header's start over which
// it stays pinned (unbounded by default; at most `extent`, it never pins).
SliverGeometry pinnedHeaderGeometry(const SliverConstraints& c, double extent, double cacheExtent,
                                    double sectionExtent = std::numeric_limits<double>::infinity());

}  // namespace tk
