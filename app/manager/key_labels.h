#pragma once

// Short texts for hot-key bindings ("Ctrl+Shift+K") and the two keyboard predicates that say
// which bindings and keys count. Keys are USB HID usages: the usage page in the upper 16 bits.

#include <QList>
#include <QString>

#include <optional>

#include "app/common/ordered_map.h"
#include "app/enum/hot_key.h"

namespace ov {

class ShortcutLabels final {
 public:
  // The parts joined with "+".
  static QString text(const OrderedSet<KeyboardModifier>& modifiers, qint64 key);
  // The modifier parts, then the key's label.
  static QList<QString> parts(const OrderedSet<KeyboardModifier>& modifiers, qint64 key);
  // One label per held modifier, in the display order Fn, Caps Lock, Ctrl, Alt, Shift, Win.
  static QList<QString> modifierParts(const OrderedSet<KeyboardModifier>& modifiers);
  static QString key(qint64 usage);
};

// A key is set and at least one of Ctrl, Alt, Shift and Win is held; Caps Lock or Fn alone
// never make a binding valid.
bool isValidHotKey(const OrderedSet<KeyboardModifier>& modifiers, std::optional<qint64> key);
// The key produces one of the modifiers.
bool isModifierKey(qint64 usage);
// The physical keys that produce a modifier.
QList<qint64> physicalKeysOf(KeyboardModifier modifier);

}  // namespace ov
