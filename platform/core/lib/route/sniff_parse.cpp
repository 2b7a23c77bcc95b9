/*
 * Picks a destination name out of a connection's opening bytes, with one entry point each for
 * HTTP, TLS and QUIC. The TLS path joins handshake bytes across records, the QUIC path decrypts a
 * packet and joins its CRYPTO frames, and both hand one whole ClientHello to the same parser.
 * Candidate names from all three pass one filter that lower-cases them and refuses dotted
 * addresses. Nothing is kept between calls, so after needMore a caller has to pass the bytes again
 * from the start, with the new ones added. The QUIC path never asks for more: it answers from the
 * one packet or gives none.
 */
#include "platform/core/lib/route/sniff_parse.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/core/lib/ascii_text.h"

namespace ovplat::core {

namespace {

constexpr size_t kMaxHead = 8 * 1024;          // an HTTP head read for its Host
constexpr size_t kMaxClientHello = 64 * 1024;  // a ClientHello larger than this is not waited for

// A name as a destination: letters, digits, '-', '.', '_'; not an address literal.
Sniffed named(std::string_view text) {
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text.empty() || text.size() > 253) return {};
  bool letter = false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return {};
    letter |= !(c >= '0' && c <= '9') && c != '.';
  }
  if (!letter) return {};  // a dotted address
  return {Sniffed::found, lowerCopy(text)};
}

// A cursor over bytes it does not own. Only varint() checks bounds itself: number() and take()
// move on by n regardless, so has(n) must come first, or left() would wrap round.
class Reader {
public:
  explicit Reader(std::string_view bytes) : _bytes(bytes) {}
  bool has(size_t n) const { return _at + n <= _bytes.size(); }
  uint64_t number(size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | uint8_t(_bytes[_at + i]);
    _at += n;
    return v;
  }
  std::string_view take(size_t n) {
    const auto out = _bytes.substr(_at, n);
    _at += n;
    return out;
  }
  // A QUIC variable-length integer; none when cut short.
  std::optional<uint64_t> varint() {
    if (!has(1)) return std::nullopt;
    // The top two bits of the first byte give the size as 1, 2, 4 or 8 bytes, and the other six
    // bits start the value. 0x40 0x19 has size bits 01, so two bytes are read and the value is 25.
    // The cursor stays put when the integer is cut short.
    const size_t n = size_t(1) << (uint8_t(_bytes[_at]) >> 6);
    if (!has(n)) return std::nullopt;
    uint64_t v = uint8_t(_bytes[_at]) & 0x3f;
    for (size_t i = 1; i < n; ++i) v = v << 8 | uint8_t(_bytes[_at + i]);
    _at += n;
    return v;
  }
  size_t at() const { return _at; }
  size_t left() const { return _bytes.size() - _at; }

private:
  std::string_view _bytes;
  size_t _at = 0;
};

// The server name of a whole ClientHello handshake message (type, length, body).
Sniffed clientHelloName(std::string_view message) {
  Reader r(message);
  // Type 1 is a ClientHello; the three bytes after it give the body's length, which must all be
  // present.
  if (!r.has(4) || r.number(1) != 1) return {};
  const size_t length = r.number(3);
  if (!r.has(length)) return {};
  // Version, random, session id, cipher suites, compression methods.
  if (!r.has(34)) return {};
  // Two bytes of version and 32 of random, neither of which is needed.
  r.take(34);
  if (!r.has(1)) return {};
  const size_t session = r.number(1);
  // Each of these checks also covers the length field that follows the skipped part (here 2 bytes
  // for the cipher suites), so the next number() stays in bounds.
  if (!r.has(session + 2)) return {};
  r.take(session);
  const size_t suites = r.number(2);
  if (!r.has(suites + 1)) return {};
  r.take(suites);
  const size_t compression = r.number(1);
  if (!r.has(compression + 2)) return {};
  r.take(compression);
  size_t extensions = r.number(2);
  if (!r.has(extensions)) return {};
  while (extensions >= 4) {
    const uint64_t type = r.number(2);
    const size_t size = r.number(2);
    // An extension takes 4 bytes of type and size plus its body: a body of 10 uses up 14 of the
    // declared total. One that overruns that total ends the parse with no name.
    if (size + 4 > extensions || !r.has(size)) return {};
    extensions -= size + 4;
    // The body gets its own reader, so lengths inside it cannot reach into the next extension.
    Reader ext(r.take(size));
    if (type != 0) continue;
    if (!ext.has(2)) return {};
    size_t list = ext.number(2);
    while (list >= 3 && ext.has(3)) {
      const uint64_t kind = ext.number(1);
      const size_t n = ext.number(2);
      if (!ext.has(n) || n + 3 > list) return {};
      list -= n + 3;
      const auto name = ext.take(n);
      // Kind 0 is a host name; entries of another kind are stepped over.
      if (kind == 0) return named(name);
    }
    return {};
  }
  return {};
}

// HMAC-SHA256, the building block for both HKDF steps: extract when keyed with the salt, expand
// when keyed with a secret.
std::array<uint8_t, 32> hmac(std::string_view key, std::string_view data) {
  std::array<uint8_t, 32> out{};
  unsigned n = 0;
  HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(), &n);
  return out;
}

// The view points into the array, so it must not outlive it; pass a named array rather than keep a
// view of a temporary.
std::string_view view(const std::array<uint8_t, 32>& a, size_t n = 32) { return {reinterpret_cast<const char*>(a.data()), n}; }

// TLS 1.3's HKDF-Expand-Label with an empty context, for outputs of one hash block.
std::array<uint8_t, 32> expandLabel(std::string_view secret, std::string_view label, size_t length) {
  // The whole 32-byte block is returned whatever the length, and callers cut it with view(). The
  // length still matters, because it is part of the hashed input. For "quic key" and 16 that input
  // is 00 10, 0e (14 characters), "tls13 quic key", 00 for the empty context and 01 for the first
  // block.
  const std::string full = "tls13 " + std::string(label);
  std::string info = {char(length >> 8), char(length & 0xff), char(full.size())};
  info += full;
  info += '\0';
  info += '\x01';
  return hmac(secret, info);
}

// AES-128 of one block: the header protection mask.
std::string maskOf(std::string_view key, std::string_view sample) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return {};
  std::string out(32, '\0');
  int n = 0;
  // With padding off, a 16-byte sample comes out of the update as exactly 16 bytes, so no final
  // call is needed. A failure gives an empty string, which the caller detects by size.
  const bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                                    reinterpret_cast<const unsigned char*>(sample.data()), int(sample.size())) == 1;
  EVP_CIPHER_CTX_free(ctx);
  out.resize(ok ? size_t(n) : 0);
  return out;
}

// AES-GCM opened: false when the tag does not match.
bool aes(const EVP_CIPHER* cipher, std::string_view key, std::string_view iv, std::string_view aad, std::string_view in,
         std::string_view tag, std::string& out) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  int n = 0;
  out.resize(in.size() + 16);
  const auto u = [](std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  // The cipher is set first without a key, because the IV length has to be in place before the key
  // and IV are loaded.
  bool ok = EVP_DecryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr) == 1;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr) == 1;
  ok = ok && EVP_DecryptInit_ex(ctx, nullptr, nullptr, u(key), u(iv)) == 1;
  // A null output buffer marks these bytes as authenticated only; they must go in before the
  // ciphertext.
  if (ok && !aad.empty()) ok = EVP_DecryptUpdate(ctx, nullptr, &n, u(aad), int(aad.size())) == 1;
  int total = 0;
  ok = ok && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, u(in), int(in.size())) == 1;
  total = n;
  // The expected tag must be set before the final call, which is where it is compared. Until that
  // succeeds the decrypted bytes are unproven, so any failure empties `out`.
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<char*>(tag.data())) == 1;
  ok = ok && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &n) == 1;
  EVP_CIPHER_CTX_free(ctx);
  out.resize(ok ? size_t(total + n) : 0);
  return ok;
}

}  // namespace

Sniffed sniffHttp(std::string_view bytes) {
  static constexpr std::string_view kMethods[] = {"GET ", "POST ", "HEAD ", "PUT ", "DELETE ", "OPTIONS ", "PATCH ", "CONNECT ", "TRACE "};
  bool method = false, prefix = false;
  // Each method includes its trailing space, so "GETX" is no match. Input shorter than a method
  // may still grow into it: "PO" gives needMore, as does empty input, while "XY" gives none at
  // once.
  for (const auto m : kMethods) {
    method |= bytes.size() >= m.size() && bytes.substr(0, m.size()) == m;
    prefix |= bytes.size() < m.size() && m.substr(0, bytes.size()) == bytes;
  }
  if (!method) return {prefix ? Sniffed::needMore : Sniffed::none, {}};
  const size_t end = bytes.find("\r\n\r\n");
  const std::string_view head = bytes.substr(0, end);
  // Starting at the first line break skips the request line.
  for (size_t at = head.find("\r\n"); at != std::string_view::npos; at = head.find("\r\n", at + 2)) {
    const std::string_view line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
    if (line.size() < 5 || lowerCopy(line.substr(0, 5)) != "host:") continue;
    std::string_view value = line.substr(5);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (!value.empty() && value.front() == '[') return {};  // an IPv6 literal
    // The first Host line decides the result. "Example.com.:8080" loses its port here and its
    // final dot in named(), giving "example.com".
    return named(value.substr(0, value.find(':')));
  }
  return {end == std::string_view::npos && bytes.size() < kMaxHead ? Sniffed::needMore : Sniffed::none, {}};
}

Sniffed sniffTls(std::string_view bytes) {
  // The handshake bytes of the records so far; the ClientHello may be split over several.
  std::string handshake;
  Reader r(bytes);
  while (true) {
    if (!r.has(5)) break;
    const uint64_t type = r.number(1);
    const uint64_t major = r.number(1);
    r.number(1);
    const size_t length = r.number(2);
    // Only handshake records (0x16) with major version 3 are accepted, up to the 2^14 + 2048 bytes
    // TLS 1.2 allows an encrypted record. The minor version is read past and ignored.
    if (type != 0x16 || major != 3 || length == 0 || length > 16384 + 2048) return {};
    if (!r.has(length)) {
      handshake += r.take(r.left());
      break;
    }
    handshake += r.take(length);
    // Four bytes hold the message's type and length, enough to know how much more is needed; the
    // loop further down gathers the rest.
    if (handshake.size() >= 4) break;
    if (r.left() == 0) break;
  }
  if (bytes.size() < 5 && (bytes.empty() || bytes[0] == 0x16)) return {Sniffed::needMore, {}};
  if (handshake.size() >= 1 && handshake[0] != 0x01) return {};
  if (handshake.size() >= 4) {
    const size_t length = size_t(uint8_t(handshake[1])) << 16 | size_t(uint8_t(handshake[2])) << 8 | uint8_t(handshake[3]);
    // A declared length over the cap is turned down now instead of waiting for bytes that would be
    // refused later.
    if (length + 4 > kMaxClientHello) return {};
    // More records until the message is whole.
    while (handshake.size() < length + 4 && r.has(5)) {
      const uint64_t type = r.number(1);
      r.number(2);
      const size_t n = r.number(2);
      if (type != 0x16) return {};
      // The last record may have arrived only in part, so what is there is taken. A body of 600
      // split into records of 400 and 204 reaches 604, the body plus its 4-byte header.
      handshake += r.take(std::min(n, r.left()));
    }
    if (handshake.size() >= length + 4) return clientHelloName(std::string_view(handshake).substr(0, length + 4));
  }
  return {bytes.size() < kMaxClientHello ? Sniffed::needMore : Sniffed::none, {}};
}

Sniffed sniffQuic(std::string_view packet) {
  Reader r(packet);
  // Seven bytes cover the first byte, the version and the two connection id length bytes.
  if (!r.has(7)) return {};
  const uint8_t first = uint8_t(r.number(1));
  // A long header (with the fixed bit) of type Initial, version 1.
  if ((first & 0xc0) != 0xc0 || (first & 0x30) != 0 || r.number(4) != 1) return {};
  const size_t dcidLength = r.number(1);
  if (dcidLength > 20 || !r.has(dcidLength + 1)) return {};
  const std::string_view dcid = r.take(dcidLength);
  const size_t scidLength = r.number(1);
  if (scidLength > 20 || !r.has(scidLength)) return {};
  r.take(scidLength);
  const auto token = r.varint();
  if (!token || !r.has(*token)) return {};
  r.take(*token);
  const auto length = r.varint();
  // Twenty bytes are the longest packet number, 4, plus the 16-byte sample taken after it, so the
  // reads below stay inside the packet.
  if (!length || *length < 20 || !r.has(*length)) return {};
  const size_t pnOffset = r.at();

  static constexpr uint8_t kSalt[] = {0x38, 0x76, 0x2c, 0xf7, 0xf5, 0x59, 0x34, 0xb3, 0x4d, 0x17,
                                      0x9a, 0xe6, 0xa4, 0xc8, 0x0c, 0xad, 0xcc, 0xbb, 0x7f, 0x0a};
  // The salt is the fixed one for QUIC version 1, and the client's connection id is the only other
  // input, so the keys can be derived from the packet alone.
  const auto initial = hmac({reinterpret_cast<const char*>(kSalt), sizeof kSalt}, dcid);
  const auto client = expandLabel(view(initial), "client in", 32);
  const auto key = expandLabel(view(client), "quic key", 16);
  const auto iv = expandLabel(view(client), "quic iv", 12);
  const auto hp = expandLabel(view(client), "quic hp", 16);

  // Header protection: the mask from a sample of the ciphertext 4 bytes past the packet number's start.
  const std::string mask = maskOf(view(hp, 16), packet.substr(pnOffset + 4, 16));
  // Five mask bytes are used: one for the first byte and up to four for the packet number.
  if (mask.size() < 5) return {};
  std::string header(packet.substr(0, pnOffset + 4));
  // The packet number's length is itself masked, so this byte has to be restored first. 0xcd with
  // mask byte 0x5e becomes 0xc3, whose low two bits give 3 + 1 = 4 bytes.
  header[0] = char(uint8_t(header[0]) ^ (uint8_t(mask[0]) & 0x0f));
  const size_t pnLength = (uint8_t(header[0]) & 3) + 1;
  uint64_t pn = 0;
  for (size_t i = 0; i < pnLength; ++i) {
    header[pnOffset + i] = char(uint8_t(header[pnOffset + i]) ^ uint8_t(mask[1 + i]));
    pn = pn << 8 | uint8_t(header[pnOffset + i]);
  }
  // The unmasked header, ending right after the packet number, is the authenticated data; an extra
  // byte would make the tag fail.
  header.resize(pnOffset + pnLength);
  std::array<uint8_t, 32> nonce = iv;
  // The packet number is XORed into the end of the 12-byte IV, lowest byte last: number 2 changes
  // only nonce[11].
  for (size_t i = 0; i < 8; ++i) nonce[11 - i] ^= uint8_t(pn >> (8 * i));
  const size_t sealed = *length - pnLength;
  if (sealed < 16) return {};
  const std::string_view body = packet.substr(pnOffset + pnLength, sealed - 16);
  const std::string_view tag = packet.substr(pnOffset + pnLength + sealed - 16, 16);
  std::string plain;
  if (!aes(EVP_aes_128_gcm(), view(key, 16), view(nonce, 12), header, body, tag, plain)) return {};

  // The CRYPTO frames' bytes by offset; the ClientHello is what runs on from offset 0.
  std::map<uint64_t, std::string_view> pieces;
  Reader f(plain);
  while (f.left() > 0) {
    const auto type = f.varint();
    if (!type) return {};
    if (*type == 0x00 || *type == 0x01) continue;  // PADDING, PING
    if (*type == 0x02 || *type == 0x03) {          // ACK
      const auto largest = f.varint(), delay = f.varint(), count = f.varint(), firstRange = f.varint();
      if (!largest || !delay || !count || !firstRange) return {};
      // Each further range is two integers. A huge count cannot run on, since the loop stops when
      // the plaintext does.
      for (uint64_t i = 0; i < *count * 2; ++i)
        if (!f.varint()) return {};
      if (*type == 0x03)
        for (int i = 0; i < 3; ++i)
          if (!f.varint()) return {};
      continue;
    }
    // The layout of other frames is not known here, so they cannot be stepped over and the packet
    // gives no name.
    if (*type != 0x06) return {};
    const auto offset = f.varint(), n = f.varint();
    if (!offset || !n || !f.has(*n)) return {};
    pieces[*offset] = f.take(*n);
  }
  std::string hello;
  for (const auto& [offset, bytes] : pieces) {
    // Pieces come in offset order, so one starting past the end means a gap. Overlaps add only
    // their new tail: after 100 bytes, a piece of 50 at offset 80 adds its last 30.
    if (offset > hello.size()) break;
    if (offset + bytes.size() > hello.size()) hello += bytes.substr(hello.size() - offset);
  }
  if (hello.size() < 4) return {};
  const size_t helloLength = size_t(uint8_t(hello[1])) << 16 | size_t(uint8_t(hello[2])) << 8 | uint8_t(hello[3]);
  if (hello.size() < helloLength + 4) return {};
  return clientHelloName(std::string_view(hello).substr(0, helloLength + 4));
}

}  // namespace ovplat::core
