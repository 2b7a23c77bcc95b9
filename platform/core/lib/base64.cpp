/*
 * Turns bytes into Base64 text and back. The encoder packs three bytes into 24 bits and cuts them
 * into four 6-bit digits; the URL form rewrites the encoder's output. The decoder looks digits up
 * in a 256-entry table that also covers the URL alphabet and white space.
 */
#include "platform/core/lib/base64.h"

namespace ovplat::core {

std::string base64Encode(std::string_view bytes) {
  static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // `i + 2 < size` rather than `i < size - 2`, which would wrap round for inputs shorter than two
  // bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = uint8_t(bytes[i]) << 16 | uint8_t(bytes[i + 1]) << 8 | uint8_t(bytes[i + 2]);
    out += table[v >> 18];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += table[v & 63];
  }
  if (i + 1 == bytes.size()) {
    // One byte left: its 8 bits fill two digits, the second topped up with zero bits, so "M"
    // (0x4d) gives "TQ==".
    const uint32_t v = uint8_t(bytes[i]) << 16;
    out += table[v >> 18];
    out += table[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = uint8_t(bytes[i]) << 16 | uint8_t(bytes[i + 1]) << 8;
    out += table[v >> 18];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string base64UrlEncode(std::string_view bytes) {
  std::string out = base64Encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (auto& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return out;
}

const std::array<int8_t, 256> kBase64Values = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 26; ++i) {
    values['A' + i] = int8_t(i);
    values['a' + i] = int8_t(26 + i);
  }
  for (int i = 0; i < 10; ++i) values['0' + i] = int8_t(52 + i);
  values['+'] = values['-'] = 62;
  values['/'] = values['_'] = 63;
  for (const char c : {' ', '\t', '\n', '\r', '\v', '\f'}) values[uint8_t(c)] = 64;
  return values;
}();

std::string base64Decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = kBase64Values[uint8_t(c)];
    // The table also knows the URL digits and marks white space 64, so both have to be refused
    // here.
    if (v < 0 || v > 63 || c == '-' || c == '_') return {};  // the standard alphabet only
    acc = acc << 6 | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xff);
    }
  }
  return out;
}

}  // namespace ovplat::core
