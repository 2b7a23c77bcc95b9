// The raw tooltip: where its bubble goes, and when it shows and hides for a mouse and a finger.
#include "toolkit/navigation/raw_tooltip.h"
#include "toolkit/rendering/semantics.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

using namespace tk;
using namespace std::chrono_literals;

namespace {

// `target` is the point the bubble is centred on and `expected` the bubble's top-left corner.
struct PlacementCase {
  const char* name;
  QPointF target;
  QSizeF bubble;
  bool preferBelow;
  QPointF expected;
};

// Found by GoogleTest through the type's namespace, so failures print the case's name instead of
// its raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class TooltipPlacement : public ::testing::TestWithParam<PlacementCase> {};

// An overlay of 400 by 300, offset 24, margin 10.
TEST_P(TooltipPlacement, KeepsTheBubbleInsideTheOverlayBesideItsTarget) {
  const PlacementCase& c = GetParam();
  EXPECT_EQ(tooltipPositionFor(QSizeF(400, 300), c.bubble, c.target, 24, c.preferBelow, 10), c.expected);
}

// Below, a 60 by 20 bubble for (200, 100) starts at x = 200 - 30 = 170 and y = 100 + 24 = 124;
// above, at y = 100 - 24 - 20 = 56. At y = 280 the lower side would end at 324, past 300, so it
// flips to 236. At x = 398 the left edge is held to 400 - 10 - 60 = 330. A width of 390 leaves no
// room for two margins and is centred at 5.
INSTANTIATE_TEST_SUITE_P(
    Edges, TooltipPlacement,
    ::testing::Values(PlacementCase{"belowInTheMiddle", {200, 100}, {60, 20}, true, {170, 124}},
                      PlacementCase{"aboveWhenPreferred", {200, 100}, {60, 20}, false, {170, 56}},
                      PlacementCase{"aboveNearTheBottom", {200, 280}, {60, 20}, true, {170, 236}},
                      PlacementCase{"belowNearTheTopThoughAbovePreferred", {200, 20}, {60, 20}, false, {170, 44}},
                      PlacementCase{"leftEdgeKeepsTheMargin", {5, 100}, {60, 20}, true, {10, 124}},
                      PlacementCase{"rightEdgeKeepsTheMargin", {398, 100}, {60, 20}, true, {330, 124}},
                      PlacementCase{"tooWideIsCentred", {50, 100}, {390, 20}, true, {5, 124}},
                      // Fits neither side: below as preferred, pulled up to stay inside.
                      PlacementCase{"tallerThanBothSides", {200, 150}, {60, 200}, true, {170, 90}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each pump is one frame: an animation started by an event moves from the frame after it.
class RawTooltipFixture : public ::testing::Test {
 protected:
  // A 40 by 40 target at (100, 100) in an overlay filling the view.
  void show(std::function<void(RawTooltip&)> configure = {}) {
    auto tip = make<RawTooltip>([](BuildContext&) -> WidgetRef { return make<SizedBox>(60.0, 20.0, nullptr, bubbleKey); },
                                make<SizedBox>(40.0, 40.0));
    tip->semanticsTooltip = "Refresh";
    // Runs before the widget is mounted, so the state starts out with the test's settings.
    if (configure) configure(*tip);
    auto placed = make<Positioned>(tip);
    placed->left = placed->top = 100.0;
    // `withTarget` is read on each build, so a test can drop the target by clearing it and marking
    // the page for rebuild.
    page = std::make_shared<OverlayEntry>([this, placed](BuildContext&) -> WidgetRef {
      return make<Stack>(withTarget ? std::vector<WidgetRef>{placed} : std::vector<WidgetRef>{});
    });
    // A new overlay each time: an overlay reads its entries only when it starts.
    tester.pumpWidget(make<Overlay>(std::vector<OverlayEntryRef>{page}, std::make_shared<UniqueKey>()));
    // Looked up again after each mount, because the new overlay brings a new state and the earlier
    // pointer no longer counts.
    state = tester.findState<RawTooltipState>();
  }
  // Null while no bubble is in the tree, which the tests use as their check for its absence.
  RenderBox* bubble() const { return tester.renderBoxOf(bubbleKey); }
  double opacity() const { return state->controller()->value(); }

  static inline const KeyRef bubbleKey = std::make_shared<UniqueKey>();
  ViewTester tester{QSizeF(400, 300)};
  OverlayEntryRef page;
  bool withTarget = true;
  RawTooltipState* state = nullptr;
};

TEST_F(RawTooltipFixture, HoverShowsAtOnceAndHidesAShortWhileAfterLeaving) {
  show();
  EXPECT_FALSE(state->isShowing());
  tester.hover({120, 120});
  // This frame starts the fade; the two 75 ms pumps after it take the opacity to a half and then
  // to 1.
  tester.pump();
  ASSERT_TRUE(state->isShowing());
  ASSERT_TRUE(bubble());
  // Centred under the target's centre, 24 below it.
  EXPECT_EQ(bubble()->localToGlobal({}), QPointF(90, 144));
  tester.pump(75ms);
  EXPECT_NEAR(opacity(), 0.5, 0.01);
  tester.pump(75ms);
  EXPECT_EQ(opacity(), 1.0);

  tester.hover({300, 250});
  tester.pump(99ms);
  EXPECT_EQ(opacity(), 1.0);
  // Completes the 100 ms exit delay, and the fade-out begins with this frame. The next two pumps
  // let it run out and the bubble leave the tree.
  tester.pump(1ms);
  tester.pump(75ms);
  tester.pump(16ms);
  EXPECT_FALSE(state->isShowing());
  EXPECT_FALSE(bubble());
}

TEST_F(RawTooltipFixture, ComingBackBeforeTheExitDelayKeepsTheBubble) {
  show();
  tester.hover({120, 120});
  tester.pump(200ms);
  tester.hover({300, 250});
  tester.pump(50ms);
  tester.hover({110, 110});
  tester.pumpAndSettle();
  // Far longer than the exit delay, so a hide still pending from the first leave would show up
  // here.
  tester.pump(500ms);
  EXPECT_TRUE(state->isShowing());
  EXPECT_EQ(opacity(), 1.0);
}

TEST_F(RawTooltipFixture, AWaitBeforeShowingIsCancelledByLeaving) {
  show([](RawTooltip& t) { t.waitDuration = 500ms; });
  tester.hover({120, 120});
  tester.pump(499ms);
  EXPECT_FALSE(state->isShowing());
  tester.hover({300, 250});
  // Runs well past the moment the first wait would have ended, so a wait that was not cancelled
  // would show the bubble.
  tester.pump(1s);
  EXPECT_FALSE(state->isShowing());
  tester.hover({120, 120});
  // The second hover has to wait its full 500 ms; nothing carries over from the 499 ms before.
  tester.pump(500ms);
  EXPECT_TRUE(state->isShowing());
}

TEST_F(RawTooltipFixture, AMouseClickHidesTheBubble) {
  show();
  tester.hover({120, 120});
  tester.pump(200ms);
  PointerTester mouse(tester);
  // The pointer is still over the target, so it is the press that hides the bubble, not the exit
  // delay.
  mouse.down({120, 120});
  tester.pump(100ms);
  EXPECT_FALSE(state->isShowing());
  mouse.up();
}

TEST_F(RawTooltipFixture, ALongPressShowsTheBubbleUntilAWhileAfterTheFingerLifts) {
  show();
  PointerTester finger(tester, PointerDeviceKind::touch);
  finger.down({120, 120});
  tester.pump(499ms);
  EXPECT_FALSE(state->isShowing());
  // Brings the press to 500 ms, the point at which it counts as long.
  tester.pump(1ms);
  EXPECT_TRUE(state->isShowing());
  tester.pump(2s);  // held: stays
  EXPECT_TRUE(state->isShowing());
  finger.up();
  tester.pump(1499ms);
  EXPECT_EQ(opacity(), 1.0);
  // Reaches 1500 ms after the lift, when the fade-out starts; the 100 ms that follow are enough
  // for it to finish.
  tester.pump(1ms);
  tester.pump(100ms);
  EXPECT_FALSE(state->isShowing());
}

TEST_F(RawTooltipFixture, AShortTouchShowsNothingAndATapTriggerShowsOnTap) {
  show();
  PointerTester finger(tester, PointerDeviceKind::touch);
  finger.tap({120, 120});
  // Longer than the 500 ms of a long press, so a press timer left running after the finger lifted
  // would be caught.
  tester.pump(600ms);
  EXPECT_FALSE(state->isShowing());

  show([](RawTooltip& t) { t.triggerMode = TooltipTriggerMode::tap; });
  finger.tap({120, 120}, kPrimaryButton, 50ms);
  tester.pump(16ms);
  EXPECT_TRUE(state->isShowing());
}

TEST_F(RawTooltipFixture, TellsAccessibilityItsMessage) {
  show();
  tester.pump();
  const SemanticsNode tree = buildSemanticsTree(tester.view().renderView());
  // A std::function rather than `auto`, because the lambda calls itself by name while searching
  // the tree depth first. The pointer has not hovered, so the hint must be there without the
  // bubble.
  std::function<bool(const SemanticsNode&)> hasHint = [&](const SemanticsNode& n) {
    if (n.hint == "Refresh") return true;
    for (const auto& c : n.children)
      if (hasHint(c)) return true;
    return false;
  };
  EXPECT_TRUE(hasHint(tree));
}

TEST_F(RawTooltipFixture, RemovingTheTargetTakesTheBubbleAlong) {
  show();
  tester.hover({120, 120});
  tester.pump(200ms);
  ASSERT_TRUE(bubble());
  withTarget = false;
  // Changing the flag rebuilds nothing by itself; the entry has to be marked for its builder to
  // read it again.
  page->markNeedsBuild();
  tester.pump(16ms);
  EXPECT_FALSE(bubble());
  // Searches the tree afresh, since the stored `state` pointer must not be used once the target is
  // gone.
  EXPECT_FALSE(tester.findState<RawTooltipState>());
}

}  // namespace
