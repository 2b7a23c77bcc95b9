#include "toolkit/scrolling/sliver_lanes.h"

#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

// Two lanes 200 wide with 10 between them in a 410 x 400 view: lane 0 holds a 50-high pinned
// header and two boxes of 300, lane 1 one box of 1000 that records taps.
struct LanesFixture {
  ViewTester tester{QSizeF(410, 400)};
  PointerTester mouse{tester};
  ScrollControllerRef controller = std::make_shared<ScrollController>();
  std::vector<QPointF> taps;
  std::vector<RenderBox*> boxes;  // header, first, second, tall

  LanesFixture() {
    auto tall = make<Listener>(make<SizedBox>(std::nullopt, 1000.0, ColoredBox(QColor(Qt::white))));
    tall->onPointerDown = [this](const PointerEvent& e) { taps.push_back(e.localPosition); };
    auto lanes = make<SliverLanes>(
        std::vector<std::vector<WidgetRef>>{
            {make<SliverPinnedHeader>(make<SizedBox>(std::nullopt, 50.0)),
             make<SliverToBoxAdapter>(make<SizedBox>(std::nullopt, 300.0)),
             make<SliverToBoxAdapter>(make<SizedBox>(std::nullopt, 300.0))},
            {make<SliverToBoxAdapter>(tall)}},
        10.0);
    auto after = make<SliverToBoxAdapter>(make<SizedBox>(std::nullopt, 100.0));
    tester.pumpWidget(make<Scrollable>(
        [lanes, after](BuildContext&, ScrollPosition& p) -> WidgetRef {
          return make<Viewport>(&p, std::vector<WidgetRef>{lanes, after}, AxisDirection::down, 0.0);
        },
        controller));
  }
  RenderSliverLanes& render() {
    return static_cast<RenderSliverLanes&>(*tester.findWidget<SliverLanes>()->renderObject());
  }
  QPointF topLeftOf(int child) {
    auto* sliver = render().slivers().at(size_t(child));
    auto* box = static_cast<RenderSliverToBoxAdapter*>(sliver)->child();
    return box->localToGlobal({0, 0});
  }
};

TEST(SliverLanesTest, LanesSplitTheWidthAndEachLaysItsSliversOutInTurn) {
  LanesFixture f;
  auto& lanes = f.render();
  EXPECT_DOUBLE_EQ(lanes.laneCrossExtent(), 200);
  EXPECT_DOUBLE_EQ(lanes.geometry().scrollExtent, 1000);  // the longer lane
  EXPECT_EQ(f.topLeftOf(1), QPointF(0, 50));
  EXPECT_EQ(f.topLeftOf(2), QPointF(0, 350));
  EXPECT_EQ(f.topLeftOf(3), QPointF(210, 0));
  EXPECT_DOUBLE_EQ(static_cast<RenderSliverToBoxAdapter*>(lanes.slivers()[3])->child()->size().width(), 200);
  // the sliver after the lanes starts below the longest lane
  EXPECT_DOUBLE_EQ(f.controller->position().maxScrollExtent(), 1100 - 400);

  f.controller->jumpTo(400);
  f.tester.pump();
  EXPECT_EQ(f.topLeftOf(0), QPointF(0, 0));  // the header stays pinned in its lane
  EXPECT_EQ(f.topLeftOf(2), QPointF(0, -50));
  EXPECT_EQ(f.topLeftOf(3), QPointF(210, -400));
}

TEST(SliverLanesTest, ATapReachesTheLaneUnderItAtItsOwnPosition) {
  LanesFixture f;
  f.controller->jumpTo(100);
  f.tester.pump();
  f.mouse.tap(QPointF(300, 150));
  ASSERT_EQ(f.taps.size(), 1u);
  EXPECT_EQ(f.taps[0], QPointF(90, 250));
  f.mouse.tap(QPointF(205, 150));  // the gap between lanes
  EXPECT_EQ(f.taps.size(), 1u);
}

}  // namespace
