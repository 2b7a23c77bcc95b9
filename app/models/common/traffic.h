#pragma once

#include <QString>

#include <concepts>
#include <variant>

#include "app/common/num.h"
#include "app/common/record.h"

namespace ov {

// One traffic figure as the core sent it: a whole count, exact over the whole 64-bit range
// (negative ones too, and unsigned ones above the signed range), or a fraction, which is kept
// as it came and never truncated. A count writes back as it was read: 3 as 3, 1.5 as 1.5.
class TrafficCount {
 public:
  TrafficCount() = default;
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  TrafficCount(T count) {  // NOLINT: a whole number is a count
    if constexpr (std::is_signed_v<T>)
      _value = qint64(count);
    else if (quint64(count) <= quint64(std::numeric_limits<qint64>::max()))
      _value = qint64(count);
    else
      _value = quint64(count);
  }
  TrafficCount(double fraction) : _value(fraction) {}  // NOLINT: as the core sent it

  bool isWhole() const { return !std::holds_alternative<double>(_value); }
  // The figure as a double, for display; large whole counts round to the nearest double.
  double toDouble() const;

  // Any JSON number; anything else fails with JsonReadError.
  static TrafficCount fromJson(const Json& json);
  Json toJson() const;
  QString toText() const;

  friend bool operator==(const TrafficCount&, const TrafficCount&) = default;
  friend size_t qHash(const TrafficCount& count, size_t seed = 0) { return count.hash(seed); }

 private:
  size_t hash(size_t seed) const;

  // Whole counts that fit qint64 are always held as qint64, so that equal counts compare equal.
  std::variant<qint64, quint64, double> _value = qint64(0);
};

template <>
struct JsonCodec<TrafficCount> {
  static TrafficCount read(const Json& j) { return TrafficCount::fromJson(j); }
  static Json write(const TrafficCount& v) { return v.toJson(); }
};

// A pair of traffic figures ("traffic.current", "traffic.total"), each 0 when missing or null.
struct Traffic {
  TrafficCount up;
  TrafficCount down;

  OV_RECORD(Traffic, field("up", &Traffic::up), field("down", &Traffic::down))
};

// The value followed by its unit without a space: "1.5MB".
QString show(const TrafficShow& traffic);

}  // namespace ov
