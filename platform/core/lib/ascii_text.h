#pragma once

// Case folding and trimming of protocol and configuration text, byte by byte: only ASCII letters
// change case and only the named ASCII bytes trim, whatever the process's locale.

#include <string>
#include <string_view>

namespace ovplat::core {

// Spaces and tabs: what pads header values and rule fields.
inline constexpr std::string_view kBlanks = " \t";
// The C locale's white space: space, tab, line feed, vertical tab, form feed, carriage return.
inline constexpr std::string_view kWhitespace = " \t\n\v\f\r";

// ASCII letters in lower (upper) case; other bytes as they are.
std::string lowerCopy(std::string_view s);
std::string upperCopy(std::string_view s);

// `s` less its leading bytes that are in `front` and its trailing bytes that are in `back`.
std::string_view trimBytes(std::string_view s, std::string_view front, std::string_view back);
inline std::string_view trimBlanks(std::string_view s) { return trimBytes(s, kBlanks, kBlanks); }
inline std::string_view trimWhitespace(std::string_view s) { return trimBytes(s, kWhitespace, kWhitespace); }

}  // namespace ovplat::core
