/*
 * Checks that ExcludeSemantics hides and reveals a labelled box in the semantics tree, and that an
 * AnimatedSwitcher with no duration keeps only its newest child.
 */
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/exclude_semantics.h"
#include "toolkit/widgets/transitions.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;
using namespace std::chrono_literals;

namespace {

// A box that tells accessibility a label.
class RenderLabelled final : public RenderProxyBox {
 public:
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override {
    c.isSemanticBoundary = true;
    c.label = QStringLiteral("inside");
  }
};

class Labelled final : public SingleChildRenderObjectWidget {
 public:
  Labelled() : SingleChildRenderObjectWidget(make<SizedBox>(10.0, 10.0)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override { return std::make_unique<RenderLabelled>(); }
};

TEST(ExcludeSemantics, LeavesTheSubtreeOutOnlyWhileExcluding) {
  ViewTester tester;
  for (bool excluding : {true, false}) {
    // Both passes use one tester, so the second has to lift the exclusion from a tree that was
    // built with it.
    tester.pumpWidget(make<ExcludeSemantics>(make<Labelled>(), excluding));
    const SemanticsNode tree = buildSemanticsTree(tester.view().renderView());
    // The label must be missing exactly when excluding. The second pass finds it, which shows that
    // the first pass's null came from the exclusion and not from a label that was never there.
    EXPECT_EQ(tree.findByLabel(QStringLiteral("inside")) == nullptr, excluding);
  }
}

// With a zero duration the old child's exit ends inside the update that starts it.
TEST(AnimatedSwitcher, ZeroDurationSwapsAtOnce) {
  auto tree = [](const char* k) { return make<AnimatedSwitcher>(make<SizedBox>(10.0, 10.0, nullptr, valueKey(k)), 0ms); };
  ViewTester tester;
  tester.pumpWidget(tree("a"));
  // The different key makes this a change of child, not an update of the same one.
  tester.pumpWidget(tree("b"));
  tester.pumpWidget(tree("c"));
  tester.pump();
  EXPECT_FALSE(tester.findByKey(valueKey("a")));
  EXPECT_FALSE(tester.findByKey(valueKey("b")));
  EXPECT_TRUE(tester.findByKey(valueKey("c")));
}

}  // namespace
