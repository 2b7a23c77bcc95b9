/*
 * Checks lazy building, shrink-wrapping and notification depth for scroll views laid out in a real
 * widget tree. The tracking list, element and render object work as a set: the list creates the
 * other two, the element logs the rows that layout asks for, and the render object logs the
 * resulting range. Comparing those logs before and after a jump or rebuild shows which rows were
 * built anew. Sizes are chosen so that the expected row numbers follow from dividing offsets by
 * the 100 pixel row height.
 */
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/inherited.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

// A sliver list extended the way a list with its own extent bookkeeping extends it: the element
// sees every build request, the render object every layout.
class TrackingRenderList final : public RenderSliverList {
 public:
  int layouts = 0;
  // Stays at -1, -1 until the first layout, so it cannot be mistaken for a real range.
  std::pair<int, int> range{-1, -1};

 protected:
  void performLayout() override {
    // The base layout has to run first, since it settles the first and last index read below.
    RenderSliverList::performLayout();
    ++layouts;
    range = {firstIndex(), lastIndex()};
  }
};

class TrackingListElement final : public SliverListElement {
 public:
  using SliverListElement::SliverListElement;
  std::vector<int> requested;
  bool createChild(int index) override {
    // Logged before the base class acts, so a request counts even if no child comes of it.
    requested.push_back(index);
    return SliverListElement::createChild(index);
  }
  // The cast holds because TrackingList pairs this element with a TrackingRenderList.
  TrackingRenderList& tracking() const { return static_cast<TrackingRenderList&>(list()); }
};

class TrackingList final : public SliverList {
 public:
  using SliverList::SliverList;
  std::unique_ptr<Element> createElement() const override { return std::make_unique<TrackingListElement>(self()); }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override {
    auto r = std::make_unique<TrackingRenderList>();
    // The context passed in is the element from createElement. The render object asks it for rows
    // during layout, so it must be connected before the first one.
    r->setChildManager(static_cast<SliverListElement*>(&context));
    updateRenderObject(context, *r);
    return r;
  }
};

struct Seen {
  double viewport;  // tells the two scroll views apart
  int depth;
  bool operator==(const Seen&) const = default;
};

}  // namespace

TEST(ScrollViewTest, SliverListSubclassBuildsAndLaysOutLazily) {
  ViewTester tester(QSizeF(400, 600));
  auto controller = std::make_shared<ScrollController>();
  tester.pumpWidget(make<Scrollable>(
      [](BuildContext&, ScrollPosition& p) -> WidgetRef {
        auto list = make<TrackingList>([](BuildContext&, int) -> WidgetRef { return make<SizedBox>(std::nullopt, 100.0); },
                                       1000, 100.0);
        return make<Viewport>(&p, std::vector<WidgetRef>{list}, AxisDirection::down, 0.0);
      },
      controller));
  auto* e = dynamic_cast<TrackingListElement*>(tester.findWidget<TrackingList>());
  ASSERT_NE(e, nullptr);
  EXPECT_GE(e->tracking().layouts, 1);
  // Rows 0 to 5 fill 600 pixels. Row 6 would start exactly at 600, and the viewport's cache extent
  // of 0 keeps it from being built.
  EXPECT_EQ(e->tracking().range, std::make_pair(0, 5));
  EXPECT_EQ(e->requested, (std::vector<int>{0, 1, 2, 3, 4, 5}));

  controller->jumpTo(50'000);
  tester.pump();
  // 50,000 / 100 = 500 is the first row in view. The rows jumped over are not kept, so six
  // children remain live.
  EXPECT_EQ(e->tracking().range, std::make_pair(500, 505));
  EXPECT_EQ(e->liveChildren(), 6u);
}

// A shrink-wrapping viewport measures its content where it stands: a lazy list longer than the
// view, scrolled far from its start and laid out again, builds none of its rows anew.
TEST(ScrollViewTest, AShrinkWrappedLazyListLaidOutAgainKeepsItsRows) {
  ViewTester tester(QSizeF(400, 600));
  auto controller = std::make_shared<ScrollController>();
  // Made once outside the lambda, so both trees carry the same key and the second pump updates the
  // existing subtree instead of replacing it.
  auto key = valueKey("view");
  const auto tree = [&] {
    auto scrollable = make<Scrollable>(
        [](BuildContext&, ScrollPosition& p) -> WidgetRef {
          auto list = make<TrackingList>([](BuildContext&, int) -> WidgetRef { return make<SizedBox>(std::nullopt, 100.0); },
                                         1000, 100.0);
          auto viewport = make<Viewport>(&p, std::vector<WidgetRef>{list}, AxisDirection::down, 0.0);
          viewport->shrinkWrap = true;
          return viewport;
        },
        controller);
    // Align passes on loose constraints, so the box's limit of 200 applies and not the 600 pixel
    // surface.
    auto box = make<ConstrainedBox>(BoxConstraints{0, 400, 0, 200}, make<KeyedSubtree>(scrollable, key));
    return make<Align>(Alignment::topLeft(), box);
  };
  tester.pumpWidget(tree());
  controller->jumpTo(50'000);
  tester.pump();
  auto* e = dynamic_cast<TrackingListElement*>(tester.findWidget<TrackingList>());
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->tracking().range, std::make_pair(500, 501));
  // Forget the rows built so far, so that only requests caused by the second pump are counted.
  e->requested.clear();

  tester.pumpWidget(tree());  // the list's widget anew: its rows rebuilt in place, laid out again
  EXPECT_EQ(e->requested, std::vector<int>());
  EXPECT_EQ(e->tracking().range, std::make_pair(500, 501));
  EXPECT_EQ(tester.renderBoxOf(key)->size().height(), 200);
  EXPECT_EQ(controller->position().pixels(), 50'000);
  // The extent still covers the whole list, 1000 x 100 less the 200 in view, although only two
  // rows exist.
  EXPECT_EQ(controller->position().maxScrollExtent(), 100'000 - 200);
}

TEST(ScrollViewTest, DepthCountsTheScrollablesBetweenSenderAndListener) {
  ViewTester tester(QSizeF(400, 600));
  auto outerController = std::make_shared<ScrollController>();
  auto innerController = std::make_shared<ScrollController>();
  std::vector<Seen> nearInner, aboveOuter;
  // Makes a listener that appends to the given vector, held by reference. It returns false so that
  // the notification travels on; otherwise one from the inner list would stop at the listener near
  // it and not reach the one above the outer list.
  auto record = [](std::vector<Seen>& into) {
    return [&into](ScrollNotification& n) {
      into.push_back({n.metrics.viewportDimension, n.depth});
      return false;
    };
  };
  auto item = [](BuildContext&, int) -> WidgetRef { return make<SizedBox>(std::nullopt, 100.0); };
  // Item 0 of the outer list is a 200 px inner list; the outer view is 600 px.
  auto inner = make<NotificationListener<ScrollNotification>>(
      record(nearInner), make<SizedBox>(std::nullopt, 200.0, make<ListView>(item, 50, 100.0, 64, innerController)));
  auto outer = make<ListView>(
      [inner, item](BuildContext& c, int i) -> WidgetRef { return i == 0 ? inner : item(c, i); }, 50, std::nullopt, 64,
      outerController);
  tester.pumpWidget(make<NotificationListener<ScrollNotification>>(record(aboveOuter), outer));

  struct Case {
    const char* name;
    ScrollControllerRef moved;
    double viewport;
    int depthAboveOuter;
    bool heardNearInner;
  };
  const Case cases[] = {
      {"inner list scrolls", innerController, 200, 1, true},
      {"outer list scrolls", outerController, 600, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what the first pump or the previous case left behind.
    nearInner.clear();
    aboveOuter.clear();
    c.moved->jumpTo(50);
    tester.pump();
    ASSERT_FALSE(aboveOuter.empty());
    // A notification from the inner list passes the outer scrollable on its way up and arrives
    // with depth 1. One from the outer list passes no other scrollable and arrives with 0.
    for (const Seen& s : aboveOuter) EXPECT_EQ(s, (Seen{c.viewport, c.depthAboveOuter}));
    EXPECT_EQ(nearInner.empty(), !c.heardNearInner);
    for (const Seen& s : nearInner) EXPECT_EQ(s, (Seen{200, 0}));
    // What the inner list sends is heard once by both listeners, so the counts match. The outer
    // list's own notifications start above the inner listener and do not reach it.
    EXPECT_EQ(nearInner.size(), c.heardNearInner ? aboveOuter.size() : 0u);
  }
}

// A shrink-wrapping scroll view is as tall as its child up to its maximum, and scrolls beyond;
// without it the view always takes the maximum.
TEST(ScrollViewTest, AShrinkWrappingScrollViewTakesItsChildsHeightUpToTheMaximum) {
  struct Case {
    double child;
    bool shrinkWrap;
    double height, maxScroll;
  };
  // The maximum height is 200. A child of 300 is cut to 200 and leaves 300 - 200 = 100 to scroll;
  // a child of exactly 200 fits with nothing to scroll. Without shrink-wrapping, a child of 80
  // still gives a view of 200.
  for (const Case& c : {Case{80, true, 80, 0}, Case{300, true, 200, 100}, Case{200, true, 200, 0}, Case{80, false, 200, 0}}) {
    SCOPED_TRACE(c.child);
    SCOPED_TRACE(c.shrinkWrap);
    ViewTester tester(QSizeF(400, 600));
    auto controller = std::make_shared<ScrollController>();
    auto view = make<SingleChildScrollView>(make<SizedBox>(100.0, c.child), controller);
    view->shrinkWrap = c.shrinkWrap;
    auto key = valueKey("box");
    auto box = make<ConstrainedBox>(BoxConstraints{0, 400, 0, 200}, make<KeyedSubtree>(view, key));
    tester.pumpWidget(make<Align>(Alignment::topLeft(), box));
    EXPECT_EQ(tester.renderBoxOf(key)->size().height(), c.height);
    EXPECT_EQ(controller->position().maxScrollExtent(), c.maxScroll);
  }
}
