#include "platform/core/lib/controller/websocket.h"

#include <openssl/sha.h>

#include "platform/core/lib/base64.h"

namespace ovplat::core::controller {

std::string webSocketAccept(std::string_view key) {
  const std::string text = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return base64Encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string webSocketFrame(uint8_t opcode, std::string_view payload) {
  std::string out;
  out += char(0x80 | opcode);
  const uint64_t n = payload.size();
  if (n < 126) {
    out += char(n);
  } else if (n <= 0xffff) {
    out += char(126);
    out += char(n >> 8);
    out += char(n & 0xff);
  } else {
    out += char(127);
    for (int shift = 56; shift >= 0; shift -= 8) out += char(n >> shift & 0xff);
  }
  out += payload;
  return out;
}

std::optional<WsFrame> takeWebSocketFrame(std::string& buffer, bool& bad) {
  bad = false;
  if (buffer.size() < 2) return std::nullopt;
  const auto byte = [&](size_t i) { return uint8_t(buffer[i]); };
  if ((byte(0) & 0x70) != 0 || (byte(1) & 0x80) == 0) {
    bad = true;
    return std::nullopt;
  }
  uint64_t n = byte(1) & 0x7f;
  size_t at = 2;
  if (n == 126) {
    if (buffer.size() < 4) return std::nullopt;
    n = uint64_t(byte(2)) << 8 | byte(3);
    at = 4;
  } else if (n == 127) {
    if (buffer.size() < 10) return std::nullopt;
    n = 0;
    for (size_t i = 2; i < 10; ++i) n = n << 8 | byte(i);
    at = 10;
  }
  if (n > kMaxWsPayload) {
    bad = true;
    return std::nullopt;
  }
  if (buffer.size() < at + 4 + n) return std::nullopt;
  const size_t mask = at;
  WsFrame frame;
  frame.opcode = byte(0) & 0x0f;
  frame.payload.resize(n);
  for (size_t i = 0; i < n; ++i) frame.payload[i] = char(byte(mask + 4 + i) ^ byte(mask + i % 4));
  buffer.erase(0, mask + 4 + n);
  return frame;
}

}  // namespace ovplat::core::controller
