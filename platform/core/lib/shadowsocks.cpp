/*
 * Encrypts and decrypts Shadowsocks traffic, both as a TCP stream of chunks and as single UDP
 * packets, and converts SOCKS5 addresses. A password becomes a master key; hkdfSha1 mixes that key
 * with a salt into a session key, and an AeadCipher uses the session key with a nonce that counts
 * up. ShadowsocksStream creates one cipher per direction on first use: writeAll makes and sends
 * its own salt, while openChunks takes the peer's from the first bytes received. Both ends must
 * seal and open in the same order, since the nonce is never sent. sealPacket and openPacket build
 * a new cipher for each packet instead.
 */
#include "platform/core/lib/shadowsocks.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

const EVP_CIPHER* cipherOf(AeadKind kind) {
  switch (kind) {
    case AeadKind::aes128gcm: return EVP_aes_128_gcm();
    case AeadKind::aes256gcm: return EVP_aes_256_gcm();
    case AeadKind::chacha20poly1305: return EVP_chacha20_poly1305();
  }
  return nullptr;
}

// A full-size chunk takes 18 + 16383 + 16 = 16417 bytes, so the buffer holds seven of them whole.
constexpr size_t kInCapacity = 128 * 1024;
constexpr size_t kLengthChunk = 2 + AeadCipher::kTag;

boost::system::system_error corrupt() {
  return boost::system::system_error(make_error_code(boost::system::errc::bad_message));
}

}  // namespace

std::optional<AeadKind> aeadKind(std::string_view cipher) {
  if (cipher == "aes-128-gcm") return AeadKind::aes128gcm;
  if (cipher == "aes-256-gcm") return AeadKind::aes256gcm;
  if (cipher == "chacha20-ietf-poly1305" || cipher == "chacha20-poly1305") return AeadKind::chacha20poly1305;
  return std::nullopt;
}

// The salt has the same length as the key, so this also gives the salt size for streams and
// packets.
size_t aeadKeySize(AeadKind kind) { return kind == AeadKind::aes128gcm ? 16 : 32; }

std::string aeadMasterKey(AeadKind kind, std::string_view password) {
  // EVP_BytesToKey writes as many bytes as the cipher's key length, so this size has to agree with
  // cipherOf.
  std::string key(aeadKeySize(kind), '\0');
  EVP_BytesToKey(cipherOf(kind), EVP_md5(), nullptr, reinterpret_cast<const unsigned char*>(password.data()),
                 int(password.size()), 1, reinterpret_cast<unsigned char*>(key.data()), nullptr);
  return key;
}

std::string hkdfSha1(std::string_view key, std::string_view salt, std::string_view info, size_t length) {
  std::string out(length, '\0');
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
  size_t outLength = length;
  // The chain stops at the first step that fails, a null context included, and the context is
  // freed before the throw.
  const bool ok = ctx && EVP_PKEY_derive_init(ctx) > 0 && EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha1()) > 0 &&
                  EVP_PKEY_CTX_set1_hkdf_salt(ctx, reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size())) > 0 &&
                  EVP_PKEY_CTX_set1_hkdf_key(ctx, reinterpret_cast<const unsigned char*>(key.data()), int(key.size())) > 0 &&
                  EVP_PKEY_CTX_add1_hkdf_info(ctx, reinterpret_cast<const unsigned char*>(info.data()), int(info.size())) > 0 &&
                  EVP_PKEY_derive(ctx, reinterpret_cast<unsigned char*>(out.data()), &outLength) > 0;
  EVP_PKEY_CTX_free(ctx);
  if (!ok || outLength != length) throw std::runtime_error("HKDF failed");
  return out;
}

AeadCipher::AeadCipher(AeadKind kind, std::string_view key, bool encrypt) : _ctx(EVP_CIPHER_CTX_new()) {
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  // Sets the key only. seal and open later pass just a nonce, which keeps this key in place.
  const int ok = encrypt ? EVP_EncryptInit_ex(_ctx, cipherOf(kind), nullptr, k, nullptr)
                         : EVP_DecryptInit_ex(_ctx, cipherOf(kind), nullptr, k, nullptr);
  if (ok != 1) {
    // The destructor does not run when a constructor throws, so the context is released here.
    EVP_CIPHER_CTX_free(_ctx);
    throw std::runtime_error("cannot set up the AEAD cipher");
  }
}

AeadCipher::~AeadCipher() { EVP_CIPHER_CTX_free(_ctx); }

// Adds one with the carry moving towards higher indexes: ff 00 becomes 00 01. The loop stops at
// the first byte that does not wrap to zero.
void AeadCipher::step() {
  for (auto& b : _nonce)
    if (++b != 0) break;
}

void AeadCipher::seal(const uint8_t* in, size_t n, uint8_t* out) {
  int len = 0;
  EVP_EncryptInit_ex(_ctx, nullptr, nullptr, nullptr, _nonce);
  EVP_EncryptUpdate(_ctx, out, &len, in, int(n));
  EVP_EncryptFinal_ex(_ctx, out + len, &len);
  // The tag exists only after EncryptFinal. It goes straight after the n bytes of ciphertext,
  // where open expects it.
  EVP_CIPHER_CTX_ctrl(_ctx, EVP_CTRL_AEAD_GET_TAG, int(kTag), out + n);
  // Moves on after the seal, because using a nonce twice under one key breaks the encryption.
  step();
}

bool AeadCipher::open(const uint8_t* in, size_t n, uint8_t* out) {
  int len = 0;
  uint8_t tag[kTag];
  std::memcpy(tag, in + n, kTag);
  EVP_DecryptInit_ex(_ctx, nullptr, nullptr, nullptr, _nonce);
  if (EVP_DecryptUpdate(_ctx, out, &len, in, int(n)) != 1) return false;
  // DecryptFinal checks the tag, so it has to be set before that call. `out` is written before the
  // check, so its contents count only when the result is true.
  EVP_CIPHER_CTX_ctrl(_ctx, EVP_CTRL_AEAD_SET_TAG, int(kTag), tag);
  if (EVP_DecryptFinal_ex(_ctx, out + len, &len) != 1) return false;
  step();
  return true;
}

ShadowsocksStream::ShadowsocksStream(asio::ip::tcp::socket& socket, AeadKind kind, std::string masterKey)
    : _socket(socket), _kind(kind), _key(std::move(masterKey)), _in(kInCapacity) {}

// Works on whatever is buffered and returns when the next piece is incomplete; the next call
// resumes from the fields. The salt comes first and is consumed once, when `_open` is created.
void ShadowsocksStream::openChunks() {
  const size_t saltSize = aeadKeySize(_kind);
  if (!_open) {
    if (_inEnd - _inStart < saltSize) return;
    const std::string salt(reinterpret_cast<const char*>(_in.data() + _inStart), saltSize);
    _open = std::make_unique<AeadCipher>(_kind, hkdfSha1(_key, salt, "ss-subkey", saltSize), false);
    _inStart += saltSize;
  }
  while (true) {
    // The opened length is remembered across calls: opening it advanced the nonce, so the same
    // length chunk could not be opened again while waiting for its payload.
    if (!_payloadLength) {
      if (_inEnd - _inStart < kLengthChunk) return;
      uint8_t length[2];
      if (!_open->open(_in.data() + _inStart, 2, length)) throw corrupt();
      _inStart += kLengthChunk;
      // Big-endian: bytes 01 2c mean 300, and the payload then needs 300 + 16 = 316 buffered
      // bytes.
      _payloadLength = size_t(length[0]) << 8 | length[1];
      if (*_payloadLength > kMaxPayload) throw corrupt();
    }
    const size_t whole = *_payloadLength + AeadCipher::kTag;
    if (_inEnd - _inStart < whole) return;
    const size_t at = _plain.size();
    _plain.resize(at + *_payloadLength);
    if (!_open->open(_in.data() + _inStart, *_payloadLength, _plain.data() + at)) throw corrupt();
    _inStart += whole;
    _payloadLength.reset();
  }
}

// Loops until there is plaintext to hand over, since one socket read may bring only part of a
// chunk. Plaintext that does not fit in `into` is kept and served by the next call without
// touching the socket. The end of the stream arrives as an eof exception, not as a count of zero.
asio::awaitable<size_t> ShadowsocksStream::readSome(asio::mutable_buffer into) {
  while (_plainStart == _plain.size()) {
    _plain.clear();
    _plainStart = 0;
    openChunks();
    if (!_plain.empty()) break;
    if (_inStart == _inEnd) _inStart = _inEnd = 0;
    // Room for at least one whole chunk after what is buffered.
    if (_in.size() - _inEnd < kMaxPayload + AeadCipher::kTag + kLengthChunk) {
      std::memmove(_in.data(), _in.data() + _inStart, _inEnd - _inStart);
      _inEnd -= _inStart;
      _inStart = 0;
    }
    boost::system::error_code ec;
    const size_t n = co_await _socket.async_read_some(asio::buffer(_in.data() + _inEnd, _in.size() - _inEnd),
                                                      asio::redirect_error(asio::use_awaitable, ec));
    // An eof with bytes left over, or with a length opened but no payload, means the stream was
    // truncated. Only an eof on a chunk boundary is passed on as a normal end.
    if (ec == asio::error::eof && (_inEnd != _inStart || _payloadLength)) throw corrupt();  // cut inside a chunk
    if (ec) throw boost::system::system_error(ec);
    _inEnd += n;
  }
  const size_t n = std::min(into.size(), _plain.size() - _plainStart);
  std::memcpy(into.data(), _plain.data() + _plainStart, n);
  _plainStart += n;
  co_return n;
}

// The sealed bytes live in `_out` until the socket has taken them all, so a second writeAll must
// not start before the first completes.
asio::awaitable<void> ShadowsocksStream::writeAll(asio::const_buffer bytes) {
  _out.clear();
  if (!_seal) {
    std::string salt(aeadKeySize(_kind), '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size()));
    _seal = std::make_unique<AeadCipher>(_kind, hkdfSha1(_key, salt, "ss-subkey", salt.size()), true);
    // The salt shares the buffer with the first chunks and leaves in the same write. An empty
    // first write sends the salt alone.
    _out.assign(salt.begin(), salt.end());
  }
  const auto* in = static_cast<const uint8_t*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    // 20000 bytes become chunks of 16383 and 3617, each with 34 bytes added: 2 for the length and
    // two tags of 16.
    const size_t n = std::min(left, kMaxPayload);
    const uint8_t length[2] = {uint8_t(n >> 8), uint8_t(n & 0xff)};
    const size_t at = _out.size();
    _out.resize(at + kLengthChunk + n + AeadCipher::kTag);
    // The length is sealed before the payload, so each chunk uses two nonces: 0 and 1 for the
    // first, 2 and 3 for the next.
    _seal->seal(length, 2, _out.data() + at);
    _seal->seal(in, n, _out.data() + at + kLengthChunk);
    in += n;
    left -= n;
  }
  co_await asio::async_write(_socket, asio::buffer(_out), asio::use_awaitable);
}

void ShadowsocksStream::shutdownSend() {
  // Failures are dropped, for instance when the peer has already closed. Only sending ends;
  // readSome can go on.
  boost::system::error_code ignored;
  _socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

std::string sealPacket(AeadKind kind, std::string_view masterKey, std::string_view plain) {
  const size_t saltSize = aeadKeySize(kind);
  std::string out(saltSize + plain.size() + AeadCipher::kTag, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  RAND_bytes(bytes, int(saltSize));
  // The nonce starts at zero for every packet, so it is the new random salt, and the session key
  // made from it, that keeps packets apart. With aes-128-gcm, 10 bytes of plaintext give 16 + 10 +
  // 16 = 42.
  AeadCipher seal(kind, hkdfSha1(masterKey, out.substr(0, saltSize), "ss-subkey", saltSize), true);
  seal.seal(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), bytes + saltSize);
  return out;
}

std::optional<std::string> openPacket(AeadKind kind, std::string_view masterKey, std::string_view packet) {
  const size_t saltSize = aeadKeySize(kind);
  // Also keeps the subtraction below from wrapping. A packet of exactly this minimum size has an
  // empty plaintext.
  if (packet.size() < saltSize + AeadCipher::kTag) return std::nullopt;
  AeadCipher open(kind, hkdfSha1(masterKey, packet.substr(0, saltSize), "ss-subkey", saltSize), false);
  std::string plain(packet.size() - saltSize - AeadCipher::kTag, '\0');
  if (!open.open(reinterpret_cast<const uint8_t*>(packet.data()) + saltSize, plain.size(), reinterpret_cast<uint8_t*>(plain.data())))
    return std::nullopt;
  return plain;
}

std::string socksAddress(const std::string& host, uint16_t port) {
  std::string out;
  boost::system::error_code ec;
  // Parsing decides the form: text that reads as an address is sent in binary, and anything else
  // is sent as a name.
  const auto address = asio::ip::make_address(host, ec);
  if (!ec && address.is_v4()) {
    out += '\x01';
    const auto b = address.to_v4().to_bytes();
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  } else if (!ec) {
    out += '\x04';
    const auto b = address.to_v6().to_bytes();
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  } else {
    // The name's length has to fit in one byte. "a.com" with port 443 becomes 03 05, the five
    // letters, then 01 bb: 9 bytes.
    if (host.size() > 255) throw std::invalid_argument("host name longer than 255 bytes");
    out += '\x03';
    out += char(host.size());
    out += host;
  }
  out += char(port >> 8);
  out += char(port & 0xff);
  return out;
}

// The outputs are meaningful only when this returns true. Bytes after the address are allowed, and
// `size` tells the caller where they begin.
bool parseSocksAddress(std::string_view bytes, std::string& host, uint16_t& port, size_t& size) {
  if (bytes.empty()) return false;
  const uint8_t type = uint8_t(bytes[0]);
  size_t length = 0;
  if (type == 0x01) length = 4;
  else if (type == 0x04) length = 16;
  else if (type == 0x03 && bytes.size() > 1) length = 1 + uint8_t(bytes[1]);
  else return false;
  if (bytes.size() < 1 + length + 2) return false;
  if (type == 0x01) {
    asio::ip::address_v4::bytes_type b;
    std::copy_n(bytes.begin() + 1, 4, b.begin());
    host = asio::ip::address_v4(b).to_string();
  } else if (type == 0x04) {
    asio::ip::address_v6::bytes_type b;
    std::copy_n(bytes.begin() + 1, 16, b.begin());
    host = asio::ip::address_v6(b).to_string();
  } else {
    host = std::string(bytes.substr(2, length - 1));
    if (host.empty()) return false;
  }
  // The casts to uint8_t stop a byte above 0x7f from being sign-extended and spoiling the port.
  port = uint16_t(uint8_t(bytes[1 + length]) << 8 | uint8_t(bytes[2 + length]));
  size = 1 + length + 2;
  return true;
}

}  // namespace ovplat::core
