#include "app/features/home/page_moves.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ov {
namespace {

// Where the view shows page `slot` after the plan's jumps, given its order: what a user sees.
int shownItem(const PageMovePlan& plan, int slot) { return plan.order ? (*plan.order)[size_t(slot)] : slot; }

TEST(PlanPageMove, AFarMoveInTheMobileLayoutSwapsSoTheAnimationCrossesOnePage) {
  const struct {
    int from, to;
    int beside;
  } cases[] = {{0, 3, 2}, {3, 0, 1}, {0, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from * 10 + c.to);
    const auto plan = planPageMove(c.to, 4, double(c.from), std::nullopt, true, false);
    ASSERT_TRUE(plan);
    ASSERT_TRUE(plan->order);
    ASSERT_EQ(plan->swapJumpTo, c.beside);
    // The jump shows no change: the slot beside the target holds the page shown before.
    EXPECT_EQ(shownItem(*plan, *plan->swapJumpTo), c.from);
    EXPECT_EQ(shownItem(*plan, c.to), c.to);
    EXPECT_EQ(std::abs(*plan->swapJumpTo - plan->target), 1);
    EXPECT_TRUE(plan->animate);
    EXPECT_FALSE(plan->repairJumpTo);
  }
}

TEST(PlanPageMove, NearMovesAnimateWithoutAnOrderAndWideLayoutsJump) {
  const auto near = planPageMove(1, 4, 0.0, std::nullopt, true, false);
  ASSERT_TRUE(near);
  EXPECT_FALSE(near->order);
  EXPECT_TRUE(near->animate);
  for (const auto& [mobile, immediate] : {std::pair{false, false}, {true, true}}) {
    const auto plan = planPageMove(3, 4, 0.0, std::nullopt, mobile, immediate);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->animate);
    EXPECT_FALSE(plan->order);
    EXPECT_EQ(plan->target, 3);
  }
  EXPECT_FALSE(planPageMove(4, 4, 0.0, std::nullopt, true, false));
  EXPECT_FALSE(planPageMove(0, 0, std::nullopt, std::nullopt, true, false));
}

// A second move while the first animates starts from the real page under the view: the first
// move's swapped order is repaired first, and the second target is where the view ends.
TEST(PlanPageMove, ASecondMoveRepairsTheFirstMovesOrder) {
  const auto first = planPageMove(3, 4, 0.0, std::nullopt, true, false);
  ASSERT_TRUE(first && first->order);
  // Mid-animation the view is between slots 2 and 3; slot 2 shows item 0.
  const auto second = planPageMove(0, 4, 2.2, first->order, true, false);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->repairJumpTo, 0);
  EXPECT_EQ(second->target, 0);
  EXPECT_FALSE(second->order);
  EXPECT_FALSE(second->swapJumpTo);
  // Near the end of the first move the view shows item 3: going to item 1 swaps anew.
  const auto third = planPageMove(1, 4, 2.8, first->order, true, false);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->repairJumpTo, 3);
  ASSERT_TRUE(third->order);
  EXPECT_EQ(third->swapJumpTo, 2);
  EXPECT_EQ(shownItem(*third, 2), 3);
}

}  // namespace
}  // namespace ov
