/*
 * Checks the complete colour schemes made from a seed colour, for both brightnesses and several
 * styles, and the helpers that derive further colours from them. Most checks turn a finished
 * colour back into hue, chroma and tone through hctOf and compare that with the rule that should
 * have set it. Colours are rounded to 8 bits per channel on the way, so such checks allow a
 * tolerance, while colours that must be carried over unchanged are compared exactly.
 */
#include "app/tavik_ui/hct/hct.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/hct/seeded_color_scheme.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using tk::Brightness;

Hct hctOf(const QColor& c) { return Hct::fromInt(c.rgba()); }

// The wanted tone is met only as closely as 8-bit channels allow, which is why the accent test
// measures the seed's tone again.
QColor seedOfTone(double tone) { return QColor::fromRgba(Hct::from(260, 40, tone).argb()); }

struct AccentCase {
  double seedTone;
  double lightTone, darkTone;
  bool lightWhite, darkWhite;
};

// The accent primary is re-toned into its legible band; on-primary is white up to tone 60.
TEST(SeededColorSchemeTest, AccentPrimaryAndOnPrimary) {
  // Seed tone 50 stays 50 in light and becomes 53 in dark; 80 is cut to 60 and, from 83, to 75; 10
  // is raised to 35 and, from 13, to 50. Only the 75 lies above 60, so it alone has an on-primary
  // that is not white.
  const AccentCase cases[] = {{50, 50, 53, true, true}, {80, 60, 75, true, false}, {10, 35, 50, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seedTone);
    const QColor seed = seedOfTone(c.seedTone);
    const double exactTone = hctOf(seed).tone();
    const ColorScheme light = seededColorScheme(Brightness::light, seed);
    const ColorScheme dark = seededColorScheme(Brightness::dark, seed);
    // Inside the light band the seed must be used as it is, with no trip through the solver that
    // could shift a channel.
    if (exactTone >= 35 && exactTone <= 60) {
      EXPECT_EQ(light.primary, seed);
    }
    EXPECT_NEAR(hctOf(light.primary).tone(), std::clamp(exactTone, 35.0, 60.0), 0.5);
    EXPECT_NEAR(hctOf(dark.primary).tone(), std::clamp(exactTone + 3, 50.0, 75.0), 0.5);
    EXPECT_EQ(light.onPrimary == Qt::white, c.lightWhite);
    EXPECT_EQ(dark.onPrimary == Qt::white, c.darkWhite);
    // Above tone 60 the text on the accent turns dark, at tone 10.
    if (!c.darkWhite) {
      EXPECT_NEAR(hctOf(dark.onPrimary).tone(), 10, 0.5);
    }
    EXPECT_EQ(light.surfaceTint, light.primary);
  }
}

TEST(SeededColorSchemeTest, SoftAndMonochromeKeepTheVariantsPrimary) {
  const QColor seed = QColor::fromRgba(0xFF6750A4);
  EXPECT_EQ(seededColorScheme(Brightness::light, seed, ColorStyle::soft).primary.rgba(), 0xFF65558Fu);
  EXPECT_EQ(seededColorScheme(Brightness::dark, seed, ColorStyle::soft).primary.rgba(), 0xFFCFBDFEu);
  EXPECT_EQ(seededColorScheme(Brightness::light, seed, ColorStyle::monochrome).primary.rgba(), 0xFF000000u);
  EXPECT_EQ(seededColorScheme(Brightness::dark, seed, ColorStyle::monochrome).primary.rgba(), 0xFFFFFFFFu);
  EXPECT_EQ(_defaultScheme(Brightness::light).primary.rgba(), 0xFF65558Fu);
  // The same address twice means that the scheme is built once and kept, not made anew for each
  // call.
  EXPECT_EQ(&_defaultScheme(Brightness::dark), &_defaultScheme(Brightness::dark));
}

// Chroma caps of the kit's near-grey roles, and the fixed dark tones.
TEST(SeededColorSchemeTest, ChromaCapsAndDarkTones) {
  // Pure red has a chroma of about 113, far above each bound below, so the bounds hold only if the
  // caps act.
  const QColor vividRed = QColor::fromRgba(0xFFFF0000);
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const ColorScheme s = seededColorScheme(b, vividRed);
    const bool dark = b == Brightness::dark;
    EXPECT_LE(hctOf(s.primaryContainer).chroma(), 48.5);
    EXPECT_LE(hctOf(s.surface).chroma(), dark ? 3.5 : 2.0);
    EXPECT_LE(hctOf(s.outlineVariant).chroma(), 4.5);
    // Only the dark scheme puts these roles at fixed tones, whatever the seed.
    if (dark) {
      EXPECT_NEAR(hctOf(s.surfaceContainer).tone(), 15, 0.5);
      EXPECT_NEAR(hctOf(s.surfaceContainerHigh).tone(), 21, 0.5);
      EXPECT_NEAR(hctOf(s.surfaceContainerHighest).tone(), 27, 0.5);
      EXPECT_NEAR(hctOf(s.onSurface).tone(), 97, 0.5);
    }
  }
}

TEST(SeededColorSchemeTest, TintedSolvesEveryNeutralForOneChroma) {
  const QColor seed = QColor::fromRgba(0xFF2196F3);
  // A sixth of the seed's chroma, at most 10, so seeds of chroma 60 and more all get the same
  // tint.
  const double tint = std::min(hctOf(seed).chroma() / 6, 10.0);
  const ColorScheme s = seededColorScheme(Brightness::light, seed, ColorStyle::tinted);
  const ColorScheme vivid = seededColorScheme(Brightness::light, seed);
  // Near white the gamut holds less than the tint: the solver gives the most it can, and more
  // than the vivid cap of 1.5.
  for (const QColor& c : {s.surface, s.surfaceDim, s.surfaceContainer, s.surfaceContainerHighest})
    EXPECT_GT(hctOf(c).chroma(), 3.0);
  // The same seed without the tint stays under 2.0, so the chroma above 3 comes from the style.
  EXPECT_LE(hctOf(vivid.surface).chroma(), 2.0);
  // Away from white the gamut has room for the whole tint, so this role can be compared with the
  // exact value.
  EXPECT_NEAR(hctOf(s.outlineVariant).chroma(), tint, 0.5);
}

TEST(ColorSchemeTest, EqualityHashCopyAndLerp) {
  const QColor seed = QColor::fromRgba(0xFF0B8043);
  const ColorScheme a = seededColorScheme(Brightness::light, seed);
  const ColorScheme a2 = seededColorScheme(Brightness::light, seed);
  const ColorScheme b = seededColorScheme(Brightness::dark, seed);
  EXPECT_EQ(a, a2);
  EXPECT_EQ(a.hashCode(), a2.hashCode());
  ColorScheme onlyBrightness = a;
  // All colours stay equal, so only a comparison that includes the brightness can tell the two
  // apart.
  onlyBrightness.brightness = Brightness::dark;
  EXPECT_FALSE(a == onlyBrightness);

  // The arguments go by position; the roles compared in the loop below are not among them and must
  // keep their old values.
  const ColorScheme copy = a.copyWith({Qt::red, Qt::red, Qt::red, Qt::red, Qt::red, Qt::red, Qt::red, Qt::red});
  EXPECT_EQ(copy.surface, QColor(Qt::red));
  EXPECT_EQ(copy.surfaceDim, QColor(Qt::red));
  for (auto f : {&ColorScheme::onSurface, &ColorScheme::outline, &ColorScheme::outlineVariant, &ColorScheme::shadow,
                 &ColorScheme::scrim, &ColorScheme::surfaceTint, &ColorScheme::primary})
    EXPECT_EQ(copy.*f, a.*f);

  const ColorScheme half = ColorScheme::lerp(a, b, 0.5);
  // Brightness cannot be blended, so it switches at the middle: 0.5 already takes that of `b`,
  // 0.49 still that of `a`.
  EXPECT_EQ(half.brightness, Brightness::dark);
  EXPECT_NEAR(half.surface.redF(), (a.surface.redF() + b.surface.redF()) / 2, 1e-3);
  EXPECT_EQ(ColorScheme::lerp(a, b, 0.49).brightness, Brightness::light);
  // Blending a scheme with itself must not let rounding change a colour.
  EXPECT_EQ(ColorScheme::lerp(a, a, 0.3), a);
}

TEST(SeededColorSchemeTest, SecondBrightnessReusesThePalettes) {
  const QColor seed = QColor::fromRgba(0xFF8E24AA);
  // One seed and style for both calls is the case in which palettes can be shared; nothing of the
  // first brightness may leak into the second.
  const ColorScheme light = seededColorScheme(Brightness::light, seed, ColorStyle::soft);
  const ColorScheme dark = seededColorScheme(Brightness::dark, seed, ColorStyle::soft);
  // Fixed roles come from the same palettes at the same tones.
  EXPECT_EQ(light.primaryFixed, dark.primaryFixed);
  EXPECT_EQ(light.secondaryFixedDim, dark.secondaryFixedDim);
}

TEST(KitColorsTest, HexOpacityAndToneShift) {
  EXPECT_EQ(ColorExtension::hex(QColor(255, 0, 0)), "#FF0000");
  // Alpha is left out of the text, and each channel is padded to two digits.
  EXPECT_EQ(ColorExtension::hex(QColor(10, 10, 10, 0)), "#0A0A0A");
  QColor faint(0, 0, 255);
  faint.setAlphaF(0.2f);
  // The alpha is set to 0.5 and not multiplied: 0.2 becomes 0.5, not 0.1.
  EXPECT_NEAR(ColorExtension::opacity50(faint).alphaF(), 0.5, 1e-3);
  // A shift past either end stops at tone 100 or 0, which is white or black whatever the hue.
  EXPECT_EQ(ColorExtension::shiftTone(QColor(0x67, 0x50, 0xA4), 200), QColor(Qt::white));
  EXPECT_EQ(ColorExtension::shiftTone(QColor(0x67, 0x50, 0xA4), -200), QColor(Qt::black));
}

TEST(KitColorsTest, StatusColoursIgnoreTheSeed) {
  namespace X = ColorSchemeExtension;
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const ColorScheme s1 = seededColorScheme(b, QColor(0x67, 0x50, 0xA4));
    // The second seed is of a quite different hue, so a status colour that took anything from the
    // seed would differ.
    const ColorScheme s2 = seededColorScheme(b, QColor(0xE6, 0x51, 0x00));
    for (auto f : {&X::success, &X::onSuccess, &X::successContainer, &X::onSuccessContainer, &X::warning,
                   &X::onWarning, &X::warningContainer, &X::onWarningContainer, &X::destructive})
      EXPECT_EQ(f(s1), f(s2));
    EXPECT_NEAR(hctOf(X::success(s1)).tone(), b == Brightness::dark ? 80 : 40, 0.5);
    EXPECT_LE(hctOf(X::warningContainer(s1)).chroma(), 16.5);
    EXPECT_NEAR(X::alertScrim(s1).alphaF(), b == Brightness::dark ? 0.48 : 0.2, 1e-2);
  }
}

TEST(KitColorsTest, PureBlack) {
  const ColorScheme light = seededColorScheme(Brightness::light, QColor(0x67, 0x50, 0xA4));
  // Both the flag and a dark scheme are needed; with either missing the scheme comes back equal to
  // the one given.
  EXPECT_EQ(ColorSchemeExtension::toPureBlack(light, true), light);
  const ColorScheme dark = seededColorScheme(Brightness::dark, QColor(0x67, 0x50, 0xA4));
  EXPECT_EQ(ColorSchemeExtension::toPureBlack(dark, false), dark);
  const ColorScheme black = ColorSchemeExtension::toPureBlack(dark, true);
  EXPECT_EQ(black.surface, QColor(Qt::black));
  EXPECT_EQ(black.surfaceDim, QColor(Qt::black));
  // The surface drops to tone 0 and the container falls by the same amount, which keeps their
  // distance: with a surface at 6, a container at 15 would land on 9.
  const double delta = hctOf(dark.surface).tone();
  EXPECT_NEAR(hctOf(black.surfaceContainer).tone(), 15 - delta, 0.6);
  // Only surfaces are shifted; the accent and the text colour stay as they were.
  EXPECT_EQ(black.primary, dark.primary);
  EXPECT_EQ(black.onSurface, dark.onSurface);
}

}  // namespace
}  // namespace tavik
