#include "app/models/theme_props.h"

#include "app/common/converter.h"
#include "app/models/json_read.h"

namespace ov {

OV_RECORD_INSTANTIATE(ThemeProps);
OV_RECORD_INSTANTIATE(ProxiesStyleProps);

const QList<qint64>& defaultPrimaryColors() {
  static const QList<qint64> colors{0xFF5433EB, 0xFFCB30E0, 0xFFFF2D55, 0xFFFF383C,
                                    0xFFFF8D28, 0xFFFFCC00, 0xFF34C759, 0xFF8E8E93};
  return colors;
}

ThemeProps ThemeProps::fromJson(const Json& json) {
  detail::requireObject(json);
  Json folded = json;
  // The colour style once was a scheme variant: monochrome stays, tonal spot and neutral became
  // soft, anything else the default.
  if (!folded.contains("colorStyle")) {
    const auto it = json.find("schemeVariant");
    if (it != json.end() && it->is_string()) {
      const auto& variant = it->get_ref<const std::string&>();
      if (variant == "monochrome")
        folded["colorStyle"] = "monochrome";
      else if (variant == "tonalSpot" || variant == "neutral")
        folded["colorStyle"] = "soft";
    }
  }
  // The glass effect once was a switch.
  if (const auto it = folded.find("liquidGlass"); it != folded.end() && it->is_boolean())
    *it = it->get<bool>() ? "standard" : "none";

  ThemeProps props = readRecordFields<ThemeProps>(folded);
  props.primaryColor = detail::readKey<std::optional<qint64>>(json, "primaryColor", std::nullopt);
  return props;
}

ThemeProps ThemeProps::safeFromJson(const Json& json) {
  if (json.is_null()) return {};
  return decodeSalvaging(QStringLiteral("theme settings"), json, &ThemeProps::fromJson);
}

std::optional<QSizeF> WindowProps::savedSize() const {
  if (width <= 0 || height <= 0) return std::nullopt;
  return QSizeF(width, height);
}

QSizeF WindowProps::size() const { return savedSize().value_or(QSizeF(1280, 880)); }

ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json& value) {
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (s == "filled" || s == "standard") return ProxiesIconStyle::filled;
    if (s == "plain" || s == "icon") return ProxiesIconStyle::plain;
    if (s == "hidden" || s == "none") return ProxiesIconStyle::hidden;
  }
  return ProxiesIconStyle::filled;
}

ProxyCardType proxyCardTypeSafeFromJson(const Json& value) {
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (s == "loose" || s == "expand") return ProxyCardType::loose;
    if (s == "standard" || s == "shrink") return ProxyCardType::standard;
    if (s == "compact" || s == "min") return ProxyCardType::compact;
  }
  return ProxyCardType::standard;
}

}  // namespace ov
