#pragma once

// The sniffer section of the core's configuration, as a profile's overrides hold it.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/record.h"
#include "app/enum/override_key.h"

namespace ov {

namespace detail {
// A list whose every element becomes its text form: 443 gives "443", null gives "null".
QList<QString> formJsonPorts(const Json& j);
}  // namespace detail

struct SnifferConfig {
  QList<QString> ports;
  std::optional<bool> overrideDest;  // unset: the key is not written

  OV_RECORD(SnifferConfig,
            field("ports", "ports", &SnifferConfig::ports, 0, &detail::formJsonPorts),
            field("overrideDest", "override-destination", &SnifferConfig::overrideDest,
                  kOmitIfAbsent))
};

struct Sniffer {
  bool enable = false;
  bool overrideDest = true;
  bool forceDnsMapping = true;
  bool parsePureIp = true;
  QList<QString> forceDomain;
  QList<QString> skipDomain;
  QList<QString> skipSrcAddress;
  QList<QString> skipDstAddress;
  // Keyed by protocol name as written; the override keys know "HTTP", "TLS" and "QUIC".
  OrderedMap<QString, SnifferConfig> sniff;

  OV_RECORD(Sniffer, field("enable", &Sniffer::enable),
            field("overrideDest", "override-destination", &Sniffer::overrideDest),
            field("forceDnsMapping", "force-dns-mapping", &Sniffer::forceDnsMapping),
            field("parsePureIp", "parse-pure-ip", &Sniffer::parsePureIp),
            field("forceDomain", "force-domain", &Sniffer::forceDomain),
            field("skipDomain", "skip-domain", &Sniffer::skipDomain),
            field("skipSrcAddress", "skip-src-address", &Sniffer::skipSrcAddress),
            field("skipDstAddress", "skip-dst-address", &Sniffer::skipDstAddress),
            field("sniff", &Sniffer::sniff))

  // Never fails on damage: damaged values take their defaults and are logged under
  // "sniffer config".
  static Sniffer safeSnifferFromJson(const Json& json);

  // The settings stored under the key's protocol, or an empty config; stores nothing.
  SnifferConfig sniffOf(SnifferOverrideKey key) const;
  // A copy with the key's protocol set: an existing entry keeps its place, a new one goes last.
  Sniffer withSniff(SnifferOverrideKey key, const SnifferConfig& config) const;
};
OV_RECORD_EXTERN(Sniffer);

}  // namespace ov
