#include "app/models/common/json_fields.h"

namespace ov {

void requireKeys(const Json& json, std::initializer_list<const char*> keys) {
  if (!json.is_object()) throwWrongType("an object", json);
  for (const char* key : keys) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) throw JsonReadError(QString::fromLatin1(key), QStringLiteral("missing"));
  }
}

}  // namespace ov
