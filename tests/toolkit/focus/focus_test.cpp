/*
 * Drives a FocusManager with key events, pointer presses and direct focus requests, and reads the
 * result back as the label of the node that holds primary focus. The tests share a grid of nodes
 * under one scope. Tab and the arrows move by the nodes' rects. Other keys climb from the focused
 * node through key handlers and shortcuts, and a matched shortcut's intent then looks for the
 * nearest action along the same chain.
 */
#include "toolkit/focus/actions.h"
#include "toolkit/focus/traversal.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace tk;

namespace {

KeyEvent key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, KeyEvent::Type t = KeyEvent::Type::down) {
  return KeyEvent{t, k, m, {}};
}

// A 3x3 grid of 40x20 nodes, 10 px apart, in a scope under the manager's root; the middle
// row is shifted 5 px down, which still reads as one row.
class FocusGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    scope.setParent(&manager.rootScope());
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        auto n = std::make_unique<FocusNode>(QStringLiteral("%1%2").arg(r).arg(c));
        // The 5 px go to column 1 of each row: node 11 has y 35 while 10 and 12 have y 30. The
        // heights of 20 still overlap by 15, so Tab reads them as one row.
        const QRectF rect(c * 50, r * 30 + (c == 1 ? 5 : 0), 40, 20);
        n->rect = [rect] { return rect; };
        n->setParent(&scope);
        nodes.push_back(std::move(n));
      }
  }
  QString focused() const { return manager.primaryFocus() ? manager.primaryFocus()->debugLabel : QString(); }
  FocusNode& at(int r, int c) { return *nodes[r * 3 + c]; }
  FocusManager manager;
  FocusScopeNode scope{QStringLiteral("grid")};
  // Declared after the manager and the scope, so the nodes are destroyed first, while the parents
  // they hang from still exist.
  std::vector<std::unique_ptr<FocusNode>> nodes;
};

// From 00, Tab passes over 02 and 20, and the seventh press wraps back to 00. Shift+Tab then wraps
// the other way, to 22.
TEST_F(FocusGrid, TabFollowsReadingOrderAndSkipsWhatMayNotTakeFocus) {
  at(0, 2).setSkipTraversal(true);
  at(2, 0).setCanRequestFocus(false);
  at(0, 0).requestFocus();
  QStringList seen;
  for (int i = 0; i < 7; ++i) {
    manager.handleKeyEvent(key(Qt::Key_Tab));
    seen << focused();
  }
  EXPECT_EQ(seen, (QStringList{"01", "10", "11", "12", "21", "22", "00"}));
  manager.handleKeyEvent(key(Qt::Key_Tab, Qt::ShiftModifier));
  EXPECT_EQ(focused(), "22");
  // A node skipped by traversal still takes focus when asked directly.
  at(0, 2).requestFocus();
  EXPECT_EQ(focused(), "02");
}

// Up from 00 and right from 22 leave focus in place: with this scope's default settings the arrows
// do not wrap.
TEST_F(FocusGrid, ArrowKeysMoveToTheNearestNodeInTheirDirection) {
  struct Case {
    int r, c, k;
    const char* expected;
  };
  const Case cases[] = {
      {1, 1, Qt::Key_Up, "01"},    {1, 1, Qt::Key_Down, "21"}, {1, 1, Qt::Key_Left, "10"},
      {1, 1, Qt::Key_Right, "12"}, {0, 0, Qt::Key_Up, "00"},   {2, 2, Qt::Key_Right, "22"},
      {0, 2, Qt::Key_Left, "01"},  {2, 0, Qt::Key_Up, "10"},
  };
  for (const Case& c : cases) {
    at(c.r, c.c).requestFocus();
    manager.handleKeyEvent(key(c.k));
    EXPECT_EQ(focused(), c.expected) << c.r << c.c << " key " << c.k;
  }
}

TEST_F(FocusGrid, DescendantsNotFocusableLoseFocusAndAreSkipped) {
  FocusNode group(QStringLiteral("group"));
  group.setParent(&scope);
  FocusNode inner(QStringLiteral("inner"));
  inner.rect = [] { return QRectF(0, 200, 10, 10); };
  inner.setParent(&group);
  inner.requestFocus();
  EXPECT_TRUE(group.hasFocus());
  group.setDescendantsAreFocusable(false);
  EXPECT_FALSE(inner.hasFocus());
  // Focus goes to the enclosing scope rather than to nothing. The direct request that follows is
  // refused because the flag on the parent still stands.
  EXPECT_EQ(focused(), "grid");
  inner.requestFocus();
  EXPECT_EQ(focused(), "grid");
}

// Requesting focus for a scope passes it on to the node that held it last, here 12 and not the
// first one. Once `lone` is destroyed, `other` has no node left, so the scope itself takes focus.
TEST_F(FocusGrid, ScopeRestoresItsLastFocusAndDestroyedNodesGiveFocusBack) {
  FocusScopeNode other(QStringLiteral("other"));
  other.setParent(&manager.rootScope());
  auto lone = std::make_unique<FocusNode>(QStringLiteral("lone"));
  lone->setParent(&other);
  at(1, 2).requestFocus();
  lone->requestFocus();
  scope.requestFocus();
  EXPECT_EQ(focused(), "12");
  lone->requestFocus();
  lone.reset();
  EXPECT_EQ(focused(), "other");
}

TEST_F(FocusGrid, KeyEventsBubbleAndShortcutsFindActionsAlongTheChain) {
  QStringList log;
  at(1, 1).onKeyEvent = [&](FocusNode&, const KeyEvent& e) {
    log << "node";
    // A ends here and reaches no shortcut. Other keys also log "node" first and then go on up the
    // chain.
    return e.key == Qt::Key_A ? KeyEventResult::handled : KeyEventResult::ignored;
  };
  scope.shortcuts.push_back({SingleActivator{Qt::Key_Return}, std::make_shared<ActivateIntent>()});
  // The last argument turns key repeats off, and modifiers have to match exactly, so Ctrl+Shift+S
  // and a repeated Ctrl+S are both ignored below.
  scope.shortcuts.push_back({SingleActivator{Qt::Key_S, Qt::ControlModifier, false}, std::make_shared<DismissIntent>()});
  // The nearest action wins: the node's own, not the root's.
  setAction<ActivateIntent>(manager.rootScope(), std::make_shared<CallbackAction>([&](const Intent&) { log << "root"; }));
  setAction<ActivateIntent>(at(1, 1), std::make_shared<CallbackAction>([&](const Intent&) { log << "activate"; }));
  bool enabled = false;
  setAction<DismissIntent>(scope, std::make_shared<CallbackAction>([&](const Intent&) { log << "dismiss"; },
                                                                    [&] { return enabled; }));
  at(1, 1).requestFocus();
  EXPECT_EQ(manager.handleKeyEvent(key(Qt::Key_A)), KeyEventResult::handled);
  EXPECT_EQ(manager.handleKeyEvent(key(Qt::Key_Return)), KeyEventResult::handled);
  EXPECT_EQ(manager.handleKeyEvent(key(Qt::Key_S, Qt::ControlModifier)), KeyEventResult::ignored);
  enabled = true;
  EXPECT_EQ(manager.handleKeyEvent(key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier)), KeyEventResult::ignored);
  EXPECT_EQ(manager.handleKeyEvent(key(Qt::Key_S, Qt::ControlModifier, KeyEvent::Type::repeat)),
            KeyEventResult::ignored);
  EXPECT_EQ(manager.handleKeyEvent(key(Qt::Key_S, Qt::ControlModifier)), KeyEventResult::handled);
  EXPECT_EQ(log, (QStringList{"node", "node", "activate", "node", "node", "node", "node", "dismiss"}));
  // Node 00 has no action of its own, so the lookup climbs to the root's.
  at(0, 0).requestFocus();
  manager.handleKeyEvent(key(Qt::Key_Return));
  EXPECT_EQ(log.last(), "root");
}

// The first Tab turns the value on, the second changes nothing and stays silent, and the pointer
// press turns it off: two notifications. A direct request leaves it false.
TEST_F(FocusGrid, FocusMovedByKeyFollowsTheLastInput) {
  int notified = 0;
  manager.focusMovedByKey().addListener([&] { ++notified; });
  at(0, 0).requestFocus();
  EXPECT_FALSE(manager.focusMovedByKey().value());
  manager.handleKeyEvent(key(Qt::Key_Tab));
  EXPECT_TRUE(manager.focusMovedByKey().value());
  manager.handleKeyEvent(key(Qt::Key_Tab));
  manager.handlePointerDown();
  EXPECT_FALSE(manager.focusMovedByKey().value());
  EXPECT_EQ(notified, 2);
}

}  // namespace

namespace {

TEST_F(FocusGrid, EveryFocusChangedListenerHearsEachChangeAndMayLeaveWhileCalled) {
  QStringList heard;
  auto label = [](FocusNode* n) { return n ? n->debugLabel : QStringLiteral("-"); };
  // The first listener captures this by reference before it is filled. By the first focus change
  // it holds the real id, so the second listener is removed before its turn and no "b:" entry is
  // logged.
  ListenerId second = 0;
  const ListenerId first = manager.addFocusChangedListener([&](FocusNode* from, FocusNode* to) {
    heard << QStringLiteral("a:%1>%2").arg(label(from), label(to));
    manager.removeFocusChangedListener(second);  // the later listener is skipped from now on
  });
  second = manager.addFocusChangedListener([&](FocusNode*, FocusNode* to) { heard << QStringLiteral("b:") + label(to); });
  EXPECT_EQ(manager.focusChangedListenerCount(), 2u);
  nodes[0]->requestFocus();
  nodes[0]->requestFocus();  // no change, no call
  // A listener added while listeners are called hears only later changes.
  ListenerId late = 0;
  const ListenerId adder = manager.addFocusChangedListener([&](FocusNode*, FocusNode*) {
    // `late` stays 0 until the listener exists, so it is added once. That happens during the
    // change 00>11, and 11>grid is the first one it hears.
    if (!late) late = manager.addFocusChangedListener([&](FocusNode*, FocusNode* to) { heard << QStringLiteral("late:") + label(to); });
  });
  nodes[4]->requestFocus();
  nodes[4]->unfocus();  // focus falls back to the enclosing scope
  EXPECT_EQ(heard, (QStringList{QStringLiteral("a:->00"), QStringLiteral("a:00>11"), QStringLiteral("a:11>grid"),
                                QStringLiteral("late:grid")}));
  for (ListenerId id : {first, adder, late}) manager.removeFocusChangedListener(id);
  EXPECT_EQ(manager.focusChangedListenerCount(), 0u);
}

}  // namespace
