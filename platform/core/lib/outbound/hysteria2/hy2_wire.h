#pragma once

// Hysteria 2's messages over the QUIC connection: the TCP request and its reply on a
// bidirectional stream, the UDP messages in datagrams (fragmented when one is too large).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovplat::core::hysteria2 {

// QUIC variable-length integers (1, 2, 4 or 8 bytes, the first two bits the length).
void putVarint(std::string& out, uint64_t value);
// The integer at the front of `in`, taken off it; none when `in` holds too few bytes.
std::optional<uint64_t> takeVarint(std::string_view& in);

inline constexpr uint64_t kTcpRequest = 0x401;

// `varint 0x401 ‖ varint len ‖ "host:port" ‖ varint padlen ‖ padding`.
std::string tcpRequest(std::string_view address, size_t padding);

struct TcpReply {
  bool ok = false;
  std::string message;
  size_t length = 0;  // bytes of the reply (what follows is the destination's)
};
// The reply at the front of `in`: none while incomplete. Throws std::invalid_argument for one
// too long to be a reply.
std::optional<TcpReply> parseTcpReply(std::string_view in);

// "host:port" with an IPv6 address in brackets.
std::string joinAddress(const std::string& host, uint16_t port);
// Throws std::invalid_argument when it is not "host:port".
std::pair<std::string, uint16_t> splitAddress(std::string_view address);

struct UdpMessage {
  uint32_t session = 0;
  uint16_t packet = 0;
  uint8_t fragment = 0, fragments = 1;
  std::string address;  // "host:port"
  std::string payload;
};
std::string encodeUdp(const UdpMessage& m);
// Throws std::invalid_argument for a malformed message.
UdpMessage decodeUdp(std::string_view datagram);
// The datagrams carrying `payload` in messages of at most `limit` bytes each: one whole message,
// or fragments under one packet ID. Empty when even a fragment cannot fit (or more than 255).
std::vector<std::string> fragmentUdp(uint32_t session, uint16_t packet, const std::string& address, std::string_view payload,
                                     size_t limit);

// Puts fragmented packets back together: a packet is whole once every fragment came; a newer
// packet ID of the session drops the unfinished one (a lost fragment loses its packet).
class Reassembler {
public:
  // The whole packet `m` completes, if it does.
  std::optional<UdpMessage> add(UdpMessage m);

private:
  struct Partial {
    uint16_t packet = 0;
    std::vector<std::optional<std::string>> parts;
    size_t have = 0;
    std::string address;
  };
  std::map<uint32_t, Partial> _partial;
};

}  // namespace ovplat::core::hysteria2
