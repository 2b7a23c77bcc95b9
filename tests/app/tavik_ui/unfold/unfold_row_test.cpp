// Cells of an unfolding section: built when the unfolding edge reaches them, kept while it folds.

#include "app/tavik_ui/unfold/unfold_row.h"
#include "app/tavik_ui/unfold/unfold_sliver.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/scrolling/sliver_grid.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <set>

using namespace tk;
using namespace tavik;
using namespace std::chrono_literals;

namespace {

AnimationControllerRef newMotion() {
  return std::make_shared<AnimationController>(PlainTickerProvider::shared(), 300ms);
}

TEST(UnfoldRowTest, ACellIsBuiltOnceTheValuePassesItsThresholdAndStaysBuiltWhileFolding) {
  const double thresholds[] = {0, 0.5, 0.95};
  // the motion's values in turn: unfolding, then folding back
  const double values[] = {0, 0.01, 0.5, 0.51, 0.95, 0.96, 0.2, 0};
  const bool expected[3][8] = {
      {false, true, true, true, true, true, true, true},
      {false, false, false, true, true, true, true, true},
      {false, false, false, false, false, true, true, true},
  };
  for (int t = 0; t < 3; ++t) {
    SCOPED_TRACE(thresholds[t]);
    ViewTester tester(QSizeF(100, 100));
    auto motion = newMotion();
    tester.pumpWidget(make<UnfoldRow>(motion, thresholds[t], [](BuildContext&) -> WidgetRef {
      return make<SizedBox>(10.0, 10.0);
    }));
    auto* state = static_cast<UnfoldRowState*>(tester.findWidget<UnfoldRow>()->stateBase());
    for (int i = 0; i < 8; ++i) {
      motion->setValue(values[i]);
      tester.pump();
      EXPECT_EQ(state->built(), expected[t][i]) << "value " << values[i];
    }
  }
}

TEST(UnfoldRowTest, ACellGivenAnotherMotionFollowsThatOne) {
  ViewTester tester(QSizeF(100, 100));
  auto first = newMotion();
  auto second = newMotion();
  auto cell = [&](const AnimationControllerRef& m) {
    return make<UnfoldRow>(m, 0.5, [](BuildContext&) -> WidgetRef { return make<SizedBox>(10.0, 10.0); });
  };
  tester.pumpWidget(cell(first));
  tester.pumpWidget(cell(second));
  auto* state = static_cast<UnfoldRowState*>(tester.findWidget<UnfoldRow>()->stateBase());
  first->setValue(1);
  tester.pump();
  EXPECT_FALSE(state->built());
  second->setValue(0.6);
  tester.pump();
  EXPECT_TRUE(state->built());
}

// 100 members in 3 columns of 100-pixel rows under a 300-pixel unfolding extent in a 400-pixel
// view: half-way, only the rows shown of the unfolding extent are laid out, and of those only
// the ones the edge has reached (the lower rows show first) are built.
TEST(UnfoldRowTest, HalfWayThroughUnfoldingAHundredMembersOnlyTheReachedVisibleRowsAreBuilt) {
  ViewTester tester(QSizeF(300, 400));
  auto motion = newMotion();
  std::set<int> built;
  const double extent = 300;
  auto grid = make<SliverGrid>(
      [&](BuildContext&, int i) -> WidgetRef {
        const int row = i / 3;
        const double threshold = std::max(0.0, 1 - (row + 1) * 100 / extent);
        return make<UnfoldRow>(motion, threshold, [&built, i](BuildContext&) -> WidgetRef {
          built.insert(i);
          return make<SizedBox>(std::nullopt, std::nullopt);
        });
      },
      100, SliverGridGeometry{3, 100, 0, 8});
  BoxDecoration decoration;
  decoration.color = QColor(Qt::lightGray);
  auto section = make<UnfoldSliver>(motion, extent, decoration, 12.0, grid);
  auto controller = std::make_shared<ScrollController>();
  tester.pumpWidget(make<Scrollable>(
      [section](BuildContext&, ScrollPosition& p) -> WidgetRef { return make<Viewport>(&p, std::vector<WidgetRef>{section}); },
      controller));
  auto& render = static_cast<RenderSliverGrid&>(*tester.findWidget<SliverGrid>()->renderObject());
  EXPECT_TRUE(built.empty());

  motion->setValue(0.5);
  tester.pump();
  EXPECT_EQ(render.firstIndex(), 3);
  EXPECT_EQ(render.lastIndex(), 8);  // rows 1 and 2 laid out: row 0 is still folded away above
  EXPECT_EQ(built, (std::set<int>{3, 4, 5, 6, 7, 8}));  // rows 1 (threshold 1/3) and 2 (0)

  motion->setValue(0.9);
  tester.pump();
  EXPECT_EQ(render.lastIndex(), 8);
  EXPECT_EQ(built.size(), 9u);

  // completed: the whole body takes its place, and the rows in view and cache are laid out
  motion->forward();
  tester.pump();
  tester.pump(400ms);
  tester.pump();
  EXPECT_TRUE(motion->isCompleted());
  EXPECT_GT(render.lastIndex(), 8);
  EXPECT_LT(render.lastIndex(), 99);
  EXPECT_DOUBLE_EQ(static_cast<RenderUnfoldSliver*>(tester.findWidget<UnfoldSliver>()->renderObject())->geometry().scrollExtent,
                   34 * 100);
}

}  // namespace
