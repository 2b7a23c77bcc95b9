#pragma once

// The checks and names shared by the override fields: a number's range check and the shown name
// of an option.

#include <QString>

#include <optional>
#include <type_traits>

#include "app/common/record.h"
#include "app/l10n/l10n.h"

namespace ov {

// A number field's default upper bound: the largest 32-bit signed value, ten digits.
inline constexpr qint64 kOverrideNumberMax = 2147483647;

// The trimmed text (empty when absent) as an integer: "… must be a number" when it is none,
// "… must be between min and max" outside the inclusive bounds, else nothing.
std::optional<QString> overrideNumberIssue(const std::optional<QString>& text, const QString& label, qint64 min,
                                           qint64 max, const AppLocalizations& messages);

// An enumeration value shows its identifier name ("lru"); any other value its text.
template <class T>
QString overrideOptionName(const T& value) {
  if constexpr (RecordEnum<T>)
    return enumName(value);
  else if constexpr (std::is_convertible_v<T, QString>)
    return QString(value);
  else
    return QString::number(value);
}

}  // namespace ov
