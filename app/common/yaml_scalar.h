#pragma once

// The YAML 1.2 core-schema resolver of plain scalars, shared by the two readers of
// loadPlainYaml. Internal to them.

#include <optional>
#include <string>
#include <string_view>

#include "app/common/json.h"

namespace ov::detail {

// Each gives the value of s when s has the form of its kind, else nothing. "", "~", "null",
// "Null", "NULL"; "true", "True", "TRUE" and the three false forms.
std::optional<Json> resolveNull(std::string_view s);
std::optional<Json> resolveBool(std::string_view s);
// [-+]?[0-9]+, 0o[0-7]+, 0x[0-9a-fA-F]+. A decimal beyond 64 bits becomes a double; an octal or
// hexadecimal one stays a text.
std::optional<Json> resolveInt(std::string_view s);
// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, [-+]?\.(inf|Inf|INF), \.(nan|NaN|NAN).
std::optional<Json> resolveFloat(std::string_view s);
// A plain scalar: null, bool, int, float, else the text itself.
Json resolvePlain(std::string_view s);

// The text form of a key: texts as they are, 1 as "1", null as "null", a list as its JSON.
std::string keyTextOf(const Json& key);

}  // namespace ov::detail
