#pragma once

// Base64 for the proxies' handshakes, captures and share links; apart from outbound.h so that
// a unit needing only these does not parse Boost.Asio.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovplat::core {

std::string base64Encode(std::string_view bytes);
// The URL alphabet ("-_") and no padding, as DNS-over-HTTPS queries and WebSocket early data
// carry bytes.
std::string base64UrlEncode(std::string_view bytes);
// Empty on malformed input.
std::string base64Decode(std::string_view text);
// Each byte's Base64 value: 0 to 63 for both alphabets ("+/" and the URL form's "-_"), 64 for
// white space, -1 for anything else.
extern const std::array<int8_t, 256> kBase64Values;

}  // namespace ovplat::core
