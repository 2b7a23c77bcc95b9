#include "app/common/record.h"

#include <cstdio>
#include <string_view>
#include <unordered_map>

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
  // Before is_number_integer, which holds for unsigned numbers too: one beyond qint64 clamps.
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

bool jsonEqualsUnordered(const Json& a, const Json& b) {
  if (a.is_object() != b.is_object() || a.is_array() != b.is_array()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!jsonEqualsUnordered(a[i], b[i])) return false;
    return true;
  }
  if (!a.is_object()) return a == b;  // scalars: the library's rules (numbers by value)
  if (a.size() != b.size()) return false;
  // Most pairs share their key order: walk both while the keys agree, look up the rest.
  auto ia = a.begin();
  auto ib = b.begin();
  for (; ia != a.end(); ++ia, ++ib) {
    if (ia.key() != ib.key()) break;
    if (!jsonEqualsUnordered(ia.value(), ib.value())) return false;
  }
  if (ia == a.end()) return true;
  std::unordered_map<std::string_view, const Json*> rest;
  for (auto it = ib; it != b.end(); ++it) rest.emplace(it.key(), &it.value());
  for (; ia != a.end(); ++ia) {
    const auto found = rest.find(ia.key());
    if (found == rest.end() || !jsonEqualsUnordered(ia.value(), *found->second)) return false;
  }
  return true;
}

size_t jsonHashUnordered(const Json& j, size_t seed) {
  const std::hash<std::string_view> text;
  switch (j.type()) {
    case Json::value_t::object: {
      size_t sum = 0;  // order-independent, as equality is
      for (auto it = j.begin(); it != j.end(); ++it)
        sum += hashCombine(text(it.key()), jsonHashUnordered(it.value()));
      return hashCombine(hashCombine(seed, 0x6f626a), hashCombine(j.size(), sum));
    }
    case Json::value_t::array: {
      size_t h = hashCombine(hashCombine(seed, 0x617272), j.size());
      for (const auto& item : j) h = hashCombine(h, jsonHashUnordered(item));
      return h;
    }
    case Json::value_t::string: return hashCombine(seed, text(j.get_ref<const std::string&>()));
    case Json::value_t::boolean: return hashCombine(seed, j.get<bool>() ? 0x74u : 0x66u);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // By value as a double, so that 1 and 1.0, which compare equal, hash alike.
      return hashCombine(seed, std::hash<double>{}(j.get<double>() + 0.0));
    default: return hashCombine(seed, 0x6e756c6c);
  }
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
