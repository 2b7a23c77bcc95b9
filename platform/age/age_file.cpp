/*
 * Encrypts and decrypts files in the age version 1 format for X25519 recipients, in binary or
 * armoured form. A random file key encrypts the payload in chunks, and the header carries that key
 * wrapped under a secret shared between a one-time key and the recipient. decrypt walks the same
 * path backwards: parse the header, unwrap the file key, check the header's MAC, then open each
 * chunk. The base64, Bech32 and OpenSSL helpers above them report bad input by throwing AgeError,
 * except `open`, whose false result lets decrypt try the next stanza.
 */
#include "platform/age/age_file.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ovage {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kIntro = "age-encryption.org/v1";
constexpr std::string_view kX25519Label = "age-encryption.org/v1/X25519";
constexpr std::string_view kArmorBegin = "-----BEGIN AGE ENCRYPTED FILE-----";
constexpr std::string_view kArmorEnd = "-----END AGE ENCRYPTED FILE-----";
constexpr size_t kChunk = 64 * 1024;  // plain bytes per payload chunk
constexpr size_t kTag = 16;           // Poly1305
constexpr size_t kFileKey = 16;
constexpr size_t kColumns = 64;  // base64 per line in stanza bodies and the armour

[[noreturn]] void fail(const std::string& what) { throw AgeError(what); }

// ---- base64 (standard alphabet; the header's is unpadded, the armour's padded)

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Turns each three bytes into four characters. One byte left over gives two characters and two
// bytes give three, plus '=' up to four when `pad` is set: the single byte 0x4d becomes "TQ==", or
// "TQ" unpadded. A 32-byte value takes 43 characters unpadded.
std::string base64(const std::uint8_t* data, size_t size, bool pad) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < size; i += 3) {
    const std::uint32_t v = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8 | data[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (i < size) {
    const bool two = i + 1 < size;
    const std::uint32_t v = std::uint32_t(data[i]) << 16 | (two ? std::uint32_t(data[i + 1]) << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (two) out += kAlphabet[(v >> 6) & 63];
    if (pad) out += two ? "=" : "==";
  }
  return out;
}

// Decodes canonical base64: padding only where `padded`, no stray bits.
Bytes unbase64(std::string_view text, bool padded) {
  if (padded) {
    if (text.size() % 4 != 0) fail("malformed base64");
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  }
  // One character beyond a group of four carries six bits, too few for a byte, so no encoder
  // produces this length.
  if (text.size() % 4 == 1) fail("malformed base64");
  Bytes out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const char* at = std::find(kAlphabet, kAlphabet + 64, c);
    if (at == kAlphabet + 64) fail("malformed base64");
    // Old bits run off the top of `acc`; that is harmless, as only the lowest `bits` bits are
    // still waiting to be written.
    acc = acc << 6 | std::uint32_t(at - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(std::uint8_t(acc >> bits));
    }
  }
  // Left-over bits must be zero, so that one byte string has one spelling: "TQ" decodes to 0x4d,
  // while "TR" would give the same byte with a stray 1 and is refused.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) fail("malformed base64");
  return out;
}

// ---- Bech32 (BIP 173)

constexpr char kBech32[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

// The Bech32 checksum as a 30-bit remainder, fed five bits at a time. The five bits that leave at
// the top choose which generator constants are mixed back in.
std::uint32_t polymod(const std::vector<std::uint8_t>& values) {
  std::uint32_t chk = 1;
  for (std::uint8_t v : values) {
    const std::uint8_t top = chk >> 25;
    chk = (chk & 0x1ffffff) << 5 ^ v;
    const std::uint32_t gen[] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
    for (int i = 0; i < 5; ++i)
      if ((top >> i) & 1) chk ^= gen[i];
  }
  return chk;
}

// Spreads the prefix into five-bit values so that the checksum covers it too: the high bits of
// each character, a zero, then the low bits. "age" becomes 3 3 3 0 1 7 5.
std::vector<std::uint8_t> expandedHrp(std::string_view hrp) {
  std::vector<std::uint8_t> out;
  for (char c : hrp) out.push_back(std::uint8_t(c) >> 5);
  out.push_back(0);
  for (char c : hrp) out.push_back(std::uint8_t(c) & 31);
  return out;
}

// Regroups the 32 bytes into five-bit values and appends six checksum characters. For the prefix
// "age" the text has 3 + 1 + 52 + 6 = 62 characters.
std::string bech32Encode(std::string_view hrp, const Key32& data) {
  std::vector<std::uint8_t> fives;
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::uint8_t b : data) {
    acc = acc << 8 | b;
    bits += 8;
    while (bits >= 5) fives.push_back((acc >> (bits -= 5)) & 31);
  }
  // 256 bits fill 51 groups and leave one bit, which is moved to the top of a 52nd group with four
  // zero bits below it.
  if (bits > 0) fives.push_back((acc << (5 - bits)) & 31);
  std::vector<std::uint8_t> values = expandedHrp(hrp);
  values.insert(values.end(), fives.begin(), fives.end());
  // Six zeros hold the checksum's place while the remainder is computed; the XOR with 1 makes the
  // finished text leave a remainder of 1, which bech32Decode tests.
  values.insert(values.end(), 6, 0);
  const std::uint32_t mod = polymod(values) ^ 1;
  std::string out(hrp);
  out += '1';
  for (std::uint8_t f : fives) out += kBech32[f];
  for (int i = 0; i < 6; ++i) out += kBech32[(mod >> (5 * (5 - i))) & 31];
  return out;
}

// The 32 bytes of a Bech32 text of human-readable part `hrp` (compared in lower case); the
// text must be all upper or all lower case.
Key32 bech32Decode(std::string_view text, std::string_view hrp) {
  const bool upper = std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  const bool lower = std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (upper && lower) fail("malformed key: mixed case");
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  // The last '1' is the separator: the data alphabet has no '1', so an earlier one could only
  // belong to the prefix.
  const size_t split = folded.rfind('1');
  if (split == std::string::npos || folded.substr(0, split) != hrp || folded.size() - split - 1 < 6)
    fail("malformed key: not a \"" + std::string(hrp) + "\" key");
  std::vector<std::uint8_t> values = expandedHrp(hrp);
  std::vector<std::uint8_t> fives;
  for (size_t i = split + 1; i < folded.size(); ++i) {
    const char* at = std::find(kBech32, kBech32 + 32, folded[i]);
    if (at == kBech32 + 32) fail("malformed key: bad character");
    fives.push_back(std::uint8_t(at - kBech32));
  }
  values.insert(values.end(), fives.begin(), fives.end());
  if (polymod(values) != 1) fail("malformed key: bad checksum");
  fives.erase(fives.end() - 6, fives.end());  // the checksum; at least 6 are there (above)
  Bytes out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::uint8_t f : fives) {
    acc = acc << 5 | f;
    bits += 5;
    if (bits >= 8) out.push_back(std::uint8_t(acc >> (bits -= 8)));
  }
  // 52 groups carry 260 bits: 32 bytes and four padding bits, which must be zero. Five or more
  // spare bits would mean a whole needless character.
  if (out.size() != 32 || bits >= 5 || (acc & ((1u << bits) - 1)) != 0) fail("malformed key: wrong length");
  Key32 key;
  std::copy(out.begin(), out.end(), key.begin());
  return key;
}

// ---- OpenSSL primitives

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Derives the X25519 public key from the raw secret; the size is checked so that a short result
// cannot leave part of `out` unset.
Key32 publicOf(const Key32& secret) {
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), secret.size()));
  Key32 out;
  size_t size = out.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), out.data(), &size) != 1 || size != out.size()) fail("X25519 failed");
  return out;
}

// X25519(secret, peer); an all-zero result (a low-order peer) is refused.
Key32 sharedSecret(const Key32& secret, const Key32& peer) {
  Pkey own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), secret.size()));
  Pkey other(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.data(), peer.size()));
  if (!own || !other) fail("X25519 failed");
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
  Key32 out{};
  size_t size = out.size();
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), other.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &size) != 1 || size != out.size())
    fail("X25519 failed");
  if (std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; })) fail("X25519 gave a zero secret");
  return out;
}

// HKDF-SHA256 with a 32-byte result. `info` separates the uses: the same file key gives unrelated
// keys for "header" and "payload".
Key32 hkdf(const std::uint8_t* ikm, size_t ikmSize, const Bytes& salt, std::string_view info) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  Key32 out;
  size_t size = out.size();
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) != 1 ||
      // No salt is the RFC's default: a hash length of zeros.
      (!salt.empty() && EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), salt.data(), int(salt.size())) != 1) ||
      EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), ikm, int(ikmSize)) != 1 ||
      EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char*>(info.data()), int(info.size())) != 1 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &size) != 1)
    fail("HKDF failed");
  return out;
}

// ChaCha20-Poly1305 with the tag after the text. Opening returns false on a bad tag.
Bytes seal(const Key32& key, const std::uint8_t nonce[12], const std::uint8_t* plain, size_t size) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  // Room for the text and the 16-byte tag. The cipher keeps the text's length, so the tag goes at
  // offset `size`; empty text yields the tag alone.
  Bytes out(size + kTag);
  int len = 0, tail = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce) != 1 ||
      (size > 0 && EVP_EncryptUpdate(ctx.get(), out.data(), &len, plain, int(size)) != 1) ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, int(kTag), out.data() + size) != 1)
    fail("encryption failed");
  return out;
}

// `plain` is filled before the tag has been checked, so its contents count only when the result is
// true; callers must drop them otherwise.
bool open(const Key32& key, const std::uint8_t nonce[12], const std::uint8_t* sealed, size_t size, Bytes& plain) {
  if (size < kTag) return false;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  plain.assign(size - kTag, 0);
  Bytes tag(sealed + size - kTag, sealed + size);
  int len = 0, tail = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce) != 1) fail("decryption failed");
  if (!plain.empty() && EVP_DecryptUpdate(ctx.get(), plain.data(), &len, sealed, int(plain.size())) != 1) return false;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, int(kTag), tag.data()) != 1) return false;
  // The final step compares the tag, so a wrong key, a wrong nonce and altered bytes all end here
  // as false.
  return EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &tail) == 1;
}

// The MAC key comes from the file key, so only someone who can unwrap the file key can make or
// check it. `header` must run from the intro line through the three dashes of the MAC line,
// without the space after them.
Key32 headerMac(const Bytes& fileKey, std::string_view header) {
  const Key32 key = hkdf(fileKey.data(), fileKey.size(), {}, "header");
  Key32 mac;
  unsigned size = 0;
  if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(header.data()), header.size(),
            mac.data(), &size) ||
      size != mac.size())
    fail("HMAC failed");
  return mac;
}

// The 12-byte STREAM nonce of chunk `counter`.
void chunkNonce(std::uint64_t counter, bool last, std::uint8_t nonce[12]) {
  std::fill(nonce, nonce + 12, 0);
  // Writes the counter big-endian into bytes 3 to 10, leaving bytes 0 to 2 zero: chunk 256 has
  // byte 9 = 1 and byte 10 = 0. Byte 11 marks the last chunk, so a file cut at a chunk boundary
  // fails to open.
  for (int i = 10; i >= 3; --i, counter >>= 8) nonce[i] = std::uint8_t(counter);
  nonce[11] = last ? 1 : 0;
}

// ---- the two forms

// The binary file inside an armour.
std::string unarmor(std::string_view file) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
  };
  std::string_view body = trim(file);
  // The length test comes before the subtraction in the next condition, which would wrap on a
  // short text, and it keeps the two markers from overlapping.
  if (body.substr(0, kArmorBegin.size()) != kArmorBegin || body.size() < kArmorBegin.size() + kArmorEnd.size() ||
      body.substr(body.size() - kArmorEnd.size()) != kArmorEnd)
    fail("malformed armour");
  body = body.substr(kArmorBegin.size(), body.size() - kArmorBegin.size() - kArmorEnd.size());
  std::string joined;
  // Only line breaks are dropped; a space or tab inside the armour reaches unbase64 and is refused
  // there.
  for (char c : body)
    if (c != '\n' && c != '\r') joined += c;
  const Bytes bytes = unbase64(joined, true);
  return std::string(bytes.begin(), bytes.end());
}

std::string armor(std::string_view binary) {
  const std::string text = base64(reinterpret_cast<const std::uint8_t*>(binary.data()), binary.size(), true);
  std::string out(kArmorBegin);
  out += '\n';
  // append stops at the end of the text, so the last line may be shorter: 100 bytes give 136
  // characters, in lines of 64, 64 and 8.
  for (size_t i = 0; i < text.size(); i += kColumns) {
    out.append(text, i, kColumns);
    out += '\n';
  }
  out += kArmorEnd;
  out += '\n';
  return out;
}

// One recipient entry of the header: the words after "-> ", with the type first, and the decoded
// body.
struct Stanza {
  std::vector<std::string> args;
  Bytes body;
};

// Splits `s` at single spaces.
std::vector<std::string> fields(std::string_view s) {
  // Neighbouring spaces give empty fields rather than being merged, so a stanza with a doubled
  // space fails the argument count in decrypt.
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t space = s.find(' ', start);
    out.emplace_back(s.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return out;
}

}  // namespace

// Trailing line breaks and spaces are removed so that the text of a key file can be passed as it
// is; leading ones are not. Throws AgeError if the rest is not a valid key.
Identity Identity::parse(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  return Identity(bech32Decode(text, "age-secret-key-"));
}

Key32 Identity::recipientKey() const { return publicOf(_secret); }

std::string Identity::recipient() const { return bech32Encode("age", recipientKey()); }

bool isArmored(std::string_view file) {
  while (!file.empty() && (file.front() == ' ' || file.front() == '\t' || file.front() == '\r' || file.front() == '\n'))
    file.remove_prefix(1);
  return file.substr(0, kArmorBegin.size()) == kArmorBegin;
}

// Returns the plain text only once every chunk has opened; a failure throws, so no partial text
// reaches the caller.
std::string decrypt(std::string_view input, const Identity& identity) {
  const std::string unarmored = isArmored(input) ? unarmor(input) : std::string();
  // A view into `unarmored` or into the input, so `unarmored` has to live as long as `file` is
  // used.
  const std::string_view file = isArmored(input) ? std::string_view(unarmored) : input;

  // The header: the intro line, stanzas, the MAC line.
  size_t pos = 0;
  // Returns the next line without its newline and moves `pos` past it. After the MAC line `pos`
  // therefore stands on the first payload byte. A header line without a newline is an error.
  auto line = [&]() -> std::string_view {
    const size_t end = file.find('\n', pos);
    if (end == std::string_view::npos) fail("malformed header");
    const std::string_view out = file.substr(pos, end - pos);
    pos = end + 1;
    return out;
  };
  if (line() != kIntro) fail("not an age file of version 1");
  std::vector<Stanza> stanzas;
  std::string_view macLine;
  size_t macStart = 0;
  for (;;) {
    // Remembered before the line is read, because the MAC covers the header up to the dashes that
    // start here.
    macStart = pos;
    const std::string_view head = line();
    if (head.substr(0, 4) == "--- ") {
      macLine = head.substr(4);
      break;
    }
    if (head.substr(0, 3) != "-> ") fail("malformed header");
    Stanza stanza{fields(head.substr(3)), {}};
    std::string body;
    for (;;) {
      const std::string_view part = line();
      if (part.size() > kColumns) fail("malformed stanza body");
      body += part;
      // A line shorter than 64 characters ends the body, so a body of exactly 64 is followed by an
      // empty line.
      if (part.size() < kColumns) break;
    }
    stanza.body = unbase64(body, false);
    stanzas.push_back(std::move(stanza));
  }

  Bytes fileKey;
  const Key32 own = identity.recipientKey();
  for (const Stanza& s : stanzas) {
    // Stanzas of other types are meant for other kinds of recipient and are passed over; an X25519
    // one with a wrong size fails the whole file.
    if (s.args.size() != 2 || s.args[0] != "X25519") continue;
    const Bytes share = unbase64(s.args[1], false);
    if (share.size() != 32 || s.body.size() != kFileKey + kTag) fail("malformed X25519 stanza");
    Key32 peer;
    std::copy(share.begin(), share.end(), peer.begin());
    const Key32 shared = sharedSecret(identity.secret(), peer);
    // The salt is the sender's one-time public key followed by the recipient's own, the same order
    // encrypt uses; swapping them would give another wrapping key.
    Bytes salt(share);
    salt.insert(salt.end(), own.begin(), own.end());
    const Key32 wrap = hkdf(shared.data(), shared.size(), salt, kX25519Label);
    const std::uint8_t zero[12] = {};
    Bytes key;
    // A failed open means that the stanza is for someone else, so the search goes on with the next
    // one.
    if (open(wrap, zero, s.body.data(), s.body.size(), key)) {
      fileKey = std::move(key);
      break;
    }
  }
  if (fileKey.empty()) fail("no identity matched the file's recipients");

  const Bytes mac = unbase64(macLine, false);
  // `macStart + 3` takes in the "---" but neither the space nor the MAC. This check can only
  // follow the unwrapping, since its key comes from the file key.
  const Key32 expected = headerMac(fileKey, file.substr(0, macStart + 3));
  // The sizes are compared first, as CRYPTO_memcmp reads the given length from both sides; its
  // running time does not depend on where they differ.
  if (mac.size() != expected.size() || CRYPTO_memcmp(mac.data(), expected.data(), mac.size()) != 0)
    fail("the header's MAC does not match");

  // The payload: a 16-byte nonce, then chunks of up to 64 KiB, the last one flagged.
  if (file.size() - pos < 16) fail("the payload is cut short");
  const Bytes nonce(file.begin() + std::ptrdiff_t(pos), file.begin() + std::ptrdiff_t(pos + 16));
  pos += 16;
  const Key32 payloadKey = hkdf(fileKey.data(), fileKey.size(), nonce, "payload");
  std::string plain;
  std::uint64_t counter = 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(file.data());
  do {
    const size_t left = file.size() - pos;
    // A sealed chunk is at most 65,552 bytes, and whatever fits in one is taken as the last. A
    // plain text of 100,000 bytes is stored as 100,032: one chunk of 65,552, then a last one of
    // 34,480.
    const bool last = left <= kChunk + kTag;
    const size_t size = last ? left : kChunk + kTag;
    std::uint8_t chunk[12];
    chunkNonce(counter++, last, chunk);
    Bytes out;
    if (!open(payloadKey, chunk, data + pos, size, out)) fail("the payload is damaged or cut short");
    // `counter` has already been raised, so above 1 means that this is not the first chunk. Only
    // an empty plain text may have an empty chunk, as its single one.
    if (last && out.empty() && counter > 1) fail("the payload ends with an empty chunk");
    plain.append(out.begin(), out.end());
    pos += size;
  } while (pos < file.size());
  return plain;
}

// Draws a new file key, one-time secret and payload nonce on each call, so the same text encrypts
// differently every time. The one-time secret is not stored; the file carries only its public
// half.
std::string encrypt(std::string_view plain, const Key32& recipient, bool armored) {
  Bytes fileKey(kFileKey);
  Key32 ephemeral;
  Bytes nonce(16);
  if (RAND_bytes(fileKey.data(), int(fileKey.size())) != 1 || RAND_bytes(ephemeral.data(), int(ephemeral.size())) != 1 ||
      RAND_bytes(nonce.data(), int(nonce.size())) != 1)
    fail("the random source failed");

  const Key32 share = publicOf(ephemeral);
  const Key32 shared = sharedSecret(ephemeral, recipient);
  Bytes salt(share.begin(), share.end());
  salt.insert(salt.end(), recipient.begin(), recipient.end());
  const Key32 wrap = hkdf(shared.data(), shared.size(), salt, kX25519Label);
  // An all-zero nonce is acceptable here because the wrapping key comes from a fresh one-time
  // secret and seals just this one message.
  const std::uint8_t zero[12] = {};
  const Bytes wrapped = seal(wrap, zero, fileKey.data(), fileKey.size());

  std::string header(kIntro);
  header += "\n-> X25519 " + base64(share.data(), share.size(), false) + "\n";
  const std::string body = base64(wrapped.data(), wrapped.size(), false);
  // `<=` matters when the body's length is a multiple of 64: it adds the empty line that ends such
  // a body. The 32 wrapped bytes make 43 characters, hence one short line.
  for (size_t i = 0; i <= body.size(); i += kColumns) header += body.substr(i, kColumns) + "\n";
  header += "---";
  const Key32 mac = headerMac(fileKey, header);
  std::string file = header + " " + base64(mac.data(), mac.size(), false) + "\n";
  file.append(nonce.begin(), nonce.end());

  const Key32 payloadKey = hkdf(fileKey.data(), fileKey.size(), nonce, "payload");
  const auto* data = reinterpret_cast<const std::uint8_t*>(plain.data());
  std::uint64_t counter = 0;
  size_t pos = 0;
  // The loop runs once even for empty text, which gives a payload of the nonce and a single
  // 16-byte tag.
  do {
    const size_t size = std::min(kChunk, plain.size() - pos);
    // A text of exactly 65,536 bytes is one full chunk flagged as last, with no empty chunk after
    // it, which decrypt would refuse.
    const bool last = pos + size == plain.size();
    std::uint8_t chunk[12];
    chunkNonce(counter++, last, chunk);
    const Bytes sealed = seal(payloadKey, chunk, data + pos, size);
    file.append(sealed.begin(), sealed.end());
    pos += size;
  } while (pos < plain.size());
  return armored ? armor(file) : file;
}

}  // namespace ovage
