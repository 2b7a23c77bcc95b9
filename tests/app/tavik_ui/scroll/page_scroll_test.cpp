/*
 * Checks where a _PageScrollController places a list when it first attaches and when its position
 * is replaced. A fixture builds the list from its controller, direction and physics, so these are
 * set before pump(); pumping again with other physics swaps the position under the same
 * controller. Results are read as the offset and as the screen position of a row.
 */
#include "app/tavik_ui/scroll/page_scroll_controller.h"

#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavik {
namespace {

// 50 rows of 50 in a 400x600 view: the far end is at 1900.
struct PageListFixture {
  tk::ViewTester tester{QSizeF(400, 600)};
  std::shared_ptr<_PageScrollController> controller;
  bool reverse = false;
  tk::ScrollPhysicsRef physics;

  void pump() {
    auto list = tk::make<tk::ListView>(
        [](tk::BuildContext&, int i) {
          return tk::make<tk::SizedBox>(std::nullopt, 50.0, nullptr, tk::valueKey(QString::number(i)));
        },
        50, 50.0, 64.0, controller, physics);
    static_cast<tk::ListView&>(*list).reverse = reverse;
    tester.pumpWidget(list);
  }
  double topOf(int row) {
    tk::RenderBox* box = tester.renderBoxOf(tk::valueKey(QString::number(row)));
    // A row that isn't built gives NAN, which fails every comparison instead of passing for a
    // position.
    return box ? box->localToGlobal({0, 0}).y() : NAN;
  }
};

TEST(PageScrollControllerTest, StartsAtTheInitialOffsetOrAtTheVisualTopOfAReversedList) {
  struct Case {
    const char* name;
    bool reverse;
    double initial;
    double pixels;
    int topRow;  // the row at the view's top edge
  };
  for (const Case& c : {
           Case{"normal list at its start", false, 0, 0, 0},
           Case{"normal list at an offset", false, 120, 120, 2},
           Case{"normal list past its end is clamped", false, 5000, 1900, 38},
           Case{"reversed list", true, 0, 1900, 49},
           Case{"reversed list, any initial offset", true, 120, 1900, 49},
       }) {
    SCOPED_TRACE(c.name);
    PageListFixture f;
    f.controller = std::make_shared<_PageScrollController>(c.initial);
    f.reverse = c.reverse;
    f.pump();
    EXPECT_DOUBLE_EQ(f.controller->offset(), c.pixels);
    // At offset 120 row 2, which begins at 100, stands 20 above the view's top; the other cases
    // land exactly on a row's edge, such as 1900 / 50 = 38.
    EXPECT_NEAR(f.topOf(c.topRow), c.initial == 120 && !c.reverse ? -20 : 0, 1e-9);
  }
}

TEST(PageScrollControllerTest, AReplacedPositionKeepsWhereTheOldOneWas) {
  PageListFixture f;
  f.controller = std::make_shared<_PageScrollController>();
  f.reverse = true;
  f.pump();
  // 800 differs from 1900, where a reversed list starts, so keeping it shows that the initial
  // placement isn't applied a second time.
  f.controller->jumpTo(800);
  f.tester.pump();
  // New physics make the scrollable create a new position from the old one.
  f.physics = std::make_shared<tk::ClampingScrollPhysics>();
  f.pump();
  EXPECT_DOUBLE_EQ(f.controller->offset(), 800);
}

}  // namespace
}  // namespace tavik
