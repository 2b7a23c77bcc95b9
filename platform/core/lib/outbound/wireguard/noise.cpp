#include "platform/core/lib/outbound/wireguard/noise.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/core/lib/crypto/xchacha20_poly1305.h"

namespace ovplat::core::wireguard {

namespace {

constexpr std::string_view kConstruction = "Noise_IKpsk2_25519_ChaChaPoly_BLAKE2s";
constexpr std::string_view kIdentifier = "WireGuard v1 zx2c4 Jason@zx2c4.com";
constexpr std::string_view kLabelMac1 = "mac1----", kLabelCookie = "cookie--";

std::string_view bytes(const uint8_t* p, size_t n) { return {reinterpret_cast<const char*>(p), n}; }
template <size_t N>
std::string_view bytes(const std::array<uint8_t, N>& a) {
  return bytes(a.data(), N);
}
template <size_t N>
std::array<uint8_t, N> arrayOf(std::string_view s) {
  std::array<uint8_t, N> a{};
  std::memcpy(a.data(), s.data(), std::min(N, s.size()));
  return a;
}

void fail(const char* what) { throw std::invalid_argument(std::string(what) + " failed"); }

// A MAC of OpenSSL's named `name` over `parts`, with `params`.
template <size_t N>
std::array<uint8_t, N> evpMac(const char* name, OSSL_PARAM* params, std::string_view key, std::initializer_list<std::string_view> parts) {
  std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, name, nullptr), EVP_MAC_free);
  if (!mac) fail(name);
  std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()), EVP_MAC_CTX_free);
  if (!ctx || EVP_MAC_init(ctx.get(), reinterpret_cast<const unsigned char*>(key.data()), key.size(), params) != 1) fail(name);
  for (std::string_view part : parts)
    if (EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(part.data()), part.size()) != 1) fail(name);
  std::array<uint8_t, N> out{};
  size_t length = 0;
  if (EVP_MAC_final(ctx.get(), out.data(), &length, N) != 1 || length != N) fail(name);
  return out;
}

Key hmac(const Key& key, std::initializer_list<std::string_view> parts) {
  char digest[] = "BLAKE2S-256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
  return evpMac<32>("HMAC", params, noise::view(key), parts);
}

// KDF_n(C, x): the first n outputs of the HKDF over HMAC-BLAKE2s.
template <size_t N>
std::array<Key, N> kdf(const Key& chain, std::string_view input) {
  const Key t0 = hmac(chain, {input});
  std::array<Key, N> out{};
  for (size_t i = 0; i < N; ++i) {
    const char counter = char(i + 1);
    out[i] = i == 0 ? hmac(t0, {std::string_view(&counter, 1)}) : hmac(t0, {noise::view(out[i - 1]), std::string_view(&counter, 1)});
  }
  return out;
}

std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> x25519Private(const Key& key) {
  return {EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, key.data(), key.size()), EVP_PKEY_free};
}

void putLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}
uint64_t le(std::string_view s, size_t at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(s[at + i]);
  return v;
}

std::string header(uint8_t type, const std::array<uint8_t, 3>& reserved) {
  std::string out(1, char(type));
  out.append(bytes(reserved));
  return out;
}

}  // namespace

namespace noise {

std::string view(const Key& key) { return std::string(bytes(key)); }

Key hash(std::string_view a, std::string_view b) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, "BLAKE2S-256", nullptr), EVP_MD_free);
  Key out{};
  unsigned length = 0;
  if (!ctx || !md || EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) != 1 || EVP_DigestUpdate(ctx.get(), a.data(), a.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), b.data(), b.size()) != 1 || EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1)
    fail("BLAKE2s");
  return out;
}

std::array<uint8_t, 16> mac(std::string_view key, std::string_view message) {
  size_t size = 16;
  OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size), OSSL_PARAM_construct_end()};
  return evpMac<16>("BLAKE2SMAC", params, key, {message});
}

Key publicKeyOf(const Key& privateKey) {
  auto pkey = x25519Private(privateKey);
  Key out{};
  size_t length = out.size();
  if (!pkey || EVP_PKEY_get_raw_public_key(pkey.get(), out.data(), &length) != 1) fail("X25519");
  return out;
}

std::optional<Key> dh(const Key& privateKey, const Key& peerPublic) {
  auto mine = x25519Private(privateKey);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> theirs(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublic.data(), peerPublic.size()), EVP_PKEY_free);
  if (!mine || !theirs) return std::nullopt;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(mine.get(), nullptr), EVP_PKEY_CTX_free);
  Key out{};
  size_t length = out.size();
  // OpenSSL refuses an all-zero result (a low-order point) in the derive.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), theirs.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &length) != 1 || length != out.size())
    return std::nullopt;
  return out;
}

const Key& initialChainingKey() {
  static const Key c0 = hash(kConstruction);
  return c0;
}

const Key& initialHash() {
  static const Key h0 = hash(view(initialChainingKey()), kIdentifier);
  return h0;
}

namespace {
std::optional<std::string> aead(bool encrypt, const Key& key, const uint8_t nonce[12], std::string_view in, std::string_view aad,
                                const EVP_CIPHER* cipher = EVP_chacha20_poly1305()) {
  if (!encrypt && in.size() < 16) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  const size_t n = encrypt ? in.size() : in.size() - 16;
  std::string out(encrypt ? n + 16 : n, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const auto* i = reinterpret_cast<const unsigned char*>(in.data());
  int length = 0;
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), nonce, encrypt ? 1 : 0) != 1) fail("ChaCha20-Poly1305");
  if (!aad.empty() && EVP_CipherUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()), int(aad.size())) != 1)
    fail("ChaCha20-Poly1305");
  if (n > 0 && EVP_CipherUpdate(ctx.get(), o, &length, i, int(n)) != 1) fail("ChaCha20-Poly1305");
  if (!encrypt && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, 16, const_cast<unsigned char*>(i + n)) != 1)
    fail("ChaCha20-Poly1305");
  unsigned char tail[16];
  if (EVP_CipherFinal_ex(ctx.get(), tail, &length) != 1) return std::nullopt;  // the tag did not match
  if (encrypt && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, o + n) != 1) fail("ChaCha20-Poly1305");
  return out;
}

void counterNonce(uint64_t counter, uint8_t nonce[12]) {
  std::memset(nonce, 0, 4);
  for (int b = 0; b < 8; ++b) nonce[4 + b] = uint8_t(counter >> (8 * b));
}
}  // namespace

std::string seal(const Key& key, uint64_t counter, std::string_view plain, std::string_view aad) {
  uint8_t nonce[12];
  counterNonce(counter, nonce);
  return *aead(true, key, nonce, plain, aad);
}

std::optional<std::string> open(const Key& key, uint64_t counter, std::string_view sealed, std::string_view aad) {
  uint8_t nonce[12];
  counterNonce(counter, nonce);
  return aead(false, key, nonce, sealed, aad);
}

// XChaCha20-Poly1305 with associated data (the cookie reply's): HChaCha20's subkey under the
// nonce's last 8 bytes.
std::optional<std::string> xopen(const Key& key, std::string_view nonce, std::string_view sealed, std::string_view aad) {
  const Key subkey = arrayOf<32>(hchacha20(view(key), nonce.substr(0, 16)));
  uint8_t inner[12] = {};
  std::memcpy(inner + 4, nonce.data() + 16, 8);
  return aead(false, subkey, inner, sealed, aad);
}

}  // namespace noise

bool ReplayWindow::take(uint64_t counter) {
  if (_any && counter + kBits <= _newest) return false;
  if (!_any || counter > _newest) {
    // Bits of the counters passed over are cleared as the window moves.
    const uint64_t from = _any ? _newest + 1 : counter;
    if (counter - from >= kBits) _seen.reset();
    else
      for (uint64_t c = from; c <= counter; ++c) _seen.reset(c % kBits);
    _newest = counter;
    _any = true;
  } else if (_seen.test(counter % kBits)) {
    return false;
  }
  _seen.set(counter % kBits);
  return true;
}

Initiator::Initiator(const Identity& identity) : _id(identity) {
  _mac1Key = noise::hash(kLabelMac1, bytes(_id.peerPublic));
  _cookieKey = noise::hash(kLabelCookie, bytes(_id.peerPublic));
}

std::string Initiator::initiation(uint32_t localIndex, uint64_t unixNs, std::string_view cookie) {
  _localIndex = localIndex;
  if (RAND_bytes(_ephemeral.data(), int(_ephemeral.size())) != 1) fail("random");
  const Key ephemeralPublic = noise::publicKeyOf(_ephemeral);
  _chain = noise::initialChainingKey();
  _hash = noise::hash(bytes(noise::initialHash()), bytes(_id.peerPublic));
  _chain = kdf<1>(_chain, bytes(ephemeralPublic))[0];
  _hash = noise::hash(bytes(_hash), bytes(ephemeralPublic));
  std::string message = header(kInitiation, _id.reserved);
  putLe32(message, localIndex);
  message.append(bytes(ephemeralPublic));
  const auto es = noise::dh(_ephemeral, _id.peerPublic);
  const auto ss = noise::dh(_id.privateKey, _id.peerPublic);
  if (!es || !ss) fail("X25519 with the peer's public-key");
  auto [c1, k1] = kdf<2>(_chain, bytes(*es));
  const std::string sealedStatic = noise::seal(k1, 0, bytes(_id.publicKey), bytes(_hash));
  _hash = noise::hash(bytes(_hash), sealedStatic);
  auto [c2, k2] = kdf<2>(c1, bytes(*ss));
  _chain = c2;
  // TAI64N: the TAI label of the second, then the nanoseconds.
  std::string timestamp;
  const uint64_t label = 0x400000000000000AULL + unixNs / 1000000000ULL;
  for (int i = 7; i >= 0; --i) timestamp.push_back(char(label >> (8 * i)));
  const uint32_t ns = uint32_t(unixNs % 1000000000ULL);
  for (int i = 3; i >= 0; --i) timestamp.push_back(char(ns >> (8 * i)));
  const std::string sealedTime = noise::seal(k2, 0, timestamp, bytes(_hash));
  _hash = noise::hash(bytes(_hash), sealedTime);
  message += sealedStatic;
  message += sealedTime;
  _lastMac1 = noise::mac(bytes(_mac1Key), message);
  message.append(bytes(_lastMac1));
  if (cookie.size() == 16) message.append(bytes(noise::mac(cookie, message)));
  else message.append(16, '\0');
  _pending = true;
  return message;
}

Initiator::Outcome Initiator::response(std::string_view m) {
  if (!_pending || m.size() != kResponseSize || uint8_t(m[0]) != kResponse || le(m, 8, 4) != _localIndex) return {};
  const Key ourMac1 = noise::hash(kLabelMac1, bytes(_id.publicKey));
  const auto expected = noise::mac(bytes(ourMac1), m.substr(0, 60));
  if (CRYPTO_memcmp(expected.data(), m.data() + 60, 16) != 0) return {};
  const Key responderEphemeral = arrayOf<32>(m.substr(12, 32));
  Key chain = kdf<1>(_chain, bytes(responderEphemeral))[0];
  Key h = noise::hash(bytes(_hash), bytes(responderEphemeral));
  const auto ee = noise::dh(_ephemeral, responderEphemeral);
  const auto se = noise::dh(_id.privateKey, responderEphemeral);
  if (!ee || !se) return {};
  chain = kdf<1>(chain, bytes(*ee))[0];
  chain = kdf<1>(chain, bytes(*se))[0];
  auto [c3, tau, k] = kdf<3>(chain, bytes(_id.presharedKey));
  h = noise::hash(bytes(h), bytes(tau));
  // Our mac1 checked out, so the response is for us: only a different pre-shared key leaves
  // its empty payload unopenable.
  if (!noise::open(k, 0, m.substr(44, 16), bytes(h))) return {std::nullopt, "pre-shared-key mismatch"};
  auto [sendKey, receiveKey] = kdf<2>(c3, {});
  Keypair pair;
  pair.send = sendKey;
  pair.receive = receiveKey;
  pair.localIndex = _localIndex;
  pair.remoteIndex = uint32_t(le(m, 4, 4));
  OPENSSL_cleanse(_ephemeral.data(), _ephemeral.size());
  _pending = false;
  return {pair, {}};
}

std::optional<std::string> Initiator::cookie(std::string_view m) const {
  if (!_pending || m.size() != kCookieReplySize || uint8_t(m[0]) != kCookieReply || le(m, 4, 4) != _localIndex) return std::nullopt;
  return noise::xopen(_cookieKey, m.substr(8, 24), m.substr(32, 32), bytes(_lastMac1));
}

std::string sealData(Keypair& pair, const std::array<uint8_t, 3>& reserved, std::string_view packet) {
  std::string message = header(kData, reserved);
  putLe32(message, pair.remoteIndex);
  const uint64_t counter = pair.sendCounter++;
  for (int i = 0; i < 8; ++i) message.push_back(char(counter >> (8 * i)));
  std::string padded(packet);
  padded.resize((padded.size() + 15) / 16 * 16, '\0');
  message += noise::seal(pair.send, counter, padded, {});
  return message;
}

std::optional<std::string> openData(Keypair& pair, std::string_view m) {
  if (m.size() < kDataHeaderSize + 16 || uint8_t(m[0]) != kData) return std::nullopt;
  const uint64_t counter = le(m, 8, 8);
  auto plain = noise::open(pair.receive, counter, m.substr(kDataHeaderSize), {});
  // The window moves only for a message that opened.
  if (!plain || !pair.replay.take(counter)) return std::nullopt;
  pair.receivedOn = true;
  return plain;
}

uint32_t receiverIndex(std::string_view m) {
  if (m.size() < 8) return 0;
  return uint32_t(le(m, uint8_t(m[0]) == kResponse ? 8 : 4, 4));
}

}  // namespace ovplat::core::wireguard
