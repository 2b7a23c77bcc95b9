// The icon, filled, outlined and text buttons: their defaults, their paddings by text scale and
// their companions.
#include "button_fixture.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/icons/glyph_painter.h"

namespace tavik {
namespace {

using ButtonKindsTest = ControlFixture;

TEST_F(ButtonKindsTest, IconButtonColoursBySelectionFillAndEnabling) {
  const ColorScheme& s = theme->colorScheme;
  struct Case {
    // None stands for a button that is no toggle. That differs from false: the table expects an
    // unfilled button without a value in onSurfaceVariant.
    std::optional<bool> selected;
    bool filled, enabled;
    QColor foreground, fill;
  } cases[] = {
      {std::nullopt, false, true, s.onSurfaceVariant, QColor(0, 0, 0, 0)},
      {true, false, true, s.primary, QColor(0, 0, 0, 0)},  // no selected icon: the icon in primary
      {false, true, true, s.onPrimary, s.primary},
      {true, true, false, alpha(s.onSurface, 0.38), alpha(s.onSurface, 0.12)},
      {std::nullopt, false, false, alpha(s.onSurface, 0.38), QColor(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    // A null callback is what disables the button.
    auto b = tk::make<IconButton>(c.enabled ? count : nullptr, tk::make<tk::SizedBox>(24, 24, nullptr, tk::valueKey("icon")));
    b->isSelected = c.selected;
    b->filled = c.filled;
    pump(b);
    EXPECT_EQ(surface().foregroundColor, c.foreground);
    EXPECT_EQ(surface().color, c.fill);
    // The surface knows no third state, so a button without a value reads as not selected there.
    EXPECT_EQ(surface().selected, c.selected.value_or(false));
    EXPECT_TRUE(tester.findByKey(tk::valueKey("icon")));
  }
  auto b = tk::make<IconButton>(count, tk::make<tk::SizedBox>(24, 24, nullptr, tk::valueKey("icon")));
  // Given a selected icon, the selected button shows that one in place of the ordinary icon, where
  // the second row of the table had to recolour it.
  b->selectedIcon = tk::make<tk::SizedBox>(24, 24, nullptr, tk::valueKey("selected"));
  b->isSelected = true;
  pump(b);
  EXPECT_TRUE(tester.findByKey(tk::valueKey("selected")));
  EXPECT_FALSE(tester.findByKey(tk::valueKey("icon")));
}

// An ambient theme equal to the toolkit's defaults counts as not set, so the button keeps its own
// onSurfaceVariant instead of turning nearly black. A red theme of size 30 does win. For a
// disabled button red is ignored, and the size left out falls back to 24.
TEST_F(ButtonKindsTest, OnlyAnAmbientGlyphThemeThatDiffersFromTheDefaultsOverrides) {
  const ColorScheme& s = theme->colorScheme;
  struct Case {
    IconThemeData ambient;
    bool enabled;
    QColor foreground;
    double glyphSize;
  } cases[] = {
      {{QColor(0, 0, 0, 221), {}, 24.0, {}}, true, s.onSurfaceVariant, 24},  // the toolkit defaults
      {{QColor(Qt::red), {}, 30.0, {}}, true, QColor(Qt::red), 30},
      {{QColor(Qt::red), {}, {}, {}}, false, alpha(s.onSurface, 0.38), 24},  // no disabled colour: the defaults'
  };
  for (const Case& c : cases) {
    pump(tk::make<IconTheme>(c.ambient, tk::make<IconButton>(c.enabled ? count : nullptr, tk::make<tk::SizedBox>(24, 24))));
    EXPECT_EQ(surface().foregroundColor, c.foreground);
    EXPECT_EQ(surface().iconSize, c.glyphSize);
  }
}

// Filled and outlined buttons share one padding table, text buttons another; the padding
// shrinks as the text grows.
TEST_F(ButtonKindsTest, PaddingFollowsTheTextScale) {
  // Scales below 1 do not widen the padding: a plain filled button has 24 at both 0.8 and 1, then
  // 18 at 1.5. With a glyph the sides differ, as with 16 before the glyph and 24 after the label
  // at scale 1. Text buttons also have 8 above the content at scale 1, which is gone at 2.5.
  struct Case {
    LabelButtonKind kind;
    bool glyph;
    double scale;
    double left, top, right;  // the content's distance from the surface edges
  } cases[] = {
      {LabelButtonKind::filled, false, 0.8, 24, 0, 24},  {LabelButtonKind::filled, false, 1, 24, 0, 24},
      {LabelButtonKind::filled, false, 1.5, 18, 0, 18},  {LabelButtonKind::outlined, false, 3, 6, 0, 6},
      {LabelButtonKind::filled, true, 1, 16, 0, 24},     {LabelButtonKind::outlined, true, 2, 8, 0, 12},
      {LabelButtonKind::text, false, 1, 12, 8, 12},      {LabelButtonKind::text, true, 1, 12, 8, 16},
      {LabelButtonKind::text, true, 2.5, 4, 0, 4},
  };
  // The density is pinned, so the numbers do not depend on the one the theme would choose.
  theme = ThemeData::create({.visualDensity = VisualDensity{}});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " glyph " << c.glyph << " scale " << c.scale);
    setTextScale(c.scale);
    // The label is large enough that no minimum size adds room around it, so the distances
    // measured are padding alone: a plain filled button at scale 1 is 24 + 100 + 24 = 148 wide.
    auto b = tk::make<_LabelButton>(c.kind, count, tk::make<tk::SizedBox>(100, 40, nullptr, tk::valueKey("label")));
    if (c.glyph) b->icon = tk::make<tk::SizedBox>(18, 18, nullptr, tk::valueKey("glyph"));
    pump(b);
    // The content reaches from the glyph, if there is one, to the label. Without a glyph both
    // rectangles are the label's and the union changes nothing.
    const QRectF content = rectIn(tk::valueKey(c.glyph ? "glyph" : "label")).united(rectIn(tk::valueKey("label")));
    const QSizeF surfaceSize = render().surfaceRect().size();
    EXPECT_NEAR(content.left(), c.left, 1e-9);
    EXPECT_NEAR(content.top(), c.top, 1e-9);
    EXPECT_NEAR(surfaceSize.width() - content.right(), c.right, 1e-9);
    // The gap is checked only at scale 1. There a filled button's label starts at 16 + 18 + 8 =
    // 42.
    if (c.glyph && c.scale == 1) {
      EXPECT_EQ(rectIn(tk::valueKey("label")).left() - rectIn(tk::valueKey("glyph")).right(), 8);
    }
  }
}

TEST_F(ButtonKindsTest, LabelButtonDefaultsByKind) {
  const ColorScheme& s = theme->colorScheme;
  struct Case {
    LabelButtonKind kind;
    bool enabled;
    QColor fill, foreground;
    double sideWidth;
    QColor sideColour;
    // Expected for the filled kind alone, whether enabled or not.
    bool ringStandsOff;
  } cases[] = {
      {LabelButtonKind::filled, true, s.primary, s.onPrimary, 0, {}, true},
      {LabelButtonKind::filled, false, alpha(s.onSurface, 0.12), alpha(s.onSurface, 0.38), 0, {}, true},
      {LabelButtonKind::outlined, true, QColor(0, 0, 0, 0), s.primary, 1, s.outline, false},
      {LabelButtonKind::outlined, false, QColor(0, 0, 0, 0), alpha(s.onSurface, 0.38), 1, alpha(s.onSurface, 0.12), false},
      {LabelButtonKind::text, true, QColor(0, 0, 0, 0), s.primary, 0, {}, false},
  };
  for (const Case& c : cases) {
    pump(tk::make<_LabelButton>(c.kind, c.enabled ? count : nullptr, tk::make<tk::SizedBox>(30, 14)));
    EXPECT_EQ(surface().color, c.fill);
    EXPECT_EQ(surface().foregroundColor, c.foreground);
    EXPECT_EQ(surface().side.width, c.sideWidth);
    // The colour is compared only where a side is drawn; the other rows leave it empty.
    if (c.sideWidth > 0) {
      EXPECT_EQ(surface().side.color, c.sideColour);
    }
    EXPECT_EQ(surface().ringStandsOff, c.ringStandsOff);
    EXPECT_EQ(surface().iconSize, 18);
    // Stops the test here if there is no style, since the next line dereferences it.
    ASSERT_TRUE(surface().textStyle);
    EXPECT_EQ(surface().textStyle->fontWeight, 600) << "the emphasized subheadline";
  }
}

TEST_F(ButtonKindsTest, CompactThemesAndEdgeInsets) {
  double iconEdge = -1, minEdge = -1;
  // Edge insets are asked of a build context, so a builder reads them during the pump and passes
  // them out through the captured locals. A -1 left over would mean that it never ran.
  auto probe = tk::make<tk::Builder>([&](tk::BuildContext& c) -> tk::WidgetRef {
    iconEdge = IconButton::edgeInsetOf(c);
    minEdge = MinIconButtonTheme::edgeInsetOf(c);
    return tk::make<tk::SizedBox>(1, 1);
  });
  pump(probe);
  EXPECT_EQ(iconEdge, 10) << "desktop: no tap target";
  // Half of what the button measures beyond its glyph: (32 - 20) / 2 = 6, with the compact sizes
  // checked further down.
  EXPECT_EQ(minEdge, 6);
  setTextScale(2);
  theme = ThemeData::create({.platform = tk::TargetPlatform::android});
  // The same probe widget is pumped again; its builder reruns because the theme and the text scale
  // behind the insets have changed.
  pump(probe);
  EXPECT_EQ(iconEdge, 14);
  // By the same sum as above, (38 - 30) / 2 = 4: the glyph has grown more than the button around
  // it.
  EXPECT_EQ(minEdge, 4) << "glyph 30, button 38";
  // The scale lives in the tester and would otherwise change the compact sizes measured next.
  setTextScale(1);

  // A compact icon button: 32 by 32 around a 20 glyph, padding 4 by 0.
  theme = ThemeData::create();
  pump(tk::make<MinIconButtonTheme>(tk::make<IconButton>(count, tk::make<tk::SizedBox>(20, 20))));
  EXPECT_EQ(render().surfaceRect().size(), QSizeF(32, 32));
  EXPECT_EQ(surface().iconSize, 20);
  // A compact filled button: 56 by 32, padding 8.
  pump(tk::make<MinFilledButtonTheme>(tk::make<FilledButton>(count, tk::make<tk::SizedBox>(60, 10, nullptr, tk::valueKey("label")))));
  // The label's 60 and twice the padding of 8 make 76, beyond the minimum width of 56, while a
  // label only 10 high leaves the height at its minimum of 32.
  EXPECT_EQ(render().surfaceRect().size(), QSizeF(76, 32));
  EXPECT_EQ(rectIn(tk::valueKey("label")).left(), 8);
  // The elastic button takes the press feedback of every kind inside it.
  pump(tk::make<ElasticButton>(tk::make<TextButton>(count, tk::make<tk::SizedBox>(30, 10))));
  EXPECT_EQ(surface().look, PressLook::none);
}

TEST_F(ButtonKindsTest, DetailButtonAndDisclosureIndicatorAreFortyEightSquare) {
  pump(tk::make<tk::Row>(std::vector<tk::WidgetRef>{
      tk::make<DetailButton>(DisclosureIndicator::chevron(), QStringLiteral("Edit"), count),
      tk::make<DisclosureIndicator>()}));
  auto boxes = tester.findAll([](tk::Element& e) {
    return typeid(e.widget()) == typeid(DetailButton) || typeid(e.widget()) == typeid(DisclosureIndicator);
  });
  ASSERT_EQ(boxes.size(), 2u);
  for (tk::Element* e : boxes) EXPECT_EQ(dynamic_cast<tk::RenderBox*>(e->renderObject())->size(), QSizeF(48, 48));
  EXPECT_TRUE(DisclosureIndicator::chevron().matchTextDirection) << "mirrored in right-to-left text";
  tk::PointerTester mouse(tester);
  // The detail button comes first in the row, so surface 0, which centreOf() takes by default, is
  // its own.
  mouse.tap(centreOf());
  tester.pumpAndSettle();
  EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace tavik
