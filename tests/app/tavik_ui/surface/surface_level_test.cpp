/*
 * Checks which scheme colour belongs to each surface level, how nested scopes set the current
 * level, and how record tones colour their labels. Expected colours are read from the same light
 * and dark schemes that go into the functions, so the tests fix the choice of role and not its
 * colour value. Only the scope test mounts widgets; its probes read the levels from their build
 * context.
 */
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/hct/seeded_color_scheme.h"
#include "app/tavik_ui/surface/record_tone_colors.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using Role = QColor ColorScheme::*;

TEST(SurfaceLevelTest, ColourOfEachLevelByBrightness) {
  // Roles are held as pointers to members and applied to a scheme with .* in the loop. The page
  // row, for instance, expects surfaceContainer in the light scheme but surface in the dark one.
  struct Case {
    SurfaceLevel level;
    Role light, dark;
  };
  const Case cases[] = {
      {SurfaceLevel::page, &ColorScheme::surfaceContainer, &ColorScheme::surface},
      {SurfaceLevel::card, &ColorScheme::surfaceBright, &ColorScheme::surfaceContainer},
      {SurfaceLevel::block, &ColorScheme::surfaceContainer, &ColorScheme::surfaceContainerHigh},
      {SurfaceLevel::inset, &ColorScheme::surfaceContainerHighest, &ColorScheme::surfaceContainerHighest},
  };
  const ColorScheme& light = _defaultScheme(tk::Brightness::light);
  const ColorScheme& dark = _defaultScheme(tk::Brightness::dark);
  // If these roles had equal colours, a level that picked the wrong one of them would still pass
  // the loop below.
  ASSERT_NE(light.surfaceContainer, light.surfaceBright);
  ASSERT_NE(dark.surfaceContainer, dark.surfaceContainerHigh);
  for (const Case& c : cases) {
    EXPECT_EQ(SurfaceLevelExt::colorOf(c.level, light), light.*c.light) << int(c.level);
    EXPECT_EQ(SurfaceLevelExt::colorOf(c.level, dark), dark.*c.dark) << int(c.level);
  }
}

// Nested scopes raise the depth step by step; no scope counts as the page.
TEST(SurfaceLevelTest, ScopesAndTheRaisedLevel) {
  tk::ViewTester tester(QSizeF(100, 100));
  std::vector<std::pair<SurfaceLevel, SurfaceLevel>> seen;
  auto probe = [&seen] {
    return tk::make<tk::Builder>([&seen](tk::BuildContext& c) -> tk::WidgetRef {
      // Records the level around the probe first and the level for something raised on it second.
      // The comparison below is ordered, so the probes must build in the order in which the column
      // lists them.
      seen.emplace_back(SurfaceScope::of(c), SurfaceContext::raisedSurfaceLevel(c));
      return tk::SizedBox::shrink();
    });
  };
  tester.pumpWidget(tk::make<tk::Column>(std::vector<tk::WidgetRef>{
      probe(),
      tk::make<SurfaceScope>(SurfaceLevel::card, probe()),
      tk::make<SurfaceScope>(SurfaceLevel::card, tk::make<SurfaceScope>(SurfaceLevel::block, probe())),
      tk::make<SurfaceScope>(SurfaceLevel::inset, probe()),
  }));
  // The innermost scope wins: a block inside a card reads as block. Raising moves one step up and
  // stops at the top, so inset raised is still inset.
  const std::vector<std::pair<SurfaceLevel, SurfaceLevel>> expected = {
      {SurfaceLevel::page, SurfaceLevel::card},
      {SurfaceLevel::card, SurfaceLevel::block},
      {SurfaceLevel::block, SurfaceLevel::inset},
      {SurfaceLevel::inset, SurfaceLevel::inset},
  };
  EXPECT_EQ(seen, expected);
}

TEST(RecordToneColorsTest, LabelColoursPerTone) {
  for (tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const ColorScheme& s = _defaultScheme(b);
    struct Case {
      ov::RecordTone tone;
      QColor text, background;
    };
    // The table is rebuilt for each brightness because its colours come from that scheme. Neutral
    // takes its background from a surface level, here block, which must match the level passed in
    // the loop below.
    const Case cases[] = {
        {ov::RecordTone::neutral, s.onSurface, SurfaceLevelExt::colorOf(SurfaceLevel::block, s)},
        {ov::RecordTone::success, ColorSchemeExtension::onSuccessContainer(s), ColorSchemeExtension::successContainer(s)},
        {ov::RecordTone::warning, ColorSchemeExtension::onWarningContainer(s), ColorSchemeExtension::warningContainer(s)},
        {ov::RecordTone::error, s.onErrorContainer, s.errorContainer},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(RecordToneExt::labelColor(c.tone, s), c.text) << int(c.tone);
      EXPECT_EQ(RecordToneExt::labelContainerColor(c.tone, s, SurfaceLevel::block), c.background) << int(c.tone);
    }
    // Only the neutral label follows the surface it sits on.
    EXPECT_EQ(RecordToneExt::labelContainerColor(ov::RecordTone::neutral, s, SurfaceLevel::card),
              SurfaceLevelExt::colorOf(SurfaceLevel::card, s));
    EXPECT_EQ(RecordToneExt::labelContainerColor(ov::RecordTone::error, s, SurfaceLevel::card), s.errorContainer);
  }
}

}  // namespace
}  // namespace tavik
