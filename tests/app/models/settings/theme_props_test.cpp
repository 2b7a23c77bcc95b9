#include "app/models/theme_props.h"

#include <gtest/gtest.h>

#include "settings_fixture.h"

namespace ov {
namespace {

using testing::keysOf;
using testing::parse;

TEST(ThemeProps, ReaderFoldsOlderKeysAndFollowsTheSystemWithoutAColour) {
  struct Case {
    const char* json;
    std::optional<qint64> primaryColor;
    ColorStyle colorStyle;
    LiquidGlassMode liquidGlass;
  };
  const Case cases[] = {
      {R"({})", std::nullopt, ColorStyle::vivid, LiquidGlassMode::none},
      {R"({"primaryColor": null})", std::nullopt, ColorStyle::vivid, LiquidGlassMode::none},
      {R"({"primaryColor": 4283708395.7})", 0xFF5433EB, ColorStyle::vivid, LiquidGlassMode::none},
      {R"({"schemeVariant": "tonalSpot"})", std::nullopt, ColorStyle::soft, LiquidGlassMode::none},
      {R"({"schemeVariant": "neutral"})", std::nullopt, ColorStyle::soft, LiquidGlassMode::none},
      {R"({"schemeVariant": "monochrome"})", std::nullopt, ColorStyle::monochrome,
       LiquidGlassMode::none},
      {R"({"schemeVariant": "fidelity"})", std::nullopt, ColorStyle::vivid, LiquidGlassMode::none},
      {R"({"schemeVariant": "tonalSpot", "colorStyle": "tinted"})", std::nullopt,
       ColorStyle::tinted, LiquidGlassMode::none},
      {R"({"liquidGlass": true})", std::nullopt, ColorStyle::vivid, LiquidGlassMode::standard},
      {R"({"liquidGlass": false})", std::nullopt, ColorStyle::vivid, LiquidGlassMode::none},
      {R"({"liquidGlass": "ultra"})", std::nullopt, ColorStyle::vivid, LiquidGlassMode::ultra},
  };
  for (const auto& c : cases) {
    const ThemeProps props = ThemeProps::fromJson(parse(c.json));
    EXPECT_EQ(props.primaryColor, c.primaryColor) << c.json;
    EXPECT_EQ(props.colorStyle, c.colorStyle) << c.json;
    EXPECT_EQ(props.liquidGlass, c.liquidGlass) << c.json;
  }
  EXPECT_EQ(ThemeProps::safeFromJson(Json()).primaryColor, kDefaultPrimaryColor);
  EXPECT_EQ(toJson(ThemeProps::fromJson(parse(R"({"liquidGlass": true})")))["liquidGlass"],
            "standard");
}

TEST(ThemeProps, StrictReaderThrowsWhereTheSalvagingOneKeepsTheRest) {
  const Json stored =
      parse(R"({"themeMode": "sepia", "pureBlack": true, "systemFontFamily": "Noto Sans"})");
  EXPECT_THROW(ThemeProps::fromJson(stored), JsonReadError);
  const ThemeProps props = ThemeProps::safeFromJson(stored);
  EXPECT_EQ(props.themeMode, ThemeMode::system);
  EXPECT_TRUE(props.pureBlack);
  EXPECT_EQ(props.fontFamily, QStringLiteral("Noto Sans"));

  for (const char* bad :
       {R"({"colorStyle": "loud"})", R"({"liquidGlass": 1})", R"({"primaryColors": ["red"]})",
        R"({"textScale": true})", R"({"systemFontFamily": 12})", R"([])"})
    EXPECT_THROW(ThemeProps::fromJson(parse(bad)), JsonReadError) << bad;
}

TEST(ThemeProps, WritesItsKeysInOrderAndReadsBackEqual) {
  ThemeProps props;
  props.primaryColor = std::nullopt;
  props.primaryColors = {0xFF000000, 0xFFFFFFFF};
  props.themeMode = ThemeMode::dark;
  props.colorStyle = ColorStyle::monochrome;
  props.liquidGlass = LiquidGlassMode::ultra;
  props.textScale = {true, 1.25};
  props.fontFamily = QStringLiteral("Inter");
  const Json json = toJson(props);
  EXPECT_EQ(keysOf(json),
            (std::vector<std::string>{"primaryColor", "primaryColors", "themeMode", "colorStyle",
                                      "pureBlack", "sidebarBlur", "liquidGlass", "textScale",
                                      "systemFontFamily"}));
  EXPECT_TRUE(json["primaryColor"].is_null());
  EXPECT_EQ(toJson(ThemeProps{})["primaryColor"], 4283708395LL);
  EXPECT_EQ(ThemeProps::fromJson(json), props);
}

TEST(WindowProps, SizeFallsBackWhileNothingWasSaved) {
  struct Case {
    const char* json;
    std::optional<QSizeF> saved;
  };
  const Case cases[] = {
      {R"({})", std::nullopt},
      {R"({"width": 0, "height": 600})", std::nullopt},
      {R"({"width": 900, "height": -1})", std::nullopt},
      {R"({"width": 900, "height": 600})", QSizeF(900, 600)},
      {R"({"width": 900.5, "height": 600, "top": 10, "left": 20, "scale": 1.5})",
       QSizeF(900.5, 600)},
  };
  for (const auto& c : cases) {
    const auto props = fromJson<WindowProps>(parse(c.json));
    EXPECT_EQ(props.savedSize(), c.saved) << c.json;
    EXPECT_EQ(props.size(), c.saved.value_or(QSizeF(1280, 880))) << c.json;
  }
  const auto props = fromJson<WindowProps>(parse(R"({"width": 900, "height": 600, "top": 10})"));
  EXPECT_EQ(props.top, 10.0);
  EXPECT_EQ(props.left, std::nullopt);
  EXPECT_EQ(toJson(props).dump(),
            R"({"width":900.0,"height":600.0,"top":10.0,"left":null,"scale":null})");
}

TEST(ProxiesStyleProps, TolerantFieldsTakeOlderNamesAndWriteCurrentOnes) {
  struct Case {
    const char* json;
    ProxiesIconStyle icon;
    ProxyCardType card;
  };
  const Case cases[] = {
      {R"({})", ProxiesIconStyle::filled, ProxyCardType::standard},
      {R"({"iconStyle": "standard", "cardType": "expand"})", ProxiesIconStyle::filled,
       ProxyCardType::loose},
      {R"({"iconStyle": "icon", "cardType": "shrink"})", ProxiesIconStyle::plain,
       ProxyCardType::standard},
      {R"({"iconStyle": "none", "cardType": "min"})", ProxiesIconStyle::hidden,
       ProxyCardType::compact},
      {R"({"iconStyle": "Hidden", "cardType": 2})", ProxiesIconStyle::filled,
       ProxyCardType::standard},
      {R"({"iconStyle": [], "cardType": {}})", ProxiesIconStyle::filled, ProxyCardType::standard},
  };
  for (const auto& c : cases) {
    const auto props = fromJson<ProxiesStyleProps>(parse(c.json));
    EXPECT_EQ(props.iconStyle, c.icon) << c.json;
    EXPECT_EQ(props.cardType, c.card) << c.json;
  }
  const Json written =
      toJson(fromJson<ProxiesStyleProps>(parse(R"({"iconStyle": "icon", "cardType": "min"})")));
  EXPECT_EQ(
      written.dump(),
      R"({"type":"list","sortType":"none","layout":"standard","iconStyle":"plain","cardType":"compact",)"
      R"("hideTimeoutProxies":false})");
  for (const char* bad : {R"({"sortType": "speed"})", R"({"type": "grid"})", R"({"layout": 1})"})
    EXPECT_THROW(fromJson<ProxiesStyleProps>(parse(bad)), JsonReadError) << bad;
}

}  // namespace
}  // namespace ov
