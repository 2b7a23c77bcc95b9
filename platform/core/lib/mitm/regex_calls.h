#pragma once

// The interception's regular-expression calls, compiled once here: each unit that calls
// std::regex_search, std::regex_replace or builds a std::regex instantiates the library's
// pattern compiler and matchers, seconds of compile time per unit.

#include <regex>
#include <string>

namespace ovplat::core {

// Whether `re` matches anywhere in `text` (std::regex_search).
bool regexFinds(const std::string& text, const std::regex& re);
// `text` with the matches of `re` replaced by `with` ($& and $n as std::regex_replace takes
// them); only the first match when `firstOnly`.
std::string regexReplaced(const std::string& text, const std::regex& re, const std::string& with, bool firstOnly = false);
// The pattern compiled (ECMAScript); throws std::regex_error.
std::regex regexOf(const std::string& pattern);

}  // namespace ovplat::core
