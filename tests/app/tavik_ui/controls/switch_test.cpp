// The switch: tap, drag and keys through the testers, its thumb geometry and its settling.
#include "../buttons/button_fixture.h"

#include "app/tavik_ui/controls/control_semantics.h"
#include "app/tavik_ui/controls/switch.h"
#include "toolkit/widgets/directionality.h"

namespace tavik {
namespace {

// The centre moves over 20 pixels, the track's width of 52 less its height of 32, starting 16 in
// from the edge. The last case puts it at 20 + 20 * 1.05 = 41, beyond the resting place at 40,
// while the size stays 24 by 24. With 1 in the third column the thumb is 16 larger both ways, and
// right-to-left measures from the right edge at 56.
TEST(SwitchGeometryTest, ThumbSizeByTravelAndPress) {
  const QRectF track(4, 4, 52, 32);
  struct Case {
    double t, p, k;
    bool rtl;
    QSizeF size;
    double centreX;
  } cases[] = {
      {0, 0, 0, false, QSizeF(24, 24), 4 + 16},      {0.5, 0.5, 0, false, QSizeF(34, 22), 4 + 16 + 10},
      {0, 0, 1, false, QSizeF(40, 40), 4 + 16},      {0.5, 0.5, 1, false, QSizeF(50, 38), 30},
      {1, 1, 0, false, QSizeF(24, 24), 4 + 16 + 20}, {0, 0, 0, true, QSizeF(24, 24), 56 - 16},
      {1, 1.05, 0, false, QSizeF(24, 24), 41},  // past the end while overshooting
  };
  for (const Case& c : cases) {
    const QRectF thumb = Switch::_thumbIn(track, c.t, c.p, c.k, c.rtl);
    EXPECT_NEAR(thumb.width(), c.size.width(), 1e-9);
    EXPECT_NEAR(thumb.height(), c.size.height(), 1e-9);
    EXPECT_NEAR(thumb.center().x(), c.centreX, 1e-9);
    EXPECT_NEAR(thumb.center().y(), track.center().y(), 1e-9);
  }
}

// Stands in for the switch's owner: a request changes `value` here, but the switch sees it only
// after rebuild(). The gap between the two lets tests look at the state before the owner answers.
class SwitchTest : public ControlFixture {
 protected:
  // A switch whose owner takes every change (unless `ignores`).
  void pumpSwitch(bool enabled = true, tk::TextDirection direction = tk::TextDirection::ltr) {
    auto s = tk::make<Switch>(value, enabled ? std::function<void(bool)>([this](bool v) {
      changes.push_back(v);
      if (!ignores) value = v;
    }) : nullptr, QStringLiteral("Wi-Fi"));
    pump(tk::make<tk::Directionality>(direction, s));
    // Kept so that rebuild() and thumb() use the direction the switch was last pumped with.
    this->direction = direction;
  }
  void rebuild() { pumpSwitch(true, direction); }
  _SwitchState* state() { return tester.findState<_SwitchState>(); }
  tk::RenderBox* box() { return dynamic_cast<tk::RenderBox*>(state()->context().findRenderObject()); }
  QPointF centre() { return box()->localToGlobal(QPointF(box()->size().width() / 2, box()->size().height() / 2)); }
  // Takes the place from the look the state computes, so a press hits the thumb wherever it
  // stands, in either direction.
  QPointF thumb() {
    const SwitchLook look = state()->lookFor(box()->size(), theme->colorScheme, direction == tk::TextDirection::rtl);
    return box()->localToGlobal(look.thumb.center());
  }
  bool value = false, ignores = false;
  std::vector<bool> changes;
  tk::TextDirection direction = tk::TextDirection::ltr;
};

// travel() ends at exactly 1, while position() may run past it, so the overshoot is looked for in
// position().
TEST_F(SwitchTest, ATapFlipsOnceKeepsTheThumbSwollenThenSettlesWithAnOvershoot) {
  pumpSwitch();
  EXPECT_EQ(box()->size(), QSizeF(60, 40)) << "shrink-wrapped targets on the desktop";
  tk::PointerTester mouse(tester);
  mouse.tap(centre());
  EXPECT_EQ(changes, std::vector<bool>{true});
  rebuild();
  tester.pump(16ms);
  tester.pump(150ms);
  EXPECT_NEAR(state()->press(), 1, 1e-9) << "swollen while it crosses";
  double most = 0;
  // The overshoot is brief, so the highest position over 30 frames is kept instead of reading one
  // moment.
  for (int i = 0; i < 30; ++i) {
    tester.pump(16ms);
    most = std::max(most, state()->position());
  }
  EXPECT_GT(most, 1.0) << "overshoots the end";
  tester.pumpAndSettle();
  EXPECT_EQ(state()->travel(), 1);
  EXPECT_EQ(state()->press(), 0);
  EXPECT_EQ(changes.size(), 1u);
}

// Released at half travel or beyond counts as on; below as off. A drag never overshoots.
TEST_F(SwitchTest, ADragDecidesByTheSideTheThumbIsReleasedOn) {
  // Full travel is 20 pixels: 10 back leaves 0.5 and counts as on, 11 back leaves 0.45 and counts
  // as off. Off is the value the switch already has, so nothing is reported.
  struct Case {
    double back;  // pixels dragged back after crossing fully
    std::vector<bool> changes;
  } cases[] = {{10, {true}}, {11, {}}, {20, {}}};
  for (const Case& c : cases) {
    value = false;
    changes.clear();
    pumpSwitch();
    tk::PointerTester mouse(tester);
    const QPointF at = thumb();
    mouse.down(at);
    mouse.moveTo(at + QPointF(30, 0));
    mouse.moveTo(at + QPointF(60, 0));  // clamped at full travel
    tester.pump(16ms);
    EXPECT_TRUE(state()->dragging());
    EXPECT_EQ(state()->travel(), 1);
    mouse.moveTo(at + QPointF(60 - c.back, 0));
    // The way back counts from the clamped end, not from where the drag began. The pointer is
    // still 50 pixels from its start after moving 10 back, yet the travel is already 0.5.
    EXPECT_NEAR(state()->travel(), 1 - c.back / 20, 1e-9);
    mouse.up();
    EXPECT_EQ(changes, c.changes) << "back " << c.back;
    rebuild();
    double most = 0;
    for (int i = 0; i < 40; ++i) {
      tester.pump(16ms);
      most = std::max(most, state()->position());
    }
    EXPECT_LE(most, 1.0) << "the settle after a drag runs linearly";
    EXPECT_EQ(state()->travel(), value ? 1 : 0);
    // Removes the switch, so the next case starts with a new state at rest.
    pump(tk::make<tk::SizedBox>(1, 1));
  }
}

// The drag ends on the on side and asks for true, but the owner keeps false and does not rebuild.
// The thumb must then find its way back without any new widget.
TEST_F(SwitchTest, AFlipTheOwnerIgnoresReturnsTheThumbAfterTheNextFrame) {
  ignores = true;
  pumpSwitch();
  tk::PointerTester mouse(tester);
  const QPointF at = thumb();
  mouse.down(at);
  mouse.moveTo(at + QPointF(40, 0));
  mouse.moveTo(at + QPointF(60, 0));
  mouse.up();
  EXPECT_EQ(changes, std::vector<bool>{true});
  tester.pumpAndSettle();
  EXPECT_EQ(state()->travel(), 0) << "back on the side of the unchanged value";
}

// Off rests right of the centre, so a drag to the left has to ask for true.
TEST_F(SwitchTest, RightToLeftPutsOnAtTheLeft) {
  pumpSwitch(true, tk::TextDirection::rtl);
  const QPointF off = thumb();
  EXPECT_GT(off.x(), centre().x());
  tk::PointerTester mouse(tester);
  mouse.drag(off, QPointF(-40, 0), 4);
  EXPECT_EQ(changes, std::vector<bool>{true});
}

TEST_F(SwitchTest, KeysFlipAndShowTheRingAndAProgrammaticChangeSwellsOnlyWhenEnabled) {
  pumpSwitch();
  key(Qt::Key_Tab);
  tester.pump();
  EXPECT_TRUE(state()->showsFocus());
  key(Qt::Key_Space);
  key(Qt::Key_Return);
  // Both keys negate the value the switch was built with, which is still false, so the second
  // request is true again and not false.
  EXPECT_EQ(changes, (std::vector<bool>{true, true})) << "the owner has not rebuilt between the two";
  tk::FocusManager::instance().primaryFocus()->unfocus();

  // The owner turns it on while the thumb rests off: it swells while crossing.
  value = true;
  rebuild();
  tester.pump(16ms);
  tester.pump(100ms);
  EXPECT_GT(state()->press(), 0);
  tester.pumpAndSettle();
  // The switch is turned off and disabled in the same rebuild, so the thumb still has to cross,
  // but without swelling.
  value = false;
  pumpSwitch(false);
  tester.pump(16ms);
  tester.pump(100ms);
  EXPECT_EQ(state()->press(), 0) << "disabled: no swell";
}

// The drag starts on the thumb itself, so the silence comes from the disabled state and not from a
// missed target.
TEST_F(SwitchTest, ADisabledSwitchIgnoresEverythingAndShowsTheDisabledColours) {
  pumpSwitch(false);
  tk::PointerTester mouse(tester);
  mouse.tap(centre());
  mouse.drag(thumb(), QPointF(40, 0), 4);
  key(Qt::Key_Tab);
  key(Qt::Key_Space);
  tester.pumpAndSettle();
  EXPECT_TRUE(changes.empty());
  const SwitchLook look = state()->lookFor(box()->size(), theme->colorScheme, false);
  EXPECT_EQ(look.trackColor, alpha(theme->colorScheme.surfaceContainerHighest, 0.12));
  // Accessibility still gets the label while the switch is disabled; only the enabled flag
  // changes.
  auto* semantics = dynamic_cast<RenderControlSemantics*>(tester.findWidget<ControlSemantics>()->renderObject());
  EXPECT_FALSE(semantics->data().isEnabled);
  EXPECT_EQ(semantics->data().label, QStringLiteral("Wi-Fi"));
}

}  // namespace
}  // namespace tavik
