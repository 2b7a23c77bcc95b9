#pragma once

// The app-wide patch over the core's configuration: general settings set once for every
// profile, the app's TUN, DNS and MITM settings, the TUN keys imposed on every profile, and the
// sets of DNS, TUN and general keys that replace a profile's own values. Its JSON keys are the
// core's own configuration keys plus "dns-override-keys", "tun-override", "tun-override-keys"
// and "general-override-keys".

#include <QList>
#include <QString>
#include <optional>

#include "app/common/record.h"
#include "app/core/rpc_records.h"
#include "app/enum/core_config.h"
#include "app/enum/override_key.h"
#include "app/models/dns.h"
#include "app/models/json_read.h"
#include "app/models/mitm.h"
#include "app/models/test_url.h"
#include "app/models/tun.h"

namespace ov {

// Where the four geodata files are downloaded from by default.
const OrderedMap<GeoResource, QString>& defaultGeoXUrl();

// The map keyed by "mmdb", "asn", "geoip", "geosite"; values and order kept.
OrderedMap<QString, QString> geoResourceRaw(const OrderedMap<GeoResource, QString>& urls);

namespace detail {
// A whole number from 1 to 65535, else 7890; never fails.
qint64 mixedPortFromJson(const Json& j);
// An object of geodata keys ("geo-ip" and "geo-site" understood) to texts; replaces the
// defaults whole. Another key fails with "Invalid geo resource: …".
OrderedMap<GeoResource, QString> geoXUrlFromJson(const Json& j);
Json geoXUrlToJson(const OrderedMap<GeoResource, QString>& urls);
FindProcessMode findProcessModeFromJson(const Json& j);
InterfaceNameMode interfaceNameModeFromJson(const Json& j);
}  // namespace detail

// Geodata locations travel under their keys ("mmdb", …).
template <>
struct JsonCodec<OrderedMap<GeoResource, QString>> {
  static OrderedMap<GeoResource, QString> read(const Json& j) { return detail::geoXUrlFromJson(j); }
  static Json write(const OrderedMap<GeoResource, QString>& v) { return detail::geoXUrlToJson(v); }
};

struct PatchClashConfig {
  qint64 mixedPort = 7890;
  qint64 socksPort = 0;
  qint64 port = 0;
  qint64 redirPort = 0;
  qint64 tproxyPort = 0;
  Mode mode = Mode::rule;
  bool allowLan = false;
  LogLevel logLevel = LogLevel::error;
  bool ipv6 = false;
  FindProcessMode findProcessMode = FindProcessMode::strict;
  InterfaceNameMode interfaceNameMode = InterfaceNameMode::clear;
  QString interfaceName;
  qint64 keepAliveInterval = 30;
  qint64 keepAliveIdle = 15;
  bool disableKeepAlive = false;
  qint64 routingMark = 0;
  bool unifiedDelay = true;
  bool tcpConcurrent = true;
  Tun tun;
  Dns dns;
  OrderedSet<DnsOverrideKey> dnsOverrideKeys;
  ProfileTun tunOverride;
  OrderedSet<TunOverrideKey> tunOverrideKeys;
  OrderedMap<GeoResource, QString> geoXUrl = defaultGeoXUrl();
  GeodataLoader geodataLoader = GeodataLoader::memconservative;
  std::optional<QString> globalUa;
  ExternalControllerStatus externalController = ExternalControllerStatus::close;
  QString secret;  // the external controller's secret
  OrderedMap<QString, QString> hosts;
  bool geoAutoUpdate = true;
  qint64 geoUpdateInterval = 24;
  QString testUrl = defaultTestUrl();
  OrderedSet<GeneralOverrideKey> generalOverrideKeys;
  Mitm mitm;

  OV_RECORD(
      PatchClashConfig,
      field("mixedPort", "mixed-port", &PatchClashConfig::mixedPort, 0, &detail::mixedPortFromJson),
      field("socksPort", "socks-port", &PatchClashConfig::socksPort),
      field("port", &PatchClashConfig::port),
      field("redirPort", "redir-port", &PatchClashConfig::redirPort),
      field("tproxyPort", "tproxy-port", &PatchClashConfig::tproxyPort),
      field("mode", &PatchClashConfig::mode),
      field("allowLan", "allow-lan", &PatchClashConfig::allowLan),
      field("logLevel", "log-level", &PatchClashConfig::logLevel),
      field("ipv6", &PatchClashConfig::ipv6),
      field("findProcessMode", "find-process-mode", &PatchClashConfig::findProcessMode, 0,
            &detail::findProcessModeFromJson),
      field("interfaceNameMode", "interface-name-mode", &PatchClashConfig::interfaceNameMode, 0,
            &detail::interfaceNameModeFromJson),
      field("interfaceName", "interface-name", &PatchClashConfig::interfaceName),
      field("keepAliveInterval", "keep-alive-interval", &PatchClashConfig::keepAliveInterval),
      field("keepAliveIdle", "keep-alive-idle", &PatchClashConfig::keepAliveIdle),
      field("disableKeepAlive", "disable-keep-alive", &PatchClashConfig::disableKeepAlive),
      field("routingMark", "routing-mark", &PatchClashConfig::routingMark),
      field("unifiedDelay", "unified-delay", &PatchClashConfig::unifiedDelay),
      field("tcpConcurrent", "tcp-concurrent", &PatchClashConfig::tcpConcurrent),
      field("tun", "tun", &PatchClashConfig::tun, 0, &detail::salvagedObject<&Tun::safeFormJson>),
      field("dns", "dns", &PatchClashConfig::dns, 0, &detail::salvagedObject<&Dns::safeDnsFromJson>),
      field("dnsOverrideKeys", "dns-override-keys", &PatchClashConfig::dnsOverrideKeys),
      field("tunOverride", "tun-override", &PatchClashConfig::tunOverride, 0,
            &detail::salvagedObject<&ProfileTun::safeFromJson>),
      field("tunOverrideKeys", "tun-override-keys", &PatchClashConfig::tunOverrideKeys),
      field("geoXUrl", "geox-url", &PatchClashConfig::geoXUrl),
      field("geodataLoader", "geodata-loader", &PatchClashConfig::geodataLoader),
      field("globalUa", "global-ua", &PatchClashConfig::globalUa),
      field("externalController", "external-controller", &PatchClashConfig::externalController),
      field("secret", "secret", &PatchClashConfig::secret, kSecret),
      field("hosts", &PatchClashConfig::hosts),
      field("geoAutoUpdate", "geo-auto-update", &PatchClashConfig::geoAutoUpdate),
      field("geoUpdateInterval", "geo-update-interval", &PatchClashConfig::geoUpdateInterval),
      field("testUrl", "test-url", &PatchClashConfig::testUrl),
      field("generalOverrideKeys", "general-override-keys", &PatchClashConfig::generalOverrideKeys),
      field("mitm", &PatchClashConfig::mitm))

  // Folds the older keys in (DNS key set, TUN override, general key set), then reads every
  // key; throws JsonReadError on a damaged value.
  // Damage inside "tun", "dns" and "tun-override" is salvaged by their own readers.
  static PatchClashConfig fromJson(const Json& json);

  // The parameters of "config.update": the live settings, with IPv6, TCP concurrency and
  // unified delay only when their general override key is set.
  UpdateParams toUpdateParams(const QList<QString>& authentication,
                              const CoreOptions& options) const;
  // The patch as the configuration setup needs it: every field that the live update carries,
  // the test URL and the MITM capture flag at their defaults, so that changing one of them
  // never causes a new setup.
  PatchClashConfig setupOnly() const;
  // An open controller gets a fresh 16-character secret when it has none; a closed one drops
  // its secret. Otherwise the patch itself.
  PatchClashConfig ensureControllerSecret() const;
  // The overridden general keys, in declared order and without the test URL.
  Json generalOverrideJson() const;

  template <class T>
  std::optional<T> picked(GeneralOverrideKey key, const T& value) const {
    return generalOverrideKeys.contains(key) ? std::optional<T>(value) : std::nullopt;
  }
};
OV_RECORD_EXTERN(PatchClashConfig);

// The stored "mixed-port" when the raw stored patch holds one that is not usable (it then reads
// as 7890 and the user should be told); none otherwise, also for a raw value that is no object.
std::optional<Json> unusableMixedPort(const Json& raw);

}  // namespace ov
