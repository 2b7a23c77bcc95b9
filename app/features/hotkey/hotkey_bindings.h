#pragma once

// The edits the hot-key settings make to the list of bindings: at most one binding per action,
// and a combination bound to one action only.

#include <QList>

#include <optional>

#include "app/models/hot_key_action.h"

namespace ov {

// Both have a key, the same key and the same modifiers (in any order).
bool sameCombination(const HotKeyAction& a, const HotKeyAction& b);

// The first binding of another action with the draft's combination; none when the draft has no
// key or no other action has it.
std::optional<HotKeyAction> conflictOf(const QList<HotKeyAction>& bindings, const HotKeyAction& draft);

// The list after saving `binding`: its action's entry replaced in place (or appended when there
// was none), or dropped when the binding has no key; with a key, every other action's entry of
// the same combination is dropped, so the combination moves to this action.
QList<HotKeyAction> withBinding(const QList<HotKeyAction>& bindings, const HotKeyAction& binding);

}  // namespace ov
