#pragma once

// IPv4 packets as the TUN device carries them: the headers read, addresses and ports rewritten
// with their checksums adjusted, and the few packets the core writes itself (UDP answers, ICMP
// echo replies) built.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovplat::core::tun {

inline constexpr uint8_t kTcp = 6, kUdp = 17, kIcmp = 1;

// Addresses and ports in host order.
struct FourTuple {
  uint32_t src = 0, dst = 0;
  uint16_t sport = 0, dport = 0;
  bool operator==(const FourTuple&) const = default;
};

struct FourTupleHash {
  size_t operator()(const FourTuple& t) const noexcept {
    uint64_t a = (uint64_t(t.src) << 32) | t.dst, b = (uint64_t(t.sport) << 16) | t.dport;
    return size_t(a * 0x9E3779B97F4A7C15ULL ^ (b + 0x632BE59BD9B4E019ULL + (a << 6)));
  }
};

// A view of one IPv4 packet; none for anything else (IPv6, a fragment past the first, a
// header that runs past the bytes).
struct Ipv4View {
  uint8_t* data = nullptr;
  size_t size = 0;     // the packet's total length (bytes after it are not part of it)
  size_t headerLength = 0;
  uint8_t protocol = 0;
  bool fragment = false;  // more fragments follow, or this is a later one
  FourTuple tuple;        // ports only for TCP and UDP
  uint8_t tcpFlags = 0;

  uint8_t* l4() const { return data + headerLength; }
  size_t l4Size() const { return size - headerLength; }
};
std::optional<Ipv4View> parseIpv4(uint8_t* data, size_t size);

inline constexpr uint8_t kTcpFin = 0x01, kTcpSyn = 0x02, kTcpRst = 0x04, kTcpAck = 0x10;

// Rewrites a TCP or UDP packet's addresses and ports, adjusting the IP and transport checksums
// by difference (a UDP checksum of 0 stays 0). `partialChecksum`: the transport checksum is one
// the device still computes (offloaded), holding only the pseudo-header's sum, not inverted.
void rewrite(Ipv4View& packet, const FourTuple& to, bool partialChecksum = false);

// A UDP packet from `from` to `to` carrying `payload`.
std::string udpPacket(const FourTuple& tuple, std::string_view payload);

// The echo reply to an ICMP echo request, in place; false when the packet is no echo request.
bool turnIntoEchoReply(Ipv4View& packet);

// RFC 1071 sum over bytes, not folded or inverted.
uint32_t sumBytes(const uint8_t* data, size_t size, uint32_t sum = 0);
uint16_t foldSum(uint32_t sum);

std::string ipv4Text(uint32_t address);

}  // namespace ovplat::core::tun
