#pragma once

// Bytes as lower-case hexadecimal and back, for checking the core's crypto against published
// vectors.

#include <string>
#include <string_view>

namespace ovcoretest {

inline std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// `text` is pairs of hexadecimal digits.
inline std::string unhex(std::string_view text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out += char(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  return out;
}

}  // namespace ovcoretest
