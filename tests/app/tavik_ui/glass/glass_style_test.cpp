// Glass styles: the presets, interpolation, fading and the dark tint memo; the glass scope.
#include "app/tavik_ui/glass/glass_scope.h"
#include "app/tavik_ui/glass/glass_style.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <QHash>
#include <gtest/gtest.h>

namespace tavik {
namespace {

// Compares glass styles, built from a light and a dark colour scheme, with the numbers they must
// carry, then checks what interpolation, copying, fading, equality and hashing make of those
// numbers. The two schemes come from themes held in function statics, so the references returned
// here stay valid for the whole run and the tests share them; a test that needs another scheme
// changes a copy. The last two tests leave plain values behind and mount a scope in a view,
// reading it back from a builder below it.
const ColorScheme& scheme(tk::Brightness b) {
  static const ThemeDataRef light = ThemeData::create({.brightness = tk::Brightness::light});
  static const ThemeDataRef dark = ThemeData::create({.brightness = tk::Brightness::dark});
  return (b == tk::Brightness::light ? light : dark)->colorScheme;
}
const ColorScheme& light() { return scheme(tk::Brightness::light); }
const ColorScheme& dark() { return scheme(tk::Brightness::dark); }

// Each preset is built once per row and then compared field by field, so a failure names both the
// preset and the field that moved.
TEST(GlassStyleTest, PresetsCarryTheirTabulatedValues) {
  struct Row {
    const char* name;
    LiquidGlassStyle style;
    // The rows fill these fields by position, so a new field must go in at the same place here, in
    // all rows and in the checks below. The last two numbers of "regular light", 0.25 and 0.75,
    // are innerShadow and innerShadowFar.
    double shade, blur, haze, hazeBlur, refraction, bezel, saturation, brightness, edgeLight, edgeWidth, zoom,
        dispersion, softness, innerShadow;
    // Optional because absent and zero are different answers: a row with nullopt fails if the
    // style holds 0.0.
    std::optional<double> innerShadowFar;
  };
  const Row rows[] = {
      {"regular light", LiquidGlassStyle::regular(light()), 0.4, 2.5, 0, 0, 60, 20, 2.08, 1.0, 0.28, 1.2, 0, 0, 0, 0.25, 0.75},
      {"regular dark", LiquidGlassStyle::regular(dark()), -0.4, 2.5, 0, 0, 60, 20, 2.84, 1.0, 0.28, 1.2, 0, 0, 0, 0, 0.75},
      {"menu light", LiquidGlassStyle::menu(light()), 0, 12, 0, 0, 60, 20, 2.0, 1.1, 0, 1.3, 0, 0, 0, 0, std::nullopt},
      {"menu dark", LiquidGlassStyle::menu(dark()), -0.53, 12, 0, 0, 60, 20, 1.75, 1.8, 0, 1.3, 0, 0, 0, 0, std::nullopt},
      {"alert dark", LiquidGlassStyle::alert(dark()), -0.53, 16, 0, 0, 60, 20, 1.75, 1.8, 0, 1.3, 0, 0, 0, 0, std::nullopt},
      {"pill light", LiquidGlassStyle::pill(light()), 0.4, 0, 0.72, 15.6, 60, 20, 2.1, 1, 0.6, 1.3, 0, 0, 0, 0.35, std::nullopt},
      {"pill dark", LiquidGlassStyle::pill(dark()), -0.4, 0, 0.72, 15.6, 60, 20, 1.925, 1, 0.35, 1.3, 0, 0, 0, 0, std::nullopt},
      {"lens light", LiquidGlassStyle::lens(light()), 0, 0, 0, 0, -4.3, 5.5, 1, 1.0, 0.6, 1.1, 0.045, 6.5, 1.5, 0.42, std::nullopt},
      {"lens dark", LiquidGlassStyle::lens(dark()), 0, 0, 0, 0, -4.3, 5.5, 1, 1.33, 0.3, 1.1, 0.045, 6.5, 1.5, 0.42, std::nullopt},
      {"lensContent dark", LiquidGlassStyle::lensContent(dark()), 0, 0, 0, 0, 14, 11.2, 1, 1.33, 0, 1.3, 0, 3.6, 2.5, 0, std::nullopt},
      {"tinted light", LiquidGlassStyle::tinted(light(), Qt::red), 0, 2.5, 0, 0, 60, 20, 1.2, 1, 0.2, 1.2, 0, 0, 0, 0.34, 0.5},
      {"tinted dark", LiquidGlassStyle::tinted(dark(), Qt::red), 0, 2.5, 0, 0, 60, 20, 1.2, 1, 0.14, 1.2, 0, 0, 0, 0, 0.73},
      {"banner dark", LiquidGlassStyle::banner(dark()), 0, 0, 0.72, 15.6, 60, 20, 1.925, 1, 0.28, 1.2, 0, 0, 0, 0, 0.75},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const LiquidGlassStyle& s = r.style;
    EXPECT_DOUBLE_EQ(s.shade, r.shade);
    EXPECT_DOUBLE_EQ(s.blur, r.blur);
    EXPECT_DOUBLE_EQ(s.haze, r.haze);
    EXPECT_DOUBLE_EQ(s.hazeBlur, r.hazeBlur);
    EXPECT_DOUBLE_EQ(s.refraction, r.refraction);
    EXPECT_DOUBLE_EQ(s.bezel, r.bezel);
    EXPECT_DOUBLE_EQ(s.saturation, r.saturation);
    EXPECT_DOUBLE_EQ(s.brightness, r.brightness);
    EXPECT_DOUBLE_EQ(s.edgeLight, r.edgeLight);
    EXPECT_DOUBLE_EQ(s.edgeWidth, r.edgeWidth);
    EXPECT_DOUBLE_EQ(s.zoom, r.zoom);
    EXPECT_DOUBLE_EQ(s.dispersion, r.dispersion);
    EXPECT_DOUBLE_EQ(s.softness, r.softness);
    EXPECT_DOUBLE_EQ(s.innerShadow, r.innerShadow);
    EXPECT_EQ(s.innerShadowFar, r.innerShadowFar);
  }
}

TEST(GlassStyleTest, TintsFollowTheSchemeAndColour) {
  // rgba() packs alpha into the top byte, so 0x8AFDFDFD is the grey FD at alpha 0x8A, 138 of 255
  // or about 0.54.
  EXPECT_EQ(LiquidGlassStyle::regular(light()).tint.rgba(), 0x8AFDFDFDu);
  EXPECT_EQ(LiquidGlassStyle::pill(light()).tint.rgba(), 0x93F4F4F4u);
  EXPECT_EQ(LiquidGlassStyle::banner(light()).tint.rgba(), 0x86F9F9F9u);
  // The expected dark colour is derived from the scheme rather than written out, so it follows a
  // change of the theme's surfaceContainer; the shift of 7 is the part that is fixed here.
  const QColor raised = ColorExtension::shiftTone(dark().surfaceContainer, 7);
  const QColor regularDark = LiquidGlassStyle::regular(dark()).tint;
  // rgb() leaves alpha out, so colour and opacity are checked apart.
  EXPECT_EQ(regularDark.rgb(), raised.rgb());
  // QColor keeps alpha as an integer, hence the tolerance: 0.62 rounded to 8 bits is 158 / 255 =
  // 0.6196.
  EXPECT_NEAR(regularDark.alphaF(), 0.62, 1e-3);
  EXPECT_NEAR(LiquidGlassStyle::menu(light()).tint.alphaF(), 0.55, 1e-3);
  EXPECT_EQ(LiquidGlassStyle::menu(light()).tint.rgb(), light().surfaceBright.rgb());
  // A banner colour replaces the tint but the scheme still picks saturation and the rim values.
  const LiquidGlassStyle banner = LiquidGlassStyle::banner(dark(), QColor(Qt::blue));
  EXPECT_EQ(banner.tint.rgb(), QColor(Qt::blue).rgb());
  EXPECT_NEAR(banner.tint.alphaF(), 0.8, 1e-3);
  EXPECT_DOUBLE_EQ(banner.saturation, 1.925);
  // Blue has no say in the rim: the dark scheme's innerShadow is expected, the same as for the
  // regular style.
  EXPECT_EQ(banner.innerShadow, LiquidGlassStyle::regular(dark()).innerShadow);
  EXPECT_EQ(LiquidGlassStyle::lens(light()).tint.alpha(), 0);
}

TEST(GlassStyleTest, LerpInterpolatesEveryFieldAndAlwaysCarriesTheFarShadow) {
  // The two ends differ in nearly all numbers, and neither has a far shadow, which brings out the
  // fallback checked below.
  const LiquidGlassStyle a = LiquidGlassStyle::menu(light()), b = LiquidGlassStyle::lens(light());
  const LiquidGlassStyle at0 = LiquidGlassStyle::lerp(a, b, 0), at1 = LiquidGlassStyle::lerp(a, b, 1);
  LiquidGlassStyle first = a;
  // Even at t = 0 the result is not quite `a`: the absent far shadow comes back as a present copy
  // of innerShadow, here 0.
  first.innerShadowFar = a.innerShadow;
  // QColor's == also compares the colour spec and the 16-bit components, which interpolation may
  // alter, so the tint is taken over here and compared as 8-bit rgba on its own.
  first.tint = at0.tint;
  EXPECT_EQ(at0, first);
  EXPECT_EQ(at0.tint.rgba(), a.tint.rgba());
  EXPECT_DOUBLE_EQ(at1.refraction, b.refraction);
  EXPECT_DOUBLE_EQ(at1.zoom, b.zoom);
  EXPECT_EQ(at1.tint.alpha(), 0);
  // Neither has a far shadow: the result's is its interpolated innerShadow.
  const LiquidGlassStyle half = LiquidGlassStyle::lerp(a, b, 0.5);
  ASSERT_TRUE(half.innerShadowFar);
  EXPECT_DOUBLE_EQ(*half.innerShadowFar, half.innerShadow);
  // Halfway between the menu's 0 and the lens's 0.42.
  EXPECT_DOUBLE_EQ(half.innerShadow, 0.21);
  // t outside 0..1 extrapolates.
  EXPECT_DOUBLE_EQ(LiquidGlassStyle::lerp(a, b, 2).blur, 12 + 2 * (0 - 12));
  // Before the start the line runs on backwards: 60 + 64.3 = 124.3. The blur at t = 2 likewise
  // becomes -12, so a caller that overshoots must expect values below zero.
  EXPECT_DOUBLE_EQ(LiquidGlassStyle::lerp(a, b, -1).refraction, 60 + (60 + 4.3));
}

TEST(GlassStyleTest, CopyWithReplacesOnlyTheBlurs) {
  const LiquidGlassStyle pill = LiquidGlassStyle::pill(light());
  // With one argument only blur changes; the haze blur keeps the pill's 15.6 until a second
  // argument replaces it.
  const LiquidGlassStyle kept = pill.copyWith(3);
  EXPECT_DOUBLE_EQ(kept.blur, 3);
  EXPECT_DOUBLE_EQ(kept.hazeBlur, 15.6);
  EXPECT_DOUBLE_EQ(pill.copyWith(3, 4).hazeBlur, 4);
  const LiquidGlassStyle regular = LiquidGlassStyle::regular(light());
  // The optional far shadow must survive the copy too, neither dropped nor reset.
  EXPECT_EQ(regular.copyWith(9).innerShadowFar, 0.75);
}

TEST(GlassStyleTest, ScaleFadesTowardsNoEffect) {
  const LiquidGlassStyle pill = LiquidGlassStyle::pill(light());
  const LiquidGlassStyle half = pill.scale(0.5);
  // The pill's alpha 0x93 is 147, half of it 73.5; the tolerance of 0.5 accepts rounding to 73 or
  // 74.
  EXPECT_NEAR(half.tint.alphaF() * 255, 0x93 / 2.0, 0.5);
  EXPECT_DOUBLE_EQ(half.shade, 0.2);
  EXPECT_DOUBLE_EQ(half.haze, 0.36);
  EXPECT_DOUBLE_EQ(half.refraction, 30);
  // Saturation is neutral at 1, not 0, so it fades towards 1: 1 + (2.1 - 1) * 0.5 = 1.55.
  EXPECT_DOUBLE_EQ(half.saturation, 1.55);
  EXPECT_DOUBLE_EQ(half.edgeLight, 0.3);
  EXPECT_DOUBLE_EQ(half.innerShadow, 0.175);
  // Lengths such as the haze blur, the bezel and the edge width hold still while the strengths
  // fade.
  EXPECT_DOUBLE_EQ(half.hazeBlur, 15.6);
  EXPECT_DOUBLE_EQ(half.bezel, 20);
  EXPECT_DOUBLE_EQ(half.edgeWidth, 1.3);
  // The factor is clamped to 0..1, unlike the t of lerp, which extrapolates.
  EXPECT_EQ(pill.scale(-3), pill.scale(0));
  EXPECT_EQ(pill.scale(7), pill.scale(1));
  // Full scale gives back an equal style, so the pill's absent far shadow must stay absent here,
  // where lerp would have filled it in.
  EXPECT_EQ(pill.scale(1), pill);
  const LiquidGlassStyle none = LiquidGlassStyle::tinted(light(), Qt::red).scale(0);
  EXPECT_EQ(none.tint.alpha(), 0);
  EXPECT_DOUBLE_EQ(none.saturation, 1);
  // A far shadow that was present, 0.5 for this preset, fades to a present 0 and does not turn
  // into nullopt.
  EXPECT_EQ(none.innerShadowFar, 0.0);
}

TEST(GlassStyleTest, EqualStylesAndGlowsHashEqual) {
  const LiquidGlassStyle a = LiquidGlassStyle::lens(dark()), b = LiquidGlassStyle::lens(dark());
  EXPECT_EQ(a, b);
  // Equal values must hash equal, or a style used as a QHash key would not be found again.
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_NE(a, LiquidGlassStyle::lens(light()));
  LiquidGlassStyle far = a;
  far.innerShadowFar = a.innerShadow;  // present equals absent in value, not as a record
  EXPECT_NE(far, a);
  const LiquidGlassGlow g1{QPointF(3, 4), 10, 0.16, 0}, g2{QPointF(3, 4), 10, 0.16, 0};
  EXPECT_EQ(qHash(g1), qHash(g2));
  // A default glow sits at the origin with radius 1, not 0, and its other two numbers are 0.
  EXPECT_EQ(LiquidGlassGlow{}, (LiquidGlassGlow{QPointF(0, 0), 1.0, 0, 0}));
}

TEST(GlassStyleTest, DarkTintMemoIsEmptiedPastEightEntries) {
  size_t largest = 0;
  for (int i = 0; i < 10; ++i) {
    ColorScheme s = dark();
    // Ten different colours make ten different memo keys; a memo that was never emptied would
    // reach at least 10 entries.
    s.surfaceContainer = QColor(20 + 10 * i, 30, 40);
    const QColor tint = darkGlassTint(s);
    // Compared on each round, so a tint remembered for another scheme would show, also right after
    // the memo is emptied.
    EXPECT_EQ(tint, ColorExtension::shiftTone(s.surfaceContainer, 7)) << i;
    // The size is sampled inside the loop because the peak is gone once the memo has been emptied.
    // Only bounds are checked, as the memo outlives a call and may already hold entries when the
    // loop starts.
    largest = std::max(largest, darkGlassTintMemoSize());
  }
  // Nine is allowed: the entry that passes eight may be counted before the memo is emptied.
  EXPECT_LE(largest, 9u);
  EXPECT_LT(darkGlassTintMemoSize(), 9u);
}

TEST(GlassStyleTest, MenuShadowsAndGlassFill) {
  const auto shadows = menuShadows(dark(), 2);
  ASSERT_EQ(shadows.size(), 1u);
  EXPECT_NEAR(shadows[0].color.alphaF(), 0.354, 1e-3);
  EXPECT_EQ(shadows[0].offset, QPointF(0, 8));
  EXPECT_DOUBLE_EQ(shadows[0].blurRadius, 29);
  EXPECT_NEAR(menuShadows(light())[0].color.alphaF(), 0.118, 1e-3);
  // The fill contrasts with the scheme: white on dark, black on light.
  EXPECT_EQ(glassFillOf(dark()).rgb(), QColor(Qt::white).rgb());
  EXPECT_EQ(glassFillOf(light()).rgb(), QColor(Qt::black).rgb());
  EXPECT_NEAR(glassFillOf(light()).alphaF(), 0.13, 1e-3);
}

TEST(GlassScopeTest, AnswersItsValuesAndDefaultsWithoutOne) {
  struct Case {
    const char* name;
    std::function<tk::WidgetRef(tk::WidgetRef)> wrap;
    bool enabled;
    LiquidGlassQuality quality;
  };
  // Without a scope glass is off but the quality reads ultra, while mode none is off with
  // standard, so the quality alone does not tell whether glass is on.
  const Case cases[] = {
      {"no scope", [](tk::WidgetRef c) { return c; }, false, LiquidGlassQuality::ultra},
      {"mode none", [](tk::WidgetRef c) { return LiquidGlassScope::forMode(LiquidGlassMode::none, c); }, false, LiquidGlassQuality::standard},
      {"mode standard", [](tk::WidgetRef c) { return LiquidGlassScope::forMode(LiquidGlassMode::standard, c); }, true, LiquidGlassQuality::standard},
      {"mode ultra", [](tk::WidgetRef c) { return LiquidGlassScope::forMode(LiquidGlassMode::ultra, c); }, true, LiquidGlassQuality::ultra},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::ViewTester tester(QSizeF(10, 10));
    // Starts as the opposite of the expected answer, so a builder that never ran fails the check.
    bool enabled = !c.enabled;
    LiquidGlassQuality quality{};
    tester.pumpWidget(c.wrap(tk::make<tk::Builder>([&](tk::BuildContext& context) {
      enabled = LiquidGlassScope::of(context);
      quality = LiquidGlassScope::qualityOf(context);
      return tk::make<tk::SizedBox>(1, 1);
    })));
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(quality, c.quality);
  }
}

TEST(GlassScopeTest, RebuildsDependantsOnlyWhenAValueChanges) {
  tk::ViewTester tester(QSizeF(10, 10));
  int builds = 0;
  // One reader widget is handed to all pumps, so a further build has to come from the scope's
  // notice and not from a new child.
  auto reader = tk::make<tk::Builder>([&](tk::BuildContext& context) {
    ++builds;
    LiquidGlassScope::of(context);
    return tk::make<tk::SizedBox>(1, 1);
  });
  auto pump = [&](bool enabled, LiquidGlassQuality q) { tester.pumpWidget(tk::make<LiquidGlassScope>(enabled, q, reader)); };
  pump(true, LiquidGlassQuality::ultra);
  // Later counts are taken relative to this one, so the test does not depend on how often the
  // first pump builds.
  const int first = builds;
  pump(true, LiquidGlassQuality::ultra);
  EXPECT_EQ(builds, first);
  // Only the quality changes, and the reader asked only whether glass is on; it is rebuilt all the
  // same, since dependants follow the scope as a whole.
  pump(true, LiquidGlassQuality::standard);
  EXPECT_EQ(builds, first + 1);
  pump(false, LiquidGlassQuality::standard);
  EXPECT_EQ(builds, first + 2);
}

}  // namespace
}  // namespace tavik
