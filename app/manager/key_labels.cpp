/*
 * Turns key usages and modifier sets into display text, and ties modifiers to the physical keys
 * behind them. The joined text is made from the parts, which are the modifier labels followed by
 * the key's label. That label comes from a fixed table, then from computed ranges, and finally
 * from a hexadecimal fallback.
 */
#include "app/manager/key_labels.h"

#include <QHash>

namespace ov {

namespace {

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Two usages share the label "Enter", so a label cannot be mapped back to a single
// key.
const QHash<qint64, QString>& keyLabels() {
  static const QHash<qint64, QString> labels{
      {0x70028, QStringLiteral("Enter")},      {0x70058, QStringLiteral("Enter")},
      {0x70029, QStringLiteral("Esc")},        {0x7002A, QStringLiteral("Backspace")},
      {0x7004C, QStringLiteral("Del")},        {0x70049, QStringLiteral("Ins")},
      {0x7002B, QStringLiteral("Tab")},        {0x7002C, QStringLiteral("Space")},
      {0x70039, QStringLiteral("Caps Lock")},  {0x7004A, QStringLiteral("Home")},
      {0x7004D, QStringLiteral("End")},        {0x7004B, QStringLiteral("PgUp")},
      {0x7004E, QStringLiteral("PgDn")},       {0x70046, QStringLiteral("PrtSc")},
      {0x70047, QStringLiteral("ScrLk")},      {0x70048, QStringLiteral("Pause")},
      {0x70053, QStringLiteral("NumLk")},      {0x70065, QStringLiteral("Menu")},
      {0x70052, QStringLiteral("↑")},          {0x70051, QStringLiteral("↓")},
      {0x70050, QStringLiteral("←")},          {0x7004F, QStringLiteral("→")},
      {0x7002D, QStringLiteral("-")},          {0x7002E, QStringLiteral("=")},
      {0x7002F, QStringLiteral("[")},          {0x70030, QStringLiteral("]")},
      {0x70031, QStringLiteral("\\")},         {0x70033, QStringLiteral(";")},
      {0x70034, QStringLiteral("'")},          {0x70035, QStringLiteral("`")},
      {0x70036, QStringLiteral(",")},          {0x70037, QStringLiteral(".")},
      {0x70038, QStringLiteral("/")},          {0x70054, QStringLiteral("Num /")},
      {0x70055, QStringLiteral("Num *")},      {0x70056, QStringLiteral("Num -")},
      {0x70057, QStringLiteral("Num +")},      {0x70063, QStringLiteral("Num .")},
      {0x70067, QStringLiteral("Num =")},      {0xC00CD, QStringLiteral("Play/Pause")},
      {0xC00B7, QStringLiteral("Stop")},       {0xC00B5, QStringLiteral("Next Track")},
      {0xC00B6, QStringLiteral("Previous Track")}, {0x7007F, QStringLiteral("Mute")},
      {0x70080, QStringLiteral("Volume Up")},  {0x70081, QStringLiteral("Volume Down")},
  };
  return labels;
}

struct ModifierLabel {
  KeyboardModifier modifier;
  const char* label;
};

// The array order is the display order, and a modifier left out of it would get no label.
constexpr ModifierLabel kDisplayOrder[] = {
    {KeyboardModifier::fn, "Fn"},     {KeyboardModifier::capsLock, "Caps Lock"}, {KeyboardModifier::control, "Ctrl"},
    {KeyboardModifier::alt, "Alt"},   {KeyboardModifier::shift, "Shift"},        {KeyboardModifier::meta, "Win"},
};

}  // namespace

QList<QString> ShortcutLabels::modifierParts(const OrderedSet<KeyboardModifier>& modifiers) {
  QList<QString> parts;
  // Walking the array instead of the set makes the result independent of insertion order: Shift
  // added before Ctrl still gives Ctrl, Shift.
  for (const ModifierLabel& m : kDisplayOrder)
    if (modifiers.contains(m.modifier)) parts.append(QString::fromUtf8(m.label));
  return parts;
}

QString ShortcutLabels::key(qint64 usage) {
  if (const auto it = keyLabels().constFind(usage); it != keyLabels().constEnd()) return *it;
  // Letters are consecutive: 0x7000E is 10 past the start, which gives K, and 0x7001D is 25 past
  // it, which gives Z.
  if (usage >= 0x70004 && usage <= 0x7001D) return QString(QChar(u'A' + int(usage - 0x70004)));
  // 0x7001E gives 1 and 0x70026 gives 9. Zero follows nine in this numbering, so the formula would
  // print 10 for it and it needs its own line.
  if (usage >= 0x7001E && usage <= 0x70026) return QString::number(usage - 0x7001D);
  if (usage == 0x70027) return QStringLiteral("0");
  // 0x7003A gives F1 and 0x70045 gives F12.
  if (usage >= 0x7003A && usage <= 0x70045) return QStringLiteral("F") + QString::number(usage - 0x70039);
  // The higher function keys form a separate block with its own offset: 0x70068 - 0x7005B is 13,
  // so it starts at F13 and ends at F24.
  if (usage >= 0x70068 && usage <= 0x70073) return QStringLiteral("F") + QString::number(usage - 0x7005B);
  // The keypad digits also put zero last, so this range covers 1 to 9 only.
  if (usage >= 0x70059 && usage <= 0x70061) return QStringLiteral("Num ") + QString::number(usage - 0x70058);
  if (usage == 0x70062) return QStringLiteral("Num 0");
  // A usage not covered above stays distinguishable by its number, for example 0x70064.
  return QStringLiteral("0x") + QString::number(usage, 16);
}

QList<QString> ShortcutLabels::parts(const OrderedSet<KeyboardModifier>& modifiers, qint64 key) {
  QList<QString> out = modifierParts(modifiers);
  // The parameter named key hides the method of that name, so the call needs the class qualifier.
  out.append(ShortcutLabels::key(key));
  return out;
}

QString ShortcutLabels::text(const OrderedSet<KeyboardModifier>& modifiers, qint64 key) {
  return parts(modifiers, key).join(u'+');
}

bool isValidHotKey(const OrderedSet<KeyboardModifier>& modifiers, std::optional<qint64> key) {
  return key && (modifiers.contains(KeyboardModifier::control) || modifiers.contains(KeyboardModifier::alt) ||
                 modifiers.contains(KeyboardModifier::shift) || modifiers.contains(KeyboardModifier::meta));
}

QList<qint64> physicalKeysOf(KeyboardModifier modifier) {
  // Keyboard page usages, left and right key of each pair. Fn has no usage in the HID tables;
  // it gets the private value 0x12, outside every page.
  switch (modifier) {
    case KeyboardModifier::alt: return {0x700E2, 0x700E6};
    case KeyboardModifier::capsLock: return {0x70039};
    case KeyboardModifier::control: return {0x700E0, 0x700E4};
    case KeyboardModifier::fn: return {0x12};
    case KeyboardModifier::meta: return {0x700E3, 0x700E7};
    case KeyboardModifier::shift: return {0x700E1, 0x700E5};
  }
  return {};
}

bool isModifierKey(qint64 usage) {
  // The answer is derived from physicalKeysOf, so the two cannot disagree. Caps Lock (0x70039)
  // counts as a modifier key here, although isValidHotKey does not accept it as the only modifier.
  for (const auto& entry : EnumTraits<KeyboardModifier>::entries)
    if (physicalKeysOf(entry.value).contains(usage)) return true;
  return false;
}

}  // namespace ov
