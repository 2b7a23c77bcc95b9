#pragma once

// DateTime as a record field: ISO 8601 texts, read with fractions of any length (digits beyond
// microseconds dropped) and a "Z" or numeric offset, or as local time without either; written
// with fractional seconds, a UTC value ending in "Z". Include this header wherever a record
// holds a DateTime.

#include <QHashFunctions>

#include "app/common/datetime.h"
#include "app/common/record.h"

namespace ov {

// Consistent with DateTime's equality (instant and zone kind).
inline size_t qHash(const DateTime& v, size_t seed = 0) noexcept {
  return qHashMulti(seed, v.microsecondsSinceEpoch(), v.isUtc());
}

template <>
struct JsonCodec<DateTime> {
  static DateTime read(const Json& j);  // throws JsonReadError
  static Json write(const DateTime& v);
};

}  // namespace ov
