#pragma once

// Shadowsocks AEAD client streams: aes-128-gcm, aes-256-gcm and chacha20-ietf-poly1305 on
// OpenSSL. Each direction starts with a random salt; the session key is HKDF-SHA1(master key,
// salt, "ss-subkey"); then chunks of [sealed 2-byte length][sealed payload], each seal with
// a 16-byte tag and a little-endian counter nonce that grows by one per seal.
//
// The 2022 edition ("2022-blake3-…") keeps the chunks but takes a random key as it is (Base64
// in the password), derives session keys with BLAKE3, and opens each direction with a sealed
// header: the request carries a timestamp, the destination and padding; the response its own
// timestamp and the request's salt, so a recorded response cannot be played into another
// session. Its UDP form seals each datagram under a per-session key with the packet's ids.

#include <boost/asio/ip/tcp.hpp>

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/lib/outbound/destination_address.h"
#include "platform/core/lib/outbound/transport/stream.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
typedef struct evp_cipher_st EVP_CIPHER;

namespace ovplat::core {

enum class AeadKind { aes128gcm, aes256gcm, chacha20poly1305 };

// None for a cipher name outside the three AEAD ciphers spoken here.
std::optional<AeadKind> aeadKind(std::string_view cipher);
size_t aeadKeySize(AeadKind kind);
// The master key from a password: OpenSSL's EVP_BytesToKey with MD5, no salt, one round.
std::string aeadMasterKey(AeadKind kind, std::string_view password);
std::string hkdfSha1(std::string_view key, std::string_view salt, std::string_view info, size_t length);

// The 2022 ciphers by the AEAD they run on; none for any other name.
std::optional<AeadKind> ss2022Kind(std::string_view cipher);
// A 2022 cipher's key: the password is the Base64 form of exactly aeadKeySize(kind) bytes.
// Throws std::invalid_argument with the reason otherwise.
std::string ss2022Key(AeadKind kind, std::string_view password);
// A session's key: BLAKE3 key derivation over the key and the salt (or the UDP session id).
std::string ss2022SessionKey(std::string_view key, std::string_view salt, size_t length);
// How far a peer's timestamp may lie from ours, in seconds, before its header is refused.
constexpr int64_t kSs2022MaxSkew = 30;
int64_t unixSeconds();

// One direction's sealing or opening with its own counter nonce.
class AeadCipher {
public:
  AeadCipher(AeadKind kind, std::string_view key, bool encrypt);
  ~AeadCipher();
  AeadCipher(const AeadCipher&) = delete;
  AeadCipher& operator=(const AeadCipher&) = delete;

  static constexpr size_t kTag = 16;
  // Writes n + kTag bytes to `out`.
  void seal(const uint8_t* in, size_t n, uint8_t* out);
  // `in` holds n bytes of ciphertext and then the tag; false when the tag does not match.
  bool open(const uint8_t* in, size_t n, uint8_t* out);
  // The nonce of the next seal or open (12 bytes); it still grows by one after each.
  void setNonce(const uint8_t* nonce);

private:
  void step();
  EVP_CIPHER_CTX* _ctx;
  uint8_t _nonce[12] = {};
};

enum class SsEdition { aead, aead2022 };

// Over a socket already connected to the Shadowsocks server, or over a plugin's stream to it.
class ShadowsocksStream : public Stream {
public:
  // `key`: the master key from the password, or with aead2022 the key of ss2022Key.
  ShadowsocksStream(boost::asio::ip::tcp::socket& socket, AeadKind kind, std::string key, SsEdition edition = SsEdition::aead);
  ShadowsocksStream(Stream& inner, AeadKind kind, std::string key, SsEdition edition = SsEdition::aead);
  // Sends the destination ([SOCKS5 address]) ahead of any payload; first of all writes.
  boost::asio::awaitable<void> request(const std::string& target);
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override;
  boost::asio::awaitable<void> waitReadable() override;
  bool readable() const override;
  void shutdownSend() override;
  bool portable() const override { return !_inner || _inner->portable(); }
  // A plugin's stream tells whether the server has answered through it.
  bool awaitingAnswer() const override { return _inner && _inner->awaitingAnswer(); }

  static constexpr size_t kMaxPayload = 0x3fff;
  static constexpr size_t kMaxPayload2022 = 0xffff;
  static constexpr size_t kMaxPadding = 900;

private:
  // Opens every whole chunk in the input into `_plain`. Throws on a forged or corrupt chunk, and
  // on a 2022 response header that is out of time or answers another request.
  void openChunks();
  size_t maxPayload() const { return _edition == SsEdition::aead2022 ? kMaxPayload2022 : kMaxPayload; }
  std::string sessionKey(std::string_view salt) const;
  void startSealing();
  // Room for one whole chunk after what is buffered; the input grows while reads fill it.
  void reserveInput();
  // Everything read was given out: the input and opened buffers go back until bytes arrive.
  void releaseReadBuffers();
  size_t chunkRoom() const { return 2 + AeadCipher::kTag + maxPayload() + AeadCipher::kTag; }

  // What carries the chunks: one of the two.
  bool innerReadable() const;
  boost::asio::awaitable<void> waitInner();
  boost::asio::awaitable<void> writeInner(boost::asio::const_buffer bytes);

  boost::asio::ip::tcp::socket* _socket = nullptr;
  Stream* _inner = nullptr;
  AeadKind _kind;
  std::string _key;
  SsEdition _edition;
  std::string _requestSalt;
  bool _responseHeaderOpened = false;
  std::unique_ptr<AeadCipher> _seal, _open;
  std::unique_ptr<uint8_t[]> _in;  // ciphertext read, [_inStart, _inEnd); none while idle
  size_t _inSize = 0;                // of _in
  size_t _inWanted = 0;              // the size the next allocation takes; 0: one chunk's room
  size_t _inStart = 0, _inEnd = 0;
  std::vector<uint8_t> _plain;  // opened, [_plainStart, end)
  size_t _plainStart = 0;
  std::optional<size_t> _payloadLength;  // a length chunk opened, its payload not yet
  std::vector<uint8_t> _out;
};

// The UDP relay's form: a random salt, then the datagram ([SOCKS5 address][payload]) sealed
// whole under the salt's session key with the zero nonce.
std::string sealPacket(AeadKind kind, std::string_view masterKey, std::string_view plain);
// None when too short or the tag does not match.
std::optional<std::string> openPacket(AeadKind kind, std::string_view masterKey, std::string_view packet);

// Packet ids of one sender, each taken once: an id is new and no more than kSize below the
// highest taken. Fed only ids of packets that opened, so forgeries cannot move it.
class ReplayWindow {
public:
  static constexpr uint64_t kSize = 2048;
  bool accept(uint64_t id);

private:
  bool _started = false;
  uint64_t _top = 0;
  std::bitset<kSize> _seen;  // id % kSize, for ids in (_top - kSize, _top]
};

// One client session of the 2022 UDP relay: a random session id and a packet counter for what
// it sends, a replay window for each server session that answers.
//
// AES ciphers: [16-byte header: session id, packet id, AES-encrypted under the key as one
// block][body sealed under the session's key, the header's last 12 bytes as nonce].
// ChaCha20: [24-byte random nonce][header and body sealed with XChaCha20-Poly1305 under the key].
// The client's body: [type 0][u64 timestamp][u16 padding length][padding][SOCKS5 address]
// [payload]; the server's puts the client's session id after its timestamp (type 1).
class Ss2022UdpSession final {
public:
  Ss2022UdpSession(AeadKind kind, std::string key);
  Ss2022UdpSession(const Ss2022UdpSession&) = delete;
  Ss2022UdpSession& operator=(const Ss2022UdpSession&) = delete;
  ~Ss2022UdpSession();

  std::string seal(std::string_view addressAndPayload, int64_t now);
  // The server's [SOCKS5 address][payload]; none when forged, for another session, out of
  // time or a replay.
  std::optional<std::string> open(std::string_view packet, int64_t now);

  static constexpr size_t kMaxServerSessions = 4;

private:
  struct ServerSession {
    uint64_t id;
    std::unique_ptr<AeadCipher> open;  // AES ciphers only
    ReplayWindow window;
  };
  ServerSession* serverSession(uint64_t id);

  AeadKind _kind;
  std::string _key;
  uint64_t _id;
  uint64_t _nextPacket = 0;
  std::unique_ptr<AeadCipher> _seal;  // AES ciphers only
  EVP_CIPHER_CTX* _headerSeal = nullptr;
  EVP_CIPHER_CTX* _headerOpen = nullptr;
  std::vector<ServerSession> _servers;  // most recently heard last
};

}  // namespace ovplat::core
