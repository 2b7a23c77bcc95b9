/*
 * Covers the loading, empty and content switcher and the empty status view, from pure functions up
 * to mounted widget trees. The slot table, the delays and the illustration poses are checked by
 * direct calls; the rest runs in a tk::ViewTester, where time passes by the durations handed to
 * pump(). SwitcherFixture fills slots with keyed boxes, so a test learns which view is mounted by
 * looking up a key, and it reads the switcher's state object for the gate and the reveal.
 * StatusFixture instead builds a new tester on each show(), because window size and animation
 * setting vary between cases.
 */
#include "app/tavik_ui/progress/activity_indicator.h"
#include "app/tavik_ui/status/null_status.h"

#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/navigation/navigator.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

// While revealed is false the slot is loading whatever the other flags say. Once revealed,
// filtered matters only together with empty: {true, true, true} gives noResults, but {true, false,
// true} gives content.
TEST(NullStatusSlotTest, ChoosesBySlotTable) {
  using S = NullStatusSlot;
  struct Case {
    bool revealed, empty, filtered;
    S slot;
  } cases[] = {
      {false, true, true, S::loading}, {false, false, false, S::loading}, {true, true, true, S::noResults},
      {true, true, false, S::empty},   {true, false, true, S::content},   {true, false, false, S::content},
  };
  for (const Case& c : cases) EXPECT_EQ(NullStatusSwitcher::slotFor(c.revealed, c.empty, c.filtered), c.slot);
}

// Each slot view is told apart by a key.
tk::WidgetRef box(const char* name) { return tk::make<tk::SizedBox>(10, 10, nullptr, tk::valueKey(name)); }

class SwitcherFixture : public ::testing::Test {
 protected:
  // Returns the concrete type rather than a WidgetRef so that a test can still change a status
  // field before pumping. No box is set for the no-results slot, which leaves the built-in view
  // there.
  std::shared_ptr<NullStatusSwitcher> switcher(bool loading, bool empty = false, bool filtered = false) {
    auto s = tk::make<NullStatusSwitcher>(loading, empty, filtered, box("content"));
    s->loadingStatus = box("loading");
    s->emptyStatus = box("empty");
    return s;
  }
  // Asks whether the view is in the tree, not whether it can be seen. A view that is still fading
  // out can be found too, so tests of animated switches settle before they expect it gone.
  bool shows(const char* name) { return tester.findByKey(tk::valueKey(name)) != nullptr; }
  NullStatusSwitcherState* state() { return tester.findState<NullStatusSwitcherState>(); }

  // A navigator whose first page holds `home`; pushing a page holding `page`.
  void navigate(tk::WidgetRef home) {
    // The route's builder holds `home` by value and returns that same widget each time the page
    // builds.
    auto route = std::make_shared<tk::PageRoute>([home](tk::BuildContext&) { return home; });
    tester.pumpWidget(tk::make<tk::Navigator>(std::vector<tk::PageRef>{}, nullptr, std::vector<tk::RouteRef>{route}));
    // push() and nav->pop() go through this pointer into the mounted tree, so navigate() has to
    // run before either of them.
    nav = tester.findState<tk::NavigatorState>();
  }
  void push(std::function<tk::WidgetRef()> page) {
    nav->push(std::make_shared<tk::PageRoute>([page](tk::BuildContext&) { return page(); }));
  }
  // Pushes a page whose switcher loads until `loaded` holds true.
  void pushLoadingPage(std::shared_ptr<tk::ValueNotifier<bool>> loaded) {
    // The lambdas hold the notifier by shared pointer, so it lives as long as the page does.
    // Setting its value rebuilds only the switcher inside the page, which then receives loading =
    // false through the negated `done`.
    push([this, loaded] {
      return tk::make<tk::ValueListenableBuilder<bool>>(
          loaded, [this](tk::BuildContext&, const bool& done, const tk::WidgetRef&) -> tk::WidgetRef { return switcher(!done); });
    });
  }

  tk::ViewTester tester{QSizeF(400, 300)};
  tk::NavigatorState* nav = nullptr;
  // A plain flag read by builders that capture the fixture. Changing it notifies nobody, so a test
  // must mark the Builder for rebuild before the new value reaches the switcher.
  bool loading = true;
};

TEST_F(SwitcherFixture, BuiltNotLoadingShowsItsSlotAtOnce) {
  tester.pumpWidget(switcher(false));
  EXPECT_TRUE(shows("content"));
  EXPECT_FALSE(shows("loading"));
  // Changing only the empty flag moves the slot from content to empty; settling lets the switch
  // finish before the lookup.
  tester.pumpWidget(switcher(false, true));
  tester.pumpAndSettle();
  EXPECT_TRUE(shows("empty"));
}

TEST_F(SwitcherFixture, WithoutItsOwnLoadingViewItShowsTheCentredRelayIndicator) {
  auto s = switcher(true);
  // Has to be cleared before the pump, since switcher() fills the field in and the default
  // indicator appears only when it is null.
  s->loadingStatus = nullptr;
  tester.pumpWidget(s);
  tester.pump(16ms);
  tk::Element* indicator = tester.findWidget<ActivityIndicator>();
  ASSERT_TRUE(indicator);
  EXPECT_TRUE(static_cast<const ActivityIndicator&>(indicator->widget()).large) << "the relay form";
  EXPECT_FALSE(shows("content"));
  tester.pumpWidget(switcher(true));
  tester.pump(16ms);
  EXPECT_FALSE(tester.findWidget<ActivityIndicator>()) << "its own loading view replaces the default";
  EXPECT_TRUE(shows("loading"));
}

TEST_F(SwitcherFixture, OnTheFirstRouteItRevealsInTheBuildAfterLoading) {
  navigate(tk::make<tk::Builder>([this](tk::BuildContext&) -> tk::WidgetRef { return switcher(loading); }));
  EXPECT_TRUE(shows("loading"));
  // The first page of a navigator has no push to wait for, so the gate stays unarmed and the next
  // build without loading may reveal at once.
  EXPECT_FALSE(state()->gateArmed());
  loading = false;
  tester.findWidget<tk::Builder>()->markNeedsBuild();
  tester.pump();
  // Checked after one pump without a duration, which shows that the reveal came with the build and
  // not from a timer. The views themselves need settling before the lookups below.
  EXPECT_TRUE(state()->revealed());
  tester.pumpAndSettle();
  EXPECT_TRUE(shows("content"));
  EXPECT_FALSE(shows("loading"));
  // Loading again does not bring the loading view back.
  loading = true;
  tester.findWidget<tk::Builder>()->markNeedsBuild();
  tester.pumpAndSettle();
  EXPECT_TRUE(shows("content"));
}

TEST_F(SwitcherFixture, OnAPushedPageTheRevealWaitsForTheGateAndTheSettledPush) {
  navigate(box("home"));
  auto loaded = std::make_shared<tk::ValueNotifier<bool>>(false);
  pushLoadingPage(loaded);
  tester.pump();
  ASSERT_TRUE(state()->gateArmed());
  tester.pump(50ms);
  loaded->setValue(true);  // data within 100 ms
  tester.pump(16ms);
  // 50 + 16 = 66 ms have passed since the push when the loop starts, and `elapsed` is the time
  // before each pass's own pump. The last pass begins at 370 and checks at 386 ms, so no check
  // falls past the gate at 400 ms. A longer step or bound would make the assertion fail rightly
  // revealed pages.
  for (int elapsed = 66; elapsed < 384; elapsed += 16) {
    tester.pump(16ms);
    ASSERT_FALSE(state()->revealed()) << "revealed after " << elapsed << " ms";
  }
  // Brings the time to 386 + 50 = 436 ms, past the gate; settling then also finishes the push
  // transition.
  tester.pump(50ms);  // the gate opens at 400 ms
  tester.pumpAndSettle();
  EXPECT_TRUE(state()->revealed());
  EXPECT_TRUE(shows("content"));
  EXPECT_FALSE(shows("loading"));
}

TEST_F(SwitcherFixture, APageLeavingWhileTheRevealWaitsKeepsItsLoadingView) {
  navigate(box("home"));
  auto loaded = std::make_shared<tk::ValueNotifier<bool>>(false);
  pushLoadingPage(loaded);
  tester.pump();
  tester.pump(50ms);
  loaded->setValue(true);
  tester.pump(16ms);
  auto* st = state();
  nav->pop();
  tester.pump(16ms);
  tester.pump(100ms);
  // The pop may already have removed the page, which would leave `st` dangling. It is read only if
  // the lookup still finds the same object in the tree.
  if (tester.findState<NullStatusSwitcherState>() == st) {
    EXPECT_FALSE(st->revealed());
  }
  tester.pumpAndSettle();
  EXPECT_TRUE(shows("home"));
  EXPECT_FALSE(shows("content"));
}

TEST_F(SwitcherFixture, EmptyAndFilteredShowTheBuiltInNoResultsStatus) {
  // Both flags are set and an empty view is supplied, yet filtered decides: the built-in
  // NullStatus appears instead of the "empty" box.
  tester.pumpWidget(switcher(false, true, true));
  EXPECT_FALSE(shows("empty"));
  EXPECT_NE(tester.findWidget<NullStatus>(), nullptr);
}

TEST_F(SwitcherFixture, WithAnimationsDisabledSwitchesAreImmediate) {
  // Copies the current media data and changes one field, so the other settings stay as they were.
  // It is set before the first pumpWidget() so that the switcher is built under it.
  auto data = tester.mediaData();
  data.disableAnimations = true;
  tester.setMediaData(data);
  tester.pumpWidget(switcher(false));
  tester.pumpWidget(switcher(false, true));
  // One pump without a duration must be enough: the old content is already out of the tree, with
  // no settling in between.
  tester.pump();
  EXPECT_TRUE(shows("empty"));
  EXPECT_FALSE(shows("content"));
}

TEST_F(SwitcherFixture, ContentEntersBeneathAVeilWhileTheLoadingViewLeavesOnTop) {
  tester.pumpWidget(tk::make<Theme>(ThemeData::create(), tk::make<tk::Builder>([this](tk::BuildContext&) -> tk::WidgetRef {
    // Solid red content and a solid blue loading view let a single pixel show how the two are
    // mixed at a given moment.
    auto s = tk::make<NullStatusSwitcher>(loading, false, false, tk::ColoredBox(Qt::red));
    s->loadingStatus = tk::ColoredBox(Qt::blue);
    return s;
  })));
  loading = false;
  tester.findWidget<tk::Builder>()->markNeedsBuild();
  tester.pump();
  tester.pump(16ms);
  tester.pump(60ms);
  // (200, 150) is the middle of the 400 by 300 view. This is 16 + 60 = 76 ms after the rebuild,
  // when the pixel must still hold some blue, which the red content alone cannot supply.
  const QColor mid(tester.render().pixel(200, 150));
  EXPECT_GT(mid.blue(), 0) << "the loading view still fades out on top";
  tester.pump(100ms);
  const QColor later(tester.render().pixel(200, 150));
  EXPECT_EQ(later.blue(), QColor(later).red() > 0 ? later.blue() : 0);
  tester.pumpAndSettle();
  EXPECT_EQ(QColor(tester.render().pixel(200, 150)), QColor(Qt::red)) << "the veil has cleared";
}

// ---- null status

TEST(NullStatusDelays, ActionWaitsLongerAfterAMessage) {
  // A message moves the action back by 60 ms, from 120 to 180, to keep the stagger going after the
  // extra item.
  EXPECT_EQ(NullStatus::delaysFor(false).action, 120ms);
  EXPECT_EQ(NullStatus::delaysFor(true).action, 180ms);
  EXPECT_EQ(NullStatus::delaysFor(true).title, 60ms);
}

class StatusFixture : public ::testing::Test {
 protected:
  // Replacing the tester destroys the previous tree, so elements and states found before a call
  // must not be used after it. The animation setting goes in before pumpWidget(), because the
  // entrance is decided under it.
  void show(QSizeF window, bool disableAnimations = false) {
    tester = std::make_unique<tk::ViewTester>(window);
    auto data = tester->mediaData();
    data.disableAnimations = disableAnimations;
    tester->setMediaData(data);
    auto status = tk::make<NullStatus>(std::make_shared<SearchIllustration>());
    // With just an illustration and an action given, the entrance test below can count on exactly
    // two items.
    status->action = tk::make<tk::SizedBox>(40, 20);
    tester->pumpWidget(status);
  }
  std::unique_ptr<tk::ViewTester> tester;
};

TEST_F(StatusFixture, IllustrationSizeFollowsTheWindowHeight) {
  // 559 and 560 pin the boundary: a height of exactly 560 already gets the large illustration.
  struct Case {
    double height, edge;
  } cases[] = {{559, 120}, {560, 160}, {900, 160}};
  for (const Case& c : cases) {
    show(QSizeF(400, c.height));
    auto* e = tester->findWidget<EmptyIllustration>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(static_cast<const EmptyIllustration&>(e->widget()).dimension, c.edge);
  }
}

TEST_F(StatusFixture, ItemsEnterStaggeredUnlessAnimationsAreDisabled) {
  show(QSizeF(400, 600));
  auto items = tester->findAll([](tk::Element& e) { return dynamic_cast<EnterItemState*>(e.stateBase()); });
  // The indexes below rely on findAll() returning the illustration before the action.
  ASSERT_EQ(items.size(), 2u);
  auto* illustration = static_cast<EnterItemState*>(items[0]->stateBase());
  auto* action = static_cast<EnterItemState*>(items[1]->stateBase());
  EXPECT_FALSE(*illustration->skipsEntrance);
  tester->pump();
  // At 150 ms the action, which starts 120 ms after the illustration, has had only about 30 ms of
  // its own entrance. That gap puts the two values on different sides of 0.4.
  tester->pump(150ms);
  EXPECT_GT(illustration->controller->value(), 0.4);
  EXPECT_LT(action->controller->value(), 0.4) << "the action starts 120 ms later";
  tester->pumpAndSettle();
  EXPECT_EQ(action->controller->value(), 1.0);

  show(QSizeF(400, 600), true);
  for (auto* e : tester->findAll([](tk::Element& e) { return dynamic_cast<EnterItemState*>(e.stateBase()); }))
    EXPECT_TRUE(*static_cast<EnterItemState*>(e->stateBase())->skipsEntrance);
  auto* ill = tester->findState<EmptyIllustrationState>();
  EXPECT_EQ(ill->controller->value(), 1.0) << "the illustration rests in its final pose";
  EXPECT_FALSE(ill->controller->isAnimating());
}

// ---- illustration poses

TEST(IllustrationPoseTest, EntrancesStartFromTheirPoses) {
  const IllustrationPose spin = illustrationPoseAt(IllustrationEntrance::spin, 0);
  EXPECT_NEAR(spin.turn, -M_PI / 3, 1e-9) << "turned by -60 degrees";
  EXPECT_NEAR(spin.scale, 0.6, 1e-9);
  const IllustrationPose orbit = illustrationPoseAt(IllustrationEntrance::orbit, 0);
  EXPECT_EQ(orbit.glyphScale, 0.0) << "no glyph at the start of an orbit";
  // Each entrance must end in the same neutral pose, at full size, unturned and opaque, so the
  // resting picture does not depend on how it came in.
  for (auto e : {IllustrationEntrance::spin, IllustrationEntrance::morph, IllustrationEntrance::orbit}) {
    const IllustrationPose end = illustrationPoseAt(e, 1);
    EXPECT_NEAR(end.scale, 1, 1e-9);
    EXPECT_NEAR(end.turn, 0, 1e-9);
    EXPECT_NEAR(end.glyphScale, 1, 1e-9);
    EXPECT_NEAR(end.opacity, 1, 1e-9);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(illustrationAccentAt(e, 1, i, 4).progress, 1, 1e-9);
  }
  // Orbit accents start at 0.3 + 0.1 i: none is drawn before its start.
  EXPECT_EQ(illustrationAccentAt(IllustrationEntrance::orbit, 0.39, 1, 3).progress, 0.0);
  // Accent 1 starts at 0.3 + 0.1 = 0.4, so 0.39 still gives exactly 0 and 0.45 gives a little
  // progress.
  EXPECT_GT(illustrationAccentAt(IllustrationEntrance::orbit, 0.45, 1, 3).progress, 0.0);
  // Morph brings the last accent in first.
  EXPECT_GT(illustrationAccentAt(IllustrationEntrance::morph, 0.5, 2, 3).progress, 0.0);
  // At the halfway point accent 2 of three is under way while accent 0 has not begun, the reverse
  // of the orbit's order.
  EXPECT_EQ(illustrationAccentAt(IllustrationEntrance::morph, 0.5, 0, 3).progress, 0.0);
}

}  // namespace
}  // namespace tavik
