/*
 * Reads the app settings from JSON, turns older keys and dashboard layouts into the current ones,
 * and supplies the built-in lists. AppSettingProps::fromJson fills missing keys from their older
 * counterparts on a copy, then hands that copy to the generic record reader; safeFromJson wraps it
 * for input that may be null or damaged. A dashboard list takes one of two paths, depending on
 * whether it names currentOutbound.
 */
#include "app/models/app_setting_props.h"

#include <QSet>

#include "app/common/converter.h"
#include "app/models/json_read.h"

namespace ov {

OV_RECORD_INSTANTIATE(AppSettingProps);

Filter Filter::fromJson(const Json& json) {
  detail::requireObject(json);
  // Both keys are checked before the generic read so that a null counts as missing and the error
  // names the key.
  for (const char* key : {"label", "regex"}) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
      throw JsonReadError(QString::fromLatin1(key), QStringLiteral("required"));
  }
  return readRecordFields<Filter>(json);
}

const QList<DashboardWidget>& platformDefaultDashboardWidgets() {
  static const QList<DashboardWidget> cards{
      DashboardWidget::currentOutbound, DashboardWidget::networkSpeed,
      DashboardWidget::outboundMode,    DashboardWidget::vpnButton,
      DashboardWidget::networkTakeover, DashboardWidget::intranetIp,
      DashboardWidget::serviceStatus,   DashboardWidget::profiles,
      DashboardWidget::proxyGroups,     DashboardWidget::connectionStats};
  return cards;
}

const QList<QString>& defaultUserAgents() {
  static const QList<QString> agents{QStringLiteral("dovad-urudu/v2.4.2"),
                                     QStringLiteral("ClashforWindows/0.19.23")};
  return agents;
}

const QList<Filter>& defaultFilters() {
  // Look-arounds keep the short Latin codes from matching inside words: "HK-01" and "hk01" match
  // Hong Kong, but the "tw" in "network" does not match Taiwan. `usa?` accepts both "us" and
  // "usa".
  static const QList<Filter> filters{
      {QStringLiteral("Hong Kong"),
       QString::fromUtf8(R"((?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\s*kong)")},
      {QStringLiteral("Taiwan"),
       QString::fromUtf8(R"((?i)🇹🇼|台湾|台灣|台北|新北|彰化|(?<![a-z])tw(?![a-z])|taiwan)")},
      {QStringLiteral("Japan"),
       QString::fromUtf8(
           R"((?i)🇯🇵|日本|东京|東京|大阪|埼玉|(?<![a-z])jp(?![a-z])|japan|tokyo|osaka)")},
      {QStringLiteral("Singapore"),
       QString::fromUtf8(R"((?i)🇸🇬|新加坡|狮城|獅城|(?<![a-z])sg(?![a-z])|singapore)")},
      {QStringLiteral("United States"),
       QString::fromUtf8(
           R"((?i)🇺🇸|美国|美國|美西|美东|美東|洛杉矶|圣何塞|西雅图|硅谷|纽约|(?<![a-z])usa?(?![a-z])|united\s*states)")},
      {QStringLiteral("South Korea"),
       QString::fromUtf8(R"((?i)🇰🇷|韩国|韓國|首尔|首爾|(?<![a-z])kr(?![a-z])|korea|seoul)")},
      {QStringLiteral("United Kingdom"),
       QString::fromUtf8(
           R"((?i)🇬🇧|英国|英國|伦敦|倫敦|(?<![a-z])(uk|gb)(?![a-z])|united\s*kingdom|britain|london)")},
      {QStringLiteral("Remaining Traffic"),
       QString::fromUtf8(R"((?i)剩余|剩餘|已用|流量\s*[:：]|traffic|remaining)")},
      {QStringLiteral("Expiry Date"), QString::fromUtf8(R"((?i)到期|过期|過期|有效期|expir)")},
      {QStringLiteral("Traffic Reset"), QString::fromUtf8(R"((?i)重置|reset)")},
      {QStringLiteral("Website & Notices"),
       QString::fromUtf8(
           R"((?i)官网|官網|网址|網址|域名|公告|套餐|客服|群组|群組|频道|頻道|website|telegram|(?<![a-z])tg(?![a-z]))")},
  };
  return filters;
}

namespace {

std::optional<DashboardWidget> cardOf(const std::string& name) {
  static const QHash<QString, DashboardWidget> older{
      {QStringLiteral("networkDetection"), DashboardWidget::intranetIp},
      {QStringLiteral("outboundModeV2"), DashboardWidget::outboundMode},
      {QStringLiteral("systemProxyButton"), DashboardWidget::networkTakeover},
      {QStringLiteral("tunButton"), DashboardWidget::networkTakeover},
      {QStringLiteral("connections"), DashboardWidget::connectionStats},
      {QStringLiteral("requests"), DashboardWidget::connectionStats},
      {QStringLiteral("dnsQueries"), DashboardWidget::connectionStats},
      {QStringLiteral("trafficUsage"), DashboardWidget::networkSpeed},
  };
  // Older names are tried before the current wire names. Several lead to the same card, as
  // tunButton and systemProxyButton do, so the caller has to drop duplicates.
  if (const auto it = older.constFind(fromUtf8(name)); it != older.cend()) return *it;
  return enumFromWire<DashboardWidget>(std::string_view(name));
}

QList<DashboardWidget> mappedCards(const QList<std::string>& names, QList<DashboardWidget> out) {
  // Cards already in `out` stay in front, and the first mention of a card fixes its place. The
  // names tunButton, requests, systemProxyButton give networkTakeover, connectionStats. Unknown
  // names are skipped.
  for (const auto& name : names) {
    const auto card = cardOf(name);
    if (card && !out.contains(*card)) out.append(*card);
  }
  return out;
}

}  // namespace

qint64 delayTestTimeoutFromJson(const Json& value) {
  const qint64 ms = jsonToInt64(value);
  // Both limits are allowed values; anything beyond them is refused rather than clamped.
  if (ms < kMinDelayTestTimeout || ms > kMaxDelayTestTimeout)
    throw JsonReadError({}, QStringLiteral("the delay test time-out must be %1 to %2 milliseconds")
                                .arg(kMinDelayTestTimeout)
                                .arg(kMaxDelayTestTimeout));
  return ms;
}

QList<DashboardWidget> dashboardWidgetsFromJson(const Json& list) {
  if (list.is_null()) return platformDefaultDashboardWidgets();
  if (!list.is_array()) throwWrongType("a list", list);
  QList<std::string> names;
  // Items that are not strings are skipped, so one odd entry does not cost the whole layout.
  for (const auto& item : list)
    if (item.is_string()) names.append(item.get<std::string>());

  // This name marks a current layout, which keeps its own order and gets no card added.
  if (names.contains("currentOutbound")) return mappedCards(names, {});

  // An older layout; its default, in any order, becomes today's default.
  QSet<QString> set;
  // Folding outboundModeV2 into outboundMode lets either spelling match the older default below,
  // and the set ignores order and repeats.
  for (const auto& name : names)
    set.insert(name == "outboundModeV2" ? QStringLiteral("outboundMode") : fromUtf8(name));
  static const QSet<QString> olderDefault{
      QStringLiteral("networkSpeed"),     QStringLiteral("systemProxyButton"),
      QStringLiteral("tunButton"),        QStringLiteral("outboundMode"),
      QStringLiteral("networkDetection"), QStringLiteral("trafficUsage"),
      QStringLiteral("intranetIp")};
  if (set == olderDefault) return platformDefaultDashboardWidgets();

  const QList<DashboardWidget> mapped = mappedCards(names, {});
  static const QSet<QString> retired{QStringLiteral("runTime"), QStringLiteral("overrideDnsButton"),
                                     QStringLiteral("overrideNtpButton")};
  // For an empty list all_of is true, so a dashboard the user had emptied is not refilled with the
  // default but ends up with currentOutbound alone.
  const bool onlyRetired = std::all_of(names.begin(), names.end(), [](const std::string& n) {
    return retired.contains(fromUtf8(n));
  });
  // Reached with names that mean nothing here and are not all retired; the default is then used
  // instead of a nearly empty dashboard.
  if (mapped.isEmpty() && !onlyRetired) return platformDefaultDashboardWidgets();
  // The names requests, tunButton become currentOutbound, connectionStats, networkTakeover.
  return mappedCards(names, {DashboardWidget::currentOutbound});
}

AppSettingProps AppSettingProps::fromJson(const Json& json) {
  detail::requireObject(json);
  // Older keys are folded into a copy, each only when its newer key is absent, so a newer value
  // wins even if it is null.
  Json folded = json;
  if (!json.contains("tabAnimation")) {
    const auto it = json.find("isAnimateToPage");
    // Only a boolean is translated; with anything else tabAnimation stays absent for the record
    // reader to deal with.
    if (it != json.end() && it->is_boolean())
      folded["tabAnimation"] = it->get<bool>() ? "slide" : "fade";
  }
  if (!json.contains("sidebarExpanded")) {
    // Copied whatever its type, so the record reader judges it as it would a sidebarExpanded
    // value.
    if (const auto it = json.find("showLabel"); it != json.end()) folded["sidebarExpanded"] = *it;
  }
  if (!json.contains("userAgents")) {
    Json agents = Json::array();
    for (const auto& agent : defaultUserAgents()) agents.push_back(toUtf8(agent));
    const auto it = json.find("customUserAgent");
    if (it != json.end() && it->is_string()) {
      const QString custom = fromUtf8(it->get<std::string>()).trimmed();
      // A custom agent "Own/1.0" with spaces around it is trimmed and added third, after the two
      // built-in ones; a blank one or a repeat of a built-in one adds nothing.
      if (!custom.isEmpty() && !defaultUserAgents().contains(custom))
        agents.push_back(toUtf8(custom));
    }
    folded["userAgents"] = agents;
  }
  return readRecordFields<AppSettingProps>(folded);
}

AppSettingProps AppSettingProps::safeFromJson(const Json& json) {
  // Null means nothing was stored, so the defaults are returned without any attempt at salvaging.
  if (json.is_null()) return {};
  return decodeSalvaging(QStringLiteral("app settings"), json,
                                          &AppSettingProps::fromJson);
}

}  // namespace ov
