// The selection marks' glyph size and colours, as built and as painted.
#include "app/tavik_ui/icons/glyph_painter.h"
#include "app/tavik_ui/press/card_surface.h"
#include "app/tavik_ui/selection/selection_colour.h"
#include "app/tavik_ui/selection/selection_mark.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

// Gives the first glyph icon in the tree, or null if there is none. The widget belongs to the
// tree, so the pointer is good only while that tree is mounted.
const GlyphIcon* iconIn(tk::ViewTester& tester) {
  tk::Element* e = tester.find([](tk::Element& x) { return dynamic_cast<const GlyphIcon*>(&x.widget()) != nullptr; });
  return e ? static_cast<const GlyphIcon*>(&e->widget()) : nullptr;
}

TEST(SelectionMarkTest, GlyphSizeAndColoursOfEachMark) {
  const ThemeDataRef theme = ThemeData::create();
  const ColorScheme& s = theme->colorScheme;
  struct Case {
    const char* name;
    tk::WidgetRef mark;
    double glyphSize;
    QColor glyph;
    std::optional<QColor> disc;  // painted at the centre
  };
  // The subtle badge's disc is the primary colour at 14% opacity, so what is painted depends on
  // the ground beneath it.
  QColor pale = s.primary;
  pale.setAlphaF(0.14f);
  const Case cases[] = {
      {"check", tk::make<SelectionCheck>(), 24, s.primary, std::nullopt},
      {"standard badge", SelectionBadge::standard(), 16, s.onPrimary, s.primary},
      {"subtle badge", tk::make<SelectionBadge>(30, selectionCheckGlyph(), true), 24, s.primary, pale},
  };
  for (const Case& c : cases) {
    // A new view for each case, so no icon of the mark before can be found.
    tk::ViewTester tester(QSizeF(60, 60));
    tester.pumpWidget(tk::make<Theme>(theme, tk::ColoredBox(Qt::white, tk::make<tk::Center>(c.mark))));
    const GlyphIcon* icon = iconIn(tester);
    ASSERT_TRUE(icon) << c.name;
    EXPECT_EQ(icon->size, c.glyphSize) << c.name;
    EXPECT_EQ(icon->fill, 1.0) << c.name;
    EXPECT_EQ(icon->color, c.glyph) << c.name;
    if (!c.disc) continue;
    // 2 inside the disc's top edge, above the check: the disc over white.
    const double size = c.glyphSize + 6;
    // The disc is 6 wider than its glyph and centred at 30. The standard badge is 22 wide, so the
    // point is at 30 - 11 + 2 = 21; the subtle one is 30 wide, which gives 17.
    const QColor at = tester.render().pixelColor(30, int(30 - size / 2 + 2));
    // Blending over white gives the colour on screen. For the opaque primary it changes nothing.
    const QColor expected = alphaBlend(*c.disc, Qt::white);
    EXPECT_NEAR(at.red(), expected.red(), 3) << c.name;
    EXPECT_NEAR(at.blue(), expected.blue(), 3) << c.name;
  }
}

TEST(SelectionColourTest, PrimaryAtTheBrightnessOpacity) {
  for (const auto& [b, alpha] : {std::pair{tk::Brightness::light, 0.2}, std::pair{tk::Brightness::dark, 0.35}}) {
    const ColorScheme s = ThemeData::create({.brightness = b})->colorScheme;
    const QColor c = textSelectionColorOf(s);
    // rgb() leaves out the opacity, so this compares the hue alone and the next line the alpha,
    // with room for rounding.
    EXPECT_EQ(c.rgb(), s.primary.rgb());
    EXPECT_NEAR(c.alphaF(), alpha, 0.01);
  }
}

}  // namespace
}  // namespace tavik
