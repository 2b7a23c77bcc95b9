// Collapsible groups in a scroll view 700 high, folded through their headers on the manual clock.
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/sections/collapsible_section.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/focus/focus_node.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/rich_text.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <set>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// A row 56 high that counts the states made for it, so a test can tell a kept row from a new one.
class Row final : public tk::StatefulWidget {
 public:
  Row(int group, int item) : group(group), item(item) {}
  int group, item;
  // Only declared here, as RowState is not yet a complete type. The definition follows it.
  std::unique_ptr<tk::StateBase> createState() const override;
};
class RowState final : public tk::State<Row> {
 public:
  // Shared by every row of every test in the process and never set back, so serials can only be
  // compared with one another, not with fixed numbers.
  static inline int made = 0;
  const int serial = ++made;  // a kept row keeps its number; a state made anew takes the next
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<tk::SizedBox>(std::nullopt, 56.0); }
};
std::unique_ptr<tk::StateBase> Row::createState() const { return std::make_unique<RowState>(); }

// The groups are the only sliver of one viewport, mounted by pump, moved by tapHeader and frames,
// then read back through the element tree and the sliver's state. Time passes only when a test
// pumps it.
class SectionsFixture : public ::testing::Test {
 protected:
  // The focus manager is one object for the whole process. This body runs before the members are
  // destroyed, so the focus goes back to the root scope while the tester's tree still stands.
  ~SectionsFixture() override { tk::FocusManager::instance().rootScope().requestFocus(); }
  // May be called again within a test. The sliver keeps the same key, so its state, with the open
  // groups and running motions, meets the new list instead of starting afresh.
  void pump(std::vector<CollapsibleGroup> groups, bool collapsible = true) {
    // The builder hands the group's position in the list to each Row, which is what rows() filters
    // by. Motions go by the group's id instead, such as "a".
    auto sliver = tk::make<SliverCollapsibleGroups>(std::move(groups), [](tk::BuildContext&, int g, int i) -> tk::WidgetRef {
      return tk::make<Row>(g, i);
    }, collapsible, sliverKey);
    // The sliver is captured by value because the builder may run again long after pump has
    // returned.
    auto view = tk::make<tk::Scrollable>([sliver](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef {
      return tk::make<tk::Viewport>(&p, std::vector<tk::WidgetRef>{sliver});
    });
    tester.pumpWidget(tk::make<Theme>(theme, view));
  }
  // Needs a pump first, as the key's state is dereferenced without a check.
  SliverCollapsibleGroupsState& groups() { return *sliverKey->currentState<SliverCollapsibleGroupsState>(); }
  // Finds only the rows that are built at this moment, so for a long group the count tells what
  // the view holds, not the group's item count.
  std::vector<RowState*> rows(int group) const {
    std::vector<RowState*> out;
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<RowState*>(x.stateBase()) != nullptr; })) {
      auto* s = static_cast<RowState*>(e->stateBase());
      if (s->widget().group == group) out.push_back(s);
    }
    return out;
  }
  int headers() const { return int(tester.findAll([](tk::Element& e) { return dynamic_cast<const CollapsibleHeader*>(&e.widget()); }).size()); }
  // Taps the header of group `index` (in build order).
  void tapHeader(int index) {
    auto all = tester.findAll([](tk::Element& e) { return dynamic_cast<const CollapsibleHeader*>(&e.widget()); });
    // A failed ASSERT leaves only this helper; the calling test runs on with no tap made.
    ASSERT_LT(size_t(index), all.size());
    auto* b = dynamic_cast<tk::RenderBox*>(all[size_t(index)]->renderObject());
    mouse.tap(b->localToGlobal(QPointF(b->size().width() / 2, b->size().height() / 2)), tk::kPrimaryButton, 16ms);
  }
  // Goes in steps of 10 ms, so a motion is ticked through its course as on screen: 600 ms makes 60
  // frames. A total that is no multiple of 10 is rounded up, 25 ms to three frames.
  void frames(tk::Duration total) {
    for (tk::Duration t{0}; t < total; t += 10ms) tester.pump(10ms);
  }

  ThemeDataRef theme = ThemeData::create();
  tk::GlobalKeyRef sliverKey = tk::makeGlobalKey();
  // Declared after the theme and key and before the mouse, which refers to it. Members are
  // destroyed in reverse order, so the mouse goes first.
  tk::ViewTester tester{QSizeF(400, 700)};
  tk::PointerTester mouse{tester};
};

TEST_F(SectionsFixture, CollapsibleGroupsStartClosedPlainOnesOpen) {
  pump({{"a", "Alpha", 3}, {"b", "Beta", 2}});
  EXPECT_EQ(headers(), 2);
  EXPECT_TRUE(rows(0).empty() && rows(1).empty()) << "only headers";
  const auto* header = static_cast<const CollapsibleHeader*>(&tester.find([](tk::Element& e) { return dynamic_cast<const CollapsibleHeader*>(&e.widget()); })->widget());
  EXPECT_TRUE(header->onToggle);

  // The same state now gets plain groups. All five rows take 5 × 56 = 280, so they are built
  // together within the 700 of the view.
  pump({{"a", "Alpha", 3}, {"b", "Beta", 2}}, false);
  EXPECT_EQ(rows(0).size(), 3u);
  EXPECT_EQ(rows(1).size(), 2u);
  for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<const CollapsibleHeader*>(&x.widget()); }))
    EXPECT_FALSE(static_cast<const CollapsibleHeader&>(e->widget()).onToggle) << "plain headers do not toggle";
  EXPECT_TRUE(tester.findAll([](tk::Element& e) {
                      auto* g = dynamic_cast<const GlyphIcon*>(&e.widget());
                      return g && g->glyph == CollapsibleHeader::chevron();
                    }).empty())
      << "no chevron";
}

TEST_F(SectionsFixture, OpeningAnimatesABlockOfTheRowsTheViewShowsThenKeepsThem) {
  // 200 rows would stand 11200 high, so the number built during the motion shows whether the block
  // is limited to the view.
  pump({{"a", "Alpha", 200}});
  tapHeader(0);
  tester.pump(10ms);
  ASSERT_TRUE(groups().motionOf("a"));
  // 700 / 48 is 14.58, so 14 and one more. The 48 is not the height of these rows: at 56 each, the
  // 15 stand 840 high and still cover the view.
  EXPECT_EQ(rows(0).size(), 15u) << "700 / 48 rows, and one more";
  std::set<int> block;
  // Serials are taken while the block moves, to be matched after it has given way to the list. A
  // row built anew in between would carry a number that is not in the set.
  for (const RowState* s : rows(0)) block.insert(s->serial);
  frames(600ms);
  EXPECT_FALSE(groups().motionOf("a")) << "at rest the rows are plain list children";
  const std::vector<RowState*> plain = rows(0);
  // Guards the loop below, which would pass without checking anything if no rows were built.
  ASSERT_GE(plain.size(), 12u);
  // The rows shown in the block keep their states in the list.
  for (RowState* s : plain)
    if (s->widget().item < 12) {
      EXPECT_TRUE(block.contains(s->serial)) << s->widget().item;
    }
}

TEST_F(SectionsFixture, TheFoldSpringsTiming) {
  pump({{"a", "Alpha", 5}});
  tapHeader(0);
  tk::AnimationController* c = groups().motionOf("a");
  ASSERT_TRUE(c);
  const double start = c->value();
  frames(200ms);
  // Asked again so that the controller is read only while the group still has a motion.
  ASSERT_TRUE(groups().motionOf("a"));
  EXPECT_NEAR(c->value(), 0.96, 0.025) << "from " << start;
  // 450 ms in all since the first of these frames, past the settling time with room to spare.
  frames(250ms);
  EXPECT_FALSE(groups().motionOf("a")) << "settled by about 370 ms";
}

TEST_F(SectionsFixture, AToggleMidWayTurnsTheMotionBack) {
  pump({{"a", "Alpha", 5}});
  tapHeader(0);
  frames(80ms);
  tk::AnimationController* c = groups().motionOf("a");
  ASSERT_TRUE(c);
  const double mid = c->value();
  // The bounds make sure that the second tap comes while the group is really part way, or there
  // would be no motion to turn back.
  ASSERT_GT(mid, 0.1);
  ASSERT_LT(mid, 0.99);
  // A positive speed means opening. The turn starts with it, so the value may still rise above mid
  // before it falls.
  const double speed = c->velocity();
  ASSERT_GT(speed, 0);
  tapHeader(0);
  EXPECT_EQ(groups().motionOf("a"), c) << "the same controller reverses";
  // It turns smoothly: carried on a little by its speed, then back, never jumping to an end.
  double highest = c->value(), last = c->value();
  for (int i = 0; i < 10; ++i) {
    tester.pump(10ms);
    EXPECT_LT(std::abs(c->value() - last), 0.15) << "no jump, frame " << i;
    last = c->value();
    highest = std::max(highest, last);
  }
  EXPECT_LT(highest, mid + 0.2);
  EXPECT_LT(c->value(), highest) << "heading back";
  frames(600ms);
  EXPECT_FALSE(groups().motionOf("a"));
  EXPECT_TRUE(rows(0).empty()) << "closed again";
}

TEST_F(SectionsFixture, WithoutAnimationsAToggleCompletesAtOnce) {
  tk::MediaQueryData d = tester.mediaData();
  d.disableAnimations = true;
  // Set before the first pump, so the groups are built with animations already off.
  tester.setMediaData(d);
  pump({{"a", "Alpha", 4}});
  tapHeader(0);
  tester.pump(10ms);
  // Only 20 ms have passed, far less than the fold needs when it is animated, so the rows can be
  // at rest only if the motion was skipped.
  tester.pump(10ms);
  EXPECT_FALSE(groups().motionOf("a"));
  EXPECT_EQ(rows(0).size(), 4u);
}

TEST_F(SectionsFixture, AGroupRemovedWhileMovingLosesItsMotion) {
  pump({{"a", "Alpha", 4}, {"b", "Beta", 4}});
  tapHeader(0);
  frames(50ms);
  ASSERT_TRUE(groups().motionOf("a"));
  // "a" goes while its motion is under way, and the sliver's state lives on through the key. The
  // frames after this give anything left of the motion time to tick.
  pump({{"b", "Beta", 4}});
  EXPECT_FALSE(groups().motionOf("a"));
  frames(500ms);
  EXPECT_EQ(headers(), 1);
}

// The header's semantics node says whether its group shows: false only while closed at rest;
// opening, open and closing all count as expanded. A plain header tells no expanded state.
TEST_F(SectionsFixture, TheHeaderTellsExpandedThroughTheWholeFold) {
  // Builds a new tree on each call. The node lies inside that local tree, so its value is copied
  // out before the tree goes. A missing node also gives nullopt, which is why EXPECT_NE reports it
  // separately.
  auto expanded = [this]() -> std::optional<bool> {
    const tk::SemanticsNode tree = tk::buildSemanticsTree(tester.view().renderView());
    const tk::SemanticsNode* n = tree.find([](const tk::SemanticsNode& x) { return x.label.startsWith(QStringLiteral("Alpha")); });
    EXPECT_NE(n, nullptr);
    return n ? n->expanded : std::nullopt;
  };
  pump({{"a", "Alpha", 5}});
  EXPECT_EQ(expanded(), std::optional<bool>(false));
  tapHeader(0);
  frames(30ms);
  ASSERT_TRUE(groups().motionOf("a"));
  EXPECT_EQ(expanded(), std::optional<bool>(true)) << "opening";
  frames(600ms);
  ASSERT_FALSE(groups().motionOf("a"));
  EXPECT_EQ(expanded(), std::optional<bool>(true)) << "open";
  tapHeader(0);
  frames(30ms);
  ASSERT_TRUE(groups().motionOf("a"));
  EXPECT_EQ(expanded(), std::optional<bool>(true)) << "closing";
  frames(600ms);
  EXPECT_EQ(expanded(), std::optional<bool>(false)) << "closed";

  pump({{"a", "Alpha", 5}}, false);
  EXPECT_EQ(expanded(), std::nullopt);
}

TEST(UnfoldMotionTest, ChevronTurnsFromRightToDown) {
  // In parts of a full turn: -0.25 is 90 degrees anticlockwise, which makes a chevron drawn
  // pointing down point right. Fully open there is no turn.
  EXPECT_DOUBLE_EQ(UnfoldMotion::chevronTurns(0), -0.25);
  EXPECT_DOUBLE_EQ(UnfoldMotion::chevronTurns(1), 0);
}

}  // namespace
}  // namespace tavik
