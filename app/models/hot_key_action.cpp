/*
 * Reads a hot-key binding from JSON and looks up the binding of an action in a list.
 */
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

HotKeyAction hotKeyActionOf(const QList<HotKeyAction>& bindings, HotAction action) {
  // The first match wins if the list holds several bindings for one action.
  for (const auto& binding : bindings)
    if (binding.action == action) return binding;
  HotKeyAction unbound;
  unbound.action = action;
  return unbound;
}

}  // namespace ov
