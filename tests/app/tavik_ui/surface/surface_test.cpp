/*
 * Checks the raised colours of dark schemes, the theme that applies them to a subtree, the radius
 * of inset wells, and how Surface takes hits and paints. Schemes and radii are compared by direct
 * calls, while the widget tests pump a tree and then read a build context, tap a point or look at
 * rendered pixels. The elevated scheme is worked out beforehand and stored in the theme data, from
 * which ElevatedSurfaceTheme hands it to its subtree.
 */
#include "app/tavik_ui/surface/surface.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_tester.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(ElevatedSchemeTest, DarkSurfacesStepUpAndLightOnesStay) {
  const ColorScheme light = ThemeData::create()->colorScheme;
  EXPECT_EQ(ElevatedSurfaceExt::elevated(light), light);
  const ColorScheme dark = ThemeData::create({.brightness = tk::Brightness::dark})->colorScheme;
  const ColorScheme e = ElevatedSurfaceExt::elevated(dark);
  // Each role takes the colour that the next role had in the original scheme. Reading from a
  // scheme that is already partly shifted would carry one colour up through several roles.
  EXPECT_EQ(e.surface, dark.surfaceContainer);
  EXPECT_EQ(e.surfaceContainer, dark.surfaceContainerHigh);
  EXPECT_EQ(e.surfaceContainerHigh, dark.surfaceContainerHighest);
  // surfaceBright has no next role to borrow from, so it is lifted by the tone distance between
  // surface and surfaceContainer. The tolerance allows for a tone read back from a colour not
  // being exact.
  const double step = ColorExtension::tone(dark.surfaceContainer) - ColorExtension::tone(dark.surface);
  EXPECT_NEAR(ColorExtension::tone(e.surfaceBright), ColorExtension::tone(dark.surfaceBright) + step, 0.6);
  EXPECT_GT(ColorExtension::tone(e.surfaceContainerHighest), ColorExtension::tone(dark.surfaceContainerHighest));
  EXPECT_EQ(e.primary, dark.primary) << "roles outside the ladder are kept";
  // A theme without an elevated scheme comes back as itself.
  const ThemeDataRef plain = ThemeData::create();
  EXPECT_EQ(AppSurfaceThemeExt::elevated(plain), plain);
  EXPECT_EQ(ChromeSurfaceExt::chromeSurface(dark), dark.surfaceContainerLow);
  EXPECT_EQ(ChromeSurfaceExt::chromeSurface(light), light.surfaceContainerHighest);
}

TEST(ElevatedSurfaceThemeTest, SubtreeUsesTheElevatedSchemeAndIsInTakesNoDependency) {
  const ColorScheme dark = ThemeData::create({.brightness = tk::Brightness::dark})->colorScheme;
  const ThemeDataRef theme = ThemeData::create({.colorScheme = dark, .elevatedColorScheme = ElevatedSurfaceExt::elevated(dark)});
  tk::ViewTester tester(QSizeF(100, 100));
  // Stay unset until a probe has built, which keeps "not built" apart from a plain false.
  std::optional<bool> inside, outside;
  QColor page;
  int builds = 0;
  auto probe = tk::make<tk::Builder>([&](tk::BuildContext& c) -> tk::WidgetRef {
    ++builds;
    inside = ElevatedSurfaceTheme::isIn(c);
    page = SurfaceLevelExt::colorOf(SurfaceLevel::page, Theme::of(c)->colorScheme);
    return tk::SizedBox::shrink();
  });
  auto outer = tk::make<tk::Builder>([&](tk::BuildContext& c) -> tk::WidgetRef {
    outside = ElevatedSurfaceTheme::isIn(c);
    return tk::SizedBox::shrink();
  });
  // `outer` sits beside the elevated subtree, not above it, so both probes share the same Theme
  // and differ only in ElevatedSurfaceTheme.
  tester.pumpWidget(tk::make<Theme>(theme, tk::make<tk::Column>(std::vector<tk::WidgetRef>{outer, tk::make<ElevatedSurfaceTheme>(probe)})));
  EXPECT_TRUE(*inside);
  EXPECT_FALSE(*outside);
  // In a dark scheme the page level reads surface, and the elevated scheme holds the original
  // surfaceContainer there.
  EXPECT_EQ(page, dark.surfaceContainer) << "the page colour of the elevated scheme";
}

// A third of the size is lowered to the nearest allowed step: 11 / 3 = 3.67 gives 0, 12 / 3 = 4
// gives 4, and 40 / 3 = 13.3 gives 8. Of 90 / 3 = 30 only 28 is kept, and 200 gives no more than
// that.
TEST(InsetWellTest, RadiusSnapsDownFromAThirdOfTheSize) {
  struct Case {
    double size, radius;
  } cases[] = {{10, 0}, {11, 0}, {12, 4}, {40, 8}, {60, 20}, {90, 28}, {200, 28}};
  for (const Case& c : cases) EXPECT_EQ(InsetWell::radiusFor(c.size), c.radius) << c.size;
}

TEST(SurfaceTest, ATransparentFillStillAbsorbsHits) {
  tk::ViewTester tester(QSizeF(200, 200));
  int behind = 0;
  auto back = tk::make<tk::GestureDetector>(tk::SizedBox::expand());
  back->onTap = [&] { ++behind; };
  back->behavior = tk::HitTestBehavior::opaque;
  auto front = [](bool absorbs) {
    auto s = tk::make<Surface>(tk::make<tk::SizedBox>(100, 100));
    if (absorbs) s->color = QColor(0, 0, 0, 0);
    s->absorbsHits = absorbs;
    return tk::make<tk::Center>(s);
  };
  for (bool absorbs : {true, false}) {
    // The detector behind is shared by both passes, so its count must start from zero each time.
    behind = 0;
    tester.pumpWidget(tk::make<tk::Stack>(std::vector<tk::WidgetRef>{tk::Positioned::fill(back), tk::Positioned::fill(front(absorbs))}));
    tk::PointerTester mouse(tester);
    // The 100 by 100 surface is centred in the 200 by 200 view, so this point lies on it with the
    // detector directly behind.
    mouse.tap(QPointF(100, 100));
    tester.pumpAndSettle();
    EXPECT_EQ(behind, absorbs ? 0 : 1);
  }
}

TEST(SurfaceTest, WithoutColourOrShapeItPaintsNothing) {
  tk::ViewTester tester(QSizeF(60, 60));
  tester.pumpWidget(tk::ColoredBox(Qt::white, tk::make<tk::Center>(tk::make<Surface>(tk::make<tk::SizedBox>(40, 40)))));
  const QImage plain = tester.render().copy();
  // The 40 by 40 surface spans 10 to 50 in each direction, so (30, 30) is its middle and (11, 11)
  // lies just inside its corner.
  for (QPoint p : {QPoint(30, 30), QPoint(11, 11)}) EXPECT_EQ(plain.pixel(p), qRgb(255, 255, 255));
  // A shape without a clip still draws its outline.
  auto s = tk::make<Surface>(tk::make<tk::SizedBox>(40, 40));
  // The -1 places the stroke inside the edge, so its 2 pixels cover rows 10 and 11 along the top.
  // The middle stays white because a shape alone adds no fill.
  s->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderRadius::circular(8), tk::BorderSide{Qt::black, 2, -1});
  tester.pumpWidget(tk::ColoredBox(Qt::white, tk::make<tk::Center>(s)));
  EXPECT_LT(qRed(tester.render().pixel(30, 11)), 128);
  EXPECT_EQ(tester.render().pixel(30, 30), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace tavik
