#pragma once

// The page-change arithmetic of the theme page's miniature screen: how long a change lasts,
// which way the pages move, where each page is drawn and how opaque, and which page a change of
// the tab animation setting moves to. Pages are numbered 0 dashboard, 1 proxies, 2 profiles,
// 3 tools; any number is taken modulo 4.

#include <optional>

#include "app/enum/appearance.h"

namespace ov {

inline constexpr int kMiniPageCount = 4;

// A page number taken modulo 4 (negative numbers too).
int miniPageOf(int page);

// The curve a page change runs with.
enum class MiniMoveCurve { easeOut, easeInOut };

struct MiniMoveTiming {
  int durationMs = 300;
  MiniMoveCurve curve = MiniMoveCurve::easeOut;
  bool operator==(const MiniMoveTiming&) const = default;
};
// Fade: 220 ms eased in and out; slide: 300 ms eased out.
MiniMoveTiming miniMoveTiming(TabAnimation animation);

// The horizontal direction the incoming page travels from: +1 when the current page is higher
// than the previous one (it comes in from the right, so the pages move left), -1 otherwise.
int miniSlideDirection(int previousPage, int currentPage);

// One page as drawn during a change: its horizontal shift in logical pixels and its opacity.
struct MiniPageFrame {
  int page = 0;
  double shift = 0;
  double opacity = 1;
  bool operator==(const MiniPageFrame&) const = default;
};
struct MiniFrame {
  std::optional<MiniPageFrame> previous;  // none: no change under way
  MiniPageFrame current;
  bool operator==(const MiniFrame&) const = default;
};
// The pages of a screen `width` wide at `progress` (0..1, clamped) of a change from
// `previousPage` (none: no change) to `page`. Fade keeps both in place, the previous at
// 1 - progress and the current at progress; slide shifts the previous by -d·width·progress and
// the current by d·width·(1 - progress), d from miniSlideDirection.
MiniFrame miniFrame(int page, std::optional<int> previousPage, double progress, TabAnimation animation, double width);

// The page a change of the tab animation setting selects, so that the new animation is seen at
// once: the next one, from tools back to the dashboard.
int miniPageAfterAnimationChange(int page);

// What selecting `selected` on a miniature showing `current` does: nothing when it is shown,
// else a change from `current` to it.
struct MiniSelect {
  bool changes = false;
  int previousPage = 0;
  int page = 0;
  bool operator==(const MiniSelect&) const = default;
};
MiniSelect miniSelect(int current, int selected);

// The destination under `x` on a bar from `left` to `left + width`, split into four equal
// quarters; none outside.
std::optional<int> miniBarQuarterAt(double x, double left, double width);

}  // namespace ov
