#pragma once

// Checks of what the program hands the core before it builds a profile: custom proxy
// definitions, proxy lists in other formats, and the groups' name filters.

#include <string>
#include <string_view>

#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/route/pattern.h"

namespace ovplat::core {

// What the kinds' checks of a definition share (kind.h, checkDefinition).
namespace definition {
// A key's value as text: a text as it is, other values as JSON; empty when absent or null.
std::string textOf(const Json& proxy, const char* key);
// "`who` needs \"key\"" when the key's text is empty; empty otherwise.
std::string needs(const Json& proxy, const std::string& who, const char* key);
bool isUuid(const std::string& text);
}  // namespace definition

// The definitions the core would refuse: [{"index", "message"}] for each refused item, in
// order; the accepted ones are left out.
Json validateProxies(const Json& proxies);

// The proxies of a file in another proxy-list format (share links, a Base64 subscription body,
// or YAML with "proxies"), in order; empty when it holds none. Throws ConfigError when the file
// cannot be read.
Json convertProxies(const std::string& path);

// Why a name filter (patterns apart at backticks, empty parts left out, see pattern.h; a leading
// "(?i)" ignores case) is not usable: the message of its first unusable part (longer than 4096
// characters, or not compiling); empty when every part is usable.
std::string compileFilter(std::string_view text);
// [{"index", "message"}] for each filter that is no usable pattern.
Json validateFilters(const Json& filters);

}  // namespace ovplat::core
