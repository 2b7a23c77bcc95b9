// Paged sheets and the navigator that resizes to its top page: the size following pushes, pops
// and drags back, and back and dismissal through the stack in bottom and side sheets.
#include "app/tavik_ui/sheets/navigator_resizable.h"
#include "app/tavik_ui/sheets/paged_sheet.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/sheets/sheet.h"
#include "app/tavik_ui/sheets/sheet_scroll.h"
#include "app/tavik_ui/sheets/side_sheet.h"
#include "app/tavik_ui/sheets/snap_sheet.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>
#include <limits>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// Hands out the context it is built in and takes a fixed size, which makes the height of each page
// known exactly to the tests that measure the sheet.
class Probe final : public tk::StatelessWidget {
 public:
  Probe(tk::BuildContext** into, QSizeF size) : into(into), size(size) {}
  // Not owned. The variable pointed to must outlive each build of this widget, as every build
  // writes to it.
  tk::BuildContext** into;
  QSizeF size;
  tk::WidgetRef build(tk::BuildContext& context) const override {
    *into = &context;
    return tk::make<tk::SizedBox>(size.width(), size.height());
  }
};

// A page builder for routes. The pointer and the size are copied into it, so it may run at any
// time after this call, provided the variable behind `into` still exists.
tk::RoutePageBuilder page(tk::BuildContext** into, QSizeF size) {
  return [into, size](tk::BuildContext&) -> tk::WidgetRef { return tk::make<Probe>(into, size); };
}

// A themed window with one page, settled on construction. The page's builder captures `this`, so a
// Screen has to stay at the address where it was made.
struct Screen {
  // `caller` is filled by the default page only. A test that passes its own `home` must bring its
  // own Probe to get a context.
  explicit Screen(QSizeF size, tk::WidgetRef home = nullptr) : tester(size) {
    auto route = std::make_shared<tk::PageRoute>([this, home](tk::BuildContext&) -> tk::WidgetRef {
      return home ? home : tk::make<Probe>(&caller, QSizeF());
    });
    tester.pumpWidget(tk::make<Theme>(ThemeData::create(), tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr,
                                                                                  std::vector<tk::RouteRef>{route})));
    tester.pumpAndSettle();
  }
  ~Screen() { tk::FocusManager::instance().rootScope().requestFocus(); }
  // The size of the resizable box as laid out in the latest frame. When there is no such box it
  // returns a default QSizeF, so a comparison fails instead of reading through null.
  QSizeF box() const {
    tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<_RenderResizableBox*>(x.renderObject()) != nullptr; });
    return e ? static_cast<tk::RenderBox*>(e->renderObject())->size() : QSizeF();
  }
  tk::ViewTester tester;
  tk::BuildContext* caller = nullptr;
};

// One navigator goes through a push, a drag back that is let go, a pop, and a pop that interrupts
// a push. The box must follow the top page's progress in each of them, so each step relies on the
// state the one before it left.
TEST(NavigatorResizable, TheSizeFollowsPushPopAndDragBackOfTheTopPage) {
  tk::BuildContext* first = nullptr;
  tk::BuildContext* second = nullptr;
  auto firstRoute = std::make_shared<PagedSheetRoute>(page(&first, QSizeF(400, 600)));
  // The Align lets the box be smaller than the 800 by 800 window; the box can then show the page's
  // own size.
  Screen s(QSizeF(800, 800), tk::make<tk::Align>(tk::Alignment::topLeft(),
                                                  tk::make<NavigatorResizable>(tk::make<SheetPagesNavigator>(tk::make<tk::Navigator>(
                                                      std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{firstRoute})))));
  EXPECT_EQ(s.box(), QSizeF(400, 600));
  tk::NavigatorState& inner = tk::Navigator::of(*first);

  auto secondRoute = std::make_shared<PagedSheetRoute>(page(&second, QSizeF(400, 300)));
  inner.push(secondRoute);
  s.tester.pump();  // the page's own first frame: built, at rest
  EXPECT_EQ(secondRoute->controller()->value(), 0);
  double last = 600;
  // The limit of 60 frames, 960 ms in all, ends the loop even if the animation should never stop.
  for (int i = 0; i < 60 && secondRoute->controller()->isAnimating(); ++i) {
    s.tester.pump(16ms);
    const double v = secondRoute->controller()->value();
    if (v > 0) {
      // The height runs linearly from 600 to 300 with the controller's value; at 0.5 it is 600 -
      // 150 = 450.
      EXPECT_NEAR(s.box().height(), 600 - 300 * v, 1e-6);
    }
    // The height must not grow in any frame of the push; the small margin allows for rounding.
    EXPECT_LE(s.box().height(), last + 1e-9);
    last = s.box().height();
  }
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.box(), QSizeF(400, 300));

  // Dragged back halfway and let go slowly: it grows with the finger and returns.
  tk::PointerTester p(s.tester);
  // The pointer goes down inside the 300 high page, then moves right by 100 px in ten steps.
  p.down({100, 150});
  for (int x = 110; x <= 200; x += 10) {
    p.moveTo({double(x), 150});
    s.tester.pump(16ms);
  }
  // Holding still gives the release no speed, so the outcome depends on the distance alone and the
  // page returns.
  s.tester.pump(200ms);
  // Wide bounds on purpose: the box must have left 300 clearly without reaching the 600 of the
  // page below.
  EXPECT_GT(s.box().height(), 320);
  EXPECT_LT(s.box().height(), 600);
  p.up();
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.box(), QSizeF(400, 300));

  // A pop started halfway into a push continues from the size shown then.
  inner.pop();
  // Brings the first page back to rest, so the next push starts from a height of 600.
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.box(), QSizeF(400, 600));
  auto third = std::make_shared<PagedSheetRoute>(page(&second, QSizeF(400, 200)));
  inner.push(third);
  while (third->controller()->value() < 0.5) s.tester.pump(16ms);
  // The push has just passed its middle on the way from 600 to 200, so about 400 or a little less
  // is showing.
  const double shown = s.box().height();
  inner.pop();
  s.tester.pump(16ms);
  // One frame of the pop may move the height somewhat, hence the margin. Jumping straight to the
  // first page's 600 would be about 200 off and fail.
  EXPECT_NEAR(s.box().height(), shown, 60);  // no jump
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.box(), QSizeF(400, 600));
}

// Finds the end size for which a linear blend gives the shown size at the given progress. Here
// that is 600 + (450 - 600) / 0.5 = 300 for the height, while the width has no difference to
// stretch and stays 400.
TEST(NavigatorResizable, TheLerpEndMeetsTheShownSizeAtTheGivenProgress) {
  const QSizeF e = _RouteSizes::_lerpEndSize(QSizeF(400, 600), QSizeF(400, 450), 0.5);
  EXPECT_EQ(e, QSizeF(400, 300));
  // At progress 0 no end size can be worked out, as the difference is divided by zero. The result
  // is not finite, which callers can test for.
  EXPECT_FALSE(std::isfinite(_RouteSizes::_lerpEndSize(QSizeF(1, 1), QSizeF(2, 2), 0).width()));
}

// A nested paged sheet opened by `open` from the home page; its first page is 300 high.
struct PagedScreen : Screen {
  explicit PagedScreen(QSizeF size) : Screen(size) {}
  // Opens the sheet as a side or a bottom sheet through the function for that kind, so the
  // window's layout has no say. Both handlers are empty by default, which leaves back and
  // dismissal to the sheet.
  void open(bool side, std::function<void()> onPop = {}, std::function<tk::Future<tk::Unit>(bool)> onDismiss = {}) {
    auto content = [this, onPop, onDismiss](tk::BuildContext&) -> tk::WidgetRef {
      return tk::make<NestedPagedSheet>(page(&first, QSizeF(300, 300)), onPop, onDismiss);
    };
    (side ? _showSideSheet(*caller, content) : _showBottomSheet(*caller, content, SheetProps{}))
        .then([this](const tk::RouteResult& r) { result = r; });
    // After this `first` is set, and pushPage() and pages() can be used.
    tester.pumpAndSettle();
  }
  // Pushes on the navigator nearest to the first page, which is the one inside the sheet. `top`
  // then refers to the page pushed last.
  void pushPage(double height) {
    tk::Navigator::of(*first).push(std::make_shared<PagedSheetRoute>(page(&top, QSizeF(300, height))));
    tester.pumpAndSettle();
  }
  size_t pages() const { return tk::Navigator::of(*first).routes().size(); }
  tk::BuildContext* first = nullptr;
  tk::BuildContext* top = nullptr;
  // Two levels: empty while the sheet is open, set once it has closed, and the result inside may
  // itself hold no value.
  std::optional<tk::RouteResult> result;
};

// A tap on the barrier concerns the sheet as a whole. Without a handler one tap closes all three
// pages; with a handler the sheet asks it and stays.
TEST(PagedSheet, InABottomSheetTheBarrierClosesTheWholeStackOrAsksOnDismiss) {
  PagedScreen s(QSizeF(400, 800));
  s.open(false);
  s.pushPage(400);
  s.pushPage(350);
  EXPECT_EQ(s.pages(), 3u);
  EXPECT_TRUE(isSheetPage(*s.top));
  // This route is never pushed. It is made just to ask what card radius a page would have at that
  // context.
  EXPECT_EQ(PagedSheetRoute(nullptr).cardRadiusOf(*s.top), tk::BorderRadius::circular(28));
  // The top page is 350 high at the bottom of an 800 high window, so it starts at 450 and the tap
  // at 50 is on the barrier.
  tk::PointerTester(s.tester).tap({200, 50});
  s.tester.pumpAndSettle();
  EXPECT_TRUE(s.result);

  PagedScreen asked(QSizeF(400, 800));
  std::vector<bool> seen;
  asked.open(false, {}, [&seen](bool pushed) {
    seen.push_back(pushed);
    tk::Completer<tk::Unit> c;
    c.complete();
    return c.future();
  });
  asked.pushPage(400);
  tk::PointerTester(asked.tester).tap({200, 50});
  asked.tester.pumpAndSettle();
  // One call, with true because a page had been pushed above the first.
  EXPECT_EQ(seen, std::vector<bool>{true});
  EXPECT_FALSE(asked.result);
}

TEST(PagedSheet, InASideSheetBackPopsTheTopPageThenRunsOnPop) {
  PagedScreen s(QSizeF(1280, 700));
  int onPop = 0;
  s.open(true, [&onPop] { ++onPop; });
  s.pushPage(400);
  EXPECT_EQ(s.pages(), 2u);
  // Pages in a side sheet have square corners, where those in a bottom sheet are rounded by 28.
  EXPECT_EQ(PagedSheetRoute(nullptr).cardRadiusOf(*s.top), tk::BorderRadius{});
  tk::NavigatorState& outer = tk::Navigator::of(*s.caller);
  // Back is sent to the outer navigator, and the sheet turns it into a pop of its own top page
  // first.
  outer.maybePop();
  s.tester.pumpAndSettle();
  EXPECT_EQ(s.pages(), 1u);
  // With the first page alone left, back runs the handler. The sheet stays open, since closing is
  // then up to the handler.
  outer.maybePop();
  s.tester.pumpAndSettle();
  EXPECT_EQ(onPop, 1);
  EXPECT_FALSE(s.result);
}

TEST(PagedSheet, InASideSheetATapAboveAShortPageDismissesAndOnThePageDoesNot) {
  PagedScreen s(QSizeF(1280, 700));
  s.open(true);
  // The panel spans 768..1280; the 300-high page sits at its bottom, from 400 down.
  tk::PointerTester(s.tester).tap({1000, 500});
  s.tester.pumpAndSettle();
  // The height 500 lies within the page, which covers 400 to 700.
  EXPECT_FALSE(s.result);
  // Still within the panel's width but above the page, where the tap counts as one on the barrier.
  tk::PointerTester(s.tester).tap({1000, 100});
  s.tester.pumpAndSettle();
  EXPECT_TRUE(s.result);
}

TEST(PagedSheet, PoppingTheFirstPageClosesTheSheetWithItsResult) {
  PagedScreen s(QSizeF(1280, 700));
  s.open(true);
  // The nested navigator has no page left to return to, so the pop passes its value out to whoever
  // opened the sheet.
  tk::Navigator::of(*s.first).pop(tk::RouteResult(5));
  s.tester.pumpAndSettle();
  ASSERT_TRUE(s.result);
  EXPECT_EQ(std::any_cast<int>(*s.result), 5);
}

// An initial offset is given before the length of the content is known. One beyond the end must be
// brought back to the end in layout, even for the largest double, while an offset inside the
// content is kept as it is.
TEST(PagedSheet, ASheetScrollPositionStartingPastItsContentStartsAtItsEnd) {
  struct Case {
    const char* name;
    double initial, expected;
  };
  // 30 rows of 40 (1200) in a sheet about half of 1000 high; -1 stands for the largest offset.
  for (const Case& c : {Case{"pastTheEnd", 1e9, -1}, Case{"inside", 100, 100}, Case{"largestDouble", std::numeric_limits<double>::max(), -1}}) {
    SCOPED_TRACE(c.name);
    Screen s(QSizeF(400, 1000));
    std::shared_ptr<tk::ScrollController> controller;
    std::vector<double> seen;
    tk::Navigator::of(*s.caller).push(std::make_shared<SnapSheetRoute>(
        QStringLiteral("Close"),
        [&controller, &seen, initial = c.initial](tk::BuildContext& context, auto) -> tk::WidgetRef {
          // The builder can run again, so the controller is made once and then kept; a new one
          // would begin again at the initial offset.
          if (!controller) controller = sheetScrollController(context, initial);
          return tk::make<tk::ListView>([](tk::BuildContext&, int) { return tk::make<tk::SizedBox>(std::nullopt, 40.0); }, 30, 40.0, 30,
                                        controller);
        },
        QColor(0, 0, 0, 80)));
    s.tester.pump();
    s.tester.pump(16ms);
    ASSERT_NE(controller, nullptr);
    const tk::ScrollPosition& position = controller->position();
    // Checks the set-up: the extent is 1200 less the visible height, so these bounds mean that the
    // list does scroll and has been laid out.
    ASSERT_GT(position.maxScrollExtent(), 500);
    ASSERT_LT(position.maxScrollExtent(), 1200);
    const double expected = c.expected < 0 ? position.maxScrollExtent() : c.expected;
    EXPECT_EQ(position.pixels(), expected);  // from the first laid-out frame on
    s.tester.pumpAndSettle();
    // The extent is read anew because the visible height may have changed while the sheet settled,
    // and the offset must still be at the end as it is now.
    EXPECT_EQ(controller->position().pixels(), c.expected < 0 ? controller->position().maxScrollExtent() : c.expected);
  }
}

TEST(PagedSheet, SafeNestedPopOfAPushedPageGoesBackWithItsResultAndTheFirstPageClosesTheSheetWithItsOwn) {
  PagedScreen s(QSizeF(1280, 700));
  s.open(true);
  std::optional<int> got;
  // The typed push gives the opener an optional int, so the value is checked in the form in which
  // a page would receive it.
  tk::Navigator::of(*s.first).push<int>(std::make_shared<PagedSheetRoute>(page(&s.top, QSizeF(300, 400))))
      .then([&got](const std::optional<int>& v) { got = v; });
  s.tester.pumpAndSettle();
  // A page saved inside the sheet: the page below gets what it waits for, the sheet stays.
  BuildContextExtension::safeNestedPop(*s.top, tk::RouteResult(5));
  s.tester.pumpAndSettle();
  EXPECT_EQ(got, 5);
  EXPECT_EQ(s.pages(), 1u);
  EXPECT_FALSE(s.result);
  // There is no page below this one, so the same call now closes the sheet, and 7 goes to the
  // sheet's opener instead of to a page.
  BuildContextExtension::safeNestedPop(*s.first, tk::RouteResult(7));
  s.tester.pumpAndSettle();
  ASSERT_TRUE(s.result);
  // A sheet that closed without a value would pass the check above, so the value itself is checked
  // as well.
  ASSERT_TRUE(s.result->has_value()) << "the whole sheet closes with the first page's result";
  EXPECT_EQ(tk::routeResultAs<int>(*s.result), 7);
}

}  // namespace
}  // namespace tavik
