#include "toolkit/navigation/navigator.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/view_tester.h"
#include "focus_fixture.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace tk;

namespace {

KeyEvent press(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { return KeyEvent{KeyEvent::Type::down, k, m, {}}; }
const KeyEvent kTab = press(Qt::Key_Tab), kBackTab = press(Qt::Key_Tab, Qt::ShiftModifier), kDown = press(Qt::Key_Down);

WidgetRef box(FocusNode* node, double height = 20) { return make<Focus>(make<SizedBox>(40.0, height), node); }

class FocusTraversalWidgets : public FocusFixture {
 protected:
  // Tab (or Shift+Tab) `count` times from `start`; the labels focused on the way.
  QString walk(FocusNode& start, const KeyEvent& k, int count) {
    start.requestFocus();
    QStringList seen;
    for (int i = 0; i < count; ++i) {
      manager().handleKeyEvent(k);
      seen << focused();
    }
    return seen.join(' ');
  }
};

}  // namespace

// Left a group of g1 over g2, right r1 over r2: the group's members come first in Tab order,
// where reading order alone would go g1 r1 g2 r2; its policy governs them and is what
// FocusTraversalGroup::maybeOf answers below it.
TEST_F(FocusTraversalWidgets, GroupWidgetGivesItsSubtreeItsPolicyAndKeepsItTogether) {
  FocusNode g1(QStringLiteral("g1")), g2(QStringLiteral("g2")), r1(QStringLiteral("r1")), r2(QStringLiteral("r2"));
  FocusScopeNode scope(QStringLiteral("scope"));
  auto policy = std::make_shared<ReadingOrderTraversalPolicy>();
  ViewTester tester;
  auto build = [&](std::optional<TraversalEdgeBehavior> edge, bool rightTraversable) {
    auto right = make<Focus>(make<Column>(std::vector<WidgetRef>{box(&r1), box(&r2)}));
    right->canRequestFocus = false;
    right->descendantsAreTraversable = rightTraversable;
    auto s = make<FocusScope>(
        make<Row>(std::vector<WidgetRef>{
            make<FocusTraversalGroup>(make<Column>(std::vector<WidgetRef>{box(&g1), box(&g2)}), policy), right}),
        &scope);
    s->traversalEdgeBehavior = edge;
    return s;
  };
  tester.pumpWidget(build(std::nullopt, true));

  EXPECT_EQ(walk(g1, kTab, 4), "g2 r1 r2 g1");
  EXPECT_EQ(&manager().policyFor(g1), policy.get());
  EXPECT_NE(&manager().policyFor(r1), policy.get());
  Element* at = tester.find([&](Element& e) { return &e == g1.context; });
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(FocusTraversalGroup::maybeOf(*at), policy.get());
  EXPECT_EQ(g1.parent()->parent(), &scope) << "the group's node sits between";
  EXPECT_FALSE(g1.parent()->canRequestFocus());

  // The scope's edge behaviour comes from the widget; a subtree kept out of traversal is
  // passed over but still takes a direct request.
  tester.pumpWidget(build(TraversalEdgeBehavior::stop, true));
  EXPECT_EQ(walk(g1, kTab, 4), "g2 r1 r2 r2");
  tester.pumpWidget(build(std::nullopt, false));
  EXPECT_EQ(scope.traversalEdgeBehavior, TraversalEdgeBehavior::stop) << "a lent node keeps what was set";
  scope.traversalEdgeBehavior = TraversalEdgeBehavior::closedLoop;
  EXPECT_EQ(walk(g1, kTab, 2), "g2 g1");
  r2.requestFocus();
  EXPECT_EQ(focused(), "r2");
}

// Tab through a list taller than its viewport: each node reached is scrolled just into view,
// at the end going down and at the start going up.
TEST_F(FocusTraversalWidgets, TraversalRevealsTheFocusedNodeInItsScrollView) {
  constexpr int kItems = 12;
  std::vector<std::unique_ptr<FocusNode>> nodes;
  for (int i = 0; i < kItems; ++i) nodes.push_back(std::make_unique<FocusNode>(QString::number(i)));
  auto controller = std::make_shared<ScrollController>();
  ViewTester tester(QSizeF(200, 300));
  tester.pumpWidget(make<FocusScope>(make<ListView>(
      [&](BuildContext&, int i) -> WidgetRef { return box(nodes[i].get(), 50); }, kItems, 50.0, 64.0, controller)));

  struct Step {
    KeyEvent k;
    const char* focus;
    double offset;
  };
  const Step steps[] = {
      {kTab, "5", 0},       // 250..300: already in view
      {kTab, "6", 50},      // 300..350: brought to the bottom edge
      {kTab, "7", 100},
      {kBackTab, "6", 100}, // in view: no scroll
      {kBackTab, "5", 100},
      {kBackTab, "4", 100},
      {kBackTab, "3", 100},
      {kBackTab, "2", 100},
      {kBackTab, "1", 50},  // brought to the top edge
  };
  nodes[4]->requestFocus();
  for (const Step& s : steps) {
    manager().handleKeyEvent(s.k);
    tester.pump();
    EXPECT_EQ(focused(), s.focus);
    EXPECT_DOUBLE_EQ(controller->offset(), s.offset) << "focus " << s.focus;
  }
}

// A navigator's route scopes take its edge behaviours: a nested navigator set to leave for the
// parent scope hands Tab on to the nodes around it, and stops the arrows at its edge.
TEST_F(FocusTraversalWidgets, NestedNavigatorRouteScopesLeaveForTheParentScope) {
  FocusNode before(QStringLiteral("before")), p1(QStringLiteral("p1")), p2(QStringLiteral("p2")),
      after(QStringLiteral("after"));
  FocusScopeNode outer(QStringLiteral("outer"));
  struct Case {
    TraversalEdgeBehavior tab;
    const char* forward;   // Tab twice from p1
    const char* backward;  // Shift+Tab twice from p2
  };
  const Case cases[] = {
      {TraversalEdgeBehavior::closedLoop, "p2 p1", "p1 p2"},
      {TraversalEdgeBehavior::parentScope, "p2 after", "p1 before"},
  };
  for (const Case& c : cases) {
    ViewTester tester(QSizeF(200, 300));
    auto route = std::make_shared<PageRoute>(
        [&](BuildContext&) -> WidgetRef { return make<Column>(std::vector<WidgetRef>{box(&p1), box(&p2)}); });
    auto nav = make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{route});
    nav->routeTraversalEdgeBehavior = c.tab;
    tester.pumpWidget(make<FocusScope>(
        make<Column>(std::vector<WidgetRef>{box(&before), make<SizedBox>(200.0, 100.0, nav), box(&after)}), &outer));
    tester.pumpAndSettle();
    ASSERT_TRUE(route->focusScopeNode().isDescendantOf(&outer));
    EXPECT_EQ(route->focusScopeNode().directionalTraversalEdgeBehavior, TraversalEdgeBehavior::stop);
    EXPECT_EQ(walk(p1, kTab, 2), c.forward);
    EXPECT_EQ(walk(p2, kBackTab, 2), c.backward);
    p2.requestFocus();
    manager().handleKeyEvent(kDown);
    EXPECT_EQ(focused(), "p2") << "the arrows stop at the route's edge";
    // Changing the navigator reaches the routes it already has.
    nav = make<Navigator>(std::vector<PageRef>{}, nullptr, std::vector<RouteRef>{route});
    nav->routeDirectionalTraversalEdgeBehavior = TraversalEdgeBehavior::parentScope;
    tester.pumpWidget(make<FocusScope>(
        make<Column>(std::vector<WidgetRef>{box(&before), make<SizedBox>(200.0, 100.0, nav), box(&after)}), &outer));
    p2.requestFocus();
    manager().handleKeyEvent(kDown);
    EXPECT_EQ(focused(), "after");
    tester.pumpWidget(make<SizedBox>(0.0, 0.0));
  }
}
