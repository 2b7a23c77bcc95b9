#include "app/models/config.h"

#include <vector>

#include "app/common/converter.h"
#include "app/common/print.h"
#include "app/models/json_read.h"
#include "app/models/protected_password.h"

namespace ov {

const QList<HotKeyAction>& defaultHotKeyActions() {
  static const QList<HotKeyAction> none;
  return none;
}

const QList<QString>& platformDefaultBypassDomain() {
  static const QList<QString> list =
      defaultBypassDomain() + QList<QString>{QStringLiteral("<local>")};
  return list;
}

namespace detail {

namespace {

// Builds the values of a JSON text as they complete; on a parse error the open containers are
// closed over what they hold.
class PrefixBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return add(Json(), false); }
  bool boolean(bool v) { return add(v, false); }
  bool number_integer(number_integer_t v) { return add(v, true); }
  bool number_unsigned(number_unsigned_t v) { return add(v, true); }
  bool number_float(number_float_t v, const string_t&) { return add(v, true); }
  bool string(string_t& v) { return add(v, false); }
  bool binary(binary_t& v) { return add(Json::binary(v), false); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    _lastWasNumber = false;
    _keys.back() = k;
    return true;
  }
  explicit PrefixBuilder(const std::string& text) : _text(text) {}

  bool parse_error(std::size_t, const std::string& lastToken,
                   const nlohmann::detail::exception& e) {
    _error = QString::fromUtf8(e.what());
    // A number whose token runs up to the end of the text may be cut short itself.
    const bool numberAtEnd = !lastToken.empty() &&
                             lastToken.find_first_not_of("0123456789.eE+-") == std::string::npos &&
                             std::string_view(_text).ends_with(lastToken);
    if (_lastWasNumber && numberAtEnd) dropLast();
    while (!_stack.empty()) close();
    return false;
  }

  std::optional<Json> result() const { return _root; }
  const QString& error() const { return _error; }

 private:
  bool add(Json v, bool isNumber) {
    _lastWasNumber = isNumber;
    if (_stack.empty()) {
      _root = std::move(v);
      return true;
    }
    Json& top = _stack.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
    } else if (_keys.back()) {
      top[*_keys.back()] = std::move(v);
      _lastKey = *_keys.back();
      _keys.back().reset();
    }
    return true;
  }
  bool open(Json container) {
    _lastWasNumber = false;
    _stack.push_back(std::move(container));
    _keys.emplace_back();
    return true;
  }
  bool close() {
    _lastWasNumber = false;
    Json done = std::move(_stack.back());
    _stack.pop_back();
    _keys.pop_back();
    return add(std::move(done), false);
  }
  void dropLast() {
    if (_stack.empty()) {
      _root.reset();
      return;
    }
    Json& top = _stack.back();
    if (top.is_array()) {
      if (!top.empty()) top.erase(top.size() - 1);
    } else {
      top.erase(_lastKey);
    }
  }

  std::vector<Json> _stack;
  std::vector<std::optional<std::string>> _keys;
  std::string _lastKey;
  std::optional<Json> _root;
  const std::string& _text;
  bool _lastWasNumber = false;
  QString _error;
};

}  // namespace

std::optional<Json> completeJsonPrefix(const std::string& text, QString* error) {
  PrefixBuilder builder(text);
  Json::sax_parse(text, &builder);
  if (error) *error = builder.error();
  return builder.result();
}

}  // namespace detail

namespace {

// "networkProps.routeMode" of older documents: "bypassPrivate" kept private addresses off the
// TUN routes.
Json withLegacyRouteMode(const Json& document) {
  const auto network = document.find("networkProps");
  if (network == document.end() || !network->is_object() || !network->contains("routeMode") ||
      network->contains("bypassPrivateRoute"))
    return document;
  const bool bypassPrivate = (*network)["routeMode"] == "bypassPrivate";
  Json out = document;
  out["networkProps"]["bypassPrivateRoute"] = bypassPrivate;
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
  const std::string utf8 = toUtf8(text);
  Json json;
  try {
    json = Json::parse(utf8);
  } catch (const Json::parse_error&) {
    QString error;
    const auto prefix = detail::completeJsonPrefix(utf8, &error);
    commonPrint().log(
        QStringLiteral("Recovered the complete values of a damaged config text: ") + error,
        LogLevel::warning);
    json = prefix.value_or(Json());
  }
  return realFromJson(json);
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
