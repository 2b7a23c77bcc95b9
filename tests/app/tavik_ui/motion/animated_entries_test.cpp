#include "app/tavik_ui/motion/animated_entries.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

TEST(KeepLeavingTest, RemovedEntriesStayBeforeTheirFollowerOrAtTheEnd) {
  struct Case {
    std::vector<int> previous, next, shown;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3}, {1, 3}, {1, 2, 3}},           // a removed middle entry stays between
      {{1, 2, 3}, {1}, {1, 2, 3}},              // removed entries at the end stay at the end
      {{1, 2, 3}, {3, 1}, {2, 3, 1}},           // a removed entry moves with its follower
      {{1, 2, 3, 4}, {4, 9}, {1, 2, 3, 4, 9}},  // a run of removals before a survivor
      {{5, 1, 6}, {1}, {5, 1, 6}},
      {{}, {1, 2}, {1, 2}},
  };
  const std::function<int(const int&)> id = [](const int& v) { return v; };
  for (const auto& c : cases) EXPECT_EQ((keepLeaving<int, int>(c.previous, c.next, id)), c.shown);
}

// A ticker provider outside any tree, for driving EntryTransitions by hand.
struct Owner final : tk::StatefulWidget {
  std::unique_ptr<tk::StateBase> createState() const override;
};
struct OwnerState final : tk::State<Owner> {
  tk::WidgetRef build(tk::BuildContext&) override { return tk::SizedBox::shrink(); }
};
std::unique_ptr<tk::StateBase> Owner::createState() const { return std::make_unique<OwnerState>(); }

TEST(EntryTransitionsTest, LeavingTurningAroundAndTheLeftCallback) {
  tk::ViewTester tester(QSizeF(100, 100));
  tester.pumpWidget(tk::make<Owner>());
  auto* owner = tester.findState<OwnerState>();
  std::vector<int> left;
  EntryTransitions<int> t([&](const int& k) { left.push_back(k); }, *owner);
  const std::function<int(const int&)> id = [](const int& v) { return v; };

  // Entries never animated start their exit fully shown.
  auto shown = t.sync<int>({1, 2, 3}, {1, 3}, id, 300ms);
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(t.animationOf(2));
  EXPECT_EQ(t.animationOf(2)->value(), 1);
  EXPECT_FALSE(t.animationOf(1));
  EXPECT_TRUE(t.isLeaving(2));

  tester.pump(16ms);
  tester.pump(150ms);
  const double halfway = t.animationOf(2)->value();
  EXPECT_NEAR(halfway, 0.5, 0.06);
  // A second leave changes nothing, not even the duration.
  t.leave(2, 5000ms);
  EXPECT_EQ(t.animationOf(2)->duration, tk::Duration(300ms));

  // Re-adding turns it around from where it is; its reversed end does not remove it.
  shown = t.sync<int>(shown, {1, 2, 3}, id, 300ms);
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(t.isLeaving(2));
  EXPECT_NEAR(t.animationOf(2)->value(), halfway, 1e-9);
  tester.pump(16ms);  // a ticker's first frame is its start
  tester.pump(400ms);
  EXPECT_EQ(t.animationOf(2)->value(), 1);
  EXPECT_TRUE(left.empty());

  // Removing the last entries keeps them at the end until they are gone.
  shown = t.sync<int>(shown, {1}, id, 300ms);
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3}));
  tester.pump(16ms);
  tester.pump(320ms);
  tester.pump(16ms);
  EXPECT_EQ(left, (std::vector<int>{2, 3}));
  EXPECT_FALSE(t.animationOf(2));
  EXPECT_FALSE(t.isLeaving(3));
}

TEST(EntryTransitionsTest, PlaceGivesGroupPositionsAndLeavesLeavingKeysAlone) {
  tk::ViewTester tester(QSizeF(100, 100));
  tester.pumpWidget(tk::make<Owner>());
  EntryTransitions<int> t([](const int&) {}, *tester.findState<OwnerState>());
  t.place({1, 2, 3});
  EXPECT_EQ(t.positionOf(1), ItemPosition::start);
  EXPECT_EQ(t.positionOf(2), ItemPosition::middle);
  EXPECT_EQ(t.positionOf(3), ItemPosition::end);
  t.leave(2, 300ms);
  t.place({1, 2, 3});
  EXPECT_EQ(t.positionOf(1), ItemPosition::start);
  EXPECT_EQ(t.positionOf(2), ItemPosition::middle);  // kept while it closes
  EXPECT_EQ(t.positionOf(3), ItemPosition::end);
  t.place({7});
  EXPECT_EQ(t.positionOf(7), ItemPosition::startAndEnd);
  t.place({7}, 1);
  EXPECT_EQ(t.positionOf(7), ItemPosition::start);
  EXPECT_EQ(t.positionOf(99), ItemPosition::middle);
}

TEST(EntryTransitionTest, SizeOpensFirstAndContentFadesInTheSecondHalf) {
  struct Row {
    double t, size, opacity;
  };
  // Sizes follow the ease-in-out-cubic curve: slow at both ends, about half at half time.
  const std::vector<Row> rows = {{0, 0, 0}, {0.25, 0.087, 0}, {0.5, 0.517, 0}, {0.75, 0.931, 0.5}, {1, 1, 1}};
  for (const auto& r : rows) {
    EXPECT_NEAR(EntryTransition::sizeFactorAt(r.t), r.size, 1e-3) << r.t;
    EXPECT_NEAR(EntryTransition::opacityAt(r.t), r.opacity, 1e-9) << r.t;
  }
}

tk::WidgetRef row(int k) { return tk::make<tk::SizedBox>(std::nullopt, 40.0, nullptr, tk::valueKey(k)); }

std::vector<int> shownKeys(tk::ViewTester& tester) {
  std::vector<int> out;
  for (const auto& w : tester.findState<_AnimatedEntriesState>()->shown())
    out.push_back(static_cast<const tk::ValueKey<int>&>(*w->key).value());
  return out;
}

TEST(AnimatedEntriesTest, RemovedRowClosesInPlaceThenLeavesTheList) {
  tk::ViewTester tester(QSizeF(200, 300));
  auto pump = [&](std::vector<int> keys) {
    std::vector<tk::WidgetRef> rows;
    for (int k : keys) rows.push_back(row(k));
    tester.pumpWidget(tk::make<tk::Align>(tk::Alignment::topLeft(), tk::make<tk::SizedBox>(200.0, std::nullopt, tk::make<AnimatedEntries>(rows, true))));
  };
  pump({1, 2, 3});
  auto* state = tester.findState<_AnimatedEntriesState>();
  // Present at creation: shown at once, without controllers.
  EXPECT_FALSE(state->transitions().animationOf(tk::valueKey(1)));
  EXPECT_EQ(tester.renderBoxOf(tk::valueKey(3))->size().height(), 40);

  pump({1, 3});
  EXPECT_EQ(shownKeys(tester), (std::vector<int>{1, 2, 3}));
  // The others are regrouped as soon as the removal is synced.
  EXPECT_EQ(state->transitions().positionOf(tk::valueKey(1)), ItemPosition::start);
  EXPECT_EQ(state->transitions().positionOf(tk::valueKey(3)), ItemPosition::end);
  tester.pump(16ms);
  tester.pump(150ms);
  EXPECT_TRUE(state->transitions().isLeaving(tk::valueKey(2)));
  tester.pump(200ms);
  tester.pump(16ms);
  EXPECT_EQ(shownKeys(tester), (std::vector<int>{1, 3}));
  EXPECT_EQ(state->transitions().positionOf(tk::valueKey(3)), ItemPosition::end);
}

TEST(AnimatedEntriesTest, WithAnimationsOffEntriesGoInTheNextFrameThroughTheCallback) {
  tk::ViewTester tester(QSizeF(200, 300));
  tk::MediaQueryData data = tester.mediaData();
  data.disableAnimations = true;
  tester.setMediaData(data);
  auto pump = [&](std::vector<int> keys) {
    std::vector<tk::WidgetRef> rows;
    for (int k : keys) rows.push_back(row(k));
    tester.pumpWidget(tk::make<AnimatedEntries>(rows));
  };
  pump({1, 2});
  pump({1});
  tester.pump();
  EXPECT_EQ(shownKeys(tester), (std::vector<int>{1}));
  pump({1, 2});
  EXPECT_EQ(shownKeys(tester), (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace tavik
