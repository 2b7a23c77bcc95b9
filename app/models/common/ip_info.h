#pragma once

#include <QString>

#include "app/common/record.h"

namespace ov {

// The address under which traffic leaves the proxy, and its country, as one public
// IP-information service reports them. Each reader takes the service's decoded JSON object
// (or text) and throws FormatException("invalid json" / "invalid trace"); never a partial record.
struct IpInfo {
  QString ip;
  QString countryCode;  // as the service wrote it, normally two letters

  OV_RECORD(IpInfo, field("ip", &IpInfo::ip, kNoJson), field("countryCode", &IpInfo::countryCode, kNoJson))

  static IpInfo fromIdentMeJson(const Json& json);
  static IpInfo fromIpQueryJson(const Json& json);
  static IpInfo fromCountryIsJson(const Json& json);
  static IpInfo fromIpInfoIoJson(const Json& json);
  static IpInfo fromGeoJsJson(const Json& json);
  static IpInfo fromIpWhoIsJson(const Json& json);
  static IpInfo fromIpSbJson(const Json& json);
  // "key=value" lines; the address under "ip", the country under "loc".
  static IpInfo fromCloudflareTrace(const QString& text);
};

}  // namespace ov
