/*
 * Checks the tones that contrast ratios lead to, from the plain solver through the choice of a
 * foreground to whole colour roles resolved against a scheme. A role takes the scheme as an
 * argument and keeps recent answers, which the last test pushes past its limit.
 */
#include "app/tavik_ui/hct/contrast.h"
#include "app/tavik_ui/hct/dynamic_color.h"
#include "app/tavik_ui/hct/dynamic_scheme.h"
#include "app/tavik_ui/hct/material_dynamic_colors.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

namespace M = MaterialDynamicColors;

TEST(ContrastTest, RatiosAndSolvedTones) {
  EXPECT_DOUBLE_EQ(Contrast::ratioOfTones(0, 100), 21);
  EXPECT_DOUBLE_EQ(Contrast::ratioOfTones(50, 50), 1);
  // Tones are clamped to 0..100 first, so this is again (100 + 5) / (0 + 5) = 21.
  EXPECT_DOUBLE_EQ(Contrast::ratioOfTones(-5, 120), 21);
  EXPECT_NEAR(Contrast::lighter(50, 3.0), 85.0155, 1e-4);
  EXPECT_NEAR(Contrast::darker(50, 3.0), 18.8505, 1e-4);
  // Tone 50 has a luminance of 18.42, so 4.5 would need (18.42 + 5) * 4.5 - 5 = 100.4, more than
  // white has; -1 says that no tone will do.
  EXPECT_EQ(Contrast::lighter(50, 4.5), -1);
  EXPECT_NEAR(Contrast::darker(50, 4.5), 1.444, 1e-3);
  EXPECT_EQ(Contrast::lighter(100, 1.5), -1);
  // The unsafe forms give the end of the range where the others give -1.
  EXPECT_EQ(Contrast::lighterUnsafe(100, 1.5), 100);
  EXPECT_EQ(Contrast::darkerUnsafe(0, 1.5), 0);
  EXPECT_EQ(Contrast::lighter(-1, 1.5), -1);
}

TEST(DynamicColorTest, ForegroundTone) {
  EXPECT_NEAR(DynamicColor::foregroundTone(50, 3.0), 85.0155, 1e-4);
  EXPECT_NEAR(DynamicColor::foregroundTone(90, 7.0), 30.5133, 1e-4);
  // Neither side reaches 7 from tone 40: white gives 105 / 16.25, about 6.5, and black about 3.3,
  // so the better end is taken.
  EXPECT_EQ(DynamicColor::foregroundTone(40, 7.0), 100);
  EXPECT_EQ(DynamicColor::foregroundTone(95, 21), 0);
  // The tone is rounded before it is compared with 60, so 59.49 counts as 59 and 59.5 as 60.
  EXPECT_TRUE(DynamicColor::tonePrefersLightForeground(59.49));
  EXPECT_FALSE(DynamicColor::tonePrefersLightForeground(59.5));
  EXPECT_FALSE(DynamicColor::tonePrefersLightForeground(60));
}

// A background whose wanted tone is 55 leaves the 50..59 band.
TEST(DynamicColorTest, BackgroundAvoidsTheMiddleBand) {
  const auto scheme = DynamicScheme::tonalSpot(false, Hct::fromInt(0xFF6750A4));
  DynamicColorOptions options;
  options.isBackground = true;
  options.background = [](const DynamicScheme&) { return &M::surface(); };
  // A ratio of 1 is met by any tone, so contrast leaves 55 alone and only the band rule can move
  // it.
  options.contrast = 1.0;
  const DynamicColor bg([](const DynamicScheme& s) -> const TonalPalette& { return s.neutralPalette(); },
                        [](const DynamicScheme&) { return 55.0; }, options);
  const double t = bg.getTone(*scheme);
  EXPECT_TRUE(t == 49 || t == 60) << t;
}

TEST(DynamicColorTest, TwoBackgroundsThatCannotBothBeMet) {
  const auto scheme = DynamicScheme::monochrome(false, Hct::fromInt(0xFF6750A4));
  EXPECT_NEAR(M::primaryFixedDim().getTone(*scheme), 30, 1e-9);
  EXPECT_NEAR(M::primaryFixed().getTone(*scheme), 40, 1e-9);
  EXPECT_EQ(M::onPrimaryFixed().getTone(*scheme), 100);
}

TEST(DynamicColorTest, CacheHoldsAtMostFiveSchemes) {
  const Hct source = Hct::fromInt(0xFF6750A4);
  std::vector<std::shared_ptr<const DynamicScheme>> schemes;
  for (int i = 0; i < 6; ++i) schemes.push_back(DynamicScheme::tonalSpot(i % 2 == 1, source));
  // Light and dark alternate, so an answer kept for the wrong scheme would show up as the other
  // colour.
  for (const auto& s : schemes) EXPECT_EQ(M::primary().getArgb(*s), s->isDark() ? 0xFFCFBDFEu : 0xFF65558Fu);
  // After the sixth the first is computed afresh and still right.
  EXPECT_EQ(M::primary().getArgb(*schemes[0]), 0xFF65558Fu);
}

}  // namespace
}  // namespace tavik
