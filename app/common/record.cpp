#include "app/common/record.h"

#include <cstdio>

namespace ov {

QString jsonTypeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::boolean: return QStringLiteral("bool");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return QStringLiteral("number");
    case Json::value_t::string: return QStringLiteral("text");
    case Json::value_t::array: return QStringLiteral("list");
    case Json::value_t::object: return QStringLiteral("object");
    default: return QStringLiteral("other");
  }
}

void throwWrongType(const char* expected, const Json& got) {
  throw JsonReadError({}, QStringLiteral("expected %1, got %2")
                              .arg(QLatin1StringView(expected), jsonTypeName(got)));
}

qint64 jsonToInt64(const Json& j) {
  // Before is_number_integer, which holds for unsigned numbers too: 2^64 - 1 is no -1.
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                 : qint64(u);
  }
  if (j.is_number_integer()) return j.get<qint64>();
  if (j.is_number_float()) {
    const double d = std::trunc(j.get<double>());
    if (std::isnan(d)) throw JsonReadError({}, QStringLiteral("not a number"));
    if (d >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return qint64(d);
  }
  throwWrongType("a number", j);
}

QString doubleText(double v) {
  if (std::isnan(v)) return QStringLiteral("NaN");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  char buf[64];
  // Below 1e21 integral values print in full with ".0"; beyond, exponent form.
  if (v == std::trunc(v) && std::fabs(v) < 1e21) {
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return QString::fromLatin1(buf);
  }
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  QString out = QString::fromLatin1(buf, res.ptr - buf);
  const qsizetype e = out.indexOf(u'e');
  if (e >= 0 && e + 1 < out.size() && out[e + 1] != u'-' && out[e + 1] != u'+') out.insert(e + 1, u'+');
  return out;
}

}  // namespace ov
