/*
 * Turns a byte stream or single datagrams into Shadowsocks wire form and back, with the key, salt
 * and nonce handling this takes. On a stream, `request` or the first `writeAll` makes the salt and
 * the sealing cipher, and later writes go on with the same counter nonce. Reads gather ciphertext
 * in `_in`, `openChunks` moves whole chunks to `_plain`, and `readSome` hands those bytes out. The
 * two directions keep separate ciphers and buffers and share `_requestSalt`, which a 2022 response
 * must repeat. Datagrams go through `sealPacket` and `openPacket`, or through `Ss2022UdpSession`,
 * which remembers server sessions and the packet ids they used.
 */
#include "platform/core/lib/outbound/shadowsocks/shadowsocks.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "platform/core/lib/crypto/blake3.h"
#include "platform/core/lib/crypto/xchacha20_poly1305.h"
#include "platform/core/lib/outbound/destination_address.h"
#include "platform/core/lib/outbound/outbound.h"

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

// Fetched once: a cipher named by its legacy object is looked up again by each context set up
// with it, which costs a connection more than its key derivation.
const EVP_CIPHER* cipherOf(AeadKind kind) {
  // A fetch that finds nothing leaves null here, and the switch then falls back to the legacy
  // object.
  static EVP_CIPHER* const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr);
  static EVP_CIPHER* const aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  static EVP_CIPHER* const chacha = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  switch (kind) {
    case AeadKind::aes128gcm: return aes128 ? aes128 : EVP_aes_128_gcm();
    case AeadKind::aes256gcm: return aes256 ? aes256 : EVP_aes_256_gcm();
    case AeadKind::chacha20poly1305: return chacha ? chacha : EVP_chacha20_poly1305();
  }
  return nullptr;
}

// The input's largest size: a read of a busy stream takes several chunks at once.
constexpr size_t kInCapacity = 128 * 1024;
// What a length takes on the wire: 2 bytes and the 16-byte tag, 18 in all.
constexpr size_t kLengthChunk = 2 + AeadCipher::kTag;

boost::system::system_error corrupt() {
  return boost::system::system_error(make_error_code(boost::system::errc::bad_message));
}

// The type byte tells the directions apart: a client's own header sent back to it fails the
// kServerType check.
constexpr uint8_t kClientType = 0, kServerType = 1;

// Appends the low `bytes` bytes of `value`, highest first: 258 in 2 bytes gives 01 02. Higher bits
// are dropped, so the value must fit.
void putBigEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += char(value >> (8 * i));
}

uint64_t bigEndian(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

// Both ends count as in time: with now = 1000, 970 to 1030 pass. The skew is applied to our own
// clock, since subtracting from a peer's extreme value could overflow. A timestamp of 2^63 or more
// turns negative and is refused.
bool inTime(uint64_t timestamp, int64_t now) {
  const int64_t t = int64_t(timestamp);
  return t >= now - kSs2022MaxSkew && t <= now + kSs2022MaxSkew;
}

// Throws when the generator fails, as the zeros left in `out` would otherwise serve as a salt or
// session id and repeat a session key.
std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1) throw std::runtime_error("no random bytes");
  return out;
}

// AES-ECB of one block under the raw key: the 2022 UDP header's cover.
EVP_CIPHER_CTX* blockCipher(AeadKind kind, std::string_view key, bool encrypt) {
  // The caller owns the context. `key` must hold 16 bytes for AES-128 and 32 otherwise, as OpenSSL
  // reads the cipher's key length from the bare pointer.
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const EVP_CIPHER* cipher = kind == AeadKind::aes128gcm ? EVP_aes_128_ecb() : EVP_aes_256_ecb();
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  if (!ctx || EVP_CipherInit_ex(ctx, cipher, nullptr, k, nullptr, encrypt ? 1 : 0) != 1) {
    EVP_CIPHER_CTX_free(ctx);
    throw std::runtime_error("cannot set up the header cipher");
  }
  // With padding on, encrypting would expect a further block and decrypting would hold the last
  // block back, so one update could not give 16 bytes for 16.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  return ctx;
}

// ECB carries nothing from one block to the next, so one context serves packet after packet
// without being set up again.
void cipherBlock(EVP_CIPHER_CTX* ctx, const uint8_t* in, uint8_t* out) {
  int n = 0;
  EVP_CipherUpdate(ctx, out, &n, in, 16);
}

}  // namespace

std::optional<AeadKind> ss2022Kind(std::string_view cipher) {
  if (cipher == "2022-blake3-aes-128-gcm") return AeadKind::aes128gcm;
  if (cipher == "2022-blake3-aes-256-gcm") return AeadKind::aes256gcm;
  if (cipher == "2022-blake3-chacha20-poly1305") return AeadKind::chacha20poly1305;
  return std::nullopt;
}

std::string ss2022Key(AeadKind kind, std::string_view password) {
  const size_t size = aeadKeySize(kind);
  const std::string what = "the password of a 2022 cipher must be a Base64 key of " + std::to_string(size) + " bytes";
  // Several keys joined by ":" name users of a multi-user server, which is not spoken.
  if (password.find(':') != std::string_view::npos) throw std::invalid_argument(what + " (multi-user keys are not supported)");
  const std::string key = base64Decode(password);
  // An empty result is reported as bad Base64, any other wrong size with the size found, so the
  // user can tell a typing error from a key made for another cipher.
  if (key.size() != size) throw std::invalid_argument(what + (key.empty() ? " (this is no Base64)" : " (this gives " + std::to_string(key.size()) + ")"));
  return key;
}

// The key and the salt are joined with no separator, key first. The context string is part of the
// derivation, so both peers must use exactly these bytes.
std::string ss2022SessionKey(std::string_view key, std::string_view salt, size_t length) {
  std::string material(key);
  material += salt;
  return blake3DeriveKey("shadowsocks 2022 session subkey", material, length);
}

// Wall-clock time, because it is compared with a timestamp from another machine.
int64_t unixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<AeadKind> aeadKind(std::string_view cipher) {
  if (cipher == "aes-128-gcm") return AeadKind::aes128gcm;
  if (cipher == "aes-256-gcm") return AeadKind::aes256gcm;
  if (cipher == "chacha20-ietf-poly1305" || cipher == "chacha20-poly1305") return AeadKind::chacha20poly1305;
  return std::nullopt;
}

// This is also the salt's size in each stream and in `sealPacket`: 16 bytes with AES-128, 32 with
// the other two.
size_t aeadKeySize(AeadKind kind) { return kind == AeadKind::aes128gcm ? 16 : 32; }

std::string aeadMasterKey(AeadKind kind, std::string_view password) {
  std::string key(aeadKeySize(kind), '\0');
  // The cipher is passed just for its key length. One MD5 gives 16 bytes, so a 32-byte key is
  // MD5(password) followed by MD5(that digest, password).
  EVP_BytesToKey(cipherOf(kind), EVP_md5(), nullptr, reinterpret_cast<const unsigned char*>(password.data()),
                 int(password.size()), 1, reinterpret_cast<unsigned char*>(key.data()), nullptr);
  return key;
}

std::string hkdfSha1(std::string_view key, std::string_view salt, std::string_view info, size_t length) {
  // The KDF fetched once; through EVP_PKEY each derivation would look it up and set up a key
  // context first, several times the derivation's own cost.
  static EVP_KDF* const hkdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  std::string out(length, '\0');
  EVP_KDF_CTX* ctx = hkdf ? EVP_KDF_CTX_new(hkdf) : nullptr;
  // A writable array, because OSSL_PARAM takes a non-const pointer. It must live until the derive
  // call, as the parameters point at it and at the arguments without copying.
  char digest[] = "SHA1";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string("digest", digest, 0),
      OSSL_PARAM_construct_octet_string("key", const_cast<char*>(key.data()), key.size()),
      OSSL_PARAM_construct_octet_string("salt", const_cast<char*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_octet_string("info", const_cast<char*>(info.data()), info.size()),
      OSSL_PARAM_construct_end()};
  const bool ok = ctx && EVP_KDF_derive(ctx, reinterpret_cast<unsigned char*>(out.data()), length, params) > 0;
  EVP_KDF_CTX_free(ctx);
  if (!ok) throw std::runtime_error("HKDF failed");
  return out;
}

// Sets the key once and leaves the nonce to each `seal` or `open`. `key` must hold
// aeadKeySize(kind) bytes.
AeadCipher::AeadCipher(AeadKind kind, std::string_view key, bool encrypt) : _ctx(EVP_CIPHER_CTX_new()) {
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const int ok = encrypt ? EVP_EncryptInit_ex(_ctx, cipherOf(kind), nullptr, k, nullptr)
                         : EVP_DecryptInit_ex(_ctx, cipherOf(kind), nullptr, k, nullptr);
  if (ok != 1) {
    // A constructor that throws gets no destructor call, so the context is freed here.
    EVP_CIPHER_CTX_free(_ctx);
    throw std::runtime_error("cannot set up the AEAD cipher");
  }
}

AeadCipher::~AeadCipher() { EVP_CIPHER_CTX_free(_ctx); }

// Adds one to the nonce as a little-endian number, going on while a byte wraps to zero: ff 00 …
// becomes 00 01 …
void AeadCipher::step() {
  for (auto& b : _nonce)
    if (++b != 0) break;
}

void AeadCipher::setNonce(const uint8_t* nonce) { std::memcpy(_nonce, nonce, sizeof _nonce); }

void AeadCipher::seal(const uint8_t* in, size_t n, uint8_t* out) {
  int len = 0;
  // Null cipher and key keep those already set, so this changes the nonce alone and spares the key
  // setup.
  EVP_EncryptInit_ex(_ctx, nullptr, nullptr, nullptr, _nonce);
  EVP_EncryptUpdate(_ctx, out, &len, in, int(n));
  EVP_EncryptFinal_ex(_ctx, out + len, &len);
  // The tag exists only after the final call. It goes right behind the n bytes of ciphertext,
  // where `open` looks for it.
  EVP_CIPHER_CTX_ctrl(_ctx, EVP_CTRL_AEAD_GET_TAG, int(kTag), out + n);
  step();
}

// The output is written before the tag is checked by the final call, so `out` means something only
// when this returns true. A failure leaves the nonce where it was.
bool AeadCipher::open(const uint8_t* in, size_t n, uint8_t* out) {
  int len = 0;
  uint8_t tag[kTag];
  std::memcpy(tag, in + n, kTag);
  EVP_DecryptInit_ex(_ctx, nullptr, nullptr, nullptr, _nonce);
  if (EVP_DecryptUpdate(_ctx, out, &len, in, int(n)) != 1) return false;
  EVP_CIPHER_CTX_ctrl(_ctx, EVP_CTRL_AEAD_SET_TAG, int(kTag), tag);
  if (EVP_DecryptFinal_ex(_ctx, out + len, &len) != 1) return false;
  step();
  return true;
}

// The socket, or the inner stream in the other constructor, is borrowed and must outlive this
// object.
ShadowsocksStream::ShadowsocksStream(asio::ip::tcp::socket& socket, AeadKind kind, std::string key, SsEdition edition)
    : _socket(&socket), _kind(kind), _key(std::move(key)), _edition(edition) {}

ShadowsocksStream::ShadowsocksStream(Stream& inner, AeadKind kind, std::string key, SsEdition edition)
    : _inner(&inner), _kind(kind), _key(std::move(key)), _edition(edition) {}

bool ShadowsocksStream::innerReadable() const {
  if (_inner) return _inner->readable();
  boost::system::error_code ec;
  // An error counts as readable, so that the caller goes on to a read, which reports it.
  return _socket->available(ec) > 0 || ec;
}

asio::awaitable<void> ShadowsocksStream::waitInner() {
  if (_inner) {
    co_await _inner->waitReadable();
    co_return;
  }
  // An error here is the next read's to tell.
  boost::system::error_code ec;
  co_await _socket->async_wait(asio::ip::tcp::socket::wait_read, asio::redirect_error(asio::use_awaitable, ec));
}

asio::awaitable<void> ShadowsocksStream::writeInner(asio::const_buffer bytes) {
  if (_inner) {
    co_await _inner->writeAll(bytes);
    co_return;
  }
  co_await asio::async_write(*_socket, bytes, asio::use_awaitable);
}

// Each direction passes its own salt, so the two session keys differ and both counters can start
// at zero.
std::string ShadowsocksStream::sessionKey(std::string_view salt) const {
  const size_t size = aeadKeySize(_kind);
  return _edition == SsEdition::aead2022 ? ss2022SessionKey(_key, salt, size) : hkdfSha1(_key, salt, "ss-subkey", size);
}

// Runs once per stream, before the first seal. The salt is left at the front of `_out` so that it
// leaves in the same write as the first sealed bytes; the caller must append after it, not clear
// it.
void ShadowsocksStream::startSealing() {
  _requestSalt = randomBytes(aeadKeySize(_kind));
  _seal = std::make_unique<AeadCipher>(_kind, sessionKey(_requestSalt), true);
  _out.assign(_requestSalt.begin(), _requestSalt.end());
}

asio::awaitable<void> ShadowsocksStream::request(const std::string& target) {
  if (_edition == SsEdition::aead) {
    // In the older edition the destination is simply the first payload, so the ordinary write
    // seals it and brings the salt.
    co_await writeAll(asio::buffer(target));
    co_return;
  }
  // [sealed: type, timestamp, length of the next][sealed: address, padding]; with no payload
  // in this first write the padding must not be empty.
  startSealing();
  uint16_t padding = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&padding), sizeof padding);
  // Gives 1 to kMaxPadding: a random 900 yields 1 and 899 yields 900.
  padding = uint16_t(1 + padding % kMaxPadding);
  std::string variable = target;
  putBigEndian(variable, padding, 2);
  variable.append(padding, '\0');
  std::string fixed(1, char(kClientType));
  putBigEndian(fixed, uint64_t(unixSeconds()), 8);
  // The length is that of the plain bytes, without the tag. A 7-byte IPv4 target with 100 bytes of
  // padding gives 7 + 2 + 100 = 109.
  putBigEndian(fixed, variable.size(), 2);
  const size_t at = _out.size();
  _out.resize(at + fixed.size() + variable.size() + 2 * AeadCipher::kTag);
  // The fixed part must be sealed first: it takes nonce 0, the variable part nonce 1, and the
  // first chunk of `writeAll` goes on at 2. The server opens them with the same count.
  _seal->seal(reinterpret_cast<const uint8_t*>(fixed.data()), fixed.size(), _out.data() + at);
  _seal->seal(reinterpret_cast<const uint8_t*>(variable.data()), variable.size(), _out.data() + at + fixed.size() + AeadCipher::kTag);
  co_await writeInner(asio::buffer(_out));
  std::vector<uint8_t>().swap(_out);
}

// Takes as much as is complete and returns at the first piece that is not. The cipher, the header
// flag and `_payloadLength` keep the place, so the next call resumes there. Bytes are never opened
// twice, as each opening moves the nonce.
void ShadowsocksStream::openChunks() {
  const size_t saltSize = aeadKeySize(_kind);
  if (!_open) {
    if (_inEnd - _inStart < saltSize) return;
    const std::string salt(reinterpret_cast<const char*>(_in.get() + _inStart), saltSize);
    _open = std::make_unique<AeadCipher>(_kind, sessionKey(salt), false);
    _inStart += saltSize;
  }
  if (_edition == SsEdition::aead2022 && !_responseHeaderOpened) {
    // [type 1][timestamp][the request's salt][length of the first payload chunk]
    const size_t size = 1 + 8 + saltSize + 2;
    if (_inEnd - _inStart < size + AeadCipher::kTag) return;
    // Room for the longest salt: 43 bytes with 32 of salt, of which AES-128 uses 27.
    uint8_t header[1 + 8 + 32 + 2];
    if (!_open->open(_in.get() + _inStart, size, header)) throw corrupt();
    // The salt's size is compared first because `_requestSalt` is empty until something has been
    // sent, and the compare below reads `saltSize` bytes of it.
    if (header[0] != kServerType || !inTime(bigEndian(header + 1, 8), unixSeconds()) || _requestSalt.size() != saltSize ||
        CRYPTO_memcmp(header + 9, _requestSalt.data(), saltSize) != 0)
      throw corrupt();
    _inStart += size + AeadCipher::kTag;
    // The header stands in for the first length chunk, so the loop below starts with a payload.
    _payloadLength = size_t(bigEndian(header + 9 + saltSize, 2));
    _responseHeaderOpened = true;
  }
  while (true) {
    // Tests whether a length is held, not whether it is zero: an empty payload still has a tag to
    // open before the next length.
    if (!_payloadLength) {
      if (_inEnd - _inStart < kLengthChunk) return;
      uint8_t length[2];
      if (!_open->open(_in.get() + _inStart, 2, length)) throw corrupt();
      _inStart += kLengthChunk;
      _payloadLength = size_t(length[0]) << 8 | length[1];
      // Keeps a whole chunk within `chunkRoom`, so waiting for the rest of it cannot outgrow the
      // input. With 2022 the limit is all that two bytes can say.
      if (*_payloadLength > maxPayload()) throw corrupt();
    }
    const size_t whole = *_payloadLength + AeadCipher::kTag;
    if (_inEnd - _inStart < whole) return;
    // Appended, since one call may open several chunks.
    const size_t at = _plain.size();
    _plain.resize(at + *_payloadLength);
    if (!_open->open(_in.get() + _inStart, *_payloadLength, _plain.data() + at)) throw corrupt();
    _inStart += whole;
    _payloadLength.reset();
  }
}

void ShadowsocksStream::reserveInput() {
  // With nothing held the input starts again at the front, which spares a move.
  if (_inStart == _inEnd) _inStart = _inEnd = 0;
  // Enough room behind the held bytes, and no larger size asked for by a full read: leave
  // everything in place.
  if (_inSize - _inEnd >= chunkRoom() && _inWanted <= _inSize) return;
  const size_t held = _inEnd - _inStart;
  const size_t size = std::max({_inWanted, chunkRoom() + held, _inSize});
  // The size already suffices, so the held bytes, part of an unfinished chunk, move to the front.
  // The ranges may overlap, hence memmove.
  if (size == _inSize) {
    std::memmove(_in.get(), _in.get() + _inStart, held);
  } else {
    // Left unfilled: only what reads touch becomes resident.
    std::unique_ptr<uint8_t[]> grown(new uint8_t[size]);
    if (held > 0) std::memcpy(grown.get(), _in.get() + _inStart, held);
    _in = std::move(grown);
    _inSize = size;
  }
  _inEnd = held;
  _inStart = 0;
}

// Call it only with both buffers used up, as it discards what they hold. `_payloadLength` stays,
// because a length may have been opened while its payload is still to come.
void ShadowsocksStream::releaseReadBuffers() {
  _in.reset();
  // A stream that falls idle starts again at one chunk's room.
  _inSize = _inWanted = 0;
  _inStart = _inEnd = 0;
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(_plain);
  _plainStart = 0;
}

// True also for a part of a chunk in `_in`, so a `readSome` after it may still have to wait.
bool ShadowsocksStream::readable() const { return _plainStart < _plain.size() || _inStart < _inEnd || innerReadable(); }

asio::awaitable<void> ShadowsocksStream::waitReadable() {
  if (_plainStart < _plain.size() || _inStart < _inEnd || innerReadable()) co_return;
  releaseReadBuffers();
  co_await waitInner();
}

// Loops until at least one payload byte is open, so empty chunks and bare headers do not show up
// as a read of zero. Bytes that do not fit `into` stay in `_plain` for the next call.
asio::awaitable<size_t> ShadowsocksStream::readSome(asio::mutable_buffer into) {
  while (_plainStart == _plain.size()) {
    _plain.clear();
    _plainStart = 0;
    openChunks();
    if (!_plain.empty()) break;
    boost::system::error_code ec;
    // Waits without buffers while the stream is idle. With part of a chunk held it skips the wait
    // and lets the read itself suspend.
    if (_inStart == _inEnd && !innerReadable()) {
      releaseReadBuffers();
      if (_inner) {
        co_await _inner->waitReadable();
      } else {
        co_await _socket->async_wait(asio::ip::tcp::socket::wait_read, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) throw boost::system::system_error(ec);
      }
    }
    reserveInput();
    const size_t room = _inSize - _inEnd;
    // An opened length counts too: its 18 bytes have left the input, yet an end now still cuts a
    // chunk in half.
    const bool inChunk = _inEnd != _inStart || _payloadLength.has_value();
    size_t n = 0;
    if (_inner) {
      // The plugin's own reason for an end (a mismatch it can tell) is passed on as it is.
      try {
        n = co_await _inner->readSome(asio::buffer(_in.get() + _inEnd, room));
      } catch (const boost::system::system_error& e) {
        if (e.code() == asio::error::eof && inChunk) ec = e.code();
        else throw;
      }
    } else {
      n = co_await _socket->async_read_some(asio::buffer(_in.get() + _inEnd, room), asio::redirect_error(asio::use_awaitable, ec));
    }
    if (ec == asio::error::eof && inChunk) throw corrupt();  // cut inside a chunk
    if (ec) throw boost::system::system_error(ec);
    _inEnd += n;
    // A full read suggests that more is waiting, so the next allocation doubles. In the older
    // edition that goes 16417, 32834, 65668 and then the cap of 131072.
    if (n == room) _inWanted = std::min(kInCapacity, std::max(_inSize, chunkRoom()) * 2);
  }
  const size_t n = std::min(into.size(), _plain.size() - _plainStart);
  std::memcpy(into.data(), _plain.data() + _plainStart, n);
  _plainStart += n;
  co_return n;
}

// One write at a time: `_out` must stay untouched until the send is done, and chunks must go out
// in the order of their nonces. 40000 bytes in the older edition become chunks of 16383, 16383 and
// 7234, each with 34 bytes of overhead. They are all sealed first and sent as one write.
asio::awaitable<void> ShadowsocksStream::writeAll(asio::const_buffer bytes) {
  _out.clear();
  if (!_seal) startSealing();
  const auto* in = static_cast<const uint8_t*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    const size_t n = std::min(left, maxPayload());
    // The larger limit, 0xffff, is the most these two bytes can hold.
    const uint8_t length[2] = {uint8_t(n >> 8), uint8_t(n & 0xff)};
    const size_t at = _out.size();
    _out.resize(at + kLengthChunk + n + AeadCipher::kTag);
    _seal->seal(length, 2, _out.data() + at);
    _seal->seal(in, n, _out.data() + at + kLengthChunk);
    in += n;
    left -= n;
  }
  co_await writeInner(asio::buffer(_out));
  std::vector<uint8_t>().swap(_out);  // nothing is held between writes
}

void ShadowsocksStream::shutdownSend() {
  if (_inner) return _inner->shutdownSend();
  // An error is dropped, as the socket may already be closed by the other side.
  boost::system::error_code ignored;
  _socket->shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

// The salt gives each datagram its own key and the cipher seals just once, so the nonce can stay
// zero. 100 plain bytes with a 32-byte salt give 32 + 100 + 16 = 148.
std::string sealPacket(AeadKind kind, std::string_view masterKey, std::string_view plain) {
  const size_t saltSize = aeadKeySize(kind);
  std::string out(saltSize + plain.size() + AeadCipher::kTag, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  RAND_bytes(bytes, int(saltSize));
  AeadCipher seal(kind, hkdfSha1(masterKey, out.substr(0, saltSize), "ss-subkey", saltSize), true);
  seal.seal(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), bytes + saltSize);
  return out;
}

std::optional<std::string> openPacket(AeadKind kind, std::string_view masterKey, std::string_view packet) {
  const size_t saltSize = aeadKeySize(kind);
  // Checked before the subtraction below, which would wrap. A datagram of exactly salt and tag
  // passes and can give an empty string, which is not the same as none.
  if (packet.size() < saltSize + AeadCipher::kTag) return std::nullopt;
  AeadCipher open(kind, hkdfSha1(masterKey, packet.substr(0, saltSize), "ss-subkey", saltSize), false);
  std::string plain(packet.size() - saltSize - AeadCipher::kTag, '\0');
  if (!open.open(reinterpret_cast<const uint8_t*>(packet.data()) + saltSize, plain.size(), reinterpret_cast<uint8_t*>(plain.data())))
    return std::nullopt;
  return plain;
}

// Records the id as it accepts it, so ask once per packet.
bool ReplayWindow::accept(uint64_t id) {
  // `_started` lets id 0 be taken first, although `_top` is 0 from the start.
  if (!_started || id > _top) {
    // Slide: the ids passed over were never seen.
    if (!_started || id - _top >= kSize) {
      _seen.reset();
    } else {
      // The slots of skipped ids may still hold marks from ids 2048 lower. Going from 5 to 8
      // clears those of 6 and 7, so both can still arrive late.
      for (uint64_t skipped = _top + 1; skipped < id; ++skipped) _seen.reset(skipped % kSize);
    }
    _started = true;
    _top = id;
    _seen.set(id % kSize);
    return true;
  }
  // With `_top` at 3000, 953 is the lowest id still judged by its bit; 952 is 2048 below and
  // refused, as its slot is now that of 3000.
  if (_top - id >= kSize || _seen.test(id % kSize)) return false;
  _seen.set(id % kSize);
  return true;
}

Ss2022UdpSession::Ss2022UdpSession(AeadKind kind, std::string key) : _kind(kind), _key(std::move(key)) {
  const std::string id = randomBytes(8);
  // The same eight bytes that `seal` writes into the header, so the server derives the same key
  // from them.
  _id = bigEndian(reinterpret_cast<const uint8_t*>(id.data()), 8);
  // ChaCha20 seals under the key itself and has no separate header cipher, so these members stay
  // null.
  if (_kind != AeadKind::chacha20poly1305) {
    _seal = std::make_unique<AeadCipher>(_kind, ss2022SessionKey(_key, id, aeadKeySize(_kind)), true);
    _headerSeal = blockCipher(_kind, _key, true);
    _headerOpen = blockCipher(_kind, _key, false);
  }
}

Ss2022UdpSession::~Ss2022UdpSession() {
  EVP_CIPHER_CTX_free(_headerSeal);
  EVP_CIPHER_CTX_free(_headerOpen);
}

std::string Ss2022UdpSession::seal(std::string_view addressAndPayload, int64_t now) {
  std::string header;
  putBigEndian(header, _id, 8);
  // The counter rises with each packet and so keeps both the AES nonce and the encrypted header
  // block from repeating within the session.
  putBigEndian(header, _nextPacket++, 8);
  std::string body(1, char(kClientType));
  putBigEndian(body, uint64_t(now), 8);
  putBigEndian(body, 0, 2);  // no padding
  body += addressAndPayload;
  if (_kind == AeadKind::chacha20poly1305) {
    const std::string nonce = randomBytes(kXChaChaNonce);
    return nonce + xchacha20Poly1305Seal(_key, nonce, header + body);
  }
  std::string out(16 + body.size() + AeadCipher::kTag, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(out.data());
  // The nonce is taken from the plain header: the session id's low 4 bytes and the packet id's 8.
  // The server has to decrypt the header before it can open the body.
  _seal->setNonce(reinterpret_cast<const uint8_t*>(header.data()) + 4);
  _seal->seal(reinterpret_cast<const uint8_t*>(body.data()), body.size(), bytes + 16);
  cipherBlock(_headerSeal, reinterpret_cast<const uint8_t*>(header.data()), bytes);
  return out;
}

// The pointer goes into `_servers` and is good only until that vector is next changed.
Ss2022UdpSession::ServerSession* Ss2022UdpSession::serverSession(uint64_t id) {
  for (auto& s : _servers)
    if (s.id == id) return &s;
  return nullptr;
}

// Nothing in `_servers` changes until the tag, type, time and client session id have all passed,
// so a refused packet can neither push out a known session nor mark an id.
std::optional<std::string> Ss2022UdpSession::open(std::string_view packet, int64_t now) {
  std::string plain;  // [server session id][packet id][body]
  std::unique_ptr<AeadCipher> opened;
  const auto* bytes = reinterpret_cast<const uint8_t*>(packet.data());
  if (_kind == AeadKind::chacha20poly1305) {
    if (packet.size() < kXChaChaNonce + 16 + AeadCipher::kTag) return std::nullopt;
    auto open = xchacha20Poly1305Open(_key, packet.substr(0, kXChaChaNonce), packet.substr(kXChaChaNonce));
    if (!open) return std::nullopt;
    plain = std::move(*open);
  } else {
    if (packet.size() < 16 + AeadCipher::kTag) return std::nullopt;
    uint8_t header[16];
    cipherBlock(_headerOpen, bytes, header);
    ServerSession* known = serverSession(bigEndian(header, 8));
    // The header alone proves nothing yet. The cipher for a new session id is therefore kept aside
    // and joins `_servers` only further down.
    if (!known) opened = std::make_unique<AeadCipher>(_kind, ss2022SessionKey(_key, std::string_view(reinterpret_cast<const char*>(header), 8), aeadKeySize(_kind)), false);
    AeadCipher& cipher = known ? *known->open : *opened;
    plain.assign(reinterpret_cast<const char*>(header), 16);
    plain.resize(packet.size() - AeadCipher::kTag);
    cipher.setNonce(header + 4);
    if (!cipher.open(bytes + 16, packet.size() - 16 - AeadCipher::kTag, reinterpret_cast<uint8_t*>(plain.data()) + 16)) return std::nullopt;
  }
  // [type 1][timestamp][client session id][u16 padding length][padding][address][payload]
  const auto* p = reinterpret_cast<const uint8_t*>(plain.data());
  constexpr size_t kFixed = 16 + 1 + 8 + 8 + 2;
  // The size comes first because the other tests read at fixed offsets: type at 16, timestamp at
  // 17, client session id at 25, padding length at 33, 35 bytes in all.
  if (plain.size() < kFixed || p[16] != kServerType || !inTime(bigEndian(p + 17, 8), now) || bigEndian(p + 25, 8) != _id)
    return std::nullopt;
  const size_t padding = size_t(bigEndian(p + 33, 2));
  // With 100 plain bytes at most 65 can be padding. The size test above keeps the subtraction from
  // wrapping.
  if (padding > plain.size() - kFixed) return std::nullopt;
  const uint64_t serverId = bigEndian(p, 8), packetId = bigEndian(p + 8, 8);
  ServerSession* server = serverSession(serverId);
  if (!server) {
    // The front is the session unheard for longest. Its replay window goes with it.
    if (_servers.size() == kMaxServerSessions) _servers.erase(_servers.begin());
    _servers.push_back({serverId, std::move(opened), {}});
    server = &_servers.back();
  } else if (server != &_servers.back()) {
    // Moves the session to the back and keeps the order of the rest: hearing B in A B C D gives A
    // C D B. The pointer is then set anew, as its old place holds another session.
    std::rotate(server, server + 1, _servers.data() + _servers.size());
    server = &_servers.back();
  }
  // Last of the checks, because `accept` marks the id as used.
  if (!server->window.accept(packetId)) return std::nullopt;
  return plain.substr(kFixed + padding);
}

}  // namespace ovplat::core
