#pragma once

// WireGuard's messages as the initiator sends and reads them: the Noise IKpsk2 handshake
// (initiation, response, cookie reply), the transport keys it yields, and data messages sealed
// and opened under them with a sliding replay window. Pure computation: no sockets, no clocks
// (the caller hands the time in).

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovplat::core::wireguard {

using Key = std::array<uint8_t, 32>;

// The primitives (BLAKE2s, HMAC-BLAKE2s, keyed BLAKE2s, X25519, ChaCha20-Poly1305) on OpenSSL 3.
namespace noise {
Key hash(std::string_view a, std::string_view b = {});
std::array<uint8_t, 16> mac(std::string_view key, std::string_view message);
Key publicKeyOf(const Key& privateKey);
// None for a low-order peer key (the shared secret is all zero).
std::optional<Key> dh(const Key& privateKey, const Key& peerPublic);
// The chaining key and hash every handshake starts from.
const Key& initialChainingKey();
const Key& initialHash();
// ChaCha20-Poly1305 with the nonce 0000 ‖ LE64(counter).
std::string seal(const Key& key, uint64_t counter, std::string_view plain, std::string_view aad);
std::optional<std::string> open(const Key& key, uint64_t counter, std::string_view sealed, std::string_view aad);
std::string view(const Key& key);
}  // namespace noise

inline constexpr size_t kInitiationSize = 148, kResponseSize = 92, kCookieReplySize = 64, kDataHeaderSize = 16;
inline constexpr uint8_t kInitiation = 1, kResponse = 2, kCookieReply = 3, kData = 4;

// RFC 6479: counters more than the window behind the newest are refused, each one taken once.
class ReplayWindow {
public:
  // Whether `counter` is new (and marks it taken); false for a replay or one too old.
  bool take(uint64_t counter);

private:
  static constexpr uint64_t kBits = 2048;
  std::bitset<kBits> _seen;
  uint64_t _newest = 0;
  bool _any = false;
};

// A pair of transport keys from one handshake.
struct Keypair {
  Key send{}, receive{};
  uint32_t localIndex = 0, remoteIndex = 0;
  uint64_t sendCounter = 0;
  ReplayWindow replay;
  int64_t createdMs = 0;  // the caller's clock
  bool receivedOn = false;  // a message came under it (the responder uses it from then on)
};

struct Identity {
  Key privateKey{}, publicKey{};  // ours
  Key peerPublic{}, presharedKey{};
  std::array<uint8_t, 3> reserved{};
};

// One initiation at a time: made, then matched by its response.
class Initiator {
public:
  explicit Initiator(const Identity& identity);
  // A fresh initiation from `localIndex` at the wall-clock time `unixNs`; mac2 carries `cookie`
  // when one is held (16 bytes), zeros otherwise.
  std::string initiation(uint32_t localIndex, uint64_t unixNs, std::string_view cookie = {});
  // The response to the last initiation: its keypair, or the reason it is refused
  // ("pre-shared-key mismatch" when the response decrypts nothing under our keys).
  struct Outcome {
    std::optional<Keypair> keypair;
    std::string refusal;
  };
  Outcome response(std::string_view message);
  // A cookie reply to the last initiation: the 16-byte cookie, none when it does not open.
  std::optional<std::string> cookie(std::string_view message) const;
  uint32_t localIndex() const { return _localIndex; }

private:
  Identity _id;
  Key _mac1Key{}, _cookieKey{};  // for mac1 of our messages, and for cookie replies
  Key _chain{}, _hash{}, _ephemeral{};
  std::array<uint8_t, 16> _lastMac1{};
  uint32_t _localIndex = 0;
  bool _pending = false;
};

// A data message to the peer: header, counter, the packet zero-padded to 16n, sealed.
std::string sealData(Keypair& keypair, const std::array<uint8_t, 3>& reserved, std::string_view packet);
// The packet inside a data message under `keypair` (padding left on); none when it does not
// open or its counter was seen.
std::optional<std::string> openData(Keypair& keypair, std::string_view message);
// The receiver index of a response, cookie reply or data message.
uint32_t receiverIndex(std::string_view message);

}  // namespace ovplat::core::wireguard
