/*
 * Checks the colours and shadows that the dock and its lens derive from a light and a dark colour
 * scheme. Bar shadows depend on the scheme alone, while the lens's shadow and body also follow its
 * lift from 0 to 1, and the body differs with and without glass.
 */
#include "app/tavik_ui/dock/dock_lens.h"
#include "app/tavik_ui/hct/hct.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(DockLensTest, ShadowsAndSolidLensColoursByThemeLiftAndGlass) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const bool dark = b == tk::Brightness::dark;
    SCOPED_TRACE(dark ? "dark" : "light");
    const ColorScheme scheme = ThemeData::create({.brightness = b})->colorScheme;
    // Dark shadows are three times as strong: the bar's first goes from 0.08 to 0.24.
    const double k = dark ? 3 : 1;
    const std::vector<tk::BoxShadow> bar = dockShadows(scheme);
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_NEAR(bar[0].color.alphaF(), 0.08 * k * scheme.shadow.alphaF(), 1e-3);
    EXPECT_EQ(bar[0].offset, QPointF(0, 8));
    EXPECT_EQ(bar[0].blurRadius, 24);
    EXPECT_NEAR(bar[1].color.alphaF(), 0.04 * k * scheme.shadow.alphaF(), 1e-3);
    EXPECT_EQ(bar[1].offset, QPointF(0, 1));
    EXPECT_EQ(bar[1].blurRadius, 3);
    EXPECT_NEAR(_lensShadows(scheme, 1)[0].color.alphaF(), 0.055 * k, 1e-3);
    // A resting lens casts no shadow.
    EXPECT_EQ(_lensShadows(scheme, 0)[0].color.alpha(), 0);

    // Glass: the solid body fades out as the glass lens lifts.
    EXPECT_NEAR(_lensColor(scheme, true, 0).alphaF(), 0.85, 1e-3);
    EXPECT_EQ(_lensColor(scheme, true, 1).alpha(), 0);
    EXPECT_NEAR(Hct::fromInt(_lensColor(scheme, true, 0).rgb()).tone(), dark ? 4 : 90, 1);
    // No glass: the next surface level at rest, a little darker or lighter while lifted.
    const QColor rest = SurfaceLevelExt::colorOf(dark ? SurfaceLevel::inset : SurfaceLevel::block, scheme);
    EXPECT_EQ(_lensColor(scheme, false, 0).rgba(), rest.rgba());
    // Lifting changes the colour but, unlike on glass, leaves the body opaque.
    EXPECT_NE(_lensColor(scheme, false, 1).rgb(), rest.rgb());
    EXPECT_EQ(_lensColor(scheme, false, 1).alpha(), 255);
  }
}

}  // namespace
}  // namespace tavik
