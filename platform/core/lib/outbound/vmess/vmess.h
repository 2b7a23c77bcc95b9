#pragma once

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

// VMess client with the AEAD header (alterId 0): the request header sealed under keys derived
// from the user id, then a chunk stream each way (AES-128-GCM, ChaCha20-Poly1305 or none), chunk
// lengths masked with SHAKE128 of the direction's IV and random padding after each chunk.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/lib/outbound/transport/stream.h"

namespace ovplat::core {

class AeadCipher;

using Uuid = std::array<uint8_t, 16>;

// With or without dashes; none when malformed.
std::optional<Uuid> parseUuid(std::string_view text);

namespace vmess {

class Shake128;

enum class Security : uint8_t { aes128gcm = 3, chacha20poly1305 = 4, none = 5 };
// "auto" is the choice of the machine (AES where it has the instructions); none for a cipher
// not spoken ("zero", the legacy ones).
std::optional<Security> securityOf(std::string_view cipher);

std::string cmdKey(const Uuid& id);
// The nested HMAC-SHA256 key derivation: 32 bytes.
std::string kdf(std::string_view key, const std::vector<std::string_view>& path);
// The sealed auth id for a time (Unix seconds) and 4 random bytes.
std::string authId(std::string_view cmdKey, uint64_t time, uint32_t random);
uint32_t fnv1a(std::string_view bytes);

struct Request {
  Uuid id{};
  Security security = Security::aes128gcm;
  bool globalPadding = true;  // option P (needs M; never with none)
  uint8_t command = 1;        // 1 TCP, 2 UDP
  std::string host;
  uint16_t port = 0;
};

// Over a stream to the server (TCP, TLS or a transport). The header goes out with start();
// the response header is read before the first bytes back.
class VmessStream : public Stream {
public:
  VmessStream(Stream& inner, const Request& request);
  ~VmessStream() override;
  VmessStream(const VmessStream&) = delete;
  VmessStream& operator=(const VmessStream&) = delete;

  boost::asio::awaitable<void> start();
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override;
  // Waits on the server while nothing is held; what was read ahead and opened goes back meanwhile.
  boost::asio::awaitable<void> waitReadable() override;
  bool readable() const override { return _plainStart < _plain.size() || _inStart < _inEnd || _inner.readable(); }
  void shutdownSend() override { _inner.shutdownSend(); }
  bool portable() const override { return _inner.portable(); }
  bool awaitingAnswer() const override { return !_headerRead; }
  std::string refusalHint() const override { return "it does not know the id, or the clocks differ"; }

  // UDP (command 2): a datagram is one chunk each way. The largest v2ray relays back whole.
  static constexpr size_t kMaxDatagram = 1967;
  boost::asio::awaitable<void> writePacket(std::string_view datagram);
  boost::asio::awaitable<std::string> readPacket();

  // A chunk's plaintext at most: its sealed size and padding stay within 16 KiB.
  static constexpr size_t kMaxChunk = 16384 - 16 - 64;

  // The header as sealed for `request` with the given body key and IV, response byte, auth id
  // time, randomness (4 bytes of the auth id, then the 8-byte nonce) and padding length.
  static std::string sealHeader(const Request& request, std::string_view bodyKey, std::string_view bodyIv,
                                uint8_t responseAuth, uint64_t time, std::string_view random12, uint8_t padding);

private:
  struct Direction {
    std::unique_ptr<AeadCipher> cipher;
    std::unique_ptr<Shake128> shake;
    std::string iv;
    uint16_t count = 0;
    Direction();
    ~Direction();
    uint16_t next16();
    void nonce(uint8_t* out) const;
  };
  void setUp(Direction& d, std::string_view key, std::string_view iv, bool encrypt);
  // Appends one chunk holding n bytes (n may be 0: the end).
  void sealChunk(const uint8_t* in, size_t n);
  // `n` (at most 63) random bytes for a chunk's padding, drawn from a pool filled in bulk.
  const uint8_t* paddingBytes(size_t n);
  // Reads until `n` bytes are buffered; false at the inner stream's end.
  boost::asio::awaitable<bool> fill(size_t n);
  boost::asio::awaitable<void> readResponseHeader();
  // Opens the next chunk: into `direct` when its plaintext fits in `room` bytes (the count
  // returned), else into _plain (0 returned); none at the end of the stream.
  boost::asio::awaitable<std::optional<size_t>> nextChunk(uint8_t* direct = nullptr, size_t room = 0);

  Stream& _inner;
  Request _request;
  std::string _bodyKey, _bodyIv;
  uint8_t _responseAuth = 0;
  bool _headerRead = false, _ended = false;
  Direction _up, _down;
  std::vector<uint8_t> _in;
  size_t _inStart = 0, _inEnd = 0;
  // Grown without being zeroed first: every byte is written before it goes out.
  template <typename T>
  struct Uninitialised : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = Uninitialised<U>;
    };
    template <typename U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... A>
    void construct(U* p, A&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
  };
  std::vector<uint8_t, Uninitialised<uint8_t>> _plain, _out;
  size_t _plainStart = 0;
  std::array<uint8_t, 4096> _padding{};
  size_t _paddingAt = sizeof _padding;  // the pool's unused bytes start here
};

}  // namespace vmess
}  // namespace ovplat::core
