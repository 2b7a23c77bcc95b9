#pragma once

// Shadowsocks AEAD client streams: aes-128-gcm, aes-256-gcm and chacha20-ietf-poly1305 on
// OpenSSL. Each direction starts with a random salt; the session key is HKDF-SHA1(master key,
// salt, "ss-subkey"); then chunks of [sealed 2-byte length][sealed payload], each seal with
// a 16-byte tag and a little-endian counter nonce that grows by one per seal.

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/lib/stream.h"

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

private:
  void step();
  EVP_CIPHER_CTX* _ctx;
  uint8_t _nonce[12] = {};
};

// Over a socket already connected to the Shadowsocks server.
class ShadowsocksStream : public Stream {
public:
  ShadowsocksStream(boost::asio::ip::tcp::socket& socket, AeadKind kind, std::string masterKey);
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override;
  void shutdownSend() override;

  static constexpr size_t kMaxPayload = 0x3fff;

private:
  // Opens every whole chunk in the input into `_plain`. Throws on a forged or corrupt chunk.
  void openChunks();

  boost::asio::ip::tcp::socket& _socket;
  AeadKind _kind;
  std::string _key;
  std::unique_ptr<AeadCipher> _seal, _open;
  std::vector<uint8_t> _in;  // ciphertext read, [_inStart, _inEnd)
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

// The SOCKS5 form of a destination: type, address, big-endian port.
std::string socksAddress(const std::string& host, uint16_t port);
// The SOCKS5 form at the start of `bytes` read back; `size` is how many bytes it takes. False
// when malformed or cut short.
bool parseSocksAddress(std::string_view bytes, std::string& host, uint16_t& port, size_t& size);

}  // namespace ovplat::core
