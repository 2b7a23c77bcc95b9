#pragma once

// The look of the app in the settings document: the theme ("themeProps" with its "textScale"),
// the main window's saved geometry ("windowGeometry") and the proxies page's style
// ("proxiesStyleProps").

#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

#include "app/common/record.h"
#include "app/enum/appearance.h"
#include "app/enum/proxies_view.h"

namespace ov {

inline constexpr qint64 kDefaultPrimaryColor = 0xFF5433EB;

// The seed colours the theme page offers, in order.
const QList<qint64>& defaultPrimaryColors();

struct TextScale {
  bool enable = false;
  double scale = 1.0;  // applied to the app's text while enabled

  OV_RECORD(TextScale, field("enable", &TextScale::enable), field("scale", &TextScale::scale))
};

struct ThemeProps {
  // The seed of the colour scheme (32-bit ARGB); none follows the system's colours.
  std::optional<qint64> primaryColor = kDefaultPrimaryColor;
  QList<qint64> primaryColors = defaultPrimaryColors();
  ThemeMode themeMode = ThemeMode::system;
  ColorStyle colorStyle = ColorStyle::vivid;
  bool pureBlack = false;
  bool sidebarBlur = false;
  LiquidGlassMode liquidGlass = LiquidGlassMode::none;
  TextScale textScale;
  std::optional<QString> fontFamily;  // none: the default font

  OV_RECORD(ThemeProps, field("primaryColor", &ThemeProps::primaryColor),
            field("primaryColors", &ThemeProps::primaryColors),
            field("themeMode", &ThemeProps::themeMode),
            field("colorStyle", &ThemeProps::colorStyle),
            field("pureBlack", &ThemeProps::pureBlack),
            field("sidebarBlur", &ThemeProps::sidebarBlur),
            field("liquidGlass", &ThemeProps::liquidGlass),
            field("textScale", &ThemeProps::textScale),
            field("fontFamily", "systemFontFamily", &ThemeProps::fontFamily))

  // Strict: throws JsonReadError on a wrong type or an unlisted name. A stored object without
  // "primaryColor" follows the system (none), unlike the default record. Understands the older
  // "schemeVariant" and the older boolean "liquidGlass".
  static ThemeProps fromJson(const Json& json);
  // Null gives the defaults; damage falls back to defaults, logged under "theme settings".
  static ThemeProps safeFromJson(const Json& json);
};
OV_RECORD_EXTERN(ThemeProps);

struct WindowProps {
  double width = 0.0;
  double height = 0.0;
  std::optional<double> top;
  std::optional<double> left;
  std::optional<double> scale;  // the display scale when the geometry was captured

  OV_RECORD(WindowProps, field("width", &WindowProps::width), field("height", &WindowProps::height),
            field("top", &WindowProps::top), field("left", &WindowProps::left),
            field("scale", &WindowProps::scale))

  // The saved size, or none while width or height is zero or below.
  std::optional<QSizeF> savedSize() const;
  // The saved size, or 1280 by 880.
  QSizeF size() const;
};

// Never fail: older names are understood, anything else gives the default.
ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json& value);
ProxyCardType proxyCardTypeSafeFromJson(const Json& value);

struct ProxiesStyleProps {
  ProxiesType type = ProxiesType::list;
  ProxiesSortType sortType = ProxiesSortType::none;
  ProxiesLayout layout = ProxiesLayout::standard;
  ProxiesIconStyle iconStyle = ProxiesIconStyle::filled;
  ProxyCardType cardType = ProxyCardType::standard;
  bool hideTimeoutProxies = false;

  OV_RECORD(ProxiesStyleProps, field("type", &ProxiesStyleProps::type),
            field("sortType", &ProxiesStyleProps::sortType),
            field("layout", &ProxiesStyleProps::layout),
            field("iconStyle", "iconStyle", &ProxiesStyleProps::iconStyle, 0,
                  &proxiesIconStyleSafeFromJson),
            field("cardType", "cardType", &ProxiesStyleProps::cardType, 0,
                  &proxyCardTypeSafeFromJson),
            field("hideTimeoutProxies", &ProxiesStyleProps::hideTimeoutProxies))
};
OV_RECORD_EXTERN(ProxiesStyleProps);

}  // namespace ov
