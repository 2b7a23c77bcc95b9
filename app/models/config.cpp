/*
 * Turns stored settings text into a Config in stages, each handing on to the next: the complete
 * part of the text is parsed, null or a non-object gives the fresh document, and an object goes to
 * the salvaging reader, which is given the strict reader to work with. The strict reader upgrades
 * older keys on the way: the route mode and the test URL are folded into a copy of the JSON before
 * the fields are read, while the DNS switch is applied to the finished Config. The check for older
 * passwords stands apart and looks at the raw document.
 */
#include "app/models/config.h"

#include "app/common/converter.h"
#include "app/common/json_text.h"
#include "app/common/print.h"
#include "app/models/json_read.h"
#include "app/models/protected_password.h"

namespace ov {

OV_RECORD_INSTANTIATE(Config);

const QList<HotKeyAction>& defaultHotKeyActions() {
  static const QList<HotKeyAction> none;
  return none;
}

const QList<QString>& platformDefaultBypassDomain() {
  static const QList<QString> list =
      defaultBypassDomain() + QList<QString>{QStringLiteral("<local>")};
  return list;
}

namespace {

// "networkProps.routeMode" of older documents: "bypassPrivate" kept private addresses off the
// TUN routes.
Json withLegacyRouteMode(const Json& document) {
  const auto network = document.find("networkProps");
  // The newer key wins: once `bypassPrivateRoute` is present `routeMode` is left unread, so the
  // older choice cannot overwrite the newer one.
  if (network == document.end() || !network->is_object() || !network->contains("routeMode") ||
      network->contains("bypassPrivateRoute"))
    return document;
  // Any value other than this exact string, a damaged one included, turns the switch off.
  const bool bypassPrivate = (*network)["routeMode"] == "bypassPrivate";
  Json out = document;
  out["networkProps"]["bypassPrivateRoute"] = bypassPrivate;
  // With the bypass on, the stored `route-address` list is emptied. A document without a `tun`
  // object gets none added.
  if (bypassPrivate) {
    const auto patch = out.find("patchClashConfig");
    if (patch != out.end() && patch->is_object()) {
      const auto tun = patch->find("tun");
      if (tun != patch->end() && tun->is_object()) (*tun)["route-address"] = Json::array();
    }
  }
  return out;
}

// The test URL once lived in the app settings.
Json withLegacyTestUrl(const Json& document) {
  const auto app = document.find("appSettingProps");
  if (app == document.end() || !app->is_object()) return document;
  const auto testUrl = app->find("testUrl");
  if (testUrl == app->end() || !testUrl->is_string() ||
      testUrl->get_ref<const std::string&>().empty())
    return document;
  const auto stored = document.find("patchClashConfig");
  // A missing or null section becomes a new object, so that the URL has a place to go. A section
  // of another wrong type leaves the document untouched for the reader to judge, and a `test-url`
  // already there is kept.
  Json patch = stored == document.end() || stored->is_null() ? Json::object() : *stored;
  if (!patch.is_object() || patch.contains("test-url")) return document;
  patch["test-url"] = *testUrl;
  Json out = document;
  out["patchClashConfig"] = std::move(patch);
  return out;
}

// The older switch "overrideDns": on kept the DNS keys it used to override, off none.
Config withLegacyOverrideDns(Config config, const Json& document) {
  const auto it = document.find("overrideDns");
  if (it == document.end()) return config;
  static const OrderedSet<DnsOverrideKey> kept{DnsOverrideKey::listen,
                                               DnsOverrideKey::useHosts,
                                               DnsOverrideKey::useSystemHosts,
                                               DnsOverrideKey::ipv6,
                                               DnsOverrideKey::respectRules,
                                               DnsOverrideKey::preferH3,
                                               DnsOverrideKey::cacheAlgorithm,
                                               DnsOverrideKey::enhancedMode,
                                               DnsOverrideKey::fakeIpFilter,
                                               DnsOverrideKey::fakeIpFilterMode,
                                               DnsOverrideKey::defaultNameserver,
                                               DnsOverrideKey::nameserver,
                                               DnsOverrideKey::fallback,
                                               DnsOverrideKey::proxyServerNameserver,
                                               DnsOverrideKey::directNameserver};
  OrderedSet<DnsOverrideKey> keys;
  // Only a literal true keeps anything; false, null or text leaves the set empty. On true the
  // result is an intersection: if `listen` and `ipv6` are among the keys just read both stay, and
  // a key outside `kept` goes.
  if (*it == Json(true)) {
    for (DnsOverrideKey key : config.patchClashConfig.dnsOverrideKeys)
      if (kept.contains(key)) keys.insert(key);
  }
  config.patchClashConfig.dnsOverrideKeys = keys;
  return config;
}

}  // namespace

Config Config::defaultDocument() {
  Config config;
  // A plain `Config{}` skips this step, so code that wants the fresh document must come through
  // here.
  config.networkProps.bypassDomain = platformDefaultBypassDomain();
  return config;
}

Config Config::strictFromJson(const Json& json) {
  detail::requireObject(json);
  const Json folded = withLegacyTestUrl(withLegacyRouteMode(json));
  return withLegacyOverrideDns(readRecordFields<Config>(folded), json);
}

Config Config::fromJson(const Json& json) {
  return decodeSalvaging(QStringLiteral("config"), json, &Config::strictFromJson);
}

Config Config::realFromJson(const Json& json) {
  if (json.is_null()) return defaultDocument();
  if (!json.is_object()) {
    commonPrint().log(QStringLiteral("Discarded damaged config values : expected an object, got ") +
                          jsonTypeName(json),
                      LogLevel::warning);
    return defaultDocument();
  }
  return fromJson(json);
}

Config Config::fromStoredText(const QString& text) {
  if (text.trimmed().isEmpty()) return defaultDocument();
  const JsonPrefix read = completeJsonPrefix(toUtf8(text));
  // The reason and the place only: the text holds secrets.
  if (read.error)
    commonPrint().log(
        QStringLiteral("Recovered the complete values of a damaged config text: ") + read.error->problem(),
        LogLevel::warning);
  // When no complete value was read, a null is passed on, which leads to the fresh document.
  return realFromJson(read.value.value_or(Json()));
}

bool Config::storesOlderPasswords(const Json& document) {
  if (!document.is_object()) return false;
  if (const auto dav = document.find("davProps"); dav != document.end() && hasOlderPassword(*dav))
    return true;
  const auto network = document.find("networkProps");
  if (network == document.end() || !network->is_object()) return false;
  const auto auth = network->find("authentication");
  return auth != network->end() && hasOlderPassword(*auth);
}

}  // namespace ov
