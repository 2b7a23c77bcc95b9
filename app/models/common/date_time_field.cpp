/*
 * Converts DateTime fields to and from JSON text; a non-string value and a string that does not
 * parse fail separately, the latter quoting the text.
 */
#include "app/models/common/date_time_field.h"

namespace ov {

DateTime JsonCodec<DateTime>::read(const Json& j) {
  if (!j.is_string()) throwWrongType("an ISO 8601 text", j);
  const QString text = fromUtf8(j.get_ref<const std::string&>());
  if (auto parsed = DateTime::tryParse(text)) return *parsed;
  throw JsonReadError({}, QStringLiteral("not an ISO 8601 date-time: \"%1\"").arg(text));
}

Json JsonCodec<DateTime>::write(const DateTime& v) { return toUtf8(v.toIso8601String()); }

}  // namespace ov
