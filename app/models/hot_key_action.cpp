#include "app/models/hot_key_action.h"

#include "app/models/json_read.h"

namespace ov {

HotKeyAction HotKeyAction::fromJson(const Json& json) {
  detail::requireObject(json);
  const auto it = json.find("action");
  if (it == json.end() || it->is_null())
    throw JsonReadError(QStringLiteral("action"), QStringLiteral("required"));
  return readRecordFields<HotKeyAction>(json);
}

}  // namespace ov
