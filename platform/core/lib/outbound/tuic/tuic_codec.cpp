/*
 * Turns TUIC commands into bytes and back, and splits and rejoins datagrams too large for one
 * command. Outgoing data goes through packets(), which calls encode() for each fragment; incoming
 * bytes go through parse(), whose Packet results are fed to Reassembly::add until a datagram is
 * whole. The byte functions keep no state, and only Reassembly remembers anything between calls.
 * Reading separates two outcomes: a size of 0 means more bytes are needed, while CodecError means
 * that more bytes would not help.
 */
#include "platform/core/lib/outbound/tuic/tuic_codec.h"

#include <algorithm>

#include "platform/core/lib/outbound/destination_address.h"

namespace ovplat::core::tuic {

namespace {

constexpr char kNoAddress = '\xff';
constexpr size_t kPacketHead = 2 + 2 + 2 + 1 + 1 + 2;  // version, type, assoc, id, total, fragment, size

// The braces choose the initializer-list constructor, giving a string of exactly these two bytes.
std::string head(Command command) { return {char(kVersion), char(command)}; }

void put16(std::string& out, uint16_t v) {
  out += char(v >> 8);
  out += char(v & 0xff);
}

// The casts to uint8_t stop a signed char from extending its sign into the other byte. The caller
// makes sure that at + 1 is inside b.
uint16_t get16(std::string_view b, size_t at) { return uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1])); }

std::string address(const std::string& host, uint16_t port) {
  // Without a host the port is dropped too, leaving one byte. The laterHead size in packets()
  // counts on this.
  if (host.empty()) return std::string(1, kNoAddress);
  std::string out = destinationAddress(host, kTuicAddressCodes);
  put16(out, port);
  return out;
}

// The address at the front of `b`: its size, 0 when cut short.
size_t readAddress(std::string_view b, std::string& host, uint16_t& port) {
  if (b.empty()) return 0;
  if (b[0] == kNoAddress) {
    host.clear();
    port = 0;
    return 1;
  }
  const char type = b[0];
  // Checked before parsing, so that a failed parse of a known type can be taken as input cut
  // short.
  if (type != kTuicAddressCodes.v4 && type != kTuicAddressCodes.v6 && type != kTuicAddressCodes.name)
    throw CodecError("unknown address type " + std::to_string(uint8_t(type)));
  size_t size = 0;
  if (parseAddress(b, kTuicAddressCodes, host, port, size)) return size;
  // A name of length zero is an error, not a short read; returning 0 would have the caller wait
  // for bytes that cannot complete it.
  if (type == kTuicAddressCodes.name && b.size() > 1 && b[1] == 0) throw CodecError("empty host name");
  return 0;
}

}  // namespace

std::string authenticate(const std::array<uint8_t, 16>& uuid, const std::array<uint8_t, 32>& token) {
  std::string out = head(Command::authenticate);
  out.append(reinterpret_cast<const char*>(uuid.data()), uuid.size());
  out.append(reinterpret_cast<const char*>(token.data()), token.size());
  return out;
}

std::string connect(const std::string& host, uint16_t port) {
  // Without this check address() would write the no-address byte, which parse() rejects in a
  // connect.
  if (host.empty()) throw std::invalid_argument("host name of 1 to 255 bytes needed");
  return head(Command::connect) + address(host, port);
}

std::string dissociate(uint16_t assoc) {
  std::string out = head(Command::dissociate);
  put16(out, assoc);
  return out;
}

std::string heartbeat() { return head(Command::heartbeat); }

std::string encode(const Packet& p) {
  std::string out = head(Command::packet);
  put16(out, p.assoc);
  put16(out, p.packetId);
  out += char(p.total);
  out += char(p.fragment);
  // The size field has 16 bits, so the data must not be longer than 65535 bytes; packets() checks
  // this before it calls here.
  put16(out, uint16_t(p.data.size()));
  out += address(p.host, p.port);
  out += p.data;
  return out;
}

std::vector<std::string> packets(uint16_t assoc, uint16_t packetId, const std::string& host, uint16_t port,
                                 std::string_view data, size_t limit) {
  if (data.size() > 0xffff) throw std::invalid_argument("a datagram of at most 65535 bytes");
  const size_t firstHead = kPacketHead + address(host, port).size();
  const size_t laterHead = kPacketHead + 1;
  if (firstHead + data.size() <= limit) {
    return {encode(Packet{assoc, packetId, 1, 0, host, port, std::string(data)})};
  }
  // Also protects the arithmetic below: firstHead is at least laterHead, so both first and later
  // are at least 1, and the division has no zero divisor.
  if (limit <= firstHead) throw std::invalid_argument("no room for data beside the packet head");
  const size_t first = limit - firstHead, later = limit - laterHead;
  // Rounds up the fragments needed after the first. With limit 1200 and an IPv4 target, the heads
  // are 17 and 11 bytes, so 3000 bytes of data give first 1183, later 1189 and total 3, carrying
  // 1183, 1189 and 628 bytes.
  const size_t total = 1 + (data.size() - first + later - 1) / later;
  if (total > 255) throw std::invalid_argument("a datagram in more than 255 fragments");
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t i = 0; i < total; ++i) {
    const size_t n = std::min(data.size() - at, i == 0 ? first : later);
    out.push_back(encode(Packet{assoc, packetId, uint8_t(total), uint8_t(i), i == 0 ? host : std::string(),
                                i == 0 ? port : uint16_t(0), std::string(data.substr(at, n))}));
    at += n;
  }
  return out;
}

Parsed parse(std::string_view b) {
  Parsed r;
  // The command field still has its default here, so callers must test size before they trust
  // command.
  if (b.size() < 2) return r;
  if (uint8_t(b[0]) != kVersion) throw CodecError("version " + std::to_string(uint8_t(b[0])) + ", not 5");
  const uint8_t type = uint8_t(b[1]);
  switch (type) {
    case uint8_t(Command::authenticate):
      r.command = Command::authenticate;
      if (b.size() < 2 + 16 + 32) return r;
      std::copy_n(b.begin() + 2, 16, r.uuid.begin());
      std::copy_n(b.begin() + 18, 32, r.token.begin());
      r.size = 2 + 16 + 32;
      return r;
    case uint8_t(Command::connect): {
      r.command = Command::connect;
      const size_t n = readAddress(b.substr(2), r.host, r.port);
      // A non-zero size with an empty host is the no-address form, which is valid only in packets.
      if (n && r.host.empty()) throw CodecError("connect without an address");
      r.size = n ? 2 + n : 0;
      return r;
    }
    case uint8_t(Command::packet): {
      r.command = Command::packet;
      if (b.size() < kPacketHead) return r;
      Packet& p = r.packet;
      p.assoc = r.assoc = get16(b, 2);
      p.packetId = get16(b, 4);
      p.total = uint8_t(b[6]);
      p.fragment = uint8_t(b[7]);
      // Reassembly::add indexes its parts by fragment without a check of its own and relies on
      // this one.
      if (p.total == 0 || p.fragment >= p.total)
        throw CodecError("fragment " + std::to_string(p.fragment) + " of " + std::to_string(p.total));
      const size_t size = get16(b, 8);
      const size_t n = readAddress(b.substr(kPacketHead), p.host, p.port);
      // Fields may already be filled when this returns, but size stays 0 until the address and all
      // the data are there.
      if (!n || b.size() < kPacketHead + n + size) return r;
      p.data = std::string(b.substr(kPacketHead + n, size));
      r.size = kPacketHead + n + size;
      return r;
    }
    case uint8_t(Command::dissociate):
      r.command = Command::dissociate;
      if (b.size() < 4) return r;
      r.assoc = get16(b, 2);
      r.size = 4;
      return r;
    case uint8_t(Command::heartbeat):
      r.command = Command::heartbeat;
      r.size = 2;
      return r;
    default:
      throw CodecError("unknown command " + std::to_string(type));
  }
}

std::optional<Packet> Reassembly::add(Packet f, Clock::time_point now) {
  if (f.total <= 1) return f;
  // There is no timer: stale packets are removed only when another fragment of a split datagram
  // comes in.
  for (auto it = _pending.begin(); it != _pending.end();)
    it = now - it->second.started > _patience ? _pending.erase(it) : std::next(it);
  const auto key = std::make_pair(f.assoc, f.packetId);
  auto it = _pending.find(key);
  if (it != _pending.end() && it->second.parts.size() != f.total) {
    _pending.erase(it);
    it = _pending.end();
  }
  if (it == _pending.end()) {
    if (_pending.size() >= _limit) {
      auto oldest = std::min_element(_pending.begin(), _pending.end(),
                                     [](const auto& a, const auto& b) { return a.second.started < b.second.started; });
      _pending.erase(oldest);
    }
    // The optional parts tell a fragment that has not come from one that came empty.
    it = _pending.emplace(key, Pending{now, std::vector<std::optional<std::string>>(f.total), 0, {}, 0}).first;
  }
  Pending& p = it->second;
  if (p.parts[f.fragment]) return std::nullopt;  // a repeat
  // Fragments may arrive in any order, so the address is taken whenever the first one turns up.
  if (f.fragment == 0) {
    p.host = f.host;
    p.port = f.port;
  }
  p.parts[f.fragment] = std::move(f.data);
  // Repeats returned earlier, so have counts distinct fragments; once it equals the number of
  // parts, each of them is set and can be dereferenced below.
  if (++p.have < p.parts.size()) return std::nullopt;
  Packet whole{f.assoc, f.packetId, 1, 0, std::move(p.host), p.port, {}};
  for (auto& part : p.parts) whole.data += *part;
  // Erased last, because p refers into this entry.
  _pending.erase(it);
  return whole;
}

// Keeps leftover fragments from mixing with those of a later association that is given the same
// ID.
void Reassembly::forget(uint16_t assoc) {
  for (auto it = _pending.begin(); it != _pending.end();) it = it->first.first == assoc ? _pending.erase(it) : std::next(it);
}

}  // namespace ovplat::core::tuic
