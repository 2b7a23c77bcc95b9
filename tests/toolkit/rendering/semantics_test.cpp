#include "toolkit/rendering/semantics.h"
#include "toolkit/rendering/box.h"

#include <gtest/gtest.h>
#include <tuple>

using namespace tk;

namespace {

class Labelled : public RenderProxyBox {
 public:
  SemanticsConfiguration config;
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override { c = config; }
};

TEST(Semantics, BoundariesMergeWhatLiesBelowAndHonourHiddenAndExcluded) {
  Labelled button, caption, hint, hidden, excluded, insideExcluded;
  button.config.isSemanticBoundary = true;
  button.config.isButton = true;
  int taps = 0;
  button.config.onTap = [&] { ++taps; };
  caption.config.label = "Save";
  hint.config.hint = "Writes the file";
  hidden.config.isSemanticBoundary = true;
  hidden.config.isHidden = true;
  hidden.config.label = "gone";
  excluded.config.isSemanticBoundary = true;
  excluded.config.excludeChildren = true;
  excluded.config.label = "Status";
  insideExcluded.config.label = "detail";
  button.setChild(&caption);
  caption.setChild(&hint);
  hint.setChild(&hidden);
  RenderProxyBox root;
  Labelled column;
  root.setChild(&column);
  column.setChild(&button);
  // A second branch is not possible under proxies; check excluded children on its own root.
  SemanticsNode tree = buildSemanticsTree(root);
  const SemanticsNode* save = tree.findByLabel("Save");
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isButton);
  EXPECT_EQ(save->hint, "Writes the file");
  EXPECT_TRUE(save->children.empty());
  EXPECT_EQ(tree.findByLabel("gone"), nullptr);
  save->onTap();
  EXPECT_EQ(taps, 1);

  excluded.setChild(&insideExcluded);
  SemanticsNode other = buildSemanticsTree(excluded);
  ASSERT_EQ(other.children.size(), 1u);
  EXPECT_EQ(other.children[0].label, "Status");
  EXPECT_EQ(tree.findByLabel("detail"), nullptr);
  excluded.setChild(nullptr);
  hint.setChild(nullptr);
  caption.setChild(nullptr);
  button.setChild(nullptr);
  column.setChild(nullptr);
  root.setChild(nullptr);
}

// A node's states and actions come from the objects merged into it: roles and flags add up, the
// first object (the outermost) that tells a state or offers an action is the one kept, and a node
// lacking a state says so (none) rather than false.
TEST(Semantics, MergedObjectsAddRolesAndKeepTheOutermostStateAndAction) {
  Labelled row, check, inner, plain;
  row.config.isSemanticBoundary = true;
  row.config.isButton = true;
  int outer = 0, deeper = 0;
  row.config.onIncrease = [&] { ++outer; };
  check.config.checked = true;
  check.config.isSlider = true;
  check.config.onIncrease = [&] { ++deeper; };
  check.config.onDecrease = [&] { ++deeper; };
  check.config.increasedValue = "60%";
  inner.config.checked = false;
  inner.config.expanded = false;
  inner.config.maxValueLength = 8;
  inner.config.isEnabled = false;
  row.setChild(&check);
  check.setChild(&inner);
  RenderProxyBox root;
  root.setChild(&row);
  plain.config.isSemanticBoundary = true;
  plain.config.label = "plain";
  inner.setChild(&plain);

  const SemanticsNode tree = buildSemanticsTree(root);
  const SemanticsNode* node = tree.find([](const SemanticsNode& n) { return n.isButton; });
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->isSlider);
  EXPECT_EQ(node->checked, std::optional<bool>(true));
  EXPECT_EQ(node->expanded, std::optional<bool>(false));
  EXPECT_EQ(node->maxValueLength, std::optional<int>(8));
  EXPECT_FALSE(node->currentValueLength.has_value());
  EXPECT_FALSE(node->isEnabled);
  EXPECT_EQ(node->increasedValue, "60%");
  node->onIncrease();
  node->onDecrease();
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(deeper, 1);
  ASSERT_EQ(node->children.size(), 1u);
  EXPECT_FALSE(node->children[0].checked.has_value());
  EXPECT_FALSE(node->children[0].onIncrease);
  inner.setChild(nullptr);
  check.setChild(nullptr);
  row.setChild(nullptr);
  root.setChild(nullptr);
}

// A part whose texts describe (a row's subtitle) adds them to the hint of the node it merges
// into, after the hint already there, and leaves its name alone; nodes of its own inside it stay
// children of that node, and a describing boundary is an ordinary node.
TEST(Semantics, DescribingTextsJoinTheHintAndLeaveTheName) {
  struct Case {
    const char* what;
    bool boundary;
    QString label, hint;
  };
  for (const Case& k : {Case{"merged into the row", false, "Auto launch", "Runs at start\nStarts with the desktop"},
                        Case{"a node of its own", true, "Auto launch", "Runs at start"}}) {
    SCOPED_TRACE(k.what);
    Labelled row, title, describer, subtitle, link;
    row.config.isSemanticBoundary = true;
    row.config.isButton = true;
    row.config.checked = false;
    row.config.hint = "Runs at start";
    title.config.label = "Auto launch";
    describer.config.textsDescribe = true;
    describer.config.isSemanticBoundary = k.boundary;
    subtitle.config.label = "Starts with the desktop";
    link.config.isSemanticBoundary = true;
    link.config.label = "Learn more";
    row.setChild(&title);
    title.setChild(&describer);
    describer.setChild(&subtitle);
    subtitle.setChild(&link);
    RenderProxyBox root;
    root.setChild(&row);
    const SemanticsNode tree = buildSemanticsTree(root);
    ASSERT_EQ(tree.children.size(), 1u);
    const SemanticsNode& node = tree.children[0];
    EXPECT_EQ(node.label, k.label);
    EXPECT_EQ(node.hint, k.hint);
    EXPECT_EQ(node.checked, std::optional<bool>(false));
    EXPECT_NE(node.findByLabel("Learn more"), nullptr);
    subtitle.setChild(nullptr);
    describer.setChild(nullptr);
    title.setChild(nullptr);
    row.setChild(nullptr);
    root.setChild(nullptr);
  }
}

// sameAs decides whether a change is announced: any text, flag or state counts, and actions count
// by presence only (a fresh closure each build is no change).
// A control that speaks for its press region (left out of the tree) or a node that excludes its
// children holds the focus held inside them; without focus there, neither is marked.
TEST(Semantics, FocusInsideALeftOutPartIsHeldByTheNodeStandingForIt) {
  struct Case {
    const char* what;
    bool hidden, excludes, focused;
  };
  for (const Case& k : {Case{"a hidden region with focus", true, false, true}, Case{"excluded children with focus", false, true, true},
                        Case{"a hidden region without focus", true, false, false},
                        Case{"excluded children without focus", false, true, false}}) {
    SCOPED_TRACE(k.what);
    Labelled control, region, inner, focus;
    control.config.isSemanticBoundary = true;
    control.config.isButton = true;
    control.config.label = "Proxies";
    region.config.isHidden = k.hidden;
    control.config.excludeChildren = k.excludes;
    inner.config.isSemanticBoundary = true;
    inner.config.label = "inner";
    focus.config.isFocused = k.focused;
    control.setChild(&region);
    region.setChild(&inner);
    inner.setChild(&focus);
    RenderProxyBox root;
    root.setChild(&control);
    const SemanticsNode tree = buildSemanticsTree(root);
    const SemanticsNode* node = tree.findByLabel("Proxies");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->isFocused, k.focused);
    EXPECT_TRUE(node->children.empty());
    EXPECT_FALSE(tree.isFocused);
    inner.setChild(nullptr);
    region.setChild(nullptr);
    control.setChild(nullptr);
    root.setChild(nullptr);
  }
}

// A live region reaches the node it merges into; where two merge, the more urgent telling wins.
TEST(Semantics, ALiveRegionReachesItsNodeAndTheMoreUrgentOneWins) {
  using L = SemanticsLiveRegion;
  const std::tuple<L, L, L> cases[] = {
      {L::off, L::off, L::off}, {L::polite, L::off, L::polite}, {L::off, L::assertive, L::assertive},
      {L::assertive, L::polite, L::assertive}, {L::polite, L::assertive, L::assertive}};
  for (const auto& [outer, inner, merged] : cases) {
    Labelled cell, text;
    cell.config.isSemanticBoundary = true;
    cell.config.label = "Google";
    cell.config.liveRegion = outer;
    text.config.value = "120 ms";
    text.config.liveRegion = inner;
    cell.setChild(&text);
    RenderProxyBox root;
    root.setChild(&cell);
    const SemanticsNode tree = buildSemanticsTree(root);
    ASSERT_EQ(tree.children.size(), 1u);
    EXPECT_EQ(tree.children[0].liveRegion, merged) << int(outer) << " over " << int(inner);
    EXPECT_EQ(tree.liveRegion, L::off) << "the view's own node is not live";
    root.setChild(nullptr);
    cell.setChild(nullptr);
  }
}

TEST(Semantics, SameAsComparesValuesAndWhichActionsArePresent) {
  SemanticsProperties a;
  a.onTap = [] {};
  SemanticsProperties b = a;
  b.onTap = [] {};
  EXPECT_TRUE(a.sameAs(b));
  const std::vector<std::function<void(SemanticsProperties&)>> changes{
      [](SemanticsProperties& p) { p.onTap = nullptr; },
      [](SemanticsProperties& p) { p.onPaste = [] {}; },
      [](SemanticsProperties& p) { p.checked = false; },
      [](SemanticsProperties& p) { p.expanded = true; },
      [](SemanticsProperties& p) { p.isHeader = true; },
      [](SemanticsProperties& p) { p.isTabPanel = true; },
      [](SemanticsProperties& p) { p.isFocused = true; },
      [](SemanticsProperties& p) { p.decreasedValue = "0%"; },
      [](SemanticsProperties& p) { p.currentValueLength = 0; },
      [](SemanticsProperties& p) { p.liveRegion = SemanticsLiveRegion::polite; },
      [](SemanticsProperties& p) { p.range = SemanticsProperties::Range{1.2, 0.8, 2.0, 0.1}; },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    SemanticsProperties c = a;
    changes[i](c);
    EXPECT_FALSE(a.sameAs(c)) << "change " << i;
  }
}

}  // namespace
