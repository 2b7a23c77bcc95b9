/*
 * Compares the colours that the scheme variants give their roles, for one seed, with fixed ARGB
 * values. Each test builds a scheme and passes it to expectRoles with a list of cases; where the
 * rule behind a colour matters, tones and palettes are checked directly.
 */
#include "app/tavik_ui/hct/dynamic_scheme.h"
#include "app/tavik_ui/hct/material_dynamic_colors.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

namespace M = MaterialDynamicColors;

struct RoleCase {
  // Holds the accessor and not the colour, so the role is looked up when the case is checked.
  const DynamicColor& (*role)();
  const char* name;
  uint32_t argb;
};

void expectRoles(const DynamicScheme& s, std::initializer_list<RoleCase> cases) {
  for (const auto& c : cases) {
    const uint32_t got = c.role().getArgb(s);
    // The role's name and the hex value go into the message because gtest prints the two integers
    // in decimal.
    EXPECT_EQ(got, c.argb) << c.name << std::hex << " got " << got;
  }
}

// Takes the role's name once and uses it both as the accessor and as the label, so the two cannot
// drift apart.
#define R(name, argb) RoleCase{&M::name, #name, argb}

const Hct kSeed = Hct::fromInt(0xFF6750A4);

TEST(DynamicSchemeTest, TonalSpotLight) {
  const auto s = DynamicScheme::tonalSpot(false, kSeed);
  expectRoles(*s, {R(primary, 0xFF65558F), R(onPrimary, 0xFFFFFFFF), R(primaryContainer, 0xFFE9DDFF),
                   R(secondary, 0xFF625B71), R(tertiary, 0xFF7E5260), R(surface, 0xFFFDF7FF),
                   R(surfaceContainer, 0xFFF2ECF4), R(onSurface, 0xFF1D1B20), R(outline, 0xFF7A757F),
                   R(error, 0xFFBA1A1A), R(onErrorContainer, 0xFF93000A)});
}

TEST(DynamicSchemeTest, TonalSpotDark) {
  const auto s = DynamicScheme::tonalSpot(true, kSeed);
  expectRoles(*s, {R(primary, 0xFFCFBDFE), R(onPrimary, 0xFF36275D), R(primaryContainer, 0xFF4D3D75),
                   R(surface, 0xFF141218), R(surfaceBright, 0xFF3B383E), R(surfaceContainerHighest, 0xFF36343A),
                   R(onSurface, 0xFFE6E0E9), R(error, 0xFFFFB4AB)});
}

TEST(DynamicSchemeTest, ContentLight) {
  const auto s = DynamicScheme::content(false, kSeed);
  // The container is the seed itself, and primary lies 10 tones below it: 40.083 and 30.083.
  expectRoles(*s, {R(primaryContainer, 0xFF6750A4), R(primary, 0xFF4F378A)});
  EXPECT_NEAR(M::primaryContainer().getTone(*s), 40.083, 1e-3);
  EXPECT_NEAR(M::primary().getTone(*s), 30.083, 1e-3);
  EXPECT_NEAR(s->tertiaryPalette().hue(), 346.943, 1e-3);
  EXPECT_NEAR(s->tertiaryPalette().chroma(), 47.558, 1e-3);
  EXPECT_EQ(M::secondaryContainer().getTone(*s), 87);
}

TEST(DynamicSchemeTest, Monochrome) {
  const auto light = DynamicScheme::monochrome(false, kSeed);
  // The seed's hue is gone: red, green and blue are equal in each of these roles.
  expectRoles(*light, {R(primary, 0xFF000000), R(onPrimary, 0xFFE2E2E2), R(surface, 0xFFF9F9F9)});
  const auto dark = DynamicScheme::monochrome(true, kSeed);
  expectRoles(*dark, {R(primary, 0xFFFFFFFF), R(onTertiaryContainer, 0xFF000000)});
}

TEST(DynamicSchemeTest, FixedRolesIgnoreBrightness) {
  // Both factories have the same signature, so one loop can call them through a pointer.
  for (auto make : {&DynamicScheme::tonalSpot, &DynamicScheme::content}) {
    const auto light = make(false, kSeed), dark = make(true, kSeed);
    EXPECT_EQ(M::primaryFixed().getTone(*light), M::primaryFixed().getTone(*dark));
    EXPECT_EQ(M::secondaryFixed().getTone(*light), 90);
    EXPECT_EQ(M::secondaryFixed().getTone(*dark), 90);
  }
}

TEST(DynamicSchemeTest, DislikedYellowGreenIsLifted) {
  const Hct olive = Hct::from(100, 40, 40);
  // Hue 100 at chroma 40 falls among the disliked colours, so tone 40 is raised to 70; the
  // tolerance covers the rounding to 8-bit channels.
  EXPECT_NEAR(fixIfDisliked(olive).tone(), 70, 0.5);
  const Hct blue = Hct::fromInt(0xFF0000FF);
  // A colour outside that range must come back bit for bit, not merely close.
  EXPECT_EQ(fixIfDisliked(blue).argb(), blue.argb());
}

}  // namespace
}  // namespace tavik
