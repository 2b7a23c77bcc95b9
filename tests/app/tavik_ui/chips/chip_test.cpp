// Chips and the cap-centred text of tags.
#include "../buttons/button_fixture.h"

#include "app/tavik_ui/chips/chip.h"
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/text.h"

namespace tavik {
namespace {

using ChipTest = ControlFixture;

// Font size 11 in a 14-pixel line box: the cap band (7.7 at scale 1) is centred, so the
// baseline sits at (14 + cap) / 2.
TEST_F(ChipTest, CapCentringPlacesTheBaselineByTheScaledCapHeight) {
  for (const double scale : {1.0, 2.0}) {
    setTextScale(scale);
    tk::TextStyle style;
    style.fontSize = 11;
    // Line height is a multiple of the font size: 14 / 11 times 11 gives the 14-pixel box.
    style.height = 14.0 / 11;
    auto text = tk::make<tk::Text>(QStringLiteral("Tag"), style);
    pump(tk::make<_CapCentered>(11, text));
    auto* capped = dynamic_cast<_RenderCapCentered*>(tester.findWidget<_CapCentered>()->renderObject());
    ASSERT_TRUE(capped);
    // Cap height is taken as 0.7 of the scaled font size: 7.7 at scale 1 and 15.4 at scale 2.
    const double cap = 11 * scale * 0.7;
    EXPECT_NEAR(capped->capHeight(), cap, 1e-9);
    // The measured height goes into the formula, because the laid-out line may differ a little
    // from 14 * scale.
    const double height = capped->size().height();
    EXPECT_NEAR(height, 14 * scale, 0.5);
    EXPECT_NEAR(*capped->getDistanceToBaseline(), (height + cap) / 2, 1e-6);
    // A fixed number beside the formula: (14 + 7.7) / 2 = 10.85.
    if (scale == 1) {
      EXPECT_NEAR(*capped->getDistanceToBaseline(), 10.85, 0.3);
    }
  }
}

// The sized box forces 30 by 20 on the empty widget. Pumped again without it, nothing sets a
// minimum and the size falls to zero; the tree has changed by then, so the render object is looked
// up anew.
TEST_F(ChipTest, CapCentringWithoutAChildIsAsSmallAsAllowed) {
  pump(tk::make<tk::SizedBox>(30, 20, tk::make<_CapCentered>(11, nullptr)));
  auto* capped = dynamic_cast<_RenderCapCentered*>(tester.findWidget<_CapCentered>()->renderObject());
  EXPECT_EQ(capped->size(), QSizeF(30, 20)) << "tight constraints";
  EXPECT_FALSE(capped->getDistanceToBaseline(true)) << "no baseline of its own";
  pump(tk::make<_CapCentered>(11, nullptr));
  capped = dynamic_cast<_RenderCapCentered*>(tester.findWidget<_CapCentered>()->renderObject());
  EXPECT_EQ(capped->size(), QSizeF(0, 0));
}

TEST_F(ChipTest, TonalChipsArePlainTagsUnlessPressable) {
  const QColor bg(0xDD, 0xEE, 0xFF), fg(0x11, 0x22, 0x33);
  pump(tk::make<TonalChip>(QStringLiteral("HTTP"), bg, fg));
  EXPECT_FALSE(tester.findWidget<PressSurface>()) << "no focus, hover or ink";
  double reserved = 0;
  // widthOf needs a context, so the width is measured in the same builder that makes the chip.
  pump(tk::make<tk::Builder>([&](tk::BuildContext& c) -> tk::WidgetRef {
    reserved = TonalChip::widthOf(c, QStringLiteral("HTTP"));
    // The callback is what makes this chip pressable and gives it the surface that the checks
    // below read.
    return tk::make<TonalChip>(QStringLiteral("HTTP"), bg, fg, count);
  }));
  EXPECT_NEAR(render().size().width(), reserved, 1e-6) << "widthOf reserves what the chip takes";
  EXPECT_EQ(surface().inkColor, fg);
  tk::PointerTester mouse(tester);
  mouse.tap(centreOf());
  tester.pumpAndSettle();
  EXPECT_EQ(presses, 1);
}

// The cross keeps its full 16 by 16 within the 120 limit, so it is the label that gives way. The
// tap lands on the middle of the chip and not on the cross, and still fires the callback.
TEST_F(ChipTest, AKeywordChipIsSectionTallAndCutsALongLabelBeforeTheCross) {
  pump(tk::make<tk::SizedBox>(120, std::nullopt, tk::make<Chip>(QStringLiteral("a keyword far too long for the chip"), count)));
  EXPECT_EQ(render().size().height(), 36);
  EXPECT_LE(render().size().width(), 120);
  auto* cross = tester.findWidget<GlyphIcon>();
  ASSERT_TRUE(cross);
  EXPECT_EQ(dynamic_cast<tk::RenderBox*>(cross->renderObject())->size(), QSizeF(16, 16));
  tk::PointerTester mouse(tester);
  mouse.tap(centreOf());
  tester.pumpAndSettle();
  EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace tavik
