// The outbound card's start toggle under glass: the pane takes the fill's place, cut to the
// morphing outline, and follows the press; without glass the painter fills the shape.
#include <gtest/gtest.h>

#include "app/features/dashboard/ui/current_outbound_toggle.h"
#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/glass/glass_scope.h"
#include "tests/app/features/dashboard_ui/dashboard_kit_fixture.h"

namespace ov {
namespace {

// Mounts the start toggle under a glass mode and searches the widget tree for the painter and the
// glass pane that draw it. One test compares the two with glass off and on, the other follows a
// press from down to release. Both finders return pointers into the current widgets, or null when
// there is none, so they are called again after frames that may rebuild the toggle.
class StartToggleTest : public DashboardViewFixture {
 protected:
  const _MorphPainter* painter() {
    tk::Element* e = tester.find([](tk::Element& x) {
      const auto* paint = dynamic_cast<const tk::CustomPaint*>(&x.widget());
      // Other widgets may use CustomPaint too, so the painter's own type decides.
      return paint && dynamic_cast<const _MorphPainter*>(paint->painter.get());
    });
    return e ? static_cast<const _MorphPainter*>(static_cast<const tk::CustomPaint&>(e->widget()).painter.get()) : nullptr;
  }
  const tavik::LiquidGlass* pane() {
    tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<const tavik::LiquidGlass*>(&x.widget()) != nullptr; });
    return e ? static_cast<const tavik::LiquidGlass*>(&e->widget()) : nullptr;
  }
};

TEST_F(StartToggleTest, GlassTakesTheFillsPlaceCutToTheOutline) {
  const struct {
    tavik::LiquidGlassMode mode;
    bool glass;
  } cases[] = {{tavik::LiquidGlassMode::none, false}, {tavik::LiquidGlassMode::standard, true}};
  for (const auto& c : cases) {
    show(tavik::LiquidGlassScope::forMode(c.mode, tk::make<_StartToggle>(64, true, false, false)));
    const _MorphPainter* p = painter();
    ASSERT_NE(p, nullptr);
    // The fill is set exactly when there is no glass, so the shape is not painted twice.
    EXPECT_EQ(p->fill.has_value(), !c.glass) << int(c.mode);
    EXPECT_EQ(p->shadow.alpha() > 0, true) << "the coloured shadow stays, outside the shape";
    const tavik::LiquidGlass* glass = pane();
    ASSERT_EQ(glass != nullptr, c.glass) << int(c.mode);
    if (!glass) continue;
    ASSERT_TRUE(glass->clipper);
    // Stopped: a circle of the toggle's box.
    const QPainterPath outline = glass->clipper(QSizeF(64, 64));
    EXPECT_NEAR(outline.boundingRect().width(), 64, 1);
    EXPECT_TRUE(outline.contains(QPointF(32, 32)));
    // The circle has its centre at (32, 32) and radius 32. The point (2, 2) is about 42 away from
    // the centre, so it lies in the box but outside the circle.
    EXPECT_FALSE(outline.contains(QPointF(2, 2))) << "cut to the round outline, not the box";
    EXPECT_FALSE(glass->pressed);
  }
}

TEST_F(StartToggleTest, TheGlassPaneIsPressedWhileTheToggleIs) {
  show(tavik::LiquidGlassScope::forMode(tavik::LiquidGlassMode::standard, tk::make<_StartToggle>(64, true, false, false)));
  const tk::SemanticsNode t = tree();
  const tk::SemanticsNode* button = t.find([](const tk::SemanticsNode& n) { return n.isButton && n.label == "Start"; });
  ASSERT_NE(button, nullptr);
  pointer.down(button->rect.center());
  tester.pump(std::chrono::milliseconds(16));
  ASSERT_NE(pane(), nullptr);
  // Looked up after the frame, because the press reaches the pane through a rebuild.
  EXPECT_TRUE(pane()->pressed);
  // Slid off and let go: the press ends without toggling.
  pointer.moveTo(QPointF(-200, -200));
  // The pointer is outside the toggle by now, so the release is not a tap.
  pointer.up();
  tester.pumpAndSettle();
  EXPECT_FALSE(pane()->pressed);
}

}  // namespace
}  // namespace ov
