/*
 * Drives a view of five pages through its controller and through touch, checking that offset and
 * page agree. The rig holds the tester and one controller, and its pump rebuilds the tree around
 * that controller at a chosen width, so the scroll state carries over between pumps. Page and
 * offset are tied by the view's width: offset = page x width.
 */
#include "toolkit/scrolling/page_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

using namespace std::chrono_literals;

struct PageRig {
  explicit PageRig(QSizeF size, int initialPage = 0) : tester(size), controller(std::make_shared<PageController>(initialPage)) { pump(); }
  void pump(std::optional<double> width = std::nullopt) {
    std::vector<WidgetRef> pages;
    for (int i = 0; i < 5; ++i) pages.push_back(make<SizedBox>(std::nullopt, std::nullopt, ColoredBox(QColor(50 * i, 0, 0))));
    // Align lets the box be narrower than the test surface, which is what makes a resize possible
    // without a new tester.
    tester.pumpWidget(make<Align>(Alignment::topLeft(), make<SizedBox>(width.value_or(tester.mediaData().size.width()), 200.0, make<PageView>(pages, controller))));
  }
  ViewTester tester;
  std::shared_ptr<PageController> controller;
};

TEST(PageViewTest, StartsOnItsPageAndKeepsItWhenTheViewResizes) {
  PageRig r(QSizeF(500, 200), 2);
  // The page is kept and the offset recomputed: page 2 is at 2 x 300 = 600 here and at 2 x 500 =
  // 1000 after the next pump.
  r.pump(300);
  EXPECT_EQ(r.controller->page(), 2);
  EXPECT_EQ(r.controller->offset(), 600);
  r.pump(500);
  EXPECT_EQ(r.controller->page(), 2);
  EXPECT_EQ(r.controller->offset(), 1000);
  r.controller->jumpToPage(4);
  r.tester.pump();
  EXPECT_EQ(r.controller->offset(), 2000);
}

TEST(PageViewTest, AReleaseSettlesOnAWholePage) {
  struct Case {
    const char* name;
    double by;       // pixels dragged (negative: toward later pages)
    int steps;       // over this many 16 ms moves
    double want;
  };
  // Pages are 300 wide. From page 1, a slow drag of -100 ends at 400 / 300 = 1.33 and falls back
  // to 1, while -200 ends at 1.67 and goes on to 2. The -60 drag reaches only 1.2, but its 3 moves
  // take 48 ms, so speed carries it to page 2.
  for (const Case& c : std::vector<Case>{{"slow, under half", -100, 200, 1},
                                        {"slow, past half", -200, 300, 2},
                                        {"fling, a little", -60, 3, 2},
                                        {"fling back", 60, 3, 0},
                                        {"fling at the first page", 80, 3, 0}}) {
    SCOPED_TRACE(c.name);
    // Starting on page 1 leaves a neighbour on both sides; the last case starts on page 0, where
    // there is no earlier page to go to.
    PageRig r(QSizeF(300, 200), std::string(c.name) == "fling at the first page" ? 0 : 1);
    PointerTester touch(r.tester, PointerDeviceKind::touch);
    touch.drag(QPointF(150, 100), QPointF(c.by, 0), c.steps, false);
    touch.up();
    r.tester.pumpAndSettle();
    EXPECT_EQ(r.controller->page(), c.want);
  }
}

TEST(PageViewTest, AnimatesToAPage) {
  PageRig r(QSizeF(300, 200));
  bool done = false;
  r.controller->animateToPage(3, 300ms, nullptr).then([&] { done = true; });
  r.tester.pump();
  r.tester.pump(150ms);
  // Partway through the animation the page lies strictly between the ends, which a plain jump
  // would not show.
  EXPECT_GT(r.controller->page(), 0);
  EXPECT_LT(r.controller->page(), 3);
  r.tester.pumpAndSettle();
  EXPECT_EQ(r.controller->page(), 3);
  EXPECT_TRUE(done);
}

}  // namespace
