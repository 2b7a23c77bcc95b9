/*
 * Mounts navigators in a test view of a chosen width and checks which route a push creates, who
 * hears the page's answer, and what a widget can learn about the route around it. Probe widgets
 * write their build context into variables of the test, and the calls under test are then made
 * with those contexts. A context therefore exists only after a pump has built its probe, and a
 * route's motion advances only as the test pumps time. The keyed navigator helper lets a test swap
 * one navigator for another.
 */
#include "app/tavik_ui/routes/navigator.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;
using namespace tavik;

namespace {

// Records the context it was built in.
class Probe final : public StatelessWidget {
 public:
  // `into` belongs to the test and is written on each build, so it must outlive the mounted
  // widget. After a probe has moved in the tree, the pointer is right again once it has been built
  // there.
  Probe(BuildContext** into, KeyRef key = nullptr) : StatelessWidget(std::move(key)), into(into) {}
  BuildContext** into;
  WidgetRef build(BuildContext& context) const override {
    *into = &context;
    return make<SizedBox>(10.0, 10.0);
  }
};

RouteRef pageRoute(WidgetRef child, QString name = {}) {
  return std::make_shared<PageRoute>([child](BuildContext&) { return child; }, std::move(name));
}

// The route is given as the navigator's initial one, so it is there without a push. Pumping the
// helper again with a different key replaces the mounted navigator and its routes instead of
// updating it.
WidgetRef navigatorWith(RouteRef home, KeyRef key = nullptr) {
  return make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{std::move(home)}, std::move(key));
}

// A navigator whose home page holds a probe for the caller's context.
struct Screen {
  // Only sizes the view. The test must pump a tree with a probe on `caller` before it uses nav()
  // or routes(), since both dereference that pointer.
  explicit Screen(QSizeF size) : tester(size) {}
  ViewTester tester;
  BuildContext* caller = nullptr;
  BuildContext* inPage = nullptr;
  KeyRef pageKey = valueKey("page");
  // Looked up from the caller each time, so after the caller has moved this gives the navigator it
  // now lives in.
  NavigatorState* nav() const { return &Navigator::of(*caller); }
  std::vector<Route*> routes() const { return nav()->routes(); }
  bool pageShown() const { return tester.findByKey(pageKey) != nullptr; }
  // A fresh widget per call under the one shared key, which is how pageShown() finds the page
  // whichever navigator holds it.
  WidgetRef page() { return make<Probe>(&inPage, pageKey); }
};

}  // namespace

TEST(BaseNavigatorTest, TheLayoutPicksTheRoute) {
  struct Case {
    double width;
    bool mobile;
  };
  // 600 is the last mobile width and 601 the first desktop one.
  for (const Case& c : {Case{1000, false}, Case{601, false}, Case{600, true}, Case{360, true}}) {
    SCOPED_TRACE(c.width);
    Screen s(QSizeF(c.width, 500));
    s.tester.pumpWidget(navigatorWith(pageRoute(make<Probe>(&s.caller))));
    EXPECT_EQ(BaseNavigator::isMobileView(*s.caller), c.mobile);
    BaseNavigator::push<int>(*s.caller, s.page());
    s.tester.pumpAndSettle();
    ASSERT_TRUE(s.pageShown());
    Route* top = s.nav()->currentRoute();
    // Both casts are checked for both layouts, so a route that is neither kind, or the wrong one,
    // fails.
    EXPECT_EQ(dynamic_cast<CardPageRoute*>(top) != nullptr, c.mobile);
    EXPECT_EQ(dynamic_cast<FadePageRoute*>(top) != nullptr, !c.mobile);
    // The page finds the route that carries it.
    EXPECT_EQ(routeOf(*s.inPage), top);
  }
}

TEST(BaseNavigatorTest, APoppedPageAnswersOnceAndADroppedDesktopPageOpensAgain) {
  for (const bool mobile : {false, true}) {
    SCOPED_TRACE(mobile ? "mobile" : "desktop");
    Screen s(QSizeF(mobile ? 400 : 1000, 500));
    // The global key lets the caller's element move from the first navigator's page to the
    // second's, so a push made from it still has a live caller after the swap.
    auto callerKey = makeGlobalKey();
    auto probe = make<Probe>(&s.caller, callerKey);
    s.tester.pumpWidget(navigatorWith(pageRoute(probe), valueKey("first")));

    // Popped with a value: the caller hears it once; the page's teardown opens nothing.
    std::vector<std::optional<int>> heard;
    BaseNavigator::push<int>(*s.caller, s.page()).then([&](const std::optional<int>& v) { heard.push_back(v); });
    s.tester.pumpAndSettle();
    s.nav()->pop(5);
    s.tester.pumpAndSettle();
    EXPECT_EQ(heard, (std::vector<std::optional<int>>{5}));
    EXPECT_EQ(s.routes().size(), 1u);
    EXPECT_FALSE(s.pageShown());

    // The navigator holding the page is replaced; the caller moves to the new one.
    heard.clear();
    BaseNavigator::push<int>(*s.caller, s.page()).then([&](const std::optional<int>& v) { heard.push_back(v); });
    s.tester.pumpAndSettle();
    // The new key drops the navigator that holds the pushed page, while the same probe is placed
    // on the new one's home page.
    s.tester.pumpWidget(navigatorWith(pageRoute(probe), valueKey("second")));
    s.tester.pumpAndSettle();
    if (mobile) {
      // The card page is not reopened: the caller hears the navigator's own "none".
      EXPECT_EQ(heard, (std::vector<std::optional<int>>{std::nullopt}));
      EXPECT_FALSE(s.pageShown());
      // The steps below concern only a page that is opened again, which the mobile layout does not
      // do.
      continue;
    }
    // The first push is still unanswered: its answer now depends on the reopened page, and the
    // pop(9) below reaches the handler registered before the swap.
    EXPECT_TRUE(heard.empty());
    ASSERT_TRUE(s.pageShown()) << "the same page opened again on the new navigator";
    EXPECT_EQ(s.routes().size(), 2u);
    s.nav()->pop(9);
    s.tester.pumpAndSettle();
    EXPECT_EQ(heard, (std::vector<std::optional<int>>{9}));

    // Dropped again, and this time the caller is gone too: "none", and nothing is pushed.
    heard.clear();
    BaseNavigator::push<int>(*s.caller, s.page()).then([&](const std::optional<int>& v) { heard.push_back(v); });
    s.tester.pumpAndSettle();
    // This home page has no probe, so the caller leaves the tree together with the old navigator.
    s.tester.pumpWidget(navigatorWith(pageRoute(make<SizedBox>(1.0, 1.0)), valueKey("third")));
    s.tester.pumpAndSettle();
    EXPECT_EQ(heard, (std::vector<std::optional<int>>{std::nullopt}));
    EXPECT_FALSE(s.pageShown());
    // Goes through the tester because nav() would use the context of the caller that is gone.
    EXPECT_EQ(s.tester.findState<NavigatorState>()->routes().size(), 1u);
  }
}

TEST(RouteQueriesTest, RoutesCarryingWalksOutOnlyThroughSheetNavigators) {
  ViewTester tester(QSizeF(800, 600));
  BuildContext *inPlainNested = nullptr, *inSheet = nullptr, *onPage = nullptr;
  auto plainHome = pageRoute(make<Probe>(&inPlainNested), "plain home");
  auto sheetHome = pageRoute(make<Probe>(&inSheet), "sheet home");
  // One page holds a probe of its own and two nested navigators, one bare and one wrapped as sheet
  // pages, so one pump fills all three contexts.
  auto outer = std::make_shared<FadePageRoute>([&](BuildContext&) -> WidgetRef {
    return make<Column>(std::vector<WidgetRef>{
        make<Probe>(&onPage), make<SizedBox>(200.0, 200.0, navigatorWith(plainHome)),
        make<SizedBox>(200.0, 200.0, make<SheetPagesNavigator>(navigatorWith(sheetHome)))});
  });
  tester.pumpWidget(navigatorWith(outer));
  ASSERT_TRUE(inPlainNested && inSheet && onPage);
  // The marked route belongs to the outer navigator: inside a nested one the nested page's
  // own route is the answer.
  EXPECT_EQ(routeOf(*onPage), outer.get());
  EXPECT_EQ(routeOf(*inPlainNested), plainHome.get());
  // The list runs from the innermost route outward. The bare nested navigator ends the walk at its
  // own page, while the sheet one lets it go on to the outer route.
  EXPECT_EQ(routesCarrying(*onPage), (std::vector<ModalRoute*>{outer.get()}));
  EXPECT_EQ(routesCarrying(*inPlainNested), (std::vector<ModalRoute*>{static_cast<ModalRoute*>(plainHome.get())}));
  EXPECT_EQ(routesCarrying(*inSheet), (std::vector<ModalRoute*>{static_cast<ModalRoute*>(sheetHome.get()), outer.get()}));
  EXPECT_FALSE(isRouteArriving(*inSheet));

  // Outside any route: nothing carries the context, and there is nothing to wait for.
  BuildContext* bare = nullptr;
  // Replaces the whole tree, so this probe has no navigator above it.
  tester.pumpWidget(make<Probe>(&bare));
  EXPECT_TRUE(routesCarrying(*bare).empty());
  EXPECT_FALSE(isRouteArriving(*bare));
  bool settled = false;
  whenRouteSettled(*bare).then([&](const Unit&) { settled = true; });
  // No pump in between: without a route the answer comes within the call, unlike for a route at
  // rest, which answers in a later task.
  EXPECT_TRUE(settled);
}

TEST(RouteQueriesTest, WhenRouteSettledWaitsForAnEndOfTheMotion) {
  Screen s(QSizeF(1000, 500));
  s.tester.pumpWidget(navigatorWith(pageRoute(make<Probe>(&s.caller))));
  // At rest: a later task, not within the call.
  bool settled = false;
  whenRouteSettled(*s.caller).then([&](const Unit&) { settled = true; });
  EXPECT_FALSE(settled);
  s.tester.pump();
  EXPECT_TRUE(settled);

  // Pushed, then popped half-way: the wait ends only once the page has gone back.
  BaseNavigator::push<int>(*s.caller, s.page());
  s.tester.pump();
  s.tester.pump(16ms);
  ASSERT_TRUE(s.inPage);
  EXPECT_TRUE(isRouteArriving(*s.inPage));
  settled = false;
  // Holds a share of the route so that its animation can still be read at the end, after the
  // navigator has let it go.
  auto route = std::static_pointer_cast<TransitionRoute>(s.nav()->currentRoute()->shared_from_this());
  whenRouteSettled(*s.inPage).then([&](const Unit&) { settled = true; });
  // About 96 ms into the opening, which has not finished, so the pop turns it round mid-way.
  s.tester.pump(80ms);
  s.nav()->pop();
  s.tester.pump(16ms);
  EXPECT_EQ(route->animation()->status(), AnimationStatus::reverse);
  EXPECT_FALSE(settled) << "reversed mid-way: still moving";
  s.tester.pumpAndSettle();
  EXPECT_TRUE(settled);
  EXPECT_EQ(route->animation()->status(), AnimationStatus::dismissed);
}

namespace {

// Carries only the pointer to the test's counter; the state reaches it through widget().
class SettleProbe final : public StatefulWidget {
 public:
  explicit SettleProbe(int* told) : told(told) {}
  int* told;
  std::unique_ptr<StateBase> createState() const override;
};

class SettleProbeState final : public RouteSettledMixin<State<SettleProbe>> {
 public:
  // Counts instead of setting a flag, so being told twice would read as 2.
  void didSettleRoute() override { ++*widget().told; }
  WidgetRef build(BuildContext&) override { return make<SizedBox>(4.0, 4.0); }
};

// Defined down here because make_unique needs the complete state class, which itself names the
// widget.
std::unique_ptr<StateBase> SettleProbe::createState() const { return std::make_unique<SettleProbeState>(); }

}  // namespace

TEST(RouteQueriesTest, ASettledStateIsToldOnceAfterItsPageArrived) {
  Screen s(QSizeF(1000, 500));
  s.tester.pumpWidget(navigatorWith(pageRoute(make<Probe>(&s.caller))));
  int told = 0;
  BaseNavigator::push<int>(*s.caller, make<SettleProbe>(&told));
  s.tester.pump();
  s.tester.pump(100ms);
  EXPECT_EQ(told, 0) << "the fade is under way";
  s.tester.pumpAndSettle();
  EXPECT_EQ(told, 1);
  auto* state = s.tester.findState<SettleProbeState>();
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->routeSettled());
  // Later dependency changes start no second wait.
  s.tester.setMediaData([&] {
    auto m = s.tester.mediaData();
    // 990 is still above the 600 limit, so the layout stays the same and only the media data
    // changes.
    m.size = QSizeF(990, 500);
    return m;
  }());
  s.tester.pumpAndSettle();
  EXPECT_EQ(told, 1);
}

TEST(KitRouteTest, APageUnderANewRouteKeepsItsInsetWhenAKeyboardOpensAbove) {
  for (const double width : {1000.0, 400.0}) {  // the fade route and the card route
    SCOPED_TRACE(width);
    Screen s(QSizeF(width, 500));
    s.tester.pumpWidget(navigatorWith(pageRoute(make<Probe>(&s.caller))));
    // No inset is negative, so a reader that was not built would leave -1 and fail both checks.
    double below = -1, above = -1;
    auto reader = [](double* into) {
      // Writes the inset on each build, so the variable holds what the page last laid out with.
      return make<Builder>([into](BuildContext& c) {
        *into = MediaQuery::viewInsetsOf(c).bottom;
        return make<SizedBox>(10.0, 10.0);
      });
    };
    BaseNavigator::push<int>(*s.caller, reader(&below));
    s.tester.pumpAndSettle();
    BaseNavigator::push<int>(*s.caller, reader(&above));
    s.tester.pumpAndSettle();
    MediaQueryData d = s.tester.mediaData();
    // Set only after both pages have settled, so one is plainly covered and the other on top.
    d.viewInsets.bottom = 300;
    s.tester.setMediaData(d);
    s.tester.pumpAndSettle();
    EXPECT_EQ(above, 300);
    EXPECT_EQ(below, 0) << "the covered page does not lay out for the keyboard above it";
  }
}
