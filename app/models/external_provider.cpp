/*
 * Checks the required keys, then lets the record's field table read the rest, with the
 * subscription counters going through their own reader.
 */
#include "app/models/external_provider.h"

#include "app/models/common/json_fields.h"

namespace ov {

ExternalProvider ExternalProvider::fromJson(const Json& json) {
  requireKeys(json, {"name", "type", "count", "vehicle-type", "update-at"});
  return readRecordFields<ExternalProvider>(json);
}

std::optional<SubscriptionInfo> ExternalProvider::subscriptionInfoFormCore(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_object()) throwWrongType("an object", value);
  const auto counter = [&](const char* key) -> qint64 {
    const auto it = value.find(key);
    // Missing and null both count as 0, so {"Total": 5} gives 0, 0, 5, 0.
    if (it == value.end() || it->is_null()) return 0;
    try {
      return readJsonValue<qint64>(*it);
    } catch (const JsonReadError& e) {
      throw e.under(QString::fromLatin1(key));
    }
  };
  return SubscriptionInfo{counter("Upload"), counter("Download"), counter("Total"), counter("Expire")};
}

}  // namespace ov
