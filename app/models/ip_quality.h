#pragma once

#include <QString>
#include <optional>

#include "app/common/record.h"
#include "app/enum/ip_quality.h"

namespace ov {

// A verdict on an outbound address; stored as JSON text in the IP-quality table.
struct IpQuality {
  QString ip;
  IpQualitySource source = IpQualitySource::addressEcho;
  IpType type = IpType::residential;
  std::optional<QString> organization;
  std::optional<qint64> asn;
  bool isProxy = false;
  bool isVpn = false;
  bool isTor = false;
  bool isAbuser = false;

  OV_RECORD(IpQuality, field("ip", &IpQuality::ip), field("source", &IpQuality::source),
            field("type", &IpQuality::type), field("organization", &IpQuality::organization),
            field("asn", &IpQuality::asn), field("isProxy", &IpQuality::isProxy),
            field("isVpn", &IpQuality::isVpn), field("isTor", &IpQuality::isTor),
            field("isAbuser", &IpQuality::isAbuser))

  // Strict: "ip", "source" and "type" are required (missing or null fails), names outside their
  // enumeration and values of the wrong type fail. Throws JsonReadError.
  static IpQuality fromJson(const Json& json);

  // Risky for Tor exits and abusers; otherwise good unless the address is a hosting one.
  // Proxy and VPN flags do not change the level.
  IpQualityLevel level() const;
};

}  // namespace ov
