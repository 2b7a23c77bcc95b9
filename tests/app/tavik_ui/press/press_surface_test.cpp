/*
 * Follows a press through PressSurface from pointer or key input to the press value, the pressed
 * state and the callback. Most tests pump a fixture surface, send input, advance the manual clock
 * and read PressSurfaceState. They cover when a press appears, how each look ends it, who wins a
 * contested pointer, and what disabling, rebuilding or switching animations off does midway. Time
 * moves only when a test pumps, so a frame is often pumped first to give an animation its start
 * time.
 */
#include "press_fixture.h"

#include "app/tavik_ui/surface/focus_ring.h"
#include "toolkit/animation/tween.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/gesture_detector.h"

namespace tavik {
namespace {

using PressSurfaceTest = PressFixture;

TEST_F(PressSurfaceTest, TintPressShowsAtPointerDownAndFadesAfterTheTap) {
  pump(surface(PressLook::tint));
  tk::PointerTester mouse(tester);
  mouse.down(centre());
  tester.pump();
  EXPECT_EQ(state()->pressValue(), 1.0) << "shown in full at once outside a scroll view";
  EXPECT_TRUE(pressed());
  EXPECT_TRUE(render()->tinting());
  mouse.up();
  tester.pump();
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(pressed()) << "pressed until the 250 ms fade ends";
  // Half of the 250 ms fade, counted from the frame above; the 140 ms further down bring the total
  // to 265 and end it.
  tester.pump(125ms);
  EXPECT_GT(state()->pressValue(), 0.0);
  EXPECT_LT(state()->pressValue(), 1.0);
  tester.pump(140ms);
  EXPECT_EQ(state()->pressValue(), 0.0);
  EXPECT_FALSE(pressed());
  tester.pump();
  EXPECT_FALSE(render()->tinting()) << "painted directly again at 0";
}

TEST_F(PressSurfaceTest, InkStartsAtPointerDownForAMouseAndAtTapDownForTouch) {
  pump(surface(PressLook::ink));
  {
    tk::PointerTester mouse(tester);
    mouse.down(centre());
    tester.pump();  // a ticker's time starts at the first frame after its start
    tester.pump(100ms);
    // The bounds are wide on purpose, so the check shows a fade in progress without fixing its
    // easing.
    EXPECT_GT(state()->pressValue(), 0.3) << "the mouse fades the ink in from pointer-down";
    EXPECT_LT(state()->pressValue(), 0.7);
    mouse.up();
    tester.pumpAndSettle();
  }
  EXPECT_EQ(presses, 1);
  tk::PointerTester touch(tester, tk::PointerDeviceKind::touch);
  // Touch uses its own pointer id, separate from the mouse's earlier one.
  touch.down(centre(), tk::kPrimaryButton, 2);
  tester.pump(50ms);
  EXPECT_EQ(state()->pressValue(), 0.0) << "touch waits for the recognizer's tap down";
  tester.pump(150ms);
  // The tap down has only just started the fade, so one more frame is needed before its value
  // rises above 0.
  tester.pump(16ms);
  EXPECT_GT(state()->pressValue(), 0.0);
  touch.up(2);
  tester.pumpAndSettle();
  EXPECT_EQ(presses, 2);
  EXPECT_FALSE(pressed());
}

TEST_F(PressSurfaceTest, InsideAScrollingListThePressWaits150Ms) {
  auto list = tk::make<tk::ListView>(
      [this](tk::BuildContext&, int i) -> tk::WidgetRef {
        if (i == 0) return surface(PressLook::tint);
        return tk::make<tk::SizedBox>(100, 100);
      },
      20);
  // Pumped without the fixture's pump(), whose Center is not wanted here; the list is meant to
  // fill the view.
  tester.pumpWidget(tk::make<Theme>(theme, list));
  tk::PointerTester mouse(tester);
  // A quick tap calls onPressed without ever showing the press.
  mouse.down(centre());
  // Within the 150 ms delay, so the press is recorded as pending but not shown.
  tester.pump(50ms);
  EXPECT_EQ(state()->pressValue(), 0.0);
  EXPECT_TRUE(state()->pressPending());
  mouse.up();
  tester.pump();
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(state()->pressPending());
  EXPECT_EQ(state()->pressValue(), 0.0);
  tester.pumpAndSettle();
  // Held, it shows once the delay passes.
  mouse.down(centre());
  // 10 ms past the delay; a tint then appears in full rather than fading in.
  tester.pump(160ms);
  EXPECT_EQ(state()->pressValue(), 1.0);
  mouse.up();
  tester.pumpAndSettle();
  // A drag that scrolls wins the pointer: no press is ever shown and nothing is called.
  const int before = presses;
  // Moves far enough for the list's drag to take the pointer from the tap, so the count stays at
  // the value saved above.
  mouse.drag(centre(), QPointF(0, -80), 4);
  tester.pumpAndSettle();
  EXPECT_EQ(presses, before);
  EXPECT_FALSE(pressed());
}

TEST_F(PressSurfaceTest, ASecondPointerChangesNothing) {
  pump(surface(PressLook::tint));
  tk::PointerTester touch(tester, tk::PointerDeviceKind::touch);
  touch.down(centre(), tk::kPrimaryButton, 1);
  tester.pump();
  // Lands on the same surface while the first pointer holds it. Lifting it must neither activate
  // the surface nor end the first pointer's press.
  touch.down(centre() + QPointF(10, 0), tk::kPrimaryButton, 2);
  touch.up(2);
  tester.pump();
  EXPECT_EQ(presses, 0);
  EXPECT_EQ(state()->pressValue(), 1.0);
  touch.up(1);
  tester.pumpAndSettle();
  EXPECT_EQ(presses, 1);
}

// How each look ends a press: a cancel of tint drops it at once, ink fades it, none drops it.
TEST_F(PressSurfaceTest, ReleaseAndCancelByLook) {
  // animates tells whether the press is still partly visible a frame after it ends; if not, both
  // the value and the pressed state must be gone by then.
  struct Case {
    PressLook look;
    bool cancel;
    bool animates;
  } cases[] = {
      {PressLook::tint, false, true}, {PressLook::tint, true, false}, {PressLook::ink, false, true},
      {PressLook::ink, true, true},   {PressLook::none, false, false}, {PressLook::none, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.look) * 2 + c.cancel);
    // Replacing the tree first unmounts the previous surface, so each row starts with a fresh
    // state.
    pump(tk::make<tk::SizedBox>(1, 1));
    pump(surface(c.look));
    tk::PointerTester mouse(tester);
    mouse.down(centre());
    tester.pump();
    tester.pump(300ms);
    if (c.look != PressLook::none) {
      ASSERT_EQ(state()->pressValue(), 1.0);
    }
    // Called on the state directly while the mouse is still down, so the result depends on the
    // look alone and not on how a gesture ended. The held pointer is cancelled at the end of the
    // row.
    if (c.cancel) state()->cancelPress();
    else state()->releasePress();
    tester.pump();
    tester.pump(16ms);
    if (c.animates) {
      EXPECT_GT(state()->pressValue(), 0.0);
      EXPECT_TRUE(pressed());
    } else {
      EXPECT_EQ(state()->pressValue(), 0.0);
      EXPECT_FALSE(pressed());
    }
    mouse.cancel();
    tester.pumpAndSettle();
    EXPECT_FALSE(pressed());
  }
}

TEST_F(PressSurfaceTest, ReleasingAPressNeverShownOnlyClearsThePressedState) {
  pump(surface(PressLook::tint));
  // Set by hand without any pointer, which leaves the press value at 0 and gives the release
  // nothing to fade.
  states.update(tk::WidgetState::pressed, true);
  state()->releasePress();
  EXPECT_FALSE(pressed());
  EXPECT_EQ(tester.view().renderView().layer() != nullptr, true);
  // A scheduled frame would mean that the release had started an animation or asked for a repaint.
  EXPECT_FALSE(tk::Scheduler::instance().hasScheduledFrame());
}

TEST_F(PressSurfaceTest, KeysActivateAFocusedSurfaceAndShowTheRingOnlyAfterAKey) {
  pump(surface(PressLook::tint));
  const ColorScheme scheme = theme->colorScheme;
  press(Qt::Key_Tab);
  EXPECT_TRUE(states.contains(tk::WidgetState::focused));
  EXPECT_EQ(state()->currentLook().side, focusRingSide(scheme)) << "Tab shows the ring";
  press(Qt::Key_Return);
  EXPECT_EQ(presses, 1);
  EXPECT_GT(state()->pressValue(), 0.0) << "a brief press fades out";
  // Lets the first press fade out completely, so the Space press starts from rest.
  tester.pumpAndSettle();
  EXPECT_EQ(state()->pressValue(), 0.0);
  press(Qt::Key_Space);
  EXPECT_EQ(presses, 2);
  tester.pumpAndSettle();

  // Pointer input hides the ring while focus stays; the next key shows it again.
  tk::FocusManager::instance().handlePointerDown();
  tester.pump();
  EXPECT_TRUE(states.contains(tk::WidgetState::focused));
  EXPECT_NE(state()->currentLook().side, focusRingSide(scheme));
  tester.pumpAndSettle();
  press(Qt::Key_Tab);
  press(Qt::Key_Tab);
  EXPECT_EQ(state()->currentLook().side, focusRingSide(scheme));
}

TEST_F(PressSurfaceTest, DisabledAndInertSurfacesTakeNoPressesAndReportDisabled) {
  struct Case {
    // Each row disables the surface in one way only: by a missing callback, or by inert while the
    // callback is still set.
    bool withCallback, inert;
  } cases[] = {{false, false}, {true, true}};
  for (const Case& c : cases) {
    auto s = surface(PressLook::tint);
    if (!c.withCallback) s->onPressed = nullptr;
    s->inert = c.inert;
    // Hover tracking is switched on so that a missing hovered state is due to the surface being
    // disabled.
    s->tracksHover = true;
    pump(s);
    EXPECT_TRUE(states.contains(tk::WidgetState::disabled));
    tk::PointerTester mouse(tester);
    mouse.hover(centre());
    mouse.tap(centre());
    tester.pumpAndSettle();
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(states.contains(tk::WidgetState::hovered));
    EXPECT_EQ(state()->pressValue(), 0.0);
    EXPECT_FALSE(render()->interactive());
    EXPECT_EQ(render()->mouseCursor(), tk::MouseCursor::basic);
    // Assistive technology must see the same thing as the pointer: a disabled element with no tap
    // action.
    tk::SemanticsConfiguration config;
    render()->describeSemanticsConfiguration(config);
    EXPECT_FALSE(config.isEnabled);
    EXPECT_FALSE(bool(config.onTap));
    press(Qt::Key_Tab);
    press(Qt::Key_Return);
    EXPECT_EQ(presses, 0);
    // Moves the pointer off the surface before the next row.
    mouse.hover(QPointF(1, 1));
  }
}

TEST_F(PressSurfaceTest, DisablingWhileHeldEndsThePress) {
  pump(surface(PressLook::tint));
  tk::PointerTester mouse(tester);
  mouse.down(centre());
  tester.pump();
  ASSERT_TRUE(pressed());
  // The new widget has the same key, so it updates the state that is holding the press instead of
  // replacing it.
  auto s = surface(PressLook::tint);
  s->inert = true;
  pump(s);
  EXPECT_EQ(state()->pressValue(), 0.0);
  EXPECT_FALSE(pressed());
  EXPECT_TRUE(states.contains(tk::WidgetState::disabled));
  // The pointer goes up only after the surface became inert, so this release must not count as a
  // tap.
  mouse.up();
  tester.pumpAndSettle();
  EXPECT_EQ(presses, 0);
}

TEST_F(PressSurfaceTest, AColourChangeMidTransitionContinuesFromTheColourOnScreen) {
  auto coloured = [this](QColor c) {
    auto s = surface();
    s->color = c;
    return s;
  };
  pump(coloured(Qt::red));
  // A new widget object with equal values; the look must be compared by value, or each rebuild
  // would start a transition.
  pump(coloured(Qt::red));
  EXPECT_EQ(state()->lookProgress(), 1.0) << "the same look starts no transition";
  pump(coloured(Qt::blue));
  tester.pump(100ms);
  const double t = state()->lookProgress();
  ASSERT_GT(t, 0.0);
  ASSERT_LT(t, 1.0);
  // The mix on screen at progress t: at 0.4 it would be about 0.6 red and 0.4 blue. The next
  // change must start from this mix and not from pure red or blue.
  const QColor onScreen = tk::lerpValue(QColor(Qt::red), QColor(Qt::blue), t);
  pump(coloured(Qt::green));
  const QColor from = state()->previousLook().fill;
  EXPECT_NEAR(from.redF(), onScreen.redF(), 0.01);
  EXPECT_NEAR(from.blueF(), onScreen.blueF(), 0.01);
  tester.pumpAndSettle();
  EXPECT_EQ(state()->lookProgress(), 1.0);
}

TEST_F(PressSurfaceTest, WithAnimationsDisabledEverythingHappensAtOnce) {
  auto data = tester.mediaData();
  data.disableAnimations = true;
  // Has to precede the pump, so the surface is built with animations already off.
  tester.setMediaData(data);
  pump(surface(PressLook::ink));
  tk::PointerTester mouse(tester);
  mouse.down(centre());
  tester.pump();
  // An ink press normally fades in, so full strength after a single frame shows that the fade was
  // skipped.
  EXPECT_EQ(state()->pressValue(), 1.0);
  mouse.up();
  tester.pump();
  EXPECT_EQ(state()->pressValue(), 0.0);
  EXPECT_FALSE(pressed());
  auto s = surface(PressLook::ink);
  s->color = Qt::blue;
  pump(s);
  tester.pump();
  EXPECT_EQ(state()->lookProgress(), 1.0);
}

}  // namespace
}  // namespace tavik

namespace tavik {
namespace {

TEST_F(PressSurfaceTest, ALongPressHeldAloneStillActivatesOnRelease) {
  pump(surface(PressLook::tint));
  tk::PointerTester mouse(tester);
  mouse.down(centre());
  tester.pump();
  // Longer than the hold that lets a long press win in the next test; with no competing gesture
  // the tap stays alive.
  tester.pump(800ms);
  EXPECT_EQ(state()->pressValue(), 1.0) << "the press stays shown while held";
  mouse.up();
  tester.pumpAndSettle();
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(pressed());
}

TEST_F(PressSurfaceTest, ALongPressWonByAnotherGestureEndsThePressWithoutActivation) {
  int longPresses = 0;
  // The detector wraps the surface, so its long press and the surface's tap compete for the same
  // pointer.
  auto outer = tk::make<tk::GestureDetector>(surface(PressLook::tint));
  outer->onLongPress = [&] { ++longPresses; };
  pump(outer);
  tk::PointerTester mouse(tester);
  mouse.down(centre());
  tester.pump();
  ASSERT_TRUE(pressed());
  tester.pump(600ms);  // past the long-press deadline: the arena rejects the tap
  EXPECT_EQ(longPresses, 1);
  EXPECT_EQ(state()->pressValue(), 0.0);
  EXPECT_FALSE(pressed());
  // The tap has already lost by now, so lifting the pointer activates nothing.
  mouse.up();
  tester.pumpAndSettle();
  EXPECT_EQ(presses, 0);
}

}  // namespace
}  // namespace tavik
