/*
 * Reads a stored address verdict, translating older source names first, and derives a quality
 * level from its flags and type.
 */
#include "app/models/ip_quality.h"

#include "app/models/common/json_fields.h"

#include <string>
#include <string_view>
#include <utility>

namespace ov {

namespace {

// Source names written by earlier builds, read as the names they became so that stored
// records stay readable.
constexpr std::pair<std::string_view, std::string_view> kEarlierSourceNames[] = {
    {"identMe", "addressEcho"},   {"ipApiCom", "geoFlags"},     {"ipQuery", "riskQuery"},
    {"ipLocate", "privacyLookup"}, {"proxyCheck", "proxyDetect"}, {"ipApiIs", "companyLookup"},
};

}  // namespace

IpQuality IpQuality::fromJson(const Json& json) {
  // Must come before the lookup below, as indexing a const JSON object with a missing key is
  // undefined.
  requireKeys(json, {"ip", "source", "type"});
  const Json& source = json["source"];
  if (source.is_string())
    for (const auto& [earlier, now] : kEarlierSourceNames)
      if (source.get_ref<const std::string&>() == earlier) {
        // Only the copy is renamed; the caller's JSON keeps the older name.
        Json renamed = json;
        renamed["source"] = std::string(now);
        return readRecordFields<IpQuality>(renamed);
      }
  return readRecordFields<IpQuality>(json);
}

IpQualityLevel IpQuality::level() const {
  // Tested before the type, so a Tor exit on a hosting address is risky, not normal.
  if (isTor || isAbuser) return IpQualityLevel::risky;
  return type == IpType::hosting ? IpQualityLevel::normal : IpQualityLevel::good;
}

}  // namespace ov
