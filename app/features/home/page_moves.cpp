/*
 * Works out a page move as plain data without touching a controller, which leaves the caller to
 * carry out the steps in order.
 */
#include "app/features/home/page_moves.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ov {

std::optional<PageMovePlan> planPageMove(int target, int itemCount, std::optional<double> shownPage, const SlotOrder& order,
                                         bool mobile, bool immediate) {
  if (target < 0 || target >= itemCount) return std::nullopt;
  PageMovePlan plan;
  plan.target = target;
  int current = target;
  if (shownPage) current = std::clamp(int(std::lround(*shownPage)), 0, itemCount - 1);
  // While an earlier move's order stands, the slot shows another page: the real one first.
  if (order && current < int(order->size())) current = (*order)[size_t(current)];
  if (order) plan.repairJumpTo = current;
  if (!mobile || immediate) return plan;
  if (std::abs(target - current) > 1) {
    // From page 0 to page 4 of 5, `beside` is 3 and the order becomes 3, 1, 2, 0, 4. After the
    // jump to slot 3 the view still shows page 0, now next to slot 4.
    const int beside = current < target ? target - 1 : target + 1;
    std::vector<int> swapped(static_cast<size_t>(itemCount));
    std::iota(swapped.begin(), swapped.end(), 0);
    std::swap(swapped[size_t(current)], swapped[size_t(beside)]);
    plan.order = std::move(swapped);
    plan.swapJumpTo = beside;
  }
  plan.animate = true;
  return plan;
}

}  // namespace ov
