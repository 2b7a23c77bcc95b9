/*
 * Computes the completion popup's sizes, column widths and scroll offset from measured text, as
 * plain functions without shared state.
 */
#include "app/common/editor/completion_popup_geometry.h"

#include <algorithm>

namespace ov::completion_popup {

double rowExtent(std::optional<double> fontSize) { return fontSize ? 2 * *fontSize + 4 : 32; }

double detailFontSize(std::optional<double> fontSize) { return kDetailScale * fontSize.value_or(kDefaultFontSize); }

Widths widths(const QList<Measured>& suggestions, double available) {
  double natural = 0;
  for (const Measured& s : suggestions) natural = std::max(natural, s.label + (s.detail ? kDetailGap + *s.detail : 0.0));
  available = std::max(available, 0.0);
  // The lower bound is capped at the available width, since clamp requires bounds in order; a
  // narrow window therefore shrinks the popup below kMinWidth.
  const double popup = std::clamp(natural + kChrome, std::min(kMinWidth, available), available);
  return {popup, std::max(popup - kChrome, 0.0)};
}

bool showsDetail(const Measured& suggestion, double contentWidth) {
  return suggestion.detail && contentWidth - suggestion.label > kDetailGap;
}

double revealOffset(int index, double rowExtent, double offset, double viewportHeight) {
  const double top = index * rowExtent;
  const double bottom = top + rowExtent + 2 * kListPaddingY;
  // Scrolls as little as needed. The bottom edge is applied last, so it wins when the viewport is
  // too small for the row.
  return std::max(std::min(top, offset), bottom - viewportHeight);
}

double listHeight(int count, double rowExtent) { return count * rowExtent + 2 * kListPaddingY; }

}  // namespace ov::completion_popup
