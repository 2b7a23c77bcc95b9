/*
 * Builds the extended-nonce cipher in two steps: hchacha20() mixes the key with the first 16 nonce
 * bytes into a subkey, and AeadCipher then runs under that subkey with the remaining 8 nonce
 * bytes. Seal and open derive both in the same way, so they have to stay in step.
 */
#include "platform/core/lib/crypto/xchacha20_poly1305.h"

#include <cstring>
#include <stdexcept>

#include "platform/core/lib/outbound/shadowsocks/shadowsocks.h"

namespace ovplat::core {

namespace {

inline uint32_t rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }
inline uint32_t load32(const char* p) {
  // Going through unsigned bytes keeps sign extension out of the shifts and makes the result
  // independent of the host's byte order.
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

inline void quarter(uint32_t* s, int a, int b, int c, int d) {
  s[a] += s[b];
  s[d] = rotl(s[d] ^ s[a], 16);
  s[c] += s[d];
  s[b] = rotl(s[b] ^ s[c], 12);
  s[a] += s[b];
  s[d] = rotl(s[d] ^ s[a], 8);
  s[c] += s[d];
  s[b] = rotl(s[b] ^ s[c], 7);
}

// The ChaCha20 nonce of the subkey: 4 zero bytes, then the extended nonce's last 8.
void innerNonce(std::string_view nonce, uint8_t out[12]) {
  std::memset(out, 0, 4);
  std::memcpy(out + 4, nonce.data() + 16, 8);
}

}  // namespace

std::string hchacha20(std::string_view key, std::string_view nonce) {
  if (key.size() != 32 || nonce.size() != 16) throw std::invalid_argument("HChaCha20 takes a 32-byte key and a 16-byte nonce");
  uint32_t s[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  // The state is four constants, then eight key words, then four nonce words.
  for (int i = 0; i < 8; ++i) s[4 + i] = load32(key.data() + 4 * i);
  for (int i = 0; i < 4; ++i) s[12 + i] = load32(nonce.data() + 4 * i);
  // Each pass is a column round and a diagonal round, 20 rounds in all.
  for (int i = 0; i < 10; ++i) {
    quarter(s, 0, 4, 8, 12);
    quarter(s, 1, 5, 9, 13);
    quarter(s, 2, 6, 10, 14);
    quarter(s, 3, 7, 11, 15);
    quarter(s, 0, 5, 10, 15);
    quarter(s, 1, 6, 11, 12);
    quarter(s, 2, 7, 8, 13);
    quarter(s, 3, 4, 9, 14);
  }
  // Words 0–3 and 12–15 of the permuted state, without the final addition of a ChaCha block.
  std::string out(32, '\0');
  for (int i = 0; i < 8; ++i) {
    // Skips the middle of the state: i = 3 reads word 3, i = 4 reads word 12.
    const uint32_t w = s[i < 4 ? i : i + 8];
    for (int b = 0; b < 4; ++b) out[4 * i + b] = char(w >> (8 * b));
  }
  return out;
}

std::string xchacha20Poly1305Seal(std::string_view key, std::string_view nonce, std::string_view plain) {
  // The key's length is checked by hchacha20(), which throws as well.
  if (nonce.size() != kXChaChaNonce) throw std::invalid_argument("XChaCha20-Poly1305 takes a 24-byte nonce");
  AeadCipher seal(AeadKind::chacha20poly1305, hchacha20(key, nonce.substr(0, 16)), true);
  uint8_t inner[12];
  innerNonce(nonce, inner);
  seal.setNonce(inner);
  std::string out(plain.size() + AeadCipher::kTag, '\0');
  seal.seal(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

std::optional<std::string> xchacha20Poly1305Open(std::string_view key, std::string_view nonce, std::string_view sealed) {
  // A bad nonce length or a short input gives none, unlike sealing; a key of the wrong length
  // still throws from hchacha20().
  if (nonce.size() != kXChaChaNonce || sealed.size() < AeadCipher::kTag) return std::nullopt;
  AeadCipher open(AeadKind::chacha20poly1305, hchacha20(key, nonce.substr(0, 16)), false);
  uint8_t inner[12];
  innerNonce(nonce, inner);
  open.setNonce(inner);
  std::string plain(sealed.size() - AeadCipher::kTag, '\0');
  // The buffer is dropped when opening fails, so the caller gets no unverified text.
  if (!open.open(reinterpret_cast<const uint8_t*>(sealed.data()), plain.size(), reinterpret_cast<uint8_t*>(plain.data())))
    return std::nullopt;
  return plain;
}

}  // namespace ovplat::core
