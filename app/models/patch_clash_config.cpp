#include "app/models/patch_clash_config.h"

#include <cmath>
#include <stdexcept>

#include "app/common/snowflake.h"
#include "app/models/common/json_fields.h"
#include "app/models/json_read.h"
#include "app/models/override_yaml.h"
#include "app/models/profile_overrides.h"

namespace ov {

OV_RECORD_INSTANTIATE(PatchClashConfig);

const OrderedMap<GeoResource, QString>& defaultGeoXUrl() {
  static const OrderedMap<GeoResource, QString> urls{
      {GeoResource::MMDB,
       QStringLiteral(
           "https://github.com/Loyalsoldier/geoip/releases/latest/download/Country.mmdb")},
      {GeoResource::ASN,
       QStringLiteral(
           "https://github.com/Loyalsoldier/geoip/releases/latest/download/Country-asn.mmdb")},
      {GeoResource::GEOIP,
       QStringLiteral("https://github.com/Loyalsoldier/geoip/releases/latest/download/geoip.dat")},
      {GeoResource::GEOSITE,
       QStringLiteral(
           "https://github.com/Loyalsoldier/v2ray-rules-dat/releases/latest/download/geosite.dat")},
  };
  return urls;
}

OrderedMap<QString, QString> geoResourceRaw(const OrderedMap<GeoResource, QString>& urls) {
  OrderedMap<QString, QString> out;
  for (const auto& [resource, url] : urls) out.insert(geoResourceKey(resource), url);
  return out;
}

namespace detail {

qint64 mixedPortFromJson(const Json& j) {
  if (j.is_number_integer() || j.is_number_unsigned()) {
    const qint64 v = jsonToInt64(j);
    if (v >= 1 && v <= 65535) return v;
  } else if (j.is_number_float()) {
    const double d = j.get<double>();
    if (d == std::trunc(d) && d >= 1 && d <= 65535) return qint64(d);
  }
  return 7890;
}

OrderedMap<GeoResource, QString> geoXUrlFromJson(const Json& j) {
  requireObject(j);
  OrderedMap<GeoResource, QString> out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const QString key = fromUtf8(it.key());
    GeoResource resource;
    try {
      resource = geoResourceFromJson(key);
    } catch (const std::invalid_argument& e) {
      throw JsonReadError(key, QString::fromUtf8(e.what()));
    }
    try {
      out.insert(resource, JsonCodec<QString>::read(it.value()));
    } catch (const JsonReadError& e) {
      throw e.under(key);
    }
  }
  return out;
}

Json geoXUrlToJson(const OrderedMap<GeoResource, QString>& urls) {
  return ov::toJson(geoResourceRaw(urls));
}

FindProcessMode findProcessModeFromJson(const Json& j) {
  return readEnumOr<FindProcessMode, FindProcessMode::strict>(j);
}

InterfaceNameMode interfaceNameModeFromJson(const Json& j) {
  return readEnumOr<InterfaceNameMode, InterfaceNameMode::clear>(j);
}

}  // namespace detail

namespace {

// A patch stored before the TUN override existed: its own TUN section's device keys become
// the keys imposed on every profile.
Json withLegacyTunOverride(const Json& patch) {
  if (patch.contains("tun-override-keys")) return patch;
  const auto oldTun = patch.find("tun");
  if (oldTun == patch.end() || !oldTun->is_object()) return patch;

  const Tun tun = Tun::safeFormJson(*oldTun);
  const auto strict = oldTun->find("strict-route");
  ProfileTun override;
  override.mtu = tun.mtu;
  override.congestionController = tun.congestionController;
  override.strictRoute = strict != oldTun->end() && strict->is_boolean() && strict->get<bool>();
  override.routeAddress = tun.routeAddress;
  override.routeExcludeAddress = tun.routeExcludeAddress;

  Json keys = Json::array();
  if (override.mtu != 9000) keys.push_back("mtu");
  if (override.congestionController != QLatin1StringView("cubic"))
    keys.push_back("congestion-controller");
  if (override.strictRoute) keys.push_back("strict-route");
  if (!override.routeAddress.isEmpty()) keys.push_back("route-address");
  if (!override.routeExcludeAddress.isEmpty()) keys.push_back("route-exclude-address");

  Json out = patch;
  out["tun-override"] = toJson(override);
  out["tun-override-keys"] = keys;
  return out;
}

// A patch stored before general key sets existed kept overriding these keys.
Json withLegacyGeneralOverrideKeys(const Json& patch) {
  if (patch.contains("general-override-keys")) return patch;
  Json keys = Json::array({"unified-delay", "tcp-concurrent", "ipv6", "geodata-loader"});
  const auto testUrl = patch.find("test-url");
  if (testUrl != patch.end() && !testUrl->is_null() && *testUrl != Json(toUtf8(defaultTestUrl())))
    keys.push_back("test-url");
  Json out = patch;
  out["general-override-keys"] = keys;
  return out;
}

}  // namespace

PatchClashConfig PatchClashConfig::fromJson(const Json& json) {
  detail::requireObject(json);
  const Json folded =
      withLegacyGeneralOverrideKeys(withLegacyTunOverride(withLegacyDnsOverrideKeys(json)));
  return readRecordFields<PatchClashConfig>(folded);
}

UpdateParams PatchClashConfig::toUpdateParams(const QList<QString>& authentication,
                                              const CoreOptions& options) const {
  UpdateParams params;
  params.tun = tun;
  params.mixedPort = mixedPort;
  params.allowLan = allowLan;
  params.findProcessMode = findProcessMode;
  params.mode = mode;
  params.logLevel = logLevel;
  params.ipv6 = picked(GeneralOverrideKey::ipv6, ipv6);
  params.tcpConcurrent = picked(GeneralOverrideKey::tcpConcurrent, tcpConcurrent);
  params.externalController = externalController;
  params.secret = secret;
  params.unifiedDelay = picked(GeneralOverrideKey::unifiedDelay, unifiedDelay);
  params.authentication = authentication;
  params.geoAutoUpdate = geoAutoUpdate;
  params.geoUpdateInterval = geoUpdateInterval;
  params.geoXUrl = geoResourceRaw(geoXUrl);
  params.options = options;
  return params;
}

PatchClashConfig PatchClashConfig::setupOnly() const {
  const PatchClashConfig defaults;
  PatchClashConfig out = *this;
  out.mixedPort = defaults.mixedPort;
  out.mode = defaults.mode;
  out.allowLan = defaults.allowLan;
  out.logLevel = defaults.logLevel;
  out.ipv6 = defaults.ipv6;
  out.findProcessMode = defaults.findProcessMode;
  out.unifiedDelay = defaults.unifiedDelay;
  out.tcpConcurrent = defaults.tcpConcurrent;
  out.tun = defaults.tun;
  out.geoXUrl = defaults.geoXUrl;
  out.externalController = defaults.externalController;
  out.secret = defaults.secret;
  out.geoAutoUpdate = defaults.geoAutoUpdate;
  out.geoUpdateInterval = defaults.geoUpdateInterval;
  out.testUrl = defaults.testUrl;
  out.mitm.capture = false;
  return out;
}

PatchClashConfig PatchClashConfig::ensureControllerSecret() const {
  if (externalController == ExternalControllerStatus::close && !secret.isEmpty())
    return with(*this, &PatchClashConfig::secret, QString());
  if (externalController == ExternalControllerStatus::open && secret.isEmpty())
    return with(*this, &PatchClashConfig::secret, generateRandomSecret(16));
  return *this;
}

Json PatchClashConfig::generalOverrideJson() const {
  OrderedSet<GeneralOverrideKey> keys = generalOverrideKeys;
  keys.remove(GeneralOverrideKey::testUrl);  // reaches the core through the core options
  return overrideJsonOf(ov::toJson(*this), keys);
}

std::optional<Json> unusableMixedPort(const Json& raw) {
  if (!raw.is_object()) return std::nullopt;
  const auto it = raw.find("mixed-port");
  if (it == raw.end() || it->is_null()) return std::nullopt;
  const qint64 port = detail::mixedPortFromJson(*it);
  if (it->is_number() && it->get<double>() == double(port)) return std::nullopt;
  return *it;
}

}  // namespace ov
