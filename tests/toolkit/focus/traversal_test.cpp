#include "toolkit/focus/traversal.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace tk;

namespace {

KeyEvent key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { return KeyEvent{KeyEvent::Type::down, k, m, {}}; }
const KeyEvent kTab = key(Qt::Key_Tab), kBackTab = key(Qt::Key_Tab, Qt::ShiftModifier), kUp = key(Qt::Key_Up),
               kDown = key(Qt::Key_Down), kLeft = key(Qt::Key_Left), kRight = key(Qt::Key_Right);

std::unique_ptr<FocusNode> placed(FocusNode& parent, const char* label, QRectF rect) {
  auto n = std::make_unique<FocusNode>(QString::fromLatin1(label));
  n->rect = [rect] { return rect; };
  n->setParent(&parent);
  return n;
}

class Traversal : public ::testing::Test {
 protected:
  QString focused() const { return manager.primaryFocus() ? manager.primaryFocus()->debugLabel : QString(); }
  FocusManager manager;
};

// A column under the root: c0, then the scope "outer" holding a, the scope "inner" (s1, s2)
// and b; then c1 below everything, outside both scopes.
class NestedScopes : public Traversal {
 protected:
  void SetUp() override {
    FocusScopeNode& root = manager.rootScope();
    outer.setParent(&root);
    inner.setParent(&outer);
    c0 = placed(root, "c0", {0, 0, 40, 20});
    a = placed(outer, "a", {0, 30, 40, 20});
    s1 = placed(inner, "s1", {0, 60, 40, 20});
    s2 = placed(inner, "s2", {0, 90, 40, 20});
    b = placed(outer, "b", {0, 120, 40, 20});
    c1 = placed(root, "c1", {0, 150, 40, 20});
  }
  FocusNode* byLabel(const QString& l) {
    for (FocusNode* n : {c0.get(), a.get(), s1.get(), s2.get(), b.get(), c1.get()})
      if (n->debugLabel == l) return n;
    return nullptr;
  }
  FocusScopeNode outer{QStringLiteral("outer")}, inner{QStringLiteral("inner")};
  std::unique_ptr<FocusNode> c0, a, s1, s2, b, c1;
};

constexpr auto kLoop = TraversalEdgeBehavior::closedLoop, kStop = TraversalEdgeBehavior::stop,
               kParent = TraversalEdgeBehavior::parentScope, kLeave = TraversalEdgeBehavior::leaveView;

}  // namespace

// At a scope's edge, Tab and the arrows do what the scope's own edge behaviour says; leaving
// for the parent scope continues there, past the scope, and meets that scope's edge in turn.
TEST_F(NestedScopes, EdgeBehavioursDecideWhereTraversalGoesAtAScopesEdge) {
  struct Case {
    TraversalEdgeBehavior inner, outer;
    bool bSkipped;
    const char* from;
    KeyEvent k;
    const char* expected;
  };
  const Case cases[] = {
      // Tab and Shift+Tab.
      {kLoop, kLoop, false, "s2", kTab, "s1"},
      {kLoop, kLoop, false, "s1", kBackTab, "s2"},
      {kStop, kLoop, false, "s2", kTab, "s2"},
      {kLeave, kLoop, false, "s2", kTab, "s2"},
      {kParent, kLoop, false, "s2", kTab, "b"},
      {kParent, kLoop, false, "s1", kBackTab, "a"},
      {kParent, kLoop, false, "s1", kTab, "s2"},  // not at the edge: stays inside
      {kParent, kLoop, true, "s2", kTab, "a"},    // nothing after the scope: the outer one wraps
      {kParent, kStop, true, "s2", kTab, "s2"},
      {kParent, kParent, true, "s2", kTab, "c1"},
      {kParent, kParent, false, "b", kTab, "c1"},
      {kParent, kParent, false, "a", kBackTab, "c0"},
      {kLoop, kLoop, false, "b", kTab, "a"},  // the outer scope's order includes the inner members
      // Arrows: the inner scope's directional edge behaviour.
      {kStop, kStop, false, "s2", kDown, "s2"},
      {kStop, kStop, false, "s1", kDown, "s2"},
      {kLoop, kStop, false, "s2", kDown, "s1"},
      {kLoop, kStop, false, "s1", kUp, "s2"},
      {kParent, kStop, false, "s2", kDown, "b"},
      {kParent, kStop, false, "s1", kUp, "a"},
      {kParent, kStop, true, "s2", kDown, "s2"},
      {kParent, kParent, true, "s2", kDown, "c1"},
      {kParent, kParent, false, "s1", kLeft, "s1"},  // nothing to the left anywhere
  };
  for (const Case& c : cases) {
    const bool directional = c.k.key != Qt::Key_Tab;
    (directional ? inner.directionalTraversalEdgeBehavior : inner.traversalEdgeBehavior) = c.inner;
    (directional ? outer.directionalTraversalEdgeBehavior : outer.traversalEdgeBehavior) = c.outer;
    b->setSkipTraversal(c.bSkipped);
    byLabel(QString::fromLatin1(c.from))->requestFocus();
    const KeyEventResult r = manager.handleKeyEvent(c.k);
    EXPECT_EQ(focused(), c.expected) << c.from << " key " << c.k.key << " shift " << (c.k.modifiers != 0)
                                     << " inner " << int(c.inner) << " outer " << int(c.outer);
    EXPECT_EQ(r == KeyEventResult::handled, QString::fromLatin1(c.from) != c.expected) << c.from << " to " << c.expected;
  }
}

// A subtree kept out of traversal is passed over by Tab and the arrows, yet its nodes take
// focus when asked; turning traversal back on brings them back.
TEST_F(NestedScopes, DescendantsNotTraversableAreSkippedButStillFocusable) {
  inner.traversalEdgeBehavior = kParent;
  outer.setDescendantsAreTraversable(false);
  EXPECT_TRUE(s1->skipTraversal());
  EXPECT_TRUE(s1->canRequestFocus());
  EXPECT_FALSE(outer.skipTraversal()) << "the flag is about descendants only";

  c0->requestFocus();
  manager.handleKeyEvent(kTab);
  EXPECT_EQ(focused(), "c1");
  manager.handleKeyEvent(kUp);
  EXPECT_EQ(focused(), "c0");
  s2->requestFocus();
  EXPECT_EQ(focused(), "s2");
  EXPECT_TRUE(FocusTraversalPolicy::traversalDescendants(outer).empty());

  outer.setDescendantsAreTraversable(true);
  c0->requestFocus();
  manager.handleKeyEvent(kTab);
  EXPECT_EQ(focused(), "a");
}

namespace {

// Orders items bottom first, and notes every directional move before the base one runs.
class BottomUpPolicy final : public ReadingOrderTraversalPolicy {
 public:
  std::vector<FocusNode*> sortNodes(std::vector<FocusNode*> nodes) const override {
    auto v = ReadingOrderTraversalPolicy::sortNodes(std::move(nodes));
    std::reverse(v.begin(), v.end());
    return v;
  }
  bool inDirection(FocusNode& current, TraversalDirection d) override {
    calls << current.debugLabel;
    return ReadingOrderTraversalPolicy::inDirection(current, d);
  }
  QStringList calls;
};

}  // namespace

// Two columns: g1 and g2 on the left inside a traversal group, r1 and r2 on the right. The
// group keeps its members together in the scope's order and orders them by its own policy;
// the nearest group's policy is the one that governs a node.
TEST_F(Traversal, TheNearestGroupsPolicyGovernsAndOrdersItsMembers) {
  FocusScopeNode scope(QStringLiteral("scope"));
  scope.setParent(&manager.rootScope());
  FocusTraversalGroupNode group(QStringLiteral("group"));
  group.rect = [] { return QRectF(0, 0, 40, 50); };
  group.setParent(&scope);
  auto g1 = placed(group, "g1", {0, 0, 40, 20});
  auto g2 = placed(group, "g2", {0, 30, 40, 20});
  auto r1 = placed(scope, "r1", {50, 0, 40, 20});
  auto r2 = placed(scope, "r2", {50, 30, 40, 20});
  auto order = [&] {
    QStringList out;
    for (FocusNode* n : manager.policyFor(scope).sortDescendants(scope)) out << n->debugLabel;
    return out.join(' ');
  };

  EXPECT_FALSE(group.canRequestFocus());
  EXPECT_EQ(order(), "g1 g2 r1 r2") << "without its own policy the group still stays together";
  auto bottomUp = std::make_shared<BottomUpPolicy>();
  group.traversalPolicy = bottomUp;
  EXPECT_EQ(order(), "g2 g1 r1 r2");
  EXPECT_EQ(&manager.policyFor(*g1), bottomUp.get());
  EXPECT_EQ(traversalPolicyOf(*g1), bottomUp.get());
  EXPECT_EQ(&manager.policyFor(*r1), manager.rootScope().traversalPolicy.get());
  auto scopePolicy = std::make_shared<ReadingOrderTraversalPolicy>();
  scope.traversalPolicy = scopePolicy;
  EXPECT_EQ(traversalPolicyOf(*r1), scopePolicy.get());
  EXPECT_EQ(traversalPolicyOf(*g1), bottomUp.get()) << "the group is nearer than the scope";

  // The governing policy's directional move is the one the manager calls.
  g2->requestFocus();
  manager.handleKeyEvent(kRight);
  manager.handleKeyEvent(kLeft);
  EXPECT_EQ(focused(), "g2");
  EXPECT_EQ(bottomUp->calls, QStringList{"g2"});
  manager.handleKeyEvent(kTab);
  EXPECT_EQ(focused(), "g1");

  // Outside a manager's tree the lookup still finds a group or scope policy, or nothing.
  FocusNode loose(QStringLiteral("loose"));
  EXPECT_EQ(traversalPolicyOf(loose), nullptr);
  FocusTraversalGroupNode looseGroup;
  looseGroup.traversalPolicy = bottomUp;
  loose.setParent(&looseGroup);
  EXPECT_EQ(traversalPolicyOf(loose), bottomUp.get());
}

// A wide node t above three narrow ones l, m, r. Up from r reaches t; down from t would pick
// l (the first of equal candidates), unless it reverses the move that came from r.
TEST_F(Traversal, ReversingADirectionalMoveReturnsUntilFocusMovesOtherwise) {
  FocusScopeNode scope(QStringLiteral("scope"));
  scope.setParent(&manager.rootScope());
  auto t = placed(scope, "t", {0, 0, 140, 20});
  auto l = placed(scope, "l", {0, 40, 40, 20});
  auto m = placed(scope, "m", {50, 40, 40, 20});
  auto r = placed(scope, "r", {100, 40, 40, 20});
  auto& policy = manager.policyFor(scope);

  struct Case {
    const char* name;
    std::function<void()> between;  // runs after r -> up -> t
    const char* expectedDown;
  };
  const Case cases[] = {
      {"reversal", [] {}, "r"},
      {"focus moved by a request", [&] { m->requestFocus(), t->requestFocus(); }, "l"},
      {"pointer focus on another node and back", [&] { manager.handlePointerDown(), l->requestFocus(), t->requestFocus(); }, "l"},
      {"history cleared for the scope", [&] { policy.clearDirectionalHistory(scope); }, "l"},
      {"history of another scope cleared", [&] { policy.clearDirectionalHistory(manager.rootScope()); }, "r"},
      {"Tab moved focus", [&] { manager.handleKeyEvent(kTab), manager.handleKeyEvent(kBackTab); }, "l"},
      {"the node came from left the tree", [&] { r->setParent(nullptr); }, "l"},
      {"a move across the axis", [&] { manager.handleKeyEvent(kRight); }, "l"},
  };
  for (const Case& c : cases) {
    r->setParent(&scope);
    r->requestFocus();
    manager.handleKeyEvent(kUp);
    ASSERT_EQ(focused(), "t") << c.name;
    EXPECT_TRUE(policy.hasDirectionalHistory(scope)) << c.name;
    c.between();
    manager.handleKeyEvent(kDown);
    EXPECT_EQ(focused(), c.expectedDown) << c.name;
  }

  // Several moves unwind one by one.
  auto below = placed(scope, "below", {0, 80, 40, 20});
  t->requestFocus();
  QStringList seen;
  for (const KeyEvent& k : {kDown, kDown, kUp, kUp, kDown}) {
    manager.handleKeyEvent(k);
    seen << focused();
  }
  EXPECT_EQ(seen.join(' '), "l below l t l");
}

// Every traversal move goes through the policy's focus request callback, asking to reveal the
// node at the edge it was approached from, with alignment 1.0.
TEST_F(Traversal, EveryMoveGoesThroughTheFocusRequestCallback) {
  FocusScopeNode scope(QStringLiteral("scope"));
  scope.setParent(&manager.rootScope());
  auto a = placed(scope, "a", {0, 0, 40, 20});
  auto b = placed(scope, "b", {50, 0, 40, 20});
  auto c = placed(scope, "c", {50, 30, 40, 20});
  auto& policy = manager.policyFor(scope);
  QStringList calls;
  policy.requestFocusCallback = [&](FocusNode& n, ScrollPositionAlignmentPolicy p, double alignment) {
    const char* names[] = {"explicit", "end", "start"};
    calls << QStringLiteral("%1 %2 %3").arg(n.debugLabel, names[int(p)]).arg(alignment);
    FocusTraversalPolicy::defaultRequestFocus(n, p, alignment);
  };
  a->requestFocus();
  for (const KeyEvent& k : {kTab, kBackTab, kRight, kDown, kUp, kLeft}) manager.handleKeyEvent(k);
  EXPECT_EQ(calls, (QStringList{"b end 1", "a start 1", "b end 1", "c end 1",
                                "b start 1", "a start 1"}));
  EXPECT_EQ(focused(), "a");

  // A callback that declines leaves focus where it was.
  policy.requestFocusCallback = [&](FocusNode&, ScrollPositionAlignmentPolicy, double) {};
  manager.handleKeyEvent(kTab);
  EXPECT_EQ(focused(), "a");
  policy.requestFocusCallback = nullptr;  // falls back to the default
  manager.handleKeyEvent(kTab);
  EXPECT_EQ(focused(), "b");
}
