#include "helper/service/utf8.h"

namespace ovhelper {

namespace {

// For a lead byte: the number of continuation bytes and the range of the first one
// (excluding overlong forms, surrogates and code points above U+10FFFF); -1 for a byte that
// cannot start a character.
int leadInfo(std::uint8_t b, std::uint8_t& low, std::uint8_t& high) {
  low = 0x80;
  high = 0xBF;
  if (b < 0x80) return 0;
  if (b >= 0xC2 && b <= 0xDF) return 1;
  if (b == 0xE0) { low = 0xA0; return 2; }
  if (b >= 0xE1 && b <= 0xEC) return 2;
  if (b == 0xED) { high = 0x9F; return 2; }
  if (b >= 0xEE && b <= 0xEF) return 2;
  if (b == 0xF0) { low = 0x90; return 3; }
  if (b >= 0xF1 && b <= 0xF3) return 3;
  if (b == 0xF4) { high = 0x8F; return 3; }
  return -1;
}

// The length of the well-formed character at `text[i]`, or the negated length of the maximal
// ill-formed subpart there.
int characterAt(std::string_view text, std::size_t i) {
  std::uint8_t low, high;
  int needed = leadInfo(static_cast<std::uint8_t>(text[i]), low, high);
  if (needed < 0) return -1;
  int length = 1;
  for (int k = 0; k < needed; ++k) {
    if (i + static_cast<std::size_t>(length) >= text.size()) return -length;
    auto c = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(length)]);
    if (c < low || c > high) return -length;
    low = 0x80;
    high = 0xBF;
    ++length;
  }
  return length;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    int n = characterAt(text, i);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string utf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    int n = characterAt(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

std::size_t utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  std::size_t cut = maxBytes;
  // Step back over continuation bytes to the start of the character that straddles the cut.
  while (cut > 0 && (static_cast<std::uint8_t>(text[cut]) & 0xC0) == 0x80 && maxBytes - cut < 3) --cut;
  return cut;
}

bool Utf8Validator::feed(std::string_view bytes) {
  for (char ch : bytes) {
    if (!_valid) return false;
    auto b = static_cast<std::uint8_t>(ch);
    if (_needed == 0) {
      _needed = leadInfo(b, _low, _high);
      if (_needed < 0) _valid = false;
    } else {
      if (b < _low || b > _high) {
        _valid = false;
      } else {
        _low = 0x80;
        _high = 0xBF;
        --_needed;
      }
    }
  }
  return _valid;
}

void Utf8Validator::reset() {
  _valid = true;
  _needed = 0;
  _low = 0x80;
  _high = 0xBF;
}

}  // namespace ovhelper
