/*
 * Converts a traffic count to and from JSON and to a double, text or a hash, choosing by the
 * alternative its variant holds.
 */
#include "app/models/common/traffic.h"

namespace ov {

double TrafficCount::toDouble() const {
  return std::visit([](auto v) { return double(v); }, _value);
}

TrafficCount TrafficCount::fromJson(const Json& json) {
  // The unsigned test has to come first: is_number_integer is true for unsigned values too, and
  // reading one above the signed range as qint64 would make it negative.
  if (json.is_number_unsigned()) return TrafficCount(json.get<quint64>());
  if (json.is_number_integer()) return TrafficCount(json.get<qint64>());
  // A number too large for 64 bits arrives from the parser as a double and stays one.
  if (json.is_number_float()) return TrafficCount(json.get<double>());
  throwWrongType("a number", json);
}

Json TrafficCount::toJson() const {
  return std::visit([](auto v) { return Json(v); }, _value);
}

QString TrafficCount::toText() const {
  if (const auto* fraction = std::get_if<double>(&_value)) return doubleText(*fraction);
  if (const auto* big = std::get_if<quint64>(&_value)) return QString::number(*big);
  return QString::number(std::get<qint64>(_value));
}

size_t TrafficCount::hash(size_t seed) const {
  const size_t kind = _value.index();
  return std::visit([&](auto v) { return qHashMulti(seed, kind, v); }, _value);
}

QString show(const TrafficShow& traffic) { return traffic.value + traffic.unit; }

}  // namespace ov
