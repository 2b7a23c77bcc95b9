#include "platform/core/lib/tun/packet.h"

#include <cstring>

namespace ovplat::core::tun {

namespace {

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, uint16_t(v >> 16));
  put16(p + 2, uint16_t(v));
}

// The 16-bit words of an address as its pseudo-header sums them (IPv4: its 4 bytes).
uint32_t wordsOf(const Address& a) {
  const size_t from = isV4(a) ? 12 : 0;
  uint32_t sum = 0;
  for (size_t i = from; i < 16; i += 2) sum += get16(a.data() + i);
  return sum;
}

// RFC 1624 (eqn. 3): the checksum at `field` after words summing to `removed` became words
// summing to `added`: HC' = ~(~HC + ~m + m').
void adjust(uint8_t* field, uint32_t removed, uint32_t added) {
  uint32_t sum = uint16_t(~get16(field));
  sum += uint16_t(~foldSum(removed));
  sum += foldSum(added);
  put16(field, uint16_t(~foldSum(sum)));
}

}  // namespace

uint32_t sumBytes(const uint8_t* data, size_t size, uint32_t sum) {
  size_t i = 0;
  for (; i + 1 < size; i += 2) sum += get16(data + i);
  if (i < size) sum += uint32_t(data[i]) << 8;
  return sum;
}

uint16_t foldSum(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return uint16_t(sum);
}

Address v4Address(uint32_t hostOrder) {
  Address a{};
  a[10] = a[11] = 0xff;
  put32(a.data() + 12, hostOrder);
  return a;
}

Address addressOf(const boost::asio::ip::address& address) {
  if (address.is_v4()) return v4Address(address.to_v4().to_uint());
  const auto v6 = address.to_v6();
  if (v6.is_v4_mapped()) return v4Address(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_uint());
  return v6.to_bytes();
}

boost::asio::ip::address toAsio(const Address& a) {
  if (isV4(a)) return boost::asio::ip::address_v4(get32(a.data() + 12));
  return boost::asio::ip::address_v6(a);
}

std::string addressText(const Address& a) { return toAsio(a).to_string(); }

namespace {

// The transport header's ports and flags.
std::optional<IpView> readTransport(IpView v) {
  if (v.fragment) return v;
  const uint8_t* l4 = v.l4();
  if (v.protocol == kTcp) {
    if (v.l4Size() < 20) return std::nullopt;
    v.tuple.sport = get16(l4);
    v.tuple.dport = get16(l4 + 2);
    v.tcpFlags = l4[13];
  } else if (v.protocol == kUdp) {
    if (v.l4Size() < 8) return std::nullopt;
    v.tuple.sport = get16(l4);
    v.tuple.dport = get16(l4 + 2);
  }
  return v;
}

std::optional<IpView> parseIpv6(uint8_t* data, size_t size) {
  if (size < 40) return std::nullopt;
  IpView v;
  v.data = data;
  v.v6 = true;
  v.size = 40 + size_t(get16(data + 4));
  if (v.size > size) return std::nullopt;
  std::memcpy(v.tuple.src.data(), data + 8, 16);
  std::memcpy(v.tuple.dst.data(), data + 24, 16);
  uint8_t next = data[6];
  size_t at = 40;
  // Hop-by-hop, routing and destination options are stepped over; a fragment header ends it.
  for (int i = 0; i < 8 && (next == 0 || next == 43 || next == 60 || next == 44); ++i) {
    if (at + 8 > v.size) return std::nullopt;
    const uint8_t* h = data + at;
    if (next == 44) {
      v.fragment = true;
      next = h[0];
      at += 8;
      break;
    }
    next = h[0];
    at += (size_t(h[1]) + 1) * 8;
  }
  if (at > v.size || next == 0 || next == 43 || next == 60) return std::nullopt;
  v.headerLength = at;
  v.protocol = next;
  return readTransport(v);
}

}  // namespace

std::optional<IpView> parsePacket(uint8_t* data, size_t size) {
  if (size >= 1 && (data[0] >> 4) == 6) return parseIpv6(data, size);
  if (size < 20 || (data[0] >> 4) != 4) return std::nullopt;
  IpView v;
  v.data = data;
  v.headerLength = size_t(data[0] & 0x0f) * 4;
  v.size = get16(data + 2);
  if (v.headerLength < 20 || v.size < v.headerLength || v.size > size) return std::nullopt;
  v.protocol = data[9];
  const uint16_t fragmentField = get16(data + 6);
  v.fragment = (fragmentField & 0x2000) || (fragmentField & 0x1fff);
  v.tuple.src = v4Address(get32(data + 12));
  v.tuple.dst = v4Address(get32(data + 16));
  return readTransport(v);
}

void rewrite(IpView& packet, const FourTuple& to, bool partialChecksum) {
  const FourTuple& from = packet.tuple;
  uint8_t* ip = packet.data;
  const uint32_t oldAddresses = wordsOf(from.src) + wordsOf(from.dst);
  const uint32_t newAddresses = wordsOf(to.src) + wordsOf(to.dst);
  if (packet.v6) {
    std::memcpy(ip + 8, to.src.data(), 16);
    std::memcpy(ip + 24, to.dst.data(), 16);
  } else {
    adjust(ip + 10, oldAddresses, newAddresses);
    std::memcpy(ip + 12, to.src.data() + 12, 4);
    std::memcpy(ip + 16, to.dst.data() + 12, 4);
  }
  uint8_t* l4 = packet.l4();
  if (partialChecksum) {
    // Only the pseudo-header's sum, as it stands (the ports are summed with the data later).
    uint8_t* field = l4 + (packet.protocol == kTcp ? 16 : 6);
    put16(field, foldSum(uint32_t(get16(field)) + uint16_t(~foldSum(oldAddresses)) + foldSum(newAddresses)));
    put16(l4, to.sport);
    put16(l4 + 2, to.dport);
    packet.tuple = to;
    return;
  }
  // The transport checksum covers the pseudo-header's addresses and the ports.
  const uint32_t removed = oldAddresses + from.sport + from.dport, added = newAddresses + to.sport + to.dport;
  if (packet.protocol == kTcp) {
    adjust(l4 + 16, removed, added);
  } else if (packet.protocol == kUdp && (packet.v6 || get16(l4 + 6) != 0)) {
    adjust(l4 + 6, removed, added);
    if (get16(l4 + 6) == 0) put16(l4 + 6, 0xffff);  // 0 means none: the all-ones form stands for it
  }
  put16(l4, to.sport);
  put16(l4 + 2, to.dport);
  packet.tuple = to;
}

size_t udpHeaders(const FourTuple& t, std::string_view payload, uint8_t* p) {
  const bool v6 = !isV4(t.src);
  const size_t header = v6 ? 40 : 20, length = 8 + payload.size();
  std::memset(p, 0, header + 8);
  if (v6) {
    p[0] = 0x60;
    put16(p + 4, uint16_t(length));
    p[6] = kUdp;
    p[7] = 64;  // hop limit
    std::memcpy(p + 8, t.src.data(), 16);
    std::memcpy(p + 24, t.dst.data(), 16);
  } else {
    p[0] = 0x45;
    put16(p + 2, uint16_t(header + length));
    p[8] = 64;  // TTL
    p[9] = kUdp;
    std::memcpy(p + 12, t.src.data() + 12, 4);
    std::memcpy(p + 16, t.dst.data() + 12, 4);
    put16(p + 10, uint16_t(~foldSum(sumBytes(p, 20))));
  }
  uint8_t* u = p + header;
  put16(u, t.sport);
  put16(u + 2, t.dport);
  put16(u + 4, uint16_t(length));
  uint32_t sum = wordsOf(t.src) + wordsOf(t.dst) + kUdp + uint32_t(length);
  sum = sumBytes(u, 8, sum);
  sum = sumBytes(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), sum);  // the header's 8 bytes keep the words aligned
  const uint16_t checksum = uint16_t(~foldSum(sum));
  put16(u + 6, checksum == 0 ? 0xffff : checksum);
  return header + 8;
}

std::string udpPacket(const FourTuple& t, std::string_view payload) {
  std::array<uint8_t, kUdpHeadersMax> headers;
  const size_t length = udpHeaders(t, payload, headers.data());
  std::string out;
  out.reserve(length + payload.size());
  return out.append(reinterpret_cast<const char*>(headers.data()), length).append(payload);
}

bool turnIntoEchoReply(IpView& packet) {
  const uint8_t request = packet.v6 ? 128 : 8, reply = packet.v6 ? 129 : 0;
  if (packet.protocol != (packet.v6 ? kIcmp6 : kIcmp) || packet.fragment || packet.l4Size() < 8 || packet.l4()[0] != request)
    return false;
  uint8_t* ip = packet.data;
  std::swap(packet.tuple.src, packet.tuple.dst);
  // Neither the IPv4 header's sum nor ICMPv6's pseudo-header sum changes when addresses swap.
  if (packet.v6) {
    std::memcpy(ip + 8, packet.tuple.src.data(), 16);
    std::memcpy(ip + 24, packet.tuple.dst.data(), 16);
  } else {
    std::memcpy(ip + 12, packet.tuple.src.data() + 12, 4);
    std::memcpy(ip + 16, packet.tuple.dst.data() + 12, 4);
  }
  uint8_t* icmp = packet.l4();
  icmp[0] = reply;
  adjust(icmp + 2, uint32_t(request) << 8, uint32_t(reply) << 8);
  return true;
}

}  // namespace ovplat::core::tun
