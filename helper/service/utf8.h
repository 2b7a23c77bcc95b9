#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovhelper {

bool isValidUtf8(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD, one per maximal ill-formed
// subpart (as the Unicode standard recommends).
std::string utf8Lossy(std::string_view bytes);

// The length of the longest prefix of `text` of at most `maxBytes` bytes that does not end in
// the middle of a character.
std::size_t utf8PrefixLength(std::string_view text, std::size_t maxBytes);

// Checks UTF-8 fed in parts of any size.
class Utf8Validator final {
public:
  // False once an ill-formed sequence was seen.
  bool feed(std::string_view bytes);
  // Whether all bytes fed so far form complete, well-formed characters.
  bool complete() const { return _valid && _needed == 0; }
  void reset();

private:
  bool _valid = true;
  int _needed = 0;            // continuation bytes still expected
  std::uint8_t _low = 0x80;   // allowed range of the next continuation byte
  std::uint8_t _high = 0xBF;
};

}  // namespace ovhelper
