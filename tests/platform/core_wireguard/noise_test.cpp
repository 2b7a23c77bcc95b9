// The WireGuard handshake's primitives and messages against the protocol's published values.

#include <gtest/gtest.h>

#include <algorithm>

#include "hex_text.h"
#include "platform/core/lib/crypto/xchacha20_poly1305.h"
#include "platform/core/lib/outbound/wireguard/noise.h"

namespace {

using namespace ovplat::core::wireguard;
using ovcoretest::hex;

// Copies the key's bytes into an owned string, the form that hex() and the string-based primitives
// take.
std::string text(const Key& k) { return noise::view(k); }

// Builds a repeatable key: byte i is seed + 7 * i, wrapped to 8 bits. keyFrom(90) starts 90, 97,
// 104 and wraps at byte 24 (90 + 168 = 258, stored as 2).
Key keyFrom(uint8_t seed) {
  Key k{};
  for (size_t i = 0; i < k.size(); ++i) k[i] = uint8_t(seed + 7 * i);
  return k;
}

TEST(WireguardNoise, StartsFromTheProtocolsChainingKeyAndHash) {
  // Both sides of a handshake start from these two values, so an error here would make every later
  // message unreadable to a real peer.
  EXPECT_EQ(hex(text(noise::initialChainingKey())), "60e26daef327efc02ec335e2a025d2d016eb4206f87277f52d38d1988b78cd36");
  EXPECT_EQ(hex(text(noise::initialHash())), "2211b361081ac566691243db458ad5322d9c6c662293e8b70ee19c65ba079ef3");
  // RFC 7693's BLAKE2s-256 of "abc".
  EXPECT_EQ(hex(text(noise::hash("abc"))), "508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982");
}

TEST(WireguardNoise, X25519AgreesBothWays) {
  const Key a = keyFrom(1), b = keyFrom(90);
  // The private key goes first and the other side's public key second; swapping the roles in the
  // next call must give the same secret.
  const auto ab = noise::dh(a, noise::publicKeyOf(b));
  const auto ba = noise::dh(b, noise::publicKeyOf(a));
  ASSERT_TRUE(ab && ba);
  EXPECT_EQ(*ab, *ba);
  // A low-order point (all zero) gives no shared secret.
  EXPECT_FALSE(noise::dh(a, Key{}));
}

TEST(WireguardNoise, InitiationCarriesItsMacsAndReservedBytes) {
  const Key client = keyFrom(3), server = keyFrom(40);
  Identity id{client, noise::publicKeyOf(client), noise::publicKeyOf(server), Key{}, {0x53, 0x80, 0x27}};
  Initiator initiator(id);
  const std::string plain = initiator.initiation(0x01020304, 1700000000ULL * 1000000000ULL);
  ASSERT_EQ(plain.size(), kInitiationSize);
  // Byte 0 is the type, 1; then come the three reserved bytes from the identity, then the sender
  // index 0x01020304 in little-endian order, 04 03 02 01.
  EXPECT_EQ(hex(plain.substr(0, 8)), "0153802704030201");
  const Key mac1Key = noise::hash("mac1----", text(id.peerPublic));
  // mac1 covers the 116 bytes before it and sits at 116 to 131; mac2 takes the last 16 bytes, from
  // 132.
  const auto mac1 = noise::mac(text(mac1Key), std::string_view(plain).substr(0, 116));
  EXPECT_EQ(plain.substr(116, 16), std::string(reinterpret_cast<const char*>(mac1.data()), 16));
  EXPECT_EQ(plain.substr(132), std::string(16, '\0'));  // no cookie: mac2 is zeros

  // With a cookie held, mac2 is keyed by it.
  const std::string cookie(16, 'c');
  const std::string withCookie = initiator.initiation(7, 1700000001ULL * 1000000000ULL, cookie);
  // mac2 covers 132 bytes, so mac1 is included, and the raw cookie is the key with no hashing
  // first.
  const auto mac2 = noise::mac(cookie, std::string_view(withCookie).substr(0, 132));
  EXPECT_EQ(withCookie.substr(132), std::string(reinterpret_cast<const char*>(mac2.data()), 16));
  EXPECT_NE(withCookie.substr(8, 32), plain.substr(8, 32));  // a fresh ephemeral key each time
}

// A cookie reply sealed as a loaded responder seals it (XChaCha20-Poly1305 under
// HASH("cookie--" ‖ S_srv), the initiation's mac1 as associated data) opens to its cookie.
TEST(WireguardNoise, CookieRepliesOpenToTheirCookie) {
  const Key client = keyFrom(5), server = keyFrom(60);
  Initiator initiator({client, noise::publicKeyOf(client), noise::publicKeyOf(server), Key{}, {}});
  const std::string initiation = initiator.initiation(0x0a0b0c0d, 5);
  const std::string nonce = "0123456789abcdefghijklmn", cookie = "sixteen-byte-ck!";
  const Key key = noise::hash("cookie--", text(noise::publicKeyOf(server)));
  Key subkey{};
  const std::string derived = ovplat::core::hchacha20(text(key), std::string_view(nonce).substr(0, 16));
  std::copy(derived.begin(), derived.end(), subkey.begin());
  uint64_t tail = 0;  // the extended nonce's last 8 bytes are the inner nonce's counter
  // Reads little-endian by starting at the highest byte: nonce[23] ('n') ends up on top and
  // nonce[16] ('g') lowest, giving 0x6e6d6c6b6a696867.
  for (int i = 7; i >= 0; --i) tail = tail << 8 | uint8_t(nonce[16 + i]);
  const std::string sealed = noise::seal(subkey, tail, cookie, std::string_view(initiation).substr(116, 16));
  // The explicit length 4 keeps the three zero bytes after the type. The sender index is echoed as
  // the receiver, and the total is 4 + 4 + 24 + 32 = 64 bytes.
  std::string reply = std::string("\x03\0\0\0", 4) + initiation.substr(4, 4) + nonce + sealed;
  ASSERT_EQ(reply.size(), kCookieReplySize);
  EXPECT_EQ(initiator.cookie(reply), cookie);
  // Offset 40 lies inside the encrypted cookie, which starts at 32, so one flipped bit must fail
  // authentication.
  reply[40] ^= 1;
  EXPECT_FALSE(initiator.cookie(reply));
}

TEST(WireguardNoise, ResponsesThatAreNotOursAreIgnored) {
  const Key client = keyFrom(3), server = keyFrom(40);
  Initiator initiator({client, noise::publicKeyOf(client), noise::publicKeyOf(server), Key{}, {}});
  std::string response(kResponseSize, '\0');
  response[0] = char(kResponse);
  // Before any initiation, with a wrong receiver, and with a bad mac1: no keys and no reason.
  EXPECT_FALSE(initiator.response(response).keypair);
  initiator.initiation(9, 1);
  // Index 8 was not handed out; index 9 matches the initiation above, so that pass gets as far as
  // the all-zero mac1.
  for (uint32_t receiver : {8u, 9u}) {
    for (int i = 0; i < 4; ++i) response[8 + i] = char(receiver >> (8 * i));
    const auto outcome = initiator.response(response);
    EXPECT_FALSE(outcome.keypair);
    EXPECT_EQ(outcome.refusal, "");
  }
}

TEST(WireguardNoise, DataMessagesPadOpenOnceAndKeepAWindow) {
  Keypair out, in;
  // Only one direction is wired: what out seals with its send key, in opens with its receive key,
  // and out's remote index is in's local one.
  out.send = in.receive = keyFrom(11);
  out.remoteIndex = in.localIndex = 77;
  for (const std::string& packet : {std::string("hello"), std::string(), std::string(16, 'x'), std::string(1400, 'y')}) {
    const std::string m = sealData(out, {}, packet);
    // Content is rounded up to 16 bytes and a 16-byte tag follows: 5 bytes become 16, 0 stay 0, 16
    // stay 16, and 1400 become 1408.
    EXPECT_EQ(m.size(), kDataHeaderSize + (packet.size() + 15) / 16 * 16 + 16) << packet.size();
    EXPECT_EQ(receiverIndex(m), 77u);
    const auto opened = openData(in, m);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->substr(0, packet.size()), packet);
    EXPECT_EQ(opened->find_first_not_of('\0', packet.size()), std::string::npos);
    EXPECT_FALSE(openData(in, m)) << "a replay is refused";
  }
  std::string tampered = sealData(out, {}, "abc");
  // The last byte belongs to the tag. This message has not been opened before, so the refusal
  // comes from authentication and not from the replay check.
  tampered.back() ^= 1;
  EXPECT_FALSE(openData(in, tampered));
}

TEST(WireguardNoise, ReplayWindowTakesEachCounterOnceWithinItsReach) {
  ReplayWindow w;
  struct Case {
    uint64_t counter;
    bool taken;
  } cases[] = {{0, true}, {0, false}, {5, true}, {3, true}, {3, false}, {5000, true}, {5000 - 2047, true},
               {5000 - 2048, false}, {4999, true}, {6, false}, {1ULL << 40, true}, {4999, false}};
  // The cases share one window, so their order matters. Once 5000 is taken, 2953 is the oldest
  // counter still accepted; 6 is refused as too old although it was not seen, and the jump to 2^40
  // puts 4999 out of reach.
  for (const auto& c : cases) EXPECT_EQ(w.take(c.counter), c.taken) << c.counter;
}

}  // namespace
