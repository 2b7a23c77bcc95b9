/*
 * Turns the protocol's messages into bytes and back, with no I/O of its own. Requests, replies and
 * datagrams take their length fields from the same varint pair, and the readers consume a
 * string_view from the front, so what remains in the view is what is still unread. Incomplete
 * stream input gives nullopt so the caller can read more, while a malformed datagram throws, as no
 * more of it will come. An outgoing packet goes through fragmentUdp to encodeUdp, an incoming one
 * through decodeUdp to Reassembler::add.
 */
#include "platform/core/lib/outbound/hysteria2/hy2_wire.h"

#include <charconv>
#include <stdexcept>

namespace ovplat::core::hysteria2 {

// Big-endian, in the shortest form that fits: 300 (0x12c) becomes 0x41 0x2c. The two top bits hold
// the length, so the value must be below 2^62.
void putVarint(std::string& out, uint64_t v) {
  if (v < (1u << 6)) {
    out += char(v);
  } else if (v < (1u << 14)) {
    out += char(0x40 | (v >> 8));
    out += char(v & 0xff);
  } else if (v < (1u << 30)) {
    for (int i = 3; i >= 0; --i) out += char(((i == 3 ? 0x80 : 0) | ((v >> (8 * i)) & 0xff)));
  } else {
    for (int i = 7; i >= 0; --i) out += char(((i == 7 ? 0xc0 : 0) | ((v >> (8 * i)) & 0xff)));
  }
}

std::optional<uint64_t> takeVarint(std::string_view& in) {
  if (in.empty()) return std::nullopt;
  // The top two bits are the power of two of the size: 0x41 >> 6 is 1, so two bytes. On a short
  // input nothing is taken off `in`.
  const size_t n = size_t(1) << (uint8_t(in[0]) >> 6);
  if (in.size() < n) return std::nullopt;
  uint64_t v = uint8_t(in[0]) & 0x3f;
  for (size_t i = 1; i < n; ++i) v = (v << 8) | uint8_t(in[i]);
  in.remove_prefix(n);
  return v;
}

std::string tcpRequest(std::string_view address, size_t padding) {
  std::string out;
  putVarint(out, kTcpRequest);
  putVarint(out, address.size());
  out += address;
  putVarint(out, padding);
  out.append(padding, '0');
  return out;
}

// Parses from the start on each call, so the caller passes everything received so far. The size
// limits are checked before waiting for the bytes, or a huge length would read as merely
// incomplete.
std::optional<TcpReply> parseTcpReply(std::string_view in) {
  constexpr uint64_t kMaxField = 65535;
  const size_t total = in.size();
  if (in.empty()) return std::nullopt;
  TcpReply r;
  r.ok = in[0] == 0;
  in.remove_prefix(1);
  const auto length = takeVarint(in);
  if (!length) return std::nullopt;
  if (*length > kMaxField) throw std::invalid_argument("a reply message of " + std::to_string(*length) + " bytes");
  if (in.size() < *length) return std::nullopt;
  r.message = std::string(in.substr(0, size_t(*length)));
  in.remove_prefix(size_t(*length));
  const auto padding = takeVarint(in);
  if (!padding) return std::nullopt;
  if (*padding > kMaxField) throw std::invalid_argument("a reply padding of " + std::to_string(*padding) + " bytes");
  if (in.size() < *padding) return std::nullopt;
  in.remove_prefix(size_t(*padding));
  // Status 0, length 2, "ok" and padding length 0 make 5 bytes; the destination's own data starts
  // at that offset.
  r.length = total - in.size();
  return r;
}

std::string joinAddress(const std::string& host, uint16_t port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::pair<std::string, uint16_t> splitAddress(std::string_view a) {
  // The last colon is the separator, so "[::1]:443" gives "::1" and 443.
  const size_t colon = a.rfind(':');
  if (colon == std::string_view::npos || colon == 0) throw std::invalid_argument("not host:port: " + std::string(a));
  std::string_view host = a.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string_view digits = a.substr(colon + 1);
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (ec != std::errc() || end != digits.data() + digits.size() || port > 65535) throw std::invalid_argument("not host:port: " + std::string(a));
  return {std::string(host), uint16_t(port)};
}

std::string encodeUdp(const UdpMessage& m) {
  std::string out;
  for (int i = 3; i >= 0; --i) out += char((m.session >> (8 * i)) & 0xff);
  out += char(m.packet >> 8);
  out += char(m.packet & 0xff);
  out += char(m.fragment);
  out += char(m.fragments);
  putVarint(out, m.address.size());
  out += m.address;
  out += m.payload;
  return out;
}

UdpMessage decodeUdp(std::string_view in) {
  if (in.size() < 8) throw std::invalid_argument("a UDP message of " + std::to_string(in.size()) + " bytes");
  UdpMessage m;
  for (int i = 0; i < 4; ++i) m.session = (m.session << 8) | uint8_t(in[size_t(i)]);
  m.packet = uint16_t((uint8_t(in[4]) << 8) | uint8_t(in[5]));
  m.fragment = uint8_t(in[6]);
  m.fragments = uint8_t(in[7]);
  in.remove_prefix(8);
  const auto length = takeVarint(in);
  if (!length || in.size() < *length) throw std::invalid_argument("a UDP message cut in its address");
  // Reassembler::add indexes its parts by `fragment` and relies on this check.
  if (m.fragments == 0 || m.fragment >= m.fragments) throw std::invalid_argument("a UDP fragment numbered out of its count");
  m.address = std::string(in.substr(0, size_t(*length)));
  m.payload = std::string(in.substr(size_t(*length)));
  return m;
}

std::vector<std::string> fragmentUdp(uint32_t session, uint16_t packet, const std::string& address, std::string_view payload,
                                     size_t limit) {
  UdpMessage m{session, packet, 0, 1, address, {}};
  // The header size is the same for every fragment, since both fragment fields take one byte
  // whatever their value.
  const size_t header = encodeUdp(m).size();
  if (header >= limit) return {};
  const size_t room = limit - header;
  // Rounded up. With a limit of 1200 and an 11-byte address the header is 20 and the room 1180, so
  // 3000 bytes go as 1180, 1180 and 640. An empty payload still makes one message.
  const size_t count = payload.empty() ? 1 : (payload.size() + room - 1) / room;
  if (count > 255) return {};
  std::vector<std::string> out;
  m.fragments = uint8_t(count);
  for (size_t i = 0; i < count; ++i) {
    m.fragment = uint8_t(i);
    m.payload = std::string(payload.substr(i * room, room));
    out.push_back(encodeUdp(m));
  }
  return out;
}

std::optional<UdpMessage> Reassembler::add(UdpMessage m) {
  if (m.fragments == 1) return m;
  Partial& p = _partial[m.session];
  // Empty parts mean the entry was just created by operator[]. One packet is kept per session, so
  // any other packet ID starts over.
  if (p.parts.empty() || p.packet != m.packet) {
    p = Partial{m.packet, std::vector<std::optional<std::string>>(m.fragments), 0, m.address};
  }
  // The count is compared first, which keeps the index below within the vector.
  if (m.fragments != p.parts.size() || p.parts[m.fragment]) return std::nullopt;  // inconsistent or repeated
  p.parts[m.fragment] = std::move(m.payload);
  if (++p.have < p.parts.size()) return std::nullopt;
  UdpMessage whole{m.session, m.packet, 0, 1, p.address, {}};
  for (auto& part : p.parts) whole.payload += *part;
  _partial.erase(m.session);
  return whole;
}

}  // namespace ovplat::core::hysteria2
