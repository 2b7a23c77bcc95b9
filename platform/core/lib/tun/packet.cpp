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

uint32_t wordsOf(uint32_t address, uint16_t port) { return (address >> 16) + (address & 0xffff) + port; }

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

std::optional<Ipv4View> parseIpv4(uint8_t* data, size_t size) {
  if (size < 20 || (data[0] >> 4) != 4) return std::nullopt;
  Ipv4View v;
  v.data = data;
  v.headerLength = size_t(data[0] & 0x0f) * 4;
  v.size = get16(data + 2);
  if (v.headerLength < 20 || v.size < v.headerLength || v.size > size) return std::nullopt;
  v.protocol = data[9];
  const uint16_t fragmentField = get16(data + 6);
  v.fragment = (fragmentField & 0x2000) || (fragmentField & 0x1fff);
  v.tuple.src = get32(data + 12);
  v.tuple.dst = get32(data + 16);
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

void rewrite(Ipv4View& packet, const FourTuple& to, bool partialChecksum) {
  const FourTuple& from = packet.tuple;
  uint8_t* ip = packet.data;
  const uint32_t oldAddresses = wordsOf(from.src, 0) + wordsOf(from.dst, 0);
  const uint32_t newAddresses = wordsOf(to.src, 0) + wordsOf(to.dst, 0);
  adjust(ip + 10, oldAddresses, newAddresses);
  put32(ip + 12, to.src);
  put32(ip + 16, to.dst);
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
  } else if (packet.protocol == kUdp && get16(l4 + 6) != 0) {
    adjust(l4 + 6, removed, added);
    if (get16(l4 + 6) == 0) put16(l4 + 6, 0xffff);  // 0 means none: the all-ones form stands for it
  }
  put16(l4, to.sport);
  put16(l4 + 2, to.dport);
  packet.tuple = to;
}

std::string udpPacket(const FourTuple& t, std::string_view payload) {
  const size_t total = 20 + 8 + payload.size();
  std::string out(total, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  p[0] = 0x45;
  put16(p + 2, uint16_t(total));
  p[8] = 64;  // TTL
  p[9] = kUdp;
  put32(p + 12, t.src);
  put32(p + 16, t.dst);
  put16(p + 10, uint16_t(~foldSum(sumBytes(p, 20))));
  uint8_t* u = p + 20;
  put16(u, t.sport);
  put16(u + 2, t.dport);
  put16(u + 4, uint16_t(8 + payload.size()));
  std::memcpy(u + 8, payload.data(), payload.size());
  uint32_t sum = wordsOf(t.src, 0) + wordsOf(t.dst, 0) + kUdp + uint32_t(8 + payload.size());
  uint16_t checksum = uint16_t(~foldSum(sumBytes(u, 8 + payload.size(), sum)));
  put16(u + 6, checksum == 0 ? 0xffff : checksum);
  return out;
}

bool turnIntoEchoReply(Ipv4View& packet) {
  if (packet.protocol != kIcmp || packet.fragment || packet.l4Size() < 8 || packet.l4()[0] != 8) return false;
  uint8_t* ip = packet.data;
  std::swap(packet.tuple.src, packet.tuple.dst);
  put32(ip + 12, packet.tuple.src);
  put32(ip + 16, packet.tuple.dst);  // the header's sum does not change when its words swap
  uint8_t* icmp = packet.l4();
  icmp[0] = 0;  // echo reply
  adjust(icmp + 2, 0x0800, 0x0000);
  return true;
}

std::string ipv4Text(uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xff) + "." + std::to_string((a >> 8) & 0xff) + "." +
         std::to_string(a & 0xff);
}

}  // namespace ovplat::core::tun
