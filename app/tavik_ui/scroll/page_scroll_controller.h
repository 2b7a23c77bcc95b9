#pragma once
#include "toolkit/scrolling/scroll_position.h"

namespace tavik {

// A page's scroll position: starts at the controller's initial offset, or at the far end (the
// visual top) in a list growing upward; an initial offset outside the extent range is clamped
// into it when the content's extent first arrives.
class _PageScrollPosition final : public tk::ScrollPosition {
 public:
  _PageScrollPosition(tk::ScrollPhysicsRef physics, tk::ScrollContext& context, double initialPixels,
                      const tk::ScrollPosition* oldPosition);
  bool applyContentDimensions(double minExtent, double maxExtent) override;

 private:
  bool _initialInRange;
};

// The scroll controller of page content outside a sheet (see sheetScrollController).
class _PageScrollController final : public tk::ScrollController {
 public:
  explicit _PageScrollController(double initialScrollOffset = 0) : tk::ScrollController(initialScrollOffset) {}
  std::unique_ptr<tk::ScrollPosition> createScrollPosition(tk::ScrollPhysicsRef physics, tk::ScrollContext& context,
                                                           const tk::ScrollPosition* oldPosition) override;
};

}  // namespace tavik
