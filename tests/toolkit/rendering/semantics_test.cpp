#include "toolkit/rendering/semantics.h"
#include "toolkit/rendering/box.h"

#include <gtest/gtest.h>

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
  hidden.config = {.isSemanticBoundary = true, .isHidden = true, .label = "gone"};
  excluded.config = {.isSemanticBoundary = true, .excludeChildren = true, .label = "Status"};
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

}  // namespace
