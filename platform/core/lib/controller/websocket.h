#pragma once

// The server side of a WebSocket (RFC 6455) as the controller speaks it: the handshake's
// answer key, frames written unmasked, client frames (masked) taken from what was read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovplat::core::controller {

inline constexpr uint8_t kWsText = 0x1, kWsClose = 0x8, kWsPing = 0x9, kWsPong = 0xA;
// The largest client frame taken; a client only sends control frames.
inline constexpr size_t kMaxWsPayload = 64 * 1024;

// Sec-WebSocket-Accept for the client's Sec-WebSocket-Key.
std::string webSocketAccept(std::string_view key);

// A whole frame (FIN set) of `opcode` holding `payload`.
std::string webSocketFrame(uint8_t opcode, std::string_view payload);

struct WsFrame {
  uint8_t opcode = 0;
  std::string payload;  // unmasked
};

// The first whole frame of `buffer`, taken out of it; none while it is incomplete. `bad` is set
// for a frame a client must not send (unmasked, reserved bits, larger than kMaxWsPayload).
std::optional<WsFrame> takeWebSocketFrame(std::string& buffer, bool& bad);

}  // namespace ovplat::core::controller
