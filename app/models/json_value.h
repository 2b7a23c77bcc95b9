#pragma once

// Helpers over free-form JSON values (proxy definitions, group maps read from YAML): their text
// form, equality and hash that ignore the order of map keys, and the decimal reading of a value.

#include <QString>
#include <QStringView>

#include <optional>

#include "app/common/json.h"

namespace ov {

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
