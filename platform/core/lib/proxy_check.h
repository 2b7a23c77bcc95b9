#pragma once

// Checks of what the program hands the core before it builds a profile: custom proxy
// definitions, proxy lists in other formats, and the groups' name filters.

#include <regex>
#include <string>

#include "platform/core/lib/methods.h"

namespace ovplat::core {

// The definitions the core would refuse: [{"index", "message"}] for each refused item, in
// order; the accepted ones are left out.
Json validateProxies(const Json& proxies);

// The proxies of a file in another proxy-list format (share links, a Base64 subscription body,
// or YAML with "proxies"), in order; empty when it holds none. Throws ConfigError when the file
// cannot be read.
Json convertProxies(const std::string& path);

// A name filter as a pattern: false with `error` set when it is none.
bool compileFilter(const std::string& pattern, std::regex& into, std::string& error);
// Why a name filter is not a usable pattern; empty when it is.
std::string filterError(const std::string& pattern);
// [{"index", "message"}] for each filter that is no usable pattern.
Json validateFilters(const Json& filters);

}  // namespace ovplat::core
