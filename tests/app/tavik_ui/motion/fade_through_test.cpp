#include "app/tavik_ui/motion/animated_visibility.h"
#include "app/tavik_ui/motion/fade_through.h"
#include "app/tavik_ui/progress/loading.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using namespace std::chrono_literals;

TEST(FadeThroughCurvesTest, EntranceWaitsThirtyPercentAndExitEndsByThen) {
  struct Row {
    double t, fadeIn, scaleIn, fadeOut;
  };
  const std::vector<Row> rows = {{0, 0, 0.92, 1}, {0.3, 0, 0.92, 0}, {1, 1, 1, 0}};
  for (const auto& r : rows) {
    EXPECT_NEAR(FadeThroughCurves::fadeOut(r.t), r.fadeOut, 1e-9) << r.t;
    EXPECT_NEAR(FadeThroughCurves::fadeIn(r.t), r.fadeIn, 1e-9) << r.t;
    EXPECT_NEAR(FadeThroughCurves::scaleIn(r.t), r.scaleIn, 1e-9) << r.t;
  }
  // Half-way through each part: the exit is partly faded, the entrance decelerates past half.
  EXPECT_GT(FadeThroughCurves::fadeOut(0.15), 0);
  EXPECT_LT(FadeThroughCurves::fadeOut(0.15), 1);
  EXPECT_GT(FadeThroughCurves::fadeIn(0.65), 0.5);
  EXPECT_LT(FadeThroughCurves::fadeIn(0.65), 1);
}

TEST(FadeSlideEnterTest, OpaqueAfterAQuarterWhileTheSlideGoesOn) {
  EXPECT_EQ(FadeSlideEnterTransition::opacityAt(0), 0);
  EXPECT_EQ(FadeSlideEnterTransition::opacityAt(0.25), 1);
  EXPECT_GT(FadeSlideEnterTransition::slideAt(0.25), 0);
  EXPECT_EQ(FadeSlideEnterTransition::slideAt(1), 0);
  // The back curves overshoot: opacity stays within 0..1 while the scale follows.
  EXPECT_EQ(FadeScaleBox::opacityAt(1.1), 1);
  EXPECT_EQ(FadeScaleBox::opacityAt(-0.1), 0);
  EXPECT_NEAR(FadeScaleBox::scaleAt(1.1), 1.06, 1e-9);
}

tk::WidgetRef box(int key, double width = 20) { return tk::make<tk::SizedBox>(width, 20.0, nullptr, tk::valueKey(key)); }

TEST(PageTransitionSwitcherTest, EntriesComeAndGoOnTheirOwnControllers) {
  tk::ViewTester tester(QSizeF(200, 100));
  tester.pumpWidget(tk::make<FadeThroughBox>(box(1)));
  auto* state = tester.findState<_PageTransitionSwitcherState>();
  ASSERT_TRUE(state);
  ASSERT_EQ(state->entries().size(), 1u);
  EXPECT_EQ(state->entries()[0]->primary->value(), 1);  // the first child shows at once
  EXPECT_TRUE(state->entries()[0]->toString().startsWith(QStringLiteral("PageTransitionSwitcherEntry#")));

  // Same type and key: updated in place, no transition.
  tester.pumpWidget(tk::make<FadeThroughBox>(box(1, 30)));
  EXPECT_EQ(state->entries().size(), 1u);
  EXPECT_EQ(state->childCount(), 0);

  // Three quick replacements (at 50, 100 and 150 ms) keep every older entry until its own exit
  // ends, 300 ms after it began.
  tester.pumpWidget(tk::make<FadeThroughBox>(box(2)), 50ms);
  tester.pumpWidget(tk::make<FadeThroughBox>(box(3)), 50ms);
  tester.pumpWidget(tk::make<FadeThroughBox>(box(4)), 50ms);
  EXPECT_EQ(state->entries().size(), 4u);
  EXPECT_EQ(state->childCount(), 3);
  tester.pump(210ms);  // 360 ms: only the first exit has ended
  EXPECT_EQ(state->entries().size(), 3u);
  tester.pump(100ms);  // 460 ms: the others too
  ASSERT_EQ(state->entries().size(), 1u);
  EXPECT_EQ(state->entries()[0]->primary->value(), 1);
}

TEST(PageTransitionSwitcherTest, WithAnimationsOffTheOldEntryGoesAtOnce) {
  tk::ViewTester tester(QSizeF(200, 100));
  tk::MediaQueryData data = tester.mediaData();
  data.disableAnimations = true;
  tester.setMediaData(data);
  tester.pumpWidget(tk::make<FadeThroughBox>(box(1)));
  tester.pumpWidget(tk::make<FadeThroughBox>(box(2)));
  tester.pump();
  auto* state = tester.findState<_PageTransitionSwitcherState>();
  ASSERT_EQ(state->entries().size(), 1u);
  EXPECT_EQ(state->entries()[0]->shownChild->key->equals(*tk::valueKey(2)), true);
}

// FadeBox follows the animation setting; FadeScaleBox keeps its fixed 300 ms.
TEST(CrossFadeBoxTest, AnimationsOffSwapFadeBoxAtOnceButNotFadeScaleBox) {
  tk::ViewTester tester(QSizeF(200, 100));
  tk::MediaQueryData data = tester.mediaData();
  data.disableAnimations = true;
  tester.setMediaData(data);
  auto shownKeys = [&] { return tester.findAll([](tk::Element& e) { return e.widget().key && dynamic_cast<const tk::SizedBox*>(&e.widget()); }).size(); };
  tester.pumpWidget(tk::make<FadeBox>(box(1)));
  tester.pumpWidget(tk::make<FadeBox>(box(2)));
  tester.pump(16ms);
  EXPECT_EQ(shownKeys(), 1u);
  EXPECT_TRUE(tester.renderBoxOf(tk::valueKey(2)));

  tester.pumpWidget(tk::make<FadeScaleBox>(box(1)));
  tester.pumpWidget(tk::make<FadeScaleBox>(box(2)));
  tester.pump(16ms);
  tester.pump(150ms);
  EXPECT_EQ(shownKeys(), 2u);  // still crossing
  tester.pump(200ms);
  tester.pump(16ms);
  EXPECT_EQ(shownKeys(), 1u);
  EXPECT_TRUE(tester.renderBoxOf(tk::valueKey(2)));
}

tk::WidgetRef visibility(bool visible, int key = 1) {
  return tk::make<tk::Align>(tk::Alignment::topLeft(),
                             tk::make<AnimatedVisibility>(visible, _VisibilityMotion::bottomNavigation, box(key, 100)));
}

TEST(AnimatedVisibilityTest, GrowsShrinksAndTurnsAround) {
  tk::ViewTester tester(QSizeF(200, 100));
  tester.pumpWidget(visibility(false));
  auto* state = tester.findState<_AnimatedVisibilityState>();
  EXPECT_FALSE(state->includesChild());
  EXPECT_FALSE(tester.renderBoxOf(tk::valueKey(1)));

  tester.pumpWidget(visibility(true));
  tester.pump(16ms);
  tester.pump(150ms);
  EXPECT_TRUE(state->controller()->isAnimating());
  EXPECT_GT(state->value(), 0.5);  // standard decelerate is past half at half time
  tester.pump(200ms);
  EXPECT_TRUE(state->controller()->isCompleted());

  // Hide, then show again before the hide ends: the same controller turns around.
  tester.pumpWidget(visibility(false));
  tester.pump(16ms);
  tester.pump(100ms);
  const double mid = state->controller()->value();
  EXPECT_LT(mid, 1);
  // While hiding it takes no pointer input.
  tk::RenderBox* child = tester.renderBoxOf(tk::valueKey(1));
  ASSERT_TRUE(child);
  const tk::HitTestResult hits = tester.hitTest(QPointF(10, 5));
  for (const auto& entry : hits.path()) EXPECT_NE(entry.target, child);
  tester.pumpWidget(visibility(true, 2));
  EXPECT_EQ(state->controller()->status(), tk::AnimationStatus::forward);
  EXPECT_NEAR(state->controller()->value(), mid, 1e-9);
  EXPECT_TRUE(tk::keysEqual(state->presentedChild()->key, tk::valueKey(2)));
  tester.pump(400ms);

  // Hidden again to the end: the child leaves the tree.
  tester.pumpWidget(visibility(false, 2));
  tester.pump(16ms);
  tester.pump(320ms);
  tester.pump(16ms);
  EXPECT_FALSE(state->includesChild());
  // Hiding one already at 0 drops the child at once.
  tester.pumpWidget(visibility(true, 2));
  tester.pumpWidget(visibility(false, 2));
  EXPECT_FALSE(state->includesChild());
}

bool hasValue(const tk::SemanticsNode& node, const QString& value) {
  if (node.value == value) return true;
  for (const auto& c : node.children)
    if (hasValue(c, value)) return true;
  return false;
}

TEST(AnimatedVisibilityTest, AHidingChildLeavesTheSemanticsTreeAtOnce) {
  tk::ViewTester tester(QSizeF(200, 100));
  auto pump = [&](bool visible) {
    tester.pumpWidget(tk::make<AnimatedVisibility>(visible, _VisibilityMotion::sidebar,
                                                   tk::make<LinearProgressIndicator>(0.5, Qt::gray)));
  };
  pump(true);
  EXPECT_TRUE(hasValue(tk::buildSemanticsTree(tester.view().renderView()), QStringLiteral("50%")));
  pump(false);
  tester.pump(16ms);
  EXPECT_TRUE(tester.findState<_AnimatedVisibilityState>()->includesChild());  // still animating out
  EXPECT_FALSE(hasValue(tk::buildSemanticsTree(tester.view().renderView()), QStringLiteral("50%")));
}

}  // namespace
}  // namespace tavik
