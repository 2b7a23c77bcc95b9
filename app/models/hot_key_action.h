#pragma once

#include <optional>

#include "app/common/record.h"
#include "app/enum/hot_key.h"

namespace ov {

// One global hot-key binding.
struct HotKeyAction {
  HotAction action = HotAction::start;
  std::optional<qint64> key;  // the non-modifier key's code; none while no key is bound
  OrderedSet<KeyboardModifier> modifiers;

  OV_RECORD(HotKeyAction, field("action", &HotKeyAction::action), field("key", &HotKeyAction::key),
            field("modifiers", &HotKeyAction::modifiers))

  // "action" is required; unknown action or modifier names fail the read.
  static HotKeyAction fromJson(const Json& json);
};

// The stored binding of the action, or the action with no key and no modifiers.
HotKeyAction hotKeyActionOf(const QList<HotKeyAction>& bindings, HotAction action);

}  // namespace ov
