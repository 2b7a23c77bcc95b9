/*
 * Checks how text styles are put together from a theme and which fonts back them up. An entry's
 * size, line height and weight are laid over the theme's display or body base, which supplies the
 * family, and the colour is the scheme's. The fallback tests pass their locales in, so the choice
 * of Han font does not depend on the machine's language.
 */
#include "app/tavik_ui/theme/text_styles.h"
#include "app/tavik_ui/theme/theme_data.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(AppTextStyleTest, RampEntriesOnTheirBases) {
  // Distinct families per base show which base an entry used.
  ThemeData::Args args;
  // iOS has different families for its two bases; on a platform where they match, an entry on the
  // wrong base would go unnoticed, which the ASSERT_NE guards against.
  args.platform = tk::TargetPlatform::iOS;
  const ThemeDataRef theme = ThemeData::create(args);
  const QString display = *theme->displayTextStyle().fontFamily, body = *theme->bodyTextStyle().fontFamily;
  ASSERT_NE(display, body);
  struct Case {
    AppTextStyle entry;
    bool emphasized;
    // The height is a multiple of the font size: a 25 pixel line on size 20 is 1.25.
    double size, height;
    int weight;
    QString family;
  };
  const Case cases[] = {
      {AppTextStyle::title3, false, 20, 25.0 / 20, 400, display},
      {AppTextStyle::headline, false, 17, 22.0 / 17, 600, body},
      {AppTextStyle::body, true, 17, 22.0 / 17, 600, body},
      {AppTextStyle::caption2, false, 11, 13.0 / 11, 400, body},
      {AppTextStyle::pageTitle, true, 24, 30.0 / 24, 700, display},
      {AppTextStyle::display, false, 40, 44.0 / 40, 400, display},
  };
  for (const Case& c : cases) {
    const tk::TextStyle s = AppTextStyleExt::resolve(c.entry, *theme, c.emphasized);
    EXPECT_DOUBLE_EQ(*s.fontSize, c.size);
    EXPECT_DOUBLE_EQ(*s.height, c.height);
    EXPECT_EQ(*s.fontWeight, c.weight);
    EXPECT_EQ(*s.letterSpacing, 0);
    EXPECT_EQ(*s.fontFamily, c.family) << int(c.entry);
    EXPECT_EQ(s.color, theme->colorScheme.onSurface);
  }
  // The last argument, the size, picks the base: 20 is already display, 19.5 still body.
  EXPECT_EQ(*AppTextStyleExt::resolveCustom(*theme, 500, 24, 20).fontFamily, display);
  EXPECT_EQ(*AppTextStyleExt::resolveCustom(*theme, 500, 24, 19.5).fontFamily, body);
  // On Windows both bases are the same.
  const ThemeDataRef windows = ThemeData::create();
  EXPECT_EQ(windows->displayTextStyle(), windows->bodyTextStyle());
  EXPECT_EQ(*windows->bodyTextStyle().fontFamily, QStringLiteral("Segoe UI"));
  ThemeData::Args chosen;
  chosen.fontFamily = QStringLiteral("Inter");
  // A family chosen in the arguments takes the place of the platform's.
  EXPECT_EQ(*ThemeData::create(chosen)->bodyTextStyle().fontFamily, QStringLiteral("Inter"));
}

TEST(FontFallbackTest, HanVariantOfTheFirstCjkLocale) {
  struct Case {
    QStringList locales;
    _HanVariant variant;
  };
  // The first Chinese, Japanese or Korean locale decides, so ja-JP wins over a later zh-TW. For
  // Chinese a script tag beats the region: zh-Hans-TW is simplified. Without a script the region
  // decides, and with nothing to go by, an empty list included, the answer is simplified.
  const Case cases[] = {
      {{"en-US", "ja-JP", "zh-TW"}, _HanVariant::japanese},
      {{"zh-Hans-TW"}, _HanVariant::simplified},
      {{"zh-Hant-CN"}, _HanVariant::traditional},
      {{"zh-HK"}, _HanVariant::traditional},
      {{"zh-MO"}, _HanVariant::traditional},
      {{"zh"}, _HanVariant::simplified},
      {{"ko-KR", "zh-TW"}, _HanVariant::korean},
      {{"en-GB", "fr"}, _HanVariant::simplified},
      {{}, _HanVariant::simplified},
      {{"not a tag", "ja"}, _HanVariant::japanese},
  };
  for (const Case& c : cases) EXPECT_EQ(_hanVariantOf(c.locales), c.variant) << c.locales.join(',').toStdString();
}

TEST(FontFallbackTest, AppFallbackList) {
  // With no chosen family only the Han font is listed. With one, the system font comes first, then
  // the Han fonts.
  EXPECT_EQ(appFontFamilyFallback(std::nullopt, {"en-US"}), QStringList{"Microsoft YaHei UI"});
  EXPECT_EQ(appFontFamilyFallback(QStringLiteral("Inter"), {"ja"}),
            (QStringList{"Segoe UI", "Yu Gothic UI", "Meiryo UI"}));
  EXPECT_EQ(appFontFamilyFallback(std::nullopt, {"zh-TW"}), QStringList{"Microsoft JhengHei UI"});
  EXPECT_EQ(systemFontOf(tk::TargetPlatform::linuxOS).fallback,
            (QStringList{"Ubuntu", "Cantarell", "DejaVu Sans", "Liberation Sans", "Arial"}));
  EXPECT_EQ(cjkFallbackOf(tk::TargetPlatform::linuxOS, _HanVariant::korean).front(), QStringLiteral("Noto Sans CJK KR"));
}

TEST(TextStyleExtensionTest, LighterAndTabular) {
  tk::TextStyle s;
  s.color = QColor(10, 20, 30);
  EXPECT_NEAR(TextStyleExtension::toLight(s).color->alphaF(), 0.8, 1e-3);
  EXPECT_NEAR(TextStyleExtension::toLighter(s).color->alphaF(), 0.6, 1e-3);
  // A style without a colour has nothing to fade and comes back unchanged, still without one.
  EXPECT_EQ(TextStyleExtension::toLight(tk::TextStyle{}), tk::TextStyle{});
  EXPECT_TRUE(*TextStyleExtension::toTabular(s).tabularFigures);
}

}  // namespace
}  // namespace tavik
