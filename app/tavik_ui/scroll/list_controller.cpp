#include "app/tavik_ui/scroll/list_controller.h"

#include <cmath>

namespace tavik {

void jumpToItem(tk::SliverListController& list, int index, tk::ScrollController& scroll) {
  const std::optional<double> offset = list.offsetToReveal(index, 0.5);
  if (!offset || !std::isfinite(*offset)) return;
  const tk::ScrollPosition& p = scroll.position();
  if (*offset <= p.minScrollExtent() && p.pixels() == p.minScrollExtent()) return;
  if (*offset >= p.maxScrollExtent() && p.pixels() == p.maxScrollExtent()) return;
  // Unclamped: the list's correction may still move the end of the range.
  scroll.jumpTo(*offset);
  list.jumpToIndex(index, 0.5);
}

}  // namespace tavik
