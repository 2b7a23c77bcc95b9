#pragma once

// The generated text form for records that hold dates and durations, which the record
// machinery's textOf has no form for: "Type(field: value, ...)" with a date as
// "2024-05-06 07:08:09.123" (microseconds when present).

#include <QString>
#include <optional>
#include <string_view>
#include <type_traits>

#include "app/common/datetime.h"
#include "app/common/record.h"
#include "app/models/common/date_time_field.h"

namespace ov {

QString dateTimeText(const DateTime& value);

namespace detail {

template <class T>
QString fieldText(const T& v) {
  if constexpr (std::is_same_v<T, DateTime>) {
    return dateTimeText(v);
  } else if constexpr (std::is_same_v<T, std::optional<DateTime>>) {
    return v ? dateTimeText(*v) : QStringLiteral("null");
  } else {
    return textOf(v);
  }
}

}  // namespace detail

// The record's text form; `special(fieldName)` may give a field's text itself (a masked
// address), otherwise secret fields show "***".
template <Record R, class Special>
QString recordTextWith(const R& r, Special&& special) {
  QString out = QString::fromUtf8(R::recordName().data(), qsizetype(R::recordName().size()));
  out += u'(';
  bool first = true;
  forEachField<R>([&](const auto& f) {
    if (!first) out += QStringLiteral(", ");
    first = false;
    out += QString::fromUtf8(f.name.data(), qsizetype(f.name.size()));
    out += QStringLiteral(": ");
    if (std::optional<QString> own = special(f.name))
      out += *own;
    else
      out += (f.flags & kSecret) ? QStringLiteral("***") : detail::fieldText(r.*(f.member));
  });
  out += u')';
  return out;
}

template <Record R>
QString recordTextWith(const R& r) {
  return recordTextWith(r, [](std::string_view) { return std::optional<QString>(); });
}

}  // namespace ov
