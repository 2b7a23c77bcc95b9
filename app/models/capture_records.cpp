/*
 * Reads captured exchanges by first requiring the keys a record cannot do without, then filling
 * the declared fields.
 */
#include "app/models/capture_records.h"

#include "app/models/common/json_fields.h"

namespace ov {

std::optional<QString> connectionIdOf(const Json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return fromUtf8(value.get_ref<const std::string&>());
  // dump() would put quotes around a text, so texts return earlier; the number 42 becomes "42".
  return fromUtf8(value.dump());
}

MitmExchangeSummary MitmExchangeSummary::fromJson(const Json& json) {
  requireKeys(json, {"id", "start"});
  return readRecordFields<MitmExchangeSummary>(json);
}

MitmAction MitmAction::fromJson(const Json& json) {
  requireKeys(json, {"kind"});
  return readRecordFields<MitmAction>(json);
}

MitmExchange MitmExchange::fromJson(const Json& json) {
  requireKeys(json, {"id", "start"});
  return readRecordFields<MitmExchange>(json);
}

}  // namespace ov
