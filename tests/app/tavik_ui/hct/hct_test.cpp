/*
 * Pins the conversion between ARGB and hue, chroma and tone in both directions, by known values
 * and by a round trip over a grid. Hct::fromInt reads a colour and HctSolver::solveToInt finds one
 * for wanted values; the helpers for lightness and angles and the tonal palettes are checked after
 * them.
 */
#include "app/tavik_ui/hct/color_utils.h"
#include "app/tavik_ui/hct/hct.h"
#include "app/tavik_ui/hct/hct_solver.h"
#include "app/tavik_ui/hct/tonal_palette.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

struct HctCase {
  uint32_t argb;
  double hue, chroma, tone;
};

TEST(HctTest, FromIntMatchesKnownColours) {
  const HctCase cases[] = {
      {0xFFFF0000, 27.408, 113.358, 53.233},
      {0xFF00FF00, 142.140, 108.410, 87.737},
      {0xFF0000FF, 282.788, 87.231, 32.303},
      {0xFFFFFFFF, 209.492, 2.869, 100.0},
      {0xFF000000, 0.0, 0.0, 0.0},
      {0xFF6D7F00, 120.133, 52.841, 50.013},
  };
  for (const auto& c : cases) {
    const Hct h = Hct::fromInt(c.argb);
    SCOPED_TRACE(c.argb);
    EXPECT_NEAR(h.hue(), c.hue, 0.001);
    EXPECT_NEAR(h.chroma(), c.chroma, 0.001);
    EXPECT_NEAR(h.tone(), c.tone, 0.001);
    EXPECT_EQ(h.argb(), c.argb);
  }
}

TEST(HctTest, AlphaTakesNoPartButIsKept) {
  const Hct opaque = Hct::fromInt(0xFF6750A4);
  const Hct clear = Hct::fromInt(0x206750A4);
  // The alpha byte 0x20 comes back as given, while the three coordinates equal those of the opaque
  // colour.
  EXPECT_EQ(clear.argb(), 0x206750A4u);
  EXPECT_DOUBLE_EQ(clear.hue(), opaque.hue());
  EXPECT_DOUBLE_EQ(clear.chroma(), opaque.chroma());
  EXPECT_DOUBLE_EQ(clear.tone(), opaque.tone());
}

TEST(HctSolverTest, GreysAndExtremeTones) {
  for (double hue : {0.0, 123.0, 359.0}) {
    // Without chroma the hue has no effect. At tones 100 and 0 only white and black exist, so the
    // wanted chroma of 80 is dropped.
    EXPECT_EQ(HctSolver::solveToInt(hue, 0, 50), 0xFF777777u);
    EXPECT_EQ(HctSolver::solveToInt(hue, 80, 100), 0xFFFFFFFFu);
    EXPECT_EQ(HctSolver::solveToInt(hue, 80, 0), 0xFF000000u);
  }
}

TEST(HctSolverTest, HueIsTakenModulo360) {
  // -30 and 690 are both 330 after whole turns are taken off.
  for (double hue : {-30.0, 330.0, 690.0}) EXPECT_EQ(HctSolver::solveToInt(hue, 40, 50), 0xFF9B649Cu) << hue;
}

TEST(HctSolverTest, OutOfGamutChromaGivesTheBoundaryColour) {
  // The table above reads this colour as hue 120.133, chroma 52.841, tone 50.013: of the 200 asked
  // for the gamut holds about 53, and chroma gives way while hue and tone stay.
  EXPECT_EQ(HctSolver::solveToInt(120, 200, 50), 0xFF6D7F00u);
}

// Every colour of a 16-step grid per channel survives ARGB -> HCT -> ARGB through the solver.
TEST(HctSolverTest, RoundTripOnAGrid) {
  int failures = 0;
  // Steps of 17 hit both 0 and 255 and give 16 levels per channel, 4096 colours in all.
  for (int r = 0; r <= 255; r += 17)
    for (int g = 0; g <= 255; g += 17)
      for (int b = 0; b <= 255; b += 17) {
        const uint32_t argb = ColorUtils::argbFromRgb(r, g, b);
        const Hct h = Hct::fromInt(argb);
        const uint32_t back = HctSolver::solveToInt(h.hue(), h.chroma(), h.tone());
        // Every mismatch is counted, but only the first ten are printed.
        if (back != argb && failures++ < 10) ADD_FAILURE() << std::hex << argb << " -> " << back;
      }
  EXPECT_EQ(failures, 0);
}

TEST(ColorUtilsTest, LstarAndLinearisation) {
  EXPECT_NEAR(ColorUtils::yFromLstar(50), 18.418651851244416, 1e-12);
  EXPECT_NEAR(ColorUtils::lstarFromY(ColorUtils::yFromLstar(37.5)), 37.5, 1e-12);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(ColorUtils::delinearized(ColorUtils::linearized(c)), c);
  // Linear values run from 0 to 100, and those outside are clamped to the end levels.
  EXPECT_EQ(ColorUtils::delinearized(-5), 0);
  EXPECT_EQ(ColorUtils::delinearized(150), 255);
  EXPECT_EQ(ColorUtils::argbFromLstar(50), 0xFF777777u);
  EXPECT_DOUBLE_EQ(MathUtils::sanitizeDegreesDouble(-30), 330);
  EXPECT_DOUBLE_EQ(MathUtils::sanitizeDegreesDouble(720), 0);
  // Adding 360 to so small a negative number rounds to exactly 360, which lies outside the range,
  // so the result has to be brought to 0.
  EXPECT_DOUBLE_EQ(MathUtils::sanitizeDegreesDouble(-1e-18), 0);
}

TEST(TonalPaletteTest, KnownTones) {
  const TonalPalette primary(298.981, 36), neutral(298.981, 6), error(25, 84);
  EXPECT_EQ(primary.get(40), 0xFF65558Fu);
  EXPECT_EQ(primary.get(90), 0xFFE9DDFFu);
  EXPECT_EQ(neutral.get(98), 0xFFFDF7FFu);
  EXPECT_EQ(error.get(40), 0xFFBA1A1Au);
  EXPECT_EQ(error.get(80), 0xFFFFB4ABu);
  // The plain colour and the Hct for one tone must agree, whichever is asked for.
  EXPECT_EQ(primary.get(40), primary.getHct(40).argb());
  const TonalPalette fromSeed = TonalPalette::fromHct(Hct::fromInt(0xFF6750A4));
  EXPECT_NEAR(fromSeed.hue(), 298.981, 0.001);
  // The palette keeps the seed's own chroma, unlike `primary` above, which has the same hue at 36.
  EXPECT_NEAR(fromSeed.chroma(), 47.857, 0.001);
}

}  // namespace
}  // namespace tavik
