#pragma once

// The arithmetic of the group tabs strip: each tab's width from its label's measured width,
// where each starts, the strip's total, where to scroll to centre a tab, the end-edge fade and
// which tab a swipe highlights. Logical pixels.

#include <QList>

namespace ov {

inline constexpr double kGroupTabLabelMaxWidth = 240;  // a popup menu's label width
inline constexpr double kGroupTabGap = 8;
inline constexpr double kGroupTabStripInset = 16;
inline constexpr double kGroupTabFadeExtent = 24;

struct GroupTabExtents {
  QList<double> widths;
  QList<double> starts;
  double total() const { return widths.isEmpty() ? 0 : starts.last() + widths.last(); }
};

// A label wider than the limit is cut (with an ellipsis) to the limit.
GroupTabExtents groupTabExtents(const QList<double>& labelWidths, double minWidth, double horizontalPadding);

// The scroll offset that puts tab `index`'s centre at the strip's centre, clamped to 0..maxScroll.
double groupTabRevealOffset(const GroupTabExtents& extents, int index, double viewportWidth, double maxScroll);

// How far the end edge fades (0 none, 1 the full 24 pixels): as far as content lies beyond it.
double groupTabEdgeFade(double maxScroll, double offset);

// The tab to highlight: the controller's index during a programmatic move, else the page the
// swipe is nearer to.
int groupTabHighlight(bool indexIsChanging, int controllerIndex, double animationValue);

}  // namespace ov
