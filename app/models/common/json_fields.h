#pragma once

// JSON helpers of the models. Reading rules that the generic field reader does not cover:
// required keys, and enumerations whose unknown names read as a fallback or as none. And helpers
// over free-form values (proxy definitions, group maps read from YAML): their text form,
// equality and hash that ignore the order of map keys, and the decimal reading of a value.

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <string>

#include "app/common/json.h"
#include "app/common/record.h"

namespace ov {

// Throws JsonReadError naming the first key that is missing or null; also when `json` is not an
// object.
void requireKeys(const Json& json, std::initializer_list<const char*> keys);

// A text holding a wire name of E: an unknown name gives `fallback`; a value that is not a text
// fails the read.
template <RecordEnum E, E fallback>
E readEnumOr(const Json& j) {
  if (!j.is_string()) throwWrongType("a text", j);
  return enumFromWire<E>(std::string_view(j.get_ref<const std::string&>())).value_or(fallback);
}

// A text holding a wire name of E, or none when the name is unknown; a value that is not a text
// fails the read.
template <RecordEnum E>
std::optional<E> readEnumOrNone(const Json& j) {
  if (j.is_null()) return std::nullopt;
  if (!j.is_string()) throwWrongType("a text", j);
  return enumFromWire<E>(std::string_view(j.get_ref<const std::string&>()));
}

// The text form of a value as the rest of the program prints one: a text as itself, integers in
// decimal, other numbers as doubleText gives them (1.0, 443.5), booleans, "null", lists as
// "[a, b]" and maps as "{k: v}". Nesting deeper than kJsonTextDepth prints "…" in its place.
inline constexpr int kJsonTextDepth = 64;
QString jsonValueText(const Json& value);

// Deep equality that compares maps by their entries whatever their order, lists element by
// element, and numbers by value (1 equals 1.0). Iterative, so any nesting depth is safe.
bool jsonDeepEquals(const Json& a, const Json& b);
// A hash that agrees with jsonDeepEquals.
size_t jsonDeepHash(const Json& value, size_t seed = 0);

// A decimal integer with an optional sign, surrounding white space ignored; none for any other
// text or for a number beyond 64 bits.
std::optional<qint64> parseDecimalInt(QStringView text);

// The integer a value stands for: an integral JSON number as it is, else its text form read as
// a decimal integer (so "443" gives 443 and 443.5 or "abc" give none).
std::optional<qint64> jsonIntegerOf(const Json& value);

// Key of a map: the exact key when present, else the first key (in map order) equal to it in
// lower case; none when neither exists or the value is no map.
std::optional<std::string> lookupKey(const Json& map, const std::string& wanted);

}  // namespace ov
