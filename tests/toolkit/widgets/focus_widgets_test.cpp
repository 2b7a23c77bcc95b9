/*
 * Exercises focus, scopes, shortcuts and actions by lending FocusNodes to widgets and handing key
 * events straight to the shared focus manager. A typical test pumps a tree, requests focus on a
 * node or sends a key, and compares the label of the node that ends up focused. Where a widget has
 * to react to a focus change by rebuilding, a pump comes between the change and the check. Lent
 * nodes are declared before the ViewTester, so they outlive the tree that points at them.
 */
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"
#include "toolkit/widgets/view_tester.h"
#include "focus_fixture.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace tk;

namespace {

// Carries no data: the type alone picks the action, through Actions::entry<SaveIntent>.
class SaveIntent final : public Intent {};

// Only key-down events are sent and no release follows, so the tests expect shortcuts and
// traversal to act on the press itself.
KeyEvent press(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { return KeyEvent{KeyEvent::Type::down, k, m, {}}; }

// The log is captured by reference and must outlive the action; the text is copied into it.
std::shared_ptr<Action> logging(QStringList& log, QString what) {
  return std::make_shared<CallbackAction>([&log, what](const Intent&) { log << what; });
}

// With the default empty label the lent node keeps the name it was constructed with, which is what
// focused() is compared against.
WidgetRef box(FocusNode* node, QString label = {}) {
  auto f = make<Focus>(make<SizedBox>(40.0, 20.0), node);
  f->debugLabel = std::move(label);
  return f;
}

// Adds nothing to FocusFixture; it gives these tests a suite name of their own.
class FocusWidgets : public FocusFixture {};

}  // namespace

// Keys go from the focused node up the widget tree: the nearest Actions carries out the
// intent, wherever the shortcut that raised it sits.
TEST_F(FocusWidgets, IntentsFindTheNearestActionAlongTheFocusChain) {
  QStringList log;
  FocusNode a(QStringLiteral("a")), b(QStringLiteral("b")), c(QStringLiteral("c"));
  ViewTester tester;
  // Handles ActivateIntent only, so a SaveIntent raised while b is focused passes through to the
  // outer Actions.
  auto inner = make<Actions>(Actions::Map{Actions::entry<ActivateIntent>(logging(log, "inner activate"))}, box(&b));
  // The second callback reports whether the action is enabled; returning false turns it off
  // without removing it from the map.
  auto disabled = make<Actions>(
      Actions::Map{Actions::entry<SaveIntent>(std::make_shared<CallbackAction>(
          [&log](const Intent&) { log << "disabled save"; }, [] { return false; }))},
      box(&c));
  auto column = make<Column>(std::vector<WidgetRef>{box(&a), inner, disabled});
  // Sits above the inner Actions and below the outer one. Return pressed on b must still log
  // "inner activate", which shows that the search for an action starts at the focused node and not
  // at the Shortcuts that raised the intent.
  auto shortcuts = make<Shortcuts>(
      Shortcuts::Map{{SingleActivator{Qt::Key_S, Qt::ControlModifier}, std::make_shared<SaveIntent>()},
                     {SingleActivator{Qt::Key_Return}, std::make_shared<ActivateIntent>()}},
      column);
  tester.pumpWidget(make<Actions>(Actions::Map{Actions::entry<ActivateIntent>(logging(log, "outer activate")),
                                               Actions::entry<SaveIntent>(logging(log, "outer save"))},
                                  shortcuts));

  struct Case {
    FocusNode* focus;
    KeyEvent key;
    const char* expected;  // empty: ignored
  };
  // For c with Ctrl+S, the search meets the disabled save first and ends there, so "outer save" is
  // not logged either. The last two rows show that modifiers must match exactly: one lacks Ctrl,
  // the other adds Shift.
  const Case cases[] = {
      {&a, press(Qt::Key_Return), "outer activate"},
      {&b, press(Qt::Key_Return), "inner activate"},
      {&b, press(Qt::Key_S, Qt::ControlModifier), "outer save"},
      // The nearest action decides: a disabled one stops its intent there.
      {&c, press(Qt::Key_S, Qt::ControlModifier), ""},
      {&a, press(Qt::Key_S), ""},  // the modifier is required
      {&a, press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier), ""},
  };
  for (const Case& k : cases) {
    log.clear();
    k.focus->requestFocus();
    const KeyEventResult r = manager().handleKeyEvent(k.key);
    const QString expected = QString::fromLatin1(k.expected);
    EXPECT_EQ(log.join(','), expected) << k.focus->debugLabel.toStdString() << " key " << k.key.key;
    // A key that ran no action must not be reported as handled, and one that did must be.
    EXPECT_EQ(r == KeyEventResult::handled, !expected.isEmpty());
  }
  // Actions are found from a build context as well (a tap raising an intent).
  Element* at = tester.find([&](Element& e) { return &e == b.context; });
  ASSERT_NE(at, nullptr);
  log.clear();
  EXPECT_TRUE(Actions::maybeInvoke(*at, ActivateIntent()));
  EXPECT_EQ(log, QStringList{"inner activate"});
  Element* atC = tester.find([&](Element& e) { return &e == c.context; });
  ASSERT_NE(atC, nullptr);
  // The disabled action hides the enabled outer save here too, so the answer is null and not the
  // outer action.
  EXPECT_EQ(Actions::find(*atC, SaveIntent()), nullptr);
}

TEST_F(FocusWidgets, ScopesRememberTheirLastFocusAndTabFollowsTheLayout) {
  FocusNode l1(QStringLiteral("l1")), l2(QStringLiteral("l2")), r1(QStringLiteral("r1")), r2(QStringLiteral("r2"));
  FocusScopeNode left(QStringLiteral("left")), right(QStringLiteral("right"));
  ViewTester tester;
  // Each call lends the same nodes and scopes again, so the only difference between the two trees
  // is r2's widget.
  auto build = [&](bool withR2) {
    std::vector<WidgetRef> rightItems{box(&r1)};
    if (withR2) rightItems.push_back(box(&r2));
    return make<Row>(std::vector<WidgetRef>{
        make<FocusScope>(make<Column>(std::vector<WidgetRef>{box(&l1), box(&l2)}), &left),
        make<FocusScope>(make<Column>(rightItems), &right)});
  };
  tester.pumpWidget(build(true));
  ASSERT_EQ(l1.parent(), &left);
  ASSERT_EQ(left.parent(), &manager().rootScope());

  l1.requestFocus();
  manager().handleKeyEvent(press(Qt::Key_Tab));
  EXPECT_EQ(focused(), "l2");
  // The right scope lies next in the row, yet Tab from l2 wraps to l1 instead of crossing into it.
  manager().handleKeyEvent(press(Qt::Key_Tab));
  EXPECT_EQ(focused(), "l1") << "Tab stays inside its scope";
  r2.requestFocus();
  // l1 was focused last in this scope, by the wrap above, so asking for the scope itself leads
  // back to l1.
  left.requestFocus();
  EXPECT_EQ(focused(), "l1") << "a scope hands focus to the node that had it last";
  right.requestFocus();
  EXPECT_EQ(focused(), "r2");
  EXPECT_TRUE(right.hasFocus());
  EXPECT_FALSE(left.hasFocus());

  // The focused widget goes away: its node leaves the tree and its scope keeps focus.
  tester.pumpWidget(build(false));
  // The test still owns r2; only its link to the focus tree is gone.
  EXPECT_EQ(r2.parent(), nullptr);
  // Focus falls to the right scope itself, neither to r1 nor back to the left scope. The next Tab
  // then enters at the scope's first node.
  EXPECT_EQ(focused(), "right");
  manager().handleKeyEvent(press(Qt::Key_Tab));
  EXPECT_EQ(focused(), "r1");
}

TEST_F(FocusWidgets, FocusReportsChangesRebuildsDependantsAndAutofocuses) {
  QStringList log;
  FocusNode other(QStringLiteral("other"));
  int builds = 0;
  bool seen = false;
  // Focus::isAt() makes this builder depend on the focus state as well as reading it, so it runs
  // again on a change although the watcher widget is never replaced.
  auto watcher = make<Builder>([&](BuildContext& context) -> WidgetRef {
    ++builds;
    seen = Focus::isAt(context);
    return make<SizedBox>(40.0, 20.0);
  });
  auto auto_ = make<Focus>(watcher);
  auto_->autofocus = true;
  auto_->debugLabel = QStringLiteral("auto");
  auto_->onFocusChange = [&log](bool f) { log << (f ? "gained" : "lost"); };
  ViewTester tester;
  tester.pumpWidget(make<Column>(std::vector<WidgetRef>{auto_, box(&other)}));
  tester.pump();
  EXPECT_EQ(focused(), "auto");
  EXPECT_TRUE(seen);
  other.requestFocus();
  tester.pump();
  EXPECT_FALSE(seen) << "the dependant rebuilt with the new focus";
  // One entry per real change: the autofocus, then the loss to the other node.
  EXPECT_EQ(log, (QStringList{"gained", "lost"}));
  const int before = builds;
  tester.pump();
  EXPECT_EQ(builds, before) << "no rebuild without a change";
}

// A Focus widget applies its settings to the node on every build; a listener hears only real
// changes, so one that rebuilds on a notification settles.
TEST_F(FocusWidgets, RebuildingWithTheSameSettingsLeavesTheNodeQuiet) {
  FocusNode node(QStringLiteral("field"));
  int heard = 0;
  const ListenerId id = node.addListener([&heard] { ++heard; });
  // Each call makes a new Focus widget around the same node, so every pump applies canRequestFocus
  // to it again.
  auto framed = [&node](bool may) {
    auto f = make<Focus>(make<SizedBox>(40.0, 20.0), &node);
    f->canRequestFocus = may;
    return f;
  };
  ViewTester tester;
  tester.pumpWidget(framed(true));
  node.requestFocus();
  tester.pump();
  // Taking focus notifies too, so the later checks compare with the count reached here and not
  // with a fixed number.
  const int focusedHeard = heard;
  for (int i = 0; i < 3; ++i) tester.pumpWidget(framed(true));
  EXPECT_EQ(heard, focusedHeard) << "the same setting again is no change";
  node.setCanRequestFocus(true);
  EXPECT_EQ(heard, focusedHeard);
  tester.pumpWidget(framed(false));
  tester.pump();
  // Withdrawing permission also costs the node its focus, so the check asks for more notifications
  // without fixing how many.
  EXPECT_GT(heard, focusedHeard) << "a real change is heard";
  EXPECT_FALSE(node.canRequestFocus());
  EXPECT_FALSE(node.hasFocus()) << "a node that may no longer take focus gives it up";
  const int changedHeard = heard;
  tester.pumpWidget(framed(false));
  tester.pump();
  EXPECT_EQ(heard, changedHeard);
  // heard is declared after node and is destroyed first, so the listener that refers to it is
  // taken off while both still exist.
  node.removeListener(id);
}

TEST_F(FocusWidgets, ActionDetectorActivatesByKeyOnlyWhileEnabled) {
  QStringList log;
  FocusNode node(QStringLiteral("button")), start(QStringLiteral("start"));
  bool highlight = false;
  // Both versions share the node, so pumping detector(false) after detector(true) switches off a
  // button that still has focus.
  auto detector = [&](bool enabled) {
    auto d = make<FocusableActionDetector>(make<SizedBox>(80.0, 30.0));
    d->enabled = enabled;
    d->focusNode = &node;
    d->actions = {Actions::entry<ActivateIntent>(logging(log, "pressed"))};
    d->onShowFocusHighlight = [&highlight](bool h) { highlight = h; };
    return make<Column>(std::vector<WidgetRef>{box(&start), d});
  };
  ViewTester tester;
  tester.pumpWidget(detector(true));
  start.requestFocus();
  manager().handleKeyEvent(press(Qt::Key_Tab));
  tester.pump();
  EXPECT_EQ(focused(), "button");
  EXPECT_TRUE(highlight) << "focus moved by a key shows the highlight";
  // The tree has no Shortcuts widget, yet all three keys must reach the detector's ActivateIntent
  // action, one log entry each.
  for (int k : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) manager().handleKeyEvent(press(k));
  EXPECT_EQ(log.size(), 3);
  // The highlight callback has to run within this call: no pump comes before the check.
  manager().handlePointerDown();
  EXPECT_FALSE(highlight) << "a pointer press hides it";

  log.clear();
  tester.pumpWidget(detector(false));
  tester.pump();
  EXPECT_FALSE(node.canRequestFocus());
  EXPECT_FALSE(node.hasFocus()) << "a detector that becomes disabled gives up focus";
  manager().handleKeyEvent(press(Qt::Key_Return));
  EXPECT_TRUE(log.isEmpty());
  start.requestFocus();
  // start is the only stop left, so Tab comes back to it.
  manager().handleKeyEvent(press(Qt::Key_Tab));
  EXPECT_EQ(focused(), "start") << "a disabled detector is no stop of traversal";
}

TEST_F(FocusWidgets, ExcludeFocusTakesASubtreeOutOfFocus) {
  FocusNode a(QStringLiteral("a")), b(QStringLiteral("b"));
  ViewTester tester;
  tester.pumpWidget(make<Column>(std::vector<WidgetRef>{box(&a), make<ExcludeFocus>(box(&b))}));
  b.requestFocus();
  // The direct request is refused too, unlike for a subtree that is merely left out of traversal.
  EXPECT_NE(focused(), "b");
  a.requestFocus();
  manager().handleKeyEvent(press(Qt::Key_Tab));
  EXPECT_EQ(focused(), "a");
}

// A lent node moved to a new place in one rebuild: the old Focus is disposed after the new one
// took the node, and must leave the node where the new one put it.
TEST_F(FocusWidgets, ALentNodeMovedInOneRebuildKeepsItsNewPlace) {
  FocusNode node(QStringLiteral("moved"));
  ViewTester tester;
  tester.pumpWidget(make<Column>(std::vector<WidgetRef>{box(&node)}));
  ASSERT_NE(node.parent(), nullptr);
  // Column and Row are different widget types, so the old subtree is replaced instead of updated,
  // and the one node passes between two Focus widgets.
  tester.pumpWidget(make<Row>(std::vector<WidgetRef>{box(&node)}));
  EXPECT_NE(node.parent(), nullptr) << "the disposed Focus took the node out of the tree";
  EXPECT_NE(node.context, nullptr);
  node.requestFocus();
  tester.pump();
  EXPECT_TRUE(node.hasFocus());
}
