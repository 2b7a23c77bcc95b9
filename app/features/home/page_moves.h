#pragma once

// The moves of the home page's paged view: which page a label shows as, and how the view gets
// from the page it shows to a target page. In the mobile layout a move to a page more than one
// away first swaps the shown page into the slot beside the target (a jump that shows no change),
// so that the animation crosses one page width only.

#include <optional>
#include <vector>

namespace ov {

// A slot order: entry i is the index of the item shown in slot i; none is the identity.
using SlotOrder = std::optional<std::vector<int>>;

// What one move does, in this order: drop the earlier move's order and jump to the real page it
// showed (repair), set the order and jump into it (swap), then animate or jump to the target.
struct PageMovePlan {
  std::optional<int> repairJumpTo;  // set with the order cleared
  SlotOrder order;                  // the order from the swap on (none: identity)
  std::optional<int> swapJumpTo;
  int target = -1;
  bool animate = false;  // false: jump to the target at once
};

// `shownPage` is the controller's page when it reports one (rounded to the nearest).
// Returns none when the target is not a page of the view.
std::optional<PageMovePlan> planPageMove(int target, int itemCount, std::optional<double> shownPage, const SlotOrder& order,
                                         bool mobile, bool immediate);

}  // namespace ov
