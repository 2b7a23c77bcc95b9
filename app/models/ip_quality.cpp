#include "app/models/ip_quality.h"

#include "app/models/common/json_fields.h"

namespace ov {

IpQuality IpQuality::fromJson(const Json& json) {
  requireKeys(json, {"ip", "source", "type"});
  return readRecordFields<IpQuality>(json);
}

IpQualityLevel IpQuality::level() const {
  if (isTor || isAbuser) return IpQualityLevel::risky;
  return type == IpType::hosting ? IpQualityLevel::normal : IpQualityLevel::good;
}

}  // namespace ov
