#pragma once

// IPv4 and IPv6 packets as the TUN device carries them: the headers read, addresses and ports
// rewritten with their checksums adjusted, and the few packets the core writes itself (UDP
// answers, ICMP echo replies) built.

#include <boost/asio/ip/address.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace ovplat::core::tun {

inline constexpr uint8_t kTcp = 6, kUdp = 17, kIcmp = 1, kIcmp6 = 58;

// An address in network order; IPv4 as ::ffff:a.b.c.d.
using Address = std::array<uint8_t, 16>;

Address v4Address(uint32_t hostOrder);
inline bool isV4(const Address& a) {
  static constexpr uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(a.data(), mapped, 12) == 0;
}
Address addressOf(const boost::asio::ip::address& address);
boost::asio::ip::address toAsio(const Address& address);
std::string addressText(const Address& address);

// Ports in host order.
struct FourTuple {
  Address src{}, dst{};
  uint16_t sport = 0, dport = 0;
  bool operator==(const FourTuple&) const = default;
};

struct FourTupleHash {
  size_t operator()(const FourTuple& t) const noexcept {
    uint64_t w[4];
    std::memcpy(w, t.src.data(), 16);
    std::memcpy(w + 2, t.dst.data(), 16);
    uint64_t h = (uint64_t(t.sport) << 16 | t.dport) * 0x9E3779B97F4A7C15ULL;
    for (const uint64_t x : w) h = (h ^ x) * 0x100000001B3ULL + (h >> 29);
    return size_t(h);
  }
};

// A view of one IPv4 or IPv6 packet; none for anything else (a header that runs past the
// bytes, an IPv6 header chain this reads no further).
struct IpView {
  uint8_t* data = nullptr;
  size_t size = 0;          // the packet's total length (bytes after it are not part of it)
  size_t headerLength = 0;  // up to the transport header (IPv6: with its extension headers)
  uint8_t protocol = 0;
  bool v6 = false;
  bool fragment = false;  // more fragments follow, or this is a later one (IPv6: any fragment)
  FourTuple tuple;        // ports only for TCP and UDP
  uint8_t tcpFlags = 0;

  uint8_t* l4() const { return data + headerLength; }
  size_t l4Size() const { return size - headerLength; }
};
std::optional<IpView> parsePacket(uint8_t* data, size_t size);

inline constexpr uint8_t kTcpFin = 0x01, kTcpSyn = 0x02, kTcpRst = 0x04, kTcpAck = 0x10;

// Rewrites a TCP or UDP packet's addresses and ports (of its own family), adjusting the IPv4
// header's and the transport checksums by difference (an IPv4 UDP checksum of 0 stays 0).
// `partialChecksum`: the transport checksum is one the device still computes (offloaded),
// holding only the pseudo-header's sum, not inverted.
void rewrite(IpView& packet, const FourTuple& to, bool partialChecksum = false);

// A UDP packet from `from` to `to` carrying `payload`, of the tuple's family; or only its IP
// and UDP headers, written at `out` (room for kUdpHeadersMax bytes), the payload to follow
// them: their length.
inline constexpr size_t kUdpHeadersMax = 40 + 8;
std::string udpPacket(const FourTuple& tuple, std::string_view payload);
size_t udpHeaders(const FourTuple& tuple, std::string_view payload, uint8_t* out);

// The echo reply to an ICMP or ICMPv6 echo request, in place; false when the packet is no echo
// request.
bool turnIntoEchoReply(IpView& packet);

// RFC 1071 sum over bytes, not folded or inverted.
uint32_t sumBytes(const uint8_t* data, size_t size, uint32_t sum = 0);
uint16_t foldSum(uint32_t sum);

}  // namespace ovplat::core::tun
