/*
 * Computes page changes for a miniature screen from plain numbers, holding no state. Page numbers
 * pass through miniPageOf before they are compared or returned, so callers may count past either
 * end.
 */
#include "app/features/theme/preview_moves.h"

#include <algorithm>
#include <cmath>

namespace ov {

int miniPageOf(int page) {
  const int m = page % kMiniPageCount;
  // In C++ the remainder takes the sign of the dividend: -1 gives -1, which becomes page 3.
  return m < 0 ? m + kMiniPageCount : m;
}

MiniMoveTiming miniMoveTiming(TabAnimation animation) {
  if (animation == TabAnimation::fade) return {220, MiniMoveCurve::easeInOut};
  return {300, MiniMoveCurve::easeOut};
}

// Compares the wrapped numbers, so going from page 3 on to page 0 slides backwards, with -1.
int miniSlideDirection(int previousPage, int currentPage) {
  return miniPageOf(currentPage) > miniPageOf(previousPage) ? 1 : -1;
}

MiniFrame miniFrame(int page, std::optional<int> previousPage, double progress, TabAnimation animation, double width) {
  MiniFrame frame;
  frame.current.page = miniPageOf(page);
  if (!previousPage) return frame;
  // NaN counts as the end of the change: the current page alone, in place.
  const double t = std::isnan(progress) ? 1.0 : std::clamp(progress, 0.0, 1.0);
  MiniPageFrame previous{miniPageOf(*previousPage), 0, 1};
  if (animation == TabAnimation::fade) {
    previous.opacity = 1 - t;
    frame.current.opacity = t;
  } else {
    const int d = miniSlideDirection(*previousPage, page);
    // From page 1 to 2 at width 400 and t 0.25, the previous page is at -100 and the current one
    // at 300, edge to edge.
    previous.shift = -d * width * t;
    frame.current.shift = d * width * (1 - t);
  }
  frame.previous = previous;
  return frame;
}

int miniPageAfterAnimationChange(int page) { return miniPageOf(page + 1); }

MiniSelect miniSelect(int current, int selected) {
  const int from = miniPageOf(current);
  const int to = miniPageOf(selected);
  if (from == to) return {false, from, from};
  return {true, from, to};
}

std::optional<int> miniBarQuarterAt(double x, double left, double width) {
  // Written as negated comparisons so that NaN also gives none.
  if (!(width > 0) || !(x >= left) || !(x < left + width)) return std::nullopt;
  return std::clamp(static_cast<int>(std::floor((x - left) / (width / kMiniPageCount))), 0, kMiniPageCount - 1);
}

}  // namespace ov
