#pragma once

// A span of time as the stored records keep it: whole microseconds, in JSON an integer count
// (any JSON number, the fraction dropped), in text "24:00:00.000000".

#include <QHashFunctions>
#include <QString>
#include <chrono>
#include <compare>

#include "app/common/json.h"
#include "app/common/record.h"

namespace ov {

struct Duration {
  std::chrono::microseconds value{0};

  constexpr Duration() = default;
  template <class Rep, class Period>
  constexpr Duration(std::chrono::duration<Rep, Period> d)  // NOLINT: a duration is a duration
      : value(std::chrono::duration_cast<std::chrono::microseconds>(d)) {}

  constexpr qint64 inMicroseconds() const { return value.count(); }
  friend constexpr bool operator==(const Duration&, const Duration&) = default;
  friend constexpr auto operator<=>(const Duration&, const Duration&) = default;
  friend size_t qHash(const Duration& d, size_t seed = 0) noexcept { return qHashMulti(seed, qint64(d.value.count())); }

  // Hours (any number of digits), minutes, seconds and six fraction digits; "-" before a
  // negative span.
  QString toText() const;
};

template <>
struct JsonCodec<Duration> {
  static Duration read(const Json& j) { return Duration(std::chrono::microseconds(jsonToInt64(j))); }
  static Json write(const Duration& d) { return qint64(d.value.count()); }
};

}  // namespace ov
