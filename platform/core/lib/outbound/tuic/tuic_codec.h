#pragma once

// The commands of TUIC v5: each is the version byte 05, its type, then its fields (big-endian).
// Packets carry a destination (or, back from the server, a source) in the form
// type ‖ address ‖ port 2, with types 00 name, 01 IPv4, 02 IPv6 and FF for none (the type
// byte alone, in every fragment but the first).

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ovplat::core::tuic {

inline constexpr uint8_t kVersion = 0x05;
enum class Command : uint8_t { authenticate = 0, connect = 1, packet = 2, dissociate = 3, heartbeat = 4 };

// A command that cannot be read: a wrong version, an unknown type or address form.
class CodecError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

std::string authenticate(const std::array<uint8_t, 16>& uuid, const std::array<uint8_t, 32>& token);
// Throws std::invalid_argument for a name that is empty or longer than 255 bytes.
std::string connect(const std::string& host, uint16_t port);
std::string dissociate(uint16_t assoc);
std::string heartbeat();

// One Packet command: a whole datagram (total 1) or fragment `fragment` of `total`. `host` is
// empty in the fragments after the first.
struct Packet {
  uint16_t assoc = 0;
  uint16_t packetId = 0;
  uint8_t total = 1;
  uint8_t fragment = 0;
  std::string host;
  uint16_t port = 0;
  std::string data;
};
// The bytes of one Packet command.
std::string encode(const Packet& packet);
// A datagram as the Packet commands that carry it, each at most `limit` bytes (a datagram frame's
// room, or unbounded for a stream's). Throws std::invalid_argument when even one byte of data
// does not fit beside the head, or the datagram needs more than 255 fragments.
std::vector<std::string> packets(uint16_t assoc, uint16_t packetId, const std::string& host, uint16_t port,
                                 std::string_view data, size_t limit);

// A command read from the front of `bytes`. `size` is how many bytes it took, 0 when `bytes`
// holds only part of it. Throws CodecError for bytes no command starts with.
struct Parsed {
  Command command = Command::heartbeat;
  size_t size = 0;
  std::array<uint8_t, 16> uuid{};    // authenticate
  std::array<uint8_t, 32> token{};   // authenticate
  std::string host;                  // connect
  uint16_t port = 0;                 // connect
  uint16_t assoc = 0;                // packet, dissociate
  Packet packet;                     // packet
};
Parsed parse(std::string_view bytes);

// Fragments put back together, per association and packet ID. A packet whose fragments stop
// coming is dropped after `patience`, and at most `limit` packets are held at once (the oldest
// goes first).
class Reassembly {
public:
  using Clock = std::chrono::steady_clock;
  explicit Reassembly(Clock::duration patience = std::chrono::seconds(10), size_t limit = 256)
      : _patience(patience), _limit(limit) {}
  // The whole datagram when `fragment` completes one (its address is the first fragment's);
  // none before. A fragment whose total disagrees with its packet's first restarts the packet.
  std::optional<Packet> add(Packet fragment, Clock::time_point now = Clock::now());
  // Drops what is held for an association (its Dissociate).
  void forget(uint16_t assoc);
  size_t held() const { return _pending.size(); }

private:
  struct Pending {
    Clock::time_point started;
    std::vector<std::optional<std::string>> parts;
    size_t have = 0;
    std::string host;
    uint16_t port = 0;
  };
  Clock::duration _patience;
  size_t _limit;
  std::map<std::pair<uint16_t, uint16_t>, Pending> _pending;
};

}  // namespace ovplat::core::tuic
