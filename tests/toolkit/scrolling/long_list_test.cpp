#include "toolkit/gestures/gesture_settings.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

// One or two lazy lists in one 400x600 viewport; every row is as tall as its entry in
// `heights` (the lists estimate unbuilt rows at 64).
struct LongListFixture {
  ViewTester tester{QSizeF(400, 600)};
  ScrollControllerRef controller = std::make_shared<ScrollController>();
  std::vector<std::vector<double>> heights;
  std::vector<SliverListControllerRef> listControllers;
  bool anchorAtEnd = false;

  explicit LongListFixture(std::vector<std::vector<double>> h) : heights(std::move(h)) {
    for (size_t i = 0; i < heights.size(); ++i) listControllers.push_back(std::make_shared<SliverListController>());
  }
  void pump() {
    std::vector<WidgetRef> slivers;
    for (size_t l = 0; l < heights.size(); ++l) {
      const std::vector<double> h = heights[l];
      auto list = make<SliverList>([h](BuildContext&, int i) { return make<SizedBox>(std::nullopt, h[size_t(i)]); },
                                   int(h.size()), std::nullopt, 64.0);
      auto& s = static_cast<SliverList&>(*list);
      s.anchorAtEnd = anchorAtEnd;
      s.listController = listControllers[l];
      slivers.push_back(list);
    }
    tester.pumpWidget(make<Scrollable>(
        [slivers](BuildContext&, ScrollPosition& p) -> WidgetRef { return make<Viewport>(&p, slivers); }, controller));
  }
  RenderSliverList& list(size_t l = 0) {
    auto all = tester.findAll([](Element& e) { return typeid(e.widget()) == typeid(SliverList); });
    return static_cast<RenderSliverList&>(*all.at(l)->renderObject());
  }
  // Where row i of list l starts on screen, if built.
  std::optional<double> screenOf(int i, size_t l = 0) {
    auto& s = list(l);
    auto it = s.children().find(i);
    if (it == s.children().end()) return std::nullopt;
    return it->second->localToGlobal({0, 0}).y();
  }
  double pixels() const { return controller->position().pixels(); }
};

std::vector<double> rows(int n, double h) { return std::vector<double>(size_t(n), h); }

TEST(LongListTest, AnchoringAtTheEndWhileRowsAboveChangeSize) {
  struct Case {
    const char* name;
    bool anchorAtEnd;
    bool atEnd;       // scrolled to the end first, else to 600
    int row;          // the row whose height changes (visible or in the cache area above)
    double grow;
    int keeps;        // the row that must keep its place on screen
  };
  // 50 rows of 50 in 600: at the end rows 38..49 are visible and 33..37 cached above.
  for (const Case& c : {
           Case{"visible row grows, anchored", true, true, 45, 30, 49},
           Case{"cached row above shrinks, anchored", true, true, 35, -20, 49},
           Case{"visible row grows, not anchored", false, true, 45, 30, 38},
           Case{"cached row above shrinks, not anchored", false, true, 35, -20, 38},
           Case{"end out of view, anchored", true, false, 14, 30, 12},
       }) {
    SCOPED_TRACE(c.name);
    LongListFixture f({rows(50, 50)});
    f.anchorAtEnd = c.anchorAtEnd;
    f.pump();
    // The end moves while rows are measured on the way: jump until it holds.
    for (int k = 0; k < 6; ++k) {
      f.controller->jumpTo(c.atEnd ? f.controller->position().maxScrollExtent() : 600);
      f.tester.pump();
      f.tester.pump();
    }
    // (Rows never built in between stay estimated, so the end is not at 1900.)
    ASSERT_EQ(f.pixels(), c.atEnd ? f.controller->position().maxScrollExtent() : 600);
    ASSERT_TRUE(f.screenOf(c.keeps));
    const double before = *f.screenOf(c.keeps);
    f.heights[0][size_t(c.row)] += c.grow;
    f.pump();
    ASSERT_TRUE(f.screenOf(c.keeps));
    EXPECT_NEAR(*f.screenOf(c.keeps), before, 1e-9);
    if (c.anchorAtEnd && c.atEnd) { EXPECT_NEAR(*f.screenOf(49) + 50, 600, 1e-9); }
  }
}

TEST(LongListTest, AnchoringAtTheEndHoldsNothingAtTheVeryStart) {
  // The whole list fits: its end is in view, but at the start the first row stays at 0.
  LongListFixture f({rows(8, 50)});
  f.anchorAtEnd = true;
  f.pump();
  f.heights[0][3] += 40;
  f.pump();
  EXPECT_EQ(f.pixels(), 0);
  EXPECT_EQ(*f.screenOf(0), 0);
  EXPECT_EQ(*f.screenOf(4), 240);
}

TEST(LongListTest, EmptyRowsAtTheCacheStartAreBuiltAgainWhenTheyGrow) {
  std::vector<double> h = rows(40, 50);
  h[0] = h[1] = 0;
  LongListFixture f({h});
  f.pump();
  f.heights[0][0] = 30;
  f.heights[0][1] = 20;
  f.pump();
  ASSERT_TRUE(f.screenOf(0));
  EXPECT_EQ(*f.screenOf(0), 0);
  EXPECT_EQ(*f.screenOf(2), 50);
}

TEST(LongListTest, TwoListsInOneViewKeepTheSecondInPlaceWhileTheFirstIsMeasured) {
  // List A: 100 rows of 100; list B: 100 rows of 50; both estimate unbuilt rows at 64.
  LongListFixture f({rows(100, 100), rows(100, 50)});
  f.pump();
  // Jump to where B's row 10 starts by the extents known now. Laying A's last rows out measures
  // them longer than estimated, and B's rows in front of row 10 shorter: row 10 must still be
  // at the leading edge, in the jump's frame and after the cache area is filled.
  const double target = f.list(0).extents().total() + f.list(1).extents().offsetOf(10);
  f.controller->jumpTo(target);
  for (int frame = 0; frame < 2; ++frame) {
    f.tester.pump();
    ASSERT_TRUE(f.screenOf(10, 1)) << frame;
    EXPECT_NEAR(*f.screenOf(10, 1), 0, 1e-9) << frame;
  }
  EXPECT_GT(f.list(0).children().size(), 0u);
  EXPECT_NE(f.pixels(), target);

  // Rows of A above the view change height: B's rows on screen stay put.
  for (auto& [i, box] : f.list(0).children()) f.heights[0][size_t(i)] = 130;
  f.pump();
  EXPECT_NEAR(*f.screenOf(10, 1), 0, 1e-9);

  // Dragging back measures B's rows in front; its rows move with the finger, no further (the
  // drag starts past the touch slop).
  PointerTester pointer(f.tester, PointerDeviceKind::touch);
  pointer.drag({200, 100}, {0, 300}, 12, false);
  f.tester.pump();
  ASSERT_TRUE(f.screenOf(10, 1));
  EXPECT_GE(*f.screenOf(10, 1), 300 - kTouchSlop - 1e-6);
  EXPECT_LE(*f.screenOf(10, 1), 300 + 1e-6);
  pointer.cancel();
}

TEST(LongListTest, ARevealInOneListDropsThePendingRevealOfAnother) {
  LongListFixture f({rows(200, 80), rows(200, 40)});
  f.pump();
  f.list(0).revealIndex(150, 0.5);
  f.list(1).revealIndex(120, 0.5);
  EXPECT_FALSE(f.list(0).hasPendingReveal());
  f.tester.pumpAndSettle();
  // B's row 120 ends centred although both lists were only estimated on the way.
  ASSERT_TRUE(f.screenOf(120, 1));
  EXPECT_NEAR(*f.screenOf(120, 1) + 20, 300, 1e-6);
  EXPECT_FALSE(f.list(1).hasPendingReveal());
}

TEST(LongListTest, AJumpFarAwayBuildsOnlyTheVisibleRowsThenFillsTheCache) {
  std::vector<double> h(100000);
  for (size_t i = 0; i < h.size(); ++i) h[i] = 40 + double(i % 5) * 10;
  LongListFixture f({h});
  f.pump();
  EXPECT_FALSE(f.list().cacheNarrowed());  // the first layout has nothing to restart from
  const size_t firstFrame = f.list().children().size();

  auto covered = [&] {
    double lo = 1e18, hi = -1e18;
    for (auto& [i, box] : f.list().children()) {
      lo = std::min(lo, *f.screenOf(i));
      hi = std::max(hi, *f.screenOf(i) + box->size().height());
    }
    return std::pair(lo, hi);
  };
  struct Case {
    const char* name;
    double pixels;
    bool narrows;
  };
  for (const Case& c : {Case{"far down", 2'000'000, true}, Case{"a step", 2'000'300, false},
                        Case{"far back up", 900'000, true}}) {
    SCOPED_TRACE(c.name);
    f.controller->jumpTo(c.pixels);
    f.tester.pump();
    EXPECT_EQ(f.list().cacheNarrowed(), c.narrows);
    auto [lo, hi] = covered();
    if (c.narrows) {
      // Only what is on screen, and the list claims the whole cache so nothing else fills it.
      EXPECT_GT(lo, -70.0);
      EXPECT_LT(hi, 600 + 70.0);
      EXPECT_EQ(f.list().geometry().cacheExtent, f.list().sliverConstraints().remainingCacheExtent);
      EXPECT_LT(f.list().children().size(), firstFrame);
      // The cache area is filled in the next frame.
      f.tester.pump();
      EXPECT_FALSE(f.list().cacheNarrowed());
      std::tie(lo, hi) = covered();
    }
    EXPECT_LE(lo, -250 + 80.0);
    EXPECT_GE(hi, 600 + 250 - 80.0);
  }
}

}  // namespace
