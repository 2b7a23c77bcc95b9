/*
 * Speaks the client side of VMess over an inner stream. start() draws a body key, an IV and a
 * response byte, seals them into the request header and sets up a cipher and a length mask for
 * each direction. Outgoing bytes are cut into chunks by sealChunk(), and incoming ones are opened
 * by nextChunk(), which first has the response header checked against that byte. The mask
 * generators and chunk counters only move forward and must stay in step with the peer, so start()
 * comes first and chunks are sealed and opened once, in wire order.
 */
#include "platform/core/lib/outbound/vmess/vmess.h"

#include "platform/core/lib/ntp.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <zlib.h>

#include "platform/core/lib/outbound/destination_address.h"
#include "platform/core/lib/outbound/shadowsocks/shadowsocks.h"
#include "platform/core/lib/outbound/transport/read_ahead.h"

namespace ovplat::core {

namespace asio = boost::asio;

std::optional<Uuid> parseUuid(std::string_view text) {
  std::string hex;
  for (char c : text)
    if (c != '-') hex += c;
  // The digit count is checked first, then the dash places for the 36-character form, and last the
  // total length. That last test turns away 32 digits with, say, a single dash, which is 33
  // characters.
  if (hex.size() != 32) return std::nullopt;
  if (text.size() == 36 && (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')) return std::nullopt;
  if (text.size() != 32 && text.size() != 36) return std::nullopt;
  Uuid id{};
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < 16; ++i) {
    const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Two digits make one byte: "7f" gives 7 << 4 | 15, which is 127.
    id[i] = uint8_t(hi << 4 | lo);
  }
  return id;
}

namespace vmess {

// SHAKE128 squeezed without end (OpenSSL 3.0 squeezes an XOF only once).
class Shake128 {
public:
  // Absorbs a single block, so the input must be shorter than kRate. For the 16-byte IVs used
  // here, the 0x1f padding byte lands at index 16 and 0x80 at index 167.
  explicit Shake128(std::string_view input) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(_state);
    for (size_t i = 0; i < input.size(); ++i) bytes[i % kRate] ^= uint8_t(input[i]);
    bytes[input.size() % kRate] ^= 0x1f;
    bytes[kRate - 1] ^= 0x80;
    permute();
  }
  uint8_t next() {
    // The constructor has already permuted once, so the first 168 bytes come from that state and a
    // new permutation is due only when they are used up.
    if (_at == kRate) {
      permute();
      _at = 0;
    }
    return reinterpret_cast<const uint8_t*>(_state)[_at++];
  }

private:
  static constexpr size_t kRate = 168;
  // `n` must be between 1 and 63, since 0 would shift by the full 64 bits, which is undefined. The
  // constants in use run from 1 to 62.
  static uint64_t rotl(uint64_t x, int n) { return x << n | x >> (64 - n); }
  void permute() {
    static constexpr uint64_t kRound[24] = {
        0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL, 0x000000000000808bULL,
        0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL, 0x000000000000008aULL, 0x0000000000000088ULL,
        0x0000000080008009ULL, 0x000000008000000aULL, 0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL,
        0x8000000000008003ULL, 0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
        0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};
    static constexpr int kRotate[24] = {1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 2, 14, 27, 41, 56, 8, 25, 43, 62, 18, 39, 61, 20, 44};
    static constexpr int kLane[24] = {10, 7, 11, 17, 18, 3, 5, 16, 8, 21, 24, 4, 15, 23, 19, 13, 12, 2, 20, 14, 22, 9, 6, 1};
    uint64_t* st = _state;
    for (const uint64_t round : kRound) {
      uint64_t bc[5];
      for (int i = 0; i < 5; ++i) bc[i] = st[i] ^ st[i + 5] ^ st[i + 10] ^ st[i + 15] ^ st[i + 20];
      for (int i = 0; i < 5; ++i) {
        const uint64_t t = bc[(i + 4) % 5] ^ rotl(bc[(i + 1) % 5], 1);
        for (int j = 0; j < 25; j += 5) st[j + i] ^= t;
      }
      // Rotates the lanes and moves them to their new places in one pass. `t` carries the lane
      // just displaced, so st[j] has to be saved before it is overwritten.
      uint64_t t = st[1];
      for (int i = 0; i < 24; ++i) {
        const int j = kLane[i];
        const uint64_t keep = st[j];
        st[j] = rotl(t, kRotate[i]);
        t = keep;
      }
      for (int j = 0; j < 25; j += 5) {
        // The row is copied first because its lanes are overwritten in place while their old
        // values are still needed.
        for (int i = 0; i < 5; ++i) bc[i] = st[j + i];
        for (int i = 0; i < 5; ++i) st[j + i] ^= ~bc[(i + 1) % 5] & bc[(i + 2) % 5];
      }
      st[0] ^= round;
    }
  }
  // Lanes little-endian, as the machines the core runs on store them.
  uint64_t _state[25] = {};
  size_t _at = 0;
};

namespace {

constexpr uint8_t kOptionChunked = 0x01, kOptionMask = 0x04, kOptionPadding = 0x08;
constexpr size_t kTag = 16;

boost::system::system_error corrupt() { return boost::system::system_error(make_error_code(boost::system::errc::bad_message)); }

std::string md5(std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &size, EVP_md5(), nullptr);
  return {reinterpret_cast<char*>(out), size};
}

std::string sha256(std::string_view bytes) {
  unsigned char out[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  return {reinterpret_cast<char*>(out), sizeof out};
}

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  if (n && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1) throw std::runtime_error("no random bytes");
  return out;
}

// Level `level` of the nested HMAC: each level is an HMAC whose hash is the level below.
std::string nested(size_t level, const std::vector<std::string_view>& path, std::string_view message) {
  if (level == 0) {
    static constexpr std::string_view kRoot = "VMess AEAD KDF";
    unsigned char out[32];
    unsigned int size = 0;
    HMAC(EVP_sha256(), kRoot.data(), int(kRoot.size()), reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &size);
    return {reinterpret_cast<char*>(out), size};
  }
  // The path entry is this level's HMAC key, brought to the 64-byte block size: shorter entries
  // are padded with zeros, longer ones are first hashed by the level below.
  std::string key(path[level - 1].substr(0, 64));
  if (path[level - 1].size() > 64) key = nested(level - 1, path, path[level - 1]);
  key.resize(64, '\0');
  std::string inner = key, outer = key;
  for (auto& c : inner) c = char(c ^ 0x36);
  for (auto& c : outer) c = char(c ^ 0x5c);
  inner.append(message);
  outer += nested(level - 1, path, inner);
  // The level below runs twice, for the inner and the outer hash, so the work doubles with each
  // path entry. A path of three short entries costs eight root HMACs.
  return nested(level - 1, path, outer);
}

std::string kdf16(std::string_view key, const std::vector<std::string_view>& path) { return kdf(key, path).substr(0, 16); }
std::string kdfNonce(std::string_view key, const std::vector<std::string_view>& path) { return kdf(key, path).substr(0, 12); }

// Returns the ciphertext with its 16-byte tag appended, so a 2-byte length becomes 18 bytes on the
// wire. The key must hold 16 bytes and the nonce 12, which kdf16 and kdfNonce provide.
std::string gcmSeal(std::string_view key, std::string_view nonce, std::string_view aad, std::string_view plain) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(plain.size() + kTag, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(nonce.data()));
  if (!aad.empty()) EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()), int(aad.size()));
  EVP_EncryptUpdate(ctx, o, &len, reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
  EVP_EncryptFinal_ex(ctx, o + len, &len);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(kTag), o + plain.size());
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

std::optional<std::string> gcmOpen(std::string_view key, std::string_view nonce, std::string_view sealed) {
  // Without this check the subtraction below would wrap around for input shorter than a tag.
  if (sealed.size() < kTag) return std::nullopt;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const size_t n = sealed.size() - kTag;
  std::string out(n, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  std::string tag(sealed.substr(n));
  EVP_DecryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(nonce.data()));
  bool ok = EVP_DecryptUpdate(ctx, o, &len, reinterpret_cast<const unsigned char*>(sealed.data()), int(n)) == 1;
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(kTag), tag.data());
  // The tag is verified only in this final step, so the decrypted bytes in `out` must not be used
  // before it succeeds.
  ok = ok && EVP_DecryptFinal_ex(ctx, o + len, &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return out;
}

// Writes the low `bytes` bytes of the value, highest first: 443 in two bytes is 0x01 0xbb.
void putBe(std::string& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += char(value >> (8 * i));
}


}  // namespace

std::optional<Security> securityOf(std::string_view cipher) {
  if (cipher == "aes-128-gcm") return Security::aes128gcm;
  if (cipher == "chacha20-poly1305") return Security::chacha20poly1305;
  if (cipher == "none") return Security::none;
  // An empty name counts as "auto". The choice is fixed at build time by the target architecture,
  // not by asking the running processor.
  if (cipher == "auto" || cipher.empty()) {
#if defined(__x86_64__) || defined(__aarch64__) || defined(__s390x__)
    return Security::aes128gcm;
#else
    return Security::chacha20poly1305;
#endif
  }
  return std::nullopt;
}

std::string cmdKey(const Uuid& id) {
  return md5(std::string(reinterpret_cast<const char*>(id.data()), id.size()) + "c48619fe-8f02-49e0-b9e9-edf763e17e21");
}

std::string kdf(std::string_view key, const std::vector<std::string_view>& path) { return nested(path.size(), path, key); }

uint32_t fnv1a(std::string_view bytes) {
  uint32_t h = 0x811c9dc5u;
  for (char c : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits of the hash.
    h ^= uint8_t(c);
    h *= 0x01000193u;
  }
  return h;
}

std::string authId(std::string_view key, uint64_t time, uint32_t random) {
  std::string plain;
  putBe(plain, time, 8);
  putBe(plain, random, 4);
  // The checksum covers the 12 bytes of time and randomness written so far. With its own 4 bytes
  // the plaintext is exactly one 16-byte AES block, which is why padding can be switched off
  // below.
  putBe(plain, crc32(0, reinterpret_cast<const Bytef*>(plain.data()), uInt(plain.size())), 4);
  const std::string aesKey = kdf16(key, {"AES Auth ID Encryption"});
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  unsigned char out[32];
  int len = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(aesKey.data()), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out, &len, reinterpret_cast<const unsigned char*>(plain.data()), 16);
  EVP_CIPHER_CTX_free(ctx);
  return {reinterpret_cast<char*>(out), 16};
}

VmessStream::Direction::Direction() = default;
VmessStream::Direction::~Direction() = default;

uint16_t VmessStream::Direction::next16() {
  // The first byte is drawn in a statement of its own so that it becomes the high one; inside one
  // expression the order of the two calls would not be fixed.
  const uint8_t hi = shake->next();
  return uint16_t(hi << 8 | shake->next());
}

// The 12 bytes are the chunk counter, high byte first, followed by IV bytes 2 to 11. Chunk 258
// therefore starts with 0x01 0x02.
void VmessStream::Direction::nonce(uint8_t* out) const {
  out[0] = uint8_t(count >> 8);
  out[1] = uint8_t(count);
  std::memcpy(out + 2, iv.data() + 2, 10);
}

VmessStream::VmessStream(Stream& inner, const Request& request) : _inner(inner), _request(request) {
  // The header's option byte, sealChunk() and nextChunk() all consult this one field, so clearing
  // it here keeps the announced option and the chunk layout in agreement.
  if (_request.security == Security::none) _request.globalPadding = false;
}

VmessStream::~VmessStream() = default;

std::string VmessStream::sealHeader(const Request& r, std::string_view bodyKey, std::string_view bodyIv, uint8_t responseAuth,
                                    uint64_t time, std::string_view random12, uint8_t padding) {
  std::string header;
  header += '\x01';
  header.append(bodyIv);
  header.append(bodyKey);
  header += char(responseAuth);
  header += char(kOptionChunked | kOptionMask | (r.globalPadding ? kOptionPadding : 0));
  // The padding length sits in the high four bits and the cipher in the low four: padding 5 with
  // AES-128-GCM (3) gives 0x53.
  header += char((padding & 15) << 4 | uint8_t(r.security));
  header += '\0';
  header += char(r.command);
  putBe(header, r.port, 2);
  header += destinationAddress(r.host, kV2AddressCodes);
  header.append(randomBytes(padding & 15));
  // The hash covers everything before it, random padding included, so any new field has to be
  // appended above this line.
  putBe(header, fnv1a(header), 4);

  const std::string key = cmdKey(r.id);
  const uint32_t random = uint32_t(uint8_t(random12[0])) << 24 | uint32_t(uint8_t(random12[1])) << 16 |
                          uint32_t(uint8_t(random12[2])) << 8 | uint8_t(random12[3]);
  const std::string eauid = authId(key, time, random);
  const std::string_view nonce = random12.substr(4, 8);
  std::string length;
  putBe(length, header.size(), 2);
  std::string wire = eauid;
  // The wire order is auth id (16 bytes), sealed length (18), nonce (8), then the sealed header
  // with its tag. A 60-byte header makes 16 + 18 + 8 + 76 = 118 bytes. The length sealed is the
  // header's size without its tag, and the auth id is authenticated along with both sealed parts.
  wire += gcmSeal(kdf16(key, {"VMess Header AEAD Key_Length", eauid, nonce}),
                  kdfNonce(key, {"VMess Header AEAD Nonce_Length", eauid, nonce}), eauid, length);
  wire.append(nonce);
  wire += gcmSeal(kdf16(key, {"VMess Header AEAD Key", eauid, nonce}), kdfNonce(key, {"VMess Header AEAD Nonce", eauid, nonce}),
                  eauid, header);
  return wire;
}

void VmessStream::setUp(Direction& d, std::string_view key, std::string_view iv, bool encrypt) {
  d.iv = std::string(iv);
  d.shake = std::make_unique<Shake128>(iv);
  // With Security::none the cipher stays null, which sealChunk() and nextChunk() take to mean
  // plain bytes and no tag.
  if (_request.security == Security::aes128gcm) d.cipher = std::make_unique<AeadCipher>(AeadKind::aes128gcm, key, encrypt);
  else if (_request.security == Security::chacha20poly1305) {
    // ChaCha20-Poly1305 needs 32 key bytes, so the 16-byte key is stretched to its MD5 followed by
    // the MD5 of that MD5.
    const std::string first = md5(key);
    d.cipher = std::make_unique<AeadCipher>(AeadKind::chacha20poly1305, first + md5(first), encrypt);
  }
}

asio::awaitable<void> VmessStream::start() {
  _bodyKey = randomBytes(16);
  _bodyIv = randomBytes(16);
  // Bytes 0 to 11 go into the auth id and the nonce, byte 12 is the response byte, and the low
  // four bits of byte 13 set the header's padding length.
  const std::string random = randomBytes(14);
  _responseAuth = uint8_t(random[12]);
  const auto now = uint64_t(std::chrono::duration_cast<std::chrono::seconds>(correctedNow().time_since_epoch()).count());
  const std::string header = sealHeader(_request, _bodyKey, _bodyIv, _responseAuth, now, std::string_view(random).substr(0, 12),
                                        uint8_t(random[13]));
  setUp(_up, _bodyKey, _bodyIv, true);
  // The answer's key and IV are the first 16 bytes of the SHA-256 of the request's;
  // readResponseHeader() derives the same pair for the response header.
  setUp(_down, sha256(_bodyKey).substr(0, 16), sha256(_bodyIv).substr(0, 16), false);
  co_await _inner.writeAll(asio::buffer(header));
}

void VmessStream::sealChunk(const uint8_t* in, size_t n) {
  const bool masked = true;  // option M is always sent
  // The padding length is drawn before the mask, from the same generator, and nextChunk() draws in
  // that order too. Swapping the two would garble the lengths from the first padded chunk on.
  const uint16_t padding = _request.globalPadding ? uint16_t(_up.next16() % 64) : 0;
  const uint16_t mask = masked ? _up.next16() : 0;
  const size_t sealed = _up.cipher ? n + kTag : n;
  // The length counts the data, tag and padding but not its own two bytes. With 100 bytes, a
  // cipher and 10 bytes of padding it is 126 before masking, and the chunk takes 128 bytes in
  // _out.
  const uint16_t length = uint16_t((sealed + padding) ^ mask);
  const size_t at = _out.size();
  _out.resize(at + 2 + sealed + padding);
  // The pointer is taken after the resize, which may have moved the buffer.
  uint8_t* o = _out.data() + at;
  o[0] = uint8_t(length >> 8);
  o[1] = uint8_t(length);
  if (_up.cipher) {
    uint8_t nonce[12];
    _up.nonce(nonce);
    _up.cipher->setNonce(nonce);
    _up.cipher->seal(in, n, o + 2);
  } else if (n) {
    std::memcpy(o + 2, in, n);
  }
  ++_up.count;
  if (padding) std::memcpy(o + 2 + sealed, paddingBytes(padding), padding);
}

const uint8_t* VmessStream::paddingBytes(size_t n) {
  // _paddingAt starts at the pool's end, so the first call fills it. A remainder too small for the
  // request is dropped: at 4070, asking for 40 bytes refills the pool and starts again at 0. The
  // returned pointer holds good only until the next refill, so callers copy at once.
  if (_paddingAt + n > _padding.size()) {
    if (RAND_bytes(_padding.data(), int(_padding.size())) != 1) throw std::runtime_error("no random bytes");
    _paddingAt = 0;
  }
  const uint8_t* bytes = _padding.data() + _paddingAt;
  _paddingAt += n;
  return bytes;
}

asio::awaitable<void> VmessStream::writeAll(asio::const_buffer bytes) {
  _out.clear();
  const auto* p = static_cast<const uint8_t*>(bytes.data());
  for (size_t left = bytes.size(); left > 0;) {
    // 40000 bytes go out as chunks of 16304, 16304 and 7392. An empty write seals no chunk at all,
    // which matters because a chunk without data marks the end of the stream.
    const size_t n = std::min(left, kMaxChunk);
    sealChunk(p, n);
    p += n;
    left -= n;
  }
  co_await _inner.writeAll(asio::buffer(_out));
}

asio::awaitable<void> VmessStream::writePacket(std::string_view datagram) {
  if (datagram.size() > kMaxDatagram) throw std::invalid_argument("a datagram of " + std::to_string(datagram.size()) + " bytes is more than VMess carries whole");
  _out.clear();
  sealChunk(reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size());
  co_await _inner.writeAll(asio::buffer(_out));
}

asio::awaitable<bool> VmessStream::fill(size_t n) {
  co_return co_await fillReadAhead(_inner, _in, _inStart, _inEnd, n);
}

asio::awaitable<void> VmessStream::readResponseHeader() {
  const std::string respKey = sha256(_bodyKey).substr(0, 16), respIv = sha256(_bodyIv).substr(0, 16);
  // A server that does not know the user (or sees the clock too far off) answers nothing and
  // closes: said so instead of a bare end.
  auto unknown = [] {
    return boost::system::system_error(make_error_code(boost::system::errc::permission_denied),
                                       "no VMess response header: authentication failed or clock skew");
  };
  // 18 bytes are the 2-byte length plus its 16-byte tag.
  if (!co_await fill(18)) throw unknown();
  const auto length = gcmOpen(kdf16(respKey, {"AEAD Resp Header Len Key"}), kdfNonce(respIv, {"AEAD Resp Header Len IV"}),
                              std::string_view(reinterpret_cast<const char*>(_in.data() + _inStart), 18));
  if (!length) throw corrupt();
  const size_t n = size_t(uint8_t((*length)[0])) << 8 | uint8_t((*length)[1]);
  _inStart += 18;
  if (!co_await fill(n + kTag)) throw unknown();
  const auto header = gcmOpen(kdf16(respKey, {"AEAD Resp Header Key"}), kdfNonce(respIv, {"AEAD Resp Header IV"}),
                              std::string_view(reinterpret_cast<const char*>(_in.data() + _inStart), n + kTag));
  _inStart += n + kTag;
  // The first byte must repeat the one sent in the request, which ties this answer to it. The
  // remaining header bytes are not used.
  if (!header || header->size() < 4 || uint8_t((*header)[0]) != _responseAuth) throw corrupt();
  _headerRead = true;
}

asio::awaitable<std::optional<size_t>> VmessStream::nextChunk(uint8_t* direct, size_t room) {
  if (!_headerRead) co_await readResponseHeader();
  // An end of the inner stream before a full length field counts as the end of the data, whereas
  // an end inside a chunk's body is treated as corruption below.
  if (_ended || !co_await fill(2)) co_return std::nullopt;
  const uint16_t padding = _request.globalPadding ? uint16_t(_down.next16() % 64) : 0;
  const uint16_t mask = _down.next16();
  const size_t length = (size_t(_in[_inStart]) << 8 | _in[_inStart + 1]) ^ mask;
  _inStart += 2;
  const size_t overhead = (_down.cipher ? kTag : 0) + padding;
  // Rejecting lengths below the overhead keeps the later subtraction from wrapping. A length equal
  // to it carries no data and is the peer's end marker.
  if (length < overhead) throw corrupt();
  if (length == overhead) {
    _ended = true;
    co_return std::nullopt;
  }
  if (!co_await fill(length)) throw corrupt();
  const size_t plain = length - overhead;
  // Straight into the reader's buffer when it takes the whole chunk: no copy through _plain.
  const bool straight = direct && plain <= room;
  if (!straight) {
    _plain.resize(plain);
    _plainStart = 0;
  }
  uint8_t* out = straight ? direct : _plain.data();
  if (_down.cipher) {
    uint8_t nonce[12];
    _down.nonce(nonce);
    _down.cipher->setNonce(nonce);
    if (!_down.cipher->open(_in.data() + _inStart, plain, out)) throw corrupt();
  } else {
    std::memcpy(out, _in.data() + _inStart, plain);
  }
  ++_down.count;
  _inStart += length;
  // Chunks without data have returned earlier, so 0 can only mean that the plaintext is waiting in
  // _plain.
  co_return straight ? plain : 0;
}

asio::awaitable<size_t> VmessStream::readSome(asio::mutable_buffer into) {
  // After a 0 from nextChunk() the loop condition fails, as _plain now holds data, and the copy
  // below serves it. A chunk larger than the caller's buffer is handed out this way over several
  // calls.
  while (_plainStart == _plain.size()) {
    const std::optional<size_t> straight = co_await nextChunk(static_cast<uint8_t*>(into.data()), into.size());
    if (!straight) throw boost::system::system_error(asio::error::eof);
    if (*straight) co_return *straight;
  }
  const size_t n = std::min(into.size(), _plain.size() - _plainStart);
  std::memcpy(into.data(), _plain.data() + _plainStart, n);
  _plainStart += n;
  co_return n;
}

asio::awaitable<void> VmessStream::waitReadable() {
  // Returns at once even if the held bytes are only part of a chunk. Past this point both buffers
  // are fully consumed, so resetting them loses nothing.
  if (_plainStart < _plain.size() || _inStart < _inEnd) co_return;
  _in = {};
  _inStart = _inEnd = 0;
  _plain = {};
  _plainStart = 0;
  co_await _inner.waitReadable();
}

asio::awaitable<std::string> VmessStream::readPacket() {
  if (!co_await nextChunk()) throw boost::system::system_error(asio::error::eof);
  std::string datagram(reinterpret_cast<const char*>(_plain.data()), _plain.size());
  // Marks the datagram as consumed, so readable() does not report it again.
  _plainStart = _plain.size();
  co_return datagram;
}

}  // namespace vmess
}  // namespace ovplat::core
