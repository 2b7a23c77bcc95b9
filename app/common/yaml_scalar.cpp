/*
 * Turns the text of an unquoted YAML scalar into a typed value by trying null, boolean, integer
 * and floating-point forms in turn, and falls back to the text itself. Each resolver checks the
 * whole text against its form and returns nothing when it does not match, so the next one can try.
 * The functions keep no state between calls. Values that serve as map keys go the other way,
 * through keyTextOf, which gives them a text form.
 */
#include "app/common/yaml_scalar.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/common/yaml_writer.h"

namespace ov::detail {

namespace {

// An empty s fails, so a lone "+" or "-" is no integer once its sign is cut off. Passing this
// check also means that std::from_chars will not stop early at a foreign character.
bool allDigits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = base == 8    ? (c >= '0' && c <= '7')
                    : base == 10 ? (c >= '0' && c <= '9')
                                 : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<Json> resolveNull(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return Json(nullptr);
  return std::nullopt;
}

std::optional<Json> resolveBool(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return Json(true);
  if (s == "false" || s == "False" || s == "FALSE") return Json(false);
  return std::nullopt;
}

// [-+]?[0-9]+, 0o[0-7]+, 0x[0-9a-fA-F]+. A decimal beyond 64 bits becomes a double; an octal or
// hexadecimal one stays a text.
std::optional<Json> resolveInt(std::string_view s) {
  // Only lower-case prefixes without a sign count: "-0x10" fails here and in the decimal check,
  // and ends as a text. A bare "0x" is too short and fails the same way.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'x')) {
    const int base = s[1] == 'o' ? 8 : 16;
    const std::string_view digits = s.substr(2);
    if (!allDigits(digits, base)) return std::nullopt;
    uint64_t v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    // Returning a text instead of nothing ends the search in resolvePlain. 0x7fffffffffffffff is
    // the largest value kept as an integer; 0x8000000000000000 stays a text.
    if (r.ec != std::errc() || v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return Json(std::string(s));
    }
    return Json(static_cast<int64_t>(v));
  }
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (!allDigits(body, 10)) return std::nullopt;
  // std::from_chars accepts a leading "-" but no "+". s[0] exists because an empty s has already
  // failed allDigits.
  std::string_view parsed = s[0] == '+' ? s.substr(1) : s;
  int64_t v = 0;
  const auto r = std::from_chars(parsed.data(), parsed.data() + parsed.size(), v);
  if (r.ec == std::errc()) return Json(v);
  // Reached when the digits do not fit int64_t: 9223372036854775808 is one above the maximum and
  // becomes a double.
  double d = 0;
  std::from_chars(parsed.data(), parsed.data() + parsed.size(), d);
  return Json(d);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, [-+]?\.(inf|Inf|INF), \.(nan|NaN|NAN).
std::optional<Json> resolveFloat(std::string_view s) {
  // Compared with the whole of s, before the sign is cut off, so "-.nan" is not a number and stays
  // a text.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return Json(std::numeric_limits<double>::quiet_NaN());
  bool negative = false;
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    return Json(negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
  }
  size_t i = 0;
  size_t intDigits = 0;
  size_t fracDigits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++intDigits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++fracDigits;
  }
  // At least one digit is needed on either side of the point: "1." and ".5" pass, "." and "+" do
  // not.
  if (intDigits == 0 && fracDigits == 0) return std::nullopt;
  if (intDigits == 0 && body[0] != '.') return std::nullopt;
  int exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    const size_t expStart = i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const size_t digitsStart = i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
    // An "e" without digits, as in "1e" or "1e+", makes the scalar a text.
    if (i == digitsStart) return std::nullopt;
    std::string_view e = body.substr(expStart, i - expStart);
    if (e[0] == '+') e.remove_prefix(1);
    if (std::from_chars(e.data(), e.data() + e.size(), exponent).ec != std::errc()) {
      // An exponent such as 99999999999 does not fit an int. Only its sign is looked at below, so
      // the nearest limit serves.
      exponent = e[0] == '-' ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
  }
  // Anything left over, as in "1.2.3" or "12 kg", means that this is no number.
  if (i != body.size()) return std::nullopt;
  double d = 0;
  const auto r = std::from_chars(body.data(), body.data() + body.size(), d);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large for a double is infinity, too small is zero.
    d = exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  // The sign is applied last, so "-0.0" keeps its negative zero.
  return Json(negative ? -d : d);
}

Json resolvePlain(std::string_view s) {
  // Most plain scalars are words: no null, bool or number starts with another character.
  if (!s.empty()) {
    const char c = s[0];
    const bool maybeOther = c == '~' || c == 'n' || c == 'N' || c == 't' || c == 'T' || c == 'f' || c == 'F' ||
                            (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!maybeOther) return Json(std::string(s));
  }
  // Integers must be tried before floats, because resolveFloat also accepts "12" and would make it
  // a double. An empty s skips the shortcut above and becomes null here.
  if (auto v = resolveNull(s)) return *v;
  if (auto v = resolveBool(s)) return *v;
  if (auto v = resolveInt(s)) return *v;
  if (auto v = resolveFloat(s)) return *v;
  return Json(std::string(s));
}

// Different keys can share one text: null and the text "null" both give "null". The integer 1 and
// the double 1.0 stay apart, as "1" and "1.0".
std::string keyTextOf(const Json& key) {
  switch (key.type()) {
    case Json::value_t::string: return key.get<std::string>();
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return key.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer: return std::to_string(key.get<int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(key.get<uint64_t>());
    case Json::value_t::number_float: return formatYamlDouble(key.get<double>());
    default: return key.dump();
  }
}

}  // namespace ov::detail
