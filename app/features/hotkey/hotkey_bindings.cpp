#include "app/features/hotkey/hotkey_bindings.h"

namespace ov {

bool sameCombination(const HotKeyAction& a, const HotKeyAction& b) {
  if (!a.key || !b.key || *a.key != *b.key || a.modifiers.size() != b.modifiers.size()) return false;
  for (KeyboardModifier m : a.modifiers)
    if (!b.modifiers.contains(m)) return false;
  return true;
}

std::optional<HotKeyAction> conflictOf(const QList<HotKeyAction>& bindings, const HotKeyAction& draft) {
  for (const HotKeyAction& b : bindings)
    if (b.action != draft.action && sameCombination(b, draft)) return b;
  return std::nullopt;
}

QList<HotKeyAction> withBinding(const QList<HotKeyAction>& bindings, const HotKeyAction& binding) {
  const bool bound = binding.key.has_value();
  QList<HotKeyAction> out;
  bool placed = false;
  for (const HotKeyAction& b : bindings) {
    if (b.action == binding.action) {
      if (bound && !placed) out.append(binding);
      placed = true;
      continue;
    }
    if (bound && sameCombination(b, binding)) continue;
    out.append(b);
  }
  if (bound && !placed) out.append(binding);
  return out;
}

}  // namespace ov
