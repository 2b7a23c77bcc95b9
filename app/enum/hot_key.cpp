#include "app/enum/hot_key.h"

#include <array>

namespace ov {

namespace {

template <RecordEnum E>
qsizetype indexOf(E e) {
  return qsizetype(e);  // values are declared without explicit numbers
}

}  // namespace

const QList<QString>& modifierKeys(KeyboardModifier modifier) {
  static const std::array<QList<QString>, EnumTraits<KeyboardModifier>::entries.size()> keys{{
      {QStringLiteral("Alt Left"), QStringLiteral("Alt Right")},
      {QStringLiteral("Caps Lock")},
      {QStringLiteral("Control Left"), QStringLiteral("Control Right")},
      {QStringLiteral("Fn")},
      {QStringLiteral("Meta Left"), QStringLiteral("Meta Right")},
      {QStringLiteral("Shift Left"), QStringLiteral("Shift Right")},
  }};
  return keys[size_t(indexOf(modifier))];
}

}  // namespace ov
