/*
 * Builds scroll positions whose starting offset may lie outside the content, and pulls that offset
 * into range once, when the first extents arrive.
 */
#include "app/tavik_ui/scroll/page_scroll_controller.h"

#include "app/tavik_ui/scroll/scroll_behavior.h"

#include <algorithm>

namespace tavik {

_PageScrollPosition::_PageScrollPosition(tk::ScrollPhysicsRef physics, tk::ScrollContext& context,
                                         double initialPixels, const tk::ScrollPosition* oldPosition)
    : tk::ScrollPosition(std::move(physics), context, initialPixelsFromTop(context.axisDirection(), initialPixels),
                         oldPosition),
      // A replaced position that had its extent carries pixels already in range.
      _initialInRange(oldPosition && oldPosition->hasContentDimensions()) {}

bool _PageScrollPosition::applyContentDimensions(double minExtent, double maxExtent) {
  // The flag is set before the correction, so the layout pass that follows the false result goes
  // straight to the base.
  if (!_initialInRange) {
    _initialInRange = true;
    // With extents 0 to 500, a start of 900 becomes 500, and so does the largest double given to
    // an upward list. The inner max keeps the bounds in order for std::clamp when maxExtent is
    // below minExtent.
    const double inRange = std::clamp(pixels(), minExtent, std::max(minExtent, maxExtent));
    if (inRange != pixels()) {
      correctPixels(inRange);
      tk::ScrollPosition::applyContentDimensions(minExtent, maxExtent);
      return false;  // laid out at the old offset: lay out again
    }
  }
  return tk::ScrollPosition::applyContentDimensions(minExtent, maxExtent);
}

std::unique_ptr<tk::ScrollPosition> _PageScrollController::createScrollPosition(tk::ScrollPhysicsRef physics,
                                                                                tk::ScrollContext& context,
                                                                                const tk::ScrollPosition* oldPosition) {
  return std::make_unique<_PageScrollPosition>(std::move(physics), context, initialScrollOffset, oldPosition);
}

}  // namespace tavik
