/*
 * Lays tabs out in order from measured label widths, then derives scrolling, fade and highlight by
 * plain arithmetic without stored state.
 */
#include "app/features/proxies/group_tab_extents.h"

#include <algorithm>
#include <cmath>

namespace ov {

GroupTabExtents groupTabExtents(const QList<double>& labelWidths, double minWidth, double horizontalPadding) {
  GroupTabExtents out;
  out.widths.reserve(labelWidths.size());
  out.starts.reserve(labelWidths.size());
  double start = 0;
  for (double label : labelWidths) {
    // Rounding up leaves room for a fractional label: 50.2 with padding 24 gives 51 + 24 = 75, if
    // minWidth is no larger.
    const double width = std::max(minWidth, std::ceil(std::min(label, kGroupTabLabelMaxWidth)) + horizontalPadding);
    out.starts.append(start);
    out.widths.append(width);
    start += width + kGroupTabGap;
  }
  return out;
}

double groupTabRevealOffset(const GroupTabExtents& extents, int index, double viewportWidth, double maxScroll) {
  if (index < 0 || index >= extents.widths.size()) return 0;
  // Starts exclude the strip's inset. Start 100, width 80 and viewport 300 give 100 + 16 + 40 -
  // 150 = 6.
  const double target = extents.starts[index] + kGroupTabStripInset + extents.widths[index] / 2 - viewportWidth / 2;
  // The inner max keeps the upper bound from dropping below the lower, which clamp forbids.
  return std::clamp(target, 0.0, std::max(0.0, maxScroll));
}

double groupTabEdgeFade(double maxScroll, double offset) {
  return std::clamp(std::max(0.0, maxScroll - offset) / kGroupTabFadeExtent, 0.0, 1.0);
}

int groupTabHighlight(bool indexIsChanging, int controllerIndex, double animationValue) {
  return indexIsChanging ? controllerIndex : static_cast<int>(std::lround(animationValue));
}

}  // namespace ov
