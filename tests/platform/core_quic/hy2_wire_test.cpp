// Hysteria 2's wire pieces: Salamander against its published example, the TCP reply read as
// it arrives, UDP fragments put back together (and a lost one losing its packet), the rates and
// port lists of an entry.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/lib/outbound/hysteria2/hy2_client.h"
#include "platform/core/lib/outbound/hysteria2/hy2_wire.h"
#include "platform/core/lib/outbound/hysteria2/salamander.h"

namespace ovplat::core::hysteria2 {
namespace {

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Iterating as unsigned char keeps bytes from 0x80 up positive; as a signed char they would
  // shift to a negative index into digits.
  for (unsigned char c : bytes) out += std::string{digits[c >> 4], digits[c & 15]};
  return out;
}

TEST(Salamander, SealsTheExampleAndOpensItBack) {
  const std::array<uint8_t, 8> salt{0, 1, 2, 3, 4, 5, 6, 7};
  std::string key;
  // The key is the BLAKE2b-256 digest of the password followed by the salt. The salt's length is
  // passed explicitly because its first byte is zero, which would end a C string at once.
  for (uint8_t b : blake2b256(std::string("pass") + std::string(reinterpret_cast<const char*>(salt.data()), 8))) key += char(b);
  EXPECT_EQ(hex(key).substr(0, 16), "624911289b3193f3");
  Salamander s("pass");
  std::string sealed = s.sealWith("hello", salt);
  // The salt goes out in clear, then each byte is XORed with the key: 'h' 0x68 ^ 0x62 = 0x0a, 'e'
  // 0x65 ^ 0x49 = 0x2c.
  EXPECT_EQ(hex(sealed), "00010203040506070a2c7d44f4");
  ASSERT_TRUE(s.open(sealed));
  EXPECT_EQ(sealed, "hello");
  // Longer than the 32-byte key (it repeats) and than one BLAKE2b block of key material.
  const std::string big(1400, 'x');
  // seal and open rewrite their argument in place, so big stays untouched for the comparison.
  std::string round = big;
  s.seal(round);
  EXPECT_EQ(round.size(), big.size() + 8);
  ASSERT_TRUE(s.open(round));
  EXPECT_EQ(round, big);
  // One byte short of the 8-byte salt, so there is nothing to derive a key from.
  std::string runt = "1234567";
  EXPECT_FALSE(s.open(runt));
}

TEST(Blake2b256, MatchesKnownDigestsAcrossBlockEdges) {
  // Digests of b2sum -l 256: empty, one short block, exactly one block, one byte past it.
  EXPECT_EQ(hex(std::string_view(reinterpret_cast<const char*>(blake2b256("").data()), 32)),
            "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8");
  EXPECT_EQ(hex(std::string_view(reinterpret_cast<const char*>(blake2b256("abc").data()), 32)),
            "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
  EXPECT_EQ(hex(std::string_view(reinterpret_cast<const char*>(blake2b256(std::string(128, 'a')).data()), 32)),
            "ae2aa48507885c4c950fb809b2076f959cde9f8ea6da260d9a3587df33dac450");
  EXPECT_EQ(hex(std::string_view(reinterpret_cast<const char*>(blake2b256(std::string(129, 'a')).data()), 32)),
            "2f64744a6de0d2c0b56e64cf6e29a5aaa255010d415d51c75ccc82f73dccd865");
}

TEST(Varint, RoundTripsEachLength) {
  // The values sit on both sides of each length change: 63 is the last to fit one byte, 16383 the
  // last in two, 1 << 30 the first to need eight, and 2^62 - 1 the largest a varint can hold.
  for (uint64_t v : {uint64_t(0), uint64_t(63), uint64_t(64), uint64_t(16383), uint64_t(16384), uint64_t(0x401), uint64_t(1) << 30,
                     (uint64_t(1) << 62) - 1}) {
    std::string out;
    putVarint(out, v);
    std::string_view in(out);
    EXPECT_EQ(takeVarint(in), v);
    EXPECT_TRUE(in.empty());
    std::string_view cut(out.data(), out.size() - 1);
    if (out.size() > 1) {
      EXPECT_FALSE(takeVarint(cut)) << v;
    }
  }
  std::string request = tcpRequest("example.com:443", 3);
  std::string_view in(request);
  // Each takeVarint consumes what it read from the view, so the second call sees the next field:
  // the address length, 15 for "example.com:443".
  EXPECT_EQ(takeVarint(in), 0x401u);
  EXPECT_EQ(takeVarint(in), 15u);
}

TEST(TcpReply, IsReadOnlyOnceWholeAndKeepsWhatFollows) {
  std::string reply = std::string(1, '\1');
  putVarint(reply, 7);
  reply += "refused";
  // 300 is past 63, so this length takes two bytes and one of the cuts below falls inside the
  // varint itself.
  putVarint(reply, 300);
  reply += std::string(300, 'p');
  for (size_t cut = 0; cut < reply.size(); ++cut) EXPECT_FALSE(parseTcpReply(std::string_view(reply).substr(0, cut))) << cut;
  const auto whole = parseTcpReply(reply + "data after");
  ASSERT_TRUE(whole);
  EXPECT_FALSE(whole->ok);
  EXPECT_EQ(whole->message, "refused");
  // length covers the reply alone, so the bytes of the stream that follow it start at that offset.
  EXPECT_EQ(whole->length, reply.size());
  std::string huge(1, '\0');
  // A declared length of 1 MiB throws as soon as it is read; it is not reported as merely
  // incomplete, which would keep a caller buffering.
  putVarint(huge, 1 << 20);
  EXPECT_THROW(parseTcpReply(huge), std::invalid_argument);
}

TEST(UdpFragments, AreReassembledInAnyOrderAndALostOneLosesItsPacket) {
  std::string payload(3000, '\0');
  // 31 is odd, so the bytes run through all 256 values before repeating, and fragments joined in
  // the wrong order would show.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(i * 31);
  const auto parts = fragmentUdp(9, 77, "127.0.0.1:53", payload, 1200);
  ASSERT_EQ(parts.size(), 3u);
  for (const auto& p : parts) EXPECT_LE(p.size(), 1200u);
  Reassembler r;
  EXPECT_FALSE(r.add(decodeUdp(parts[2])));
  EXPECT_FALSE(r.add(decodeUdp(parts[0])));
  EXPECT_FALSE(r.add(decodeUdp(parts[0])));  // a repeat adds nothing
  const auto whole = r.add(decodeUdp(parts[1]));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->payload, payload);
  EXPECT_EQ(whole->address, "127.0.0.1:53");
  EXPECT_EQ(whole->session, 9u);
  // Packet 78 loses its middle fragment: packet 79 replaces it and comes whole.
  const auto lost = fragmentUdp(9, 78, "127.0.0.1:53", payload, 1200);
  EXPECT_FALSE(r.add(decodeUdp(lost[0])));
  const auto next = fragmentUdp(9, 79, "127.0.0.1:53", "short", 1200);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(r.add(decodeUdp(next[0]))->payload, "short");
  // The first fragment of 78 was dropped when 79 arrived, so this late one has nothing to join.
  EXPECT_FALSE(r.add(decodeUdp(lost[2])));
  // Too small a limit for even the header; more than 255 fragments.
  EXPECT_TRUE(fragmentUdp(1, 1, "127.0.0.1:53", payload, 20).empty());
  EXPECT_TRUE(fragmentUdp(1, 1, "127.0.0.1:53", std::string(70000, 'x'), 100).empty());
}

TEST(UdpMessages, MalformedOnesAreRefused) {
  const std::string good = encodeUdp({1, 2, 0, 1, "[::1]:5353", "x"});
  EXPECT_EQ(splitAddress(decodeUdp(good).address), (std::pair<std::string, uint16_t>{"::1", 5353}));
  // In order: two messages cut short, a fragment index of 3 where the count is 2, and a count of
  // zero.
  const std::string cases[] = {good.substr(0, 7), good.substr(0, 10), encodeUdp({1, 2, 3, 2, "a:1", ""}), encodeUdp({1, 2, 0, 0, "a:1", ""})};
  for (const auto& c : cases) EXPECT_THROW(decodeUdp(c), std::invalid_argument) << hex(c);
  for (const char* a : {"nohost", ":80", "h:", "h:70000", "h:8x"}) EXPECT_THROW(splitAddress(a), std::invalid_argument) << a;
}

TEST(EntryValues, RatesAndPortListsAreReadOrRefused) {
  // Rates are bits per second with decimal prefixes, returned as bytes: 30 Mbps is 30,000,000 / 8
  // = 3,750,000. A bare number is read as Mbps.
  const std::pair<const char*, uint64_t> rates[] = {{"30 Mbps", 3750000}, {"100", 12500000}, {"1 Gbps", 125000000}, {"800 kbps", 100000}, {"8bps", 1}};
  for (const auto& [text, bytes] : rates) EXPECT_EQ(parseRate(text), bytes) << text;
  for (const char* bad : {"", "fast", "10 MB/s", "-1"}) EXPECT_THROW(parseRate(bad), std::invalid_argument) << bad;
  // A range includes both of its ends, and the order of the list is kept.
  EXPECT_EQ(parsePorts("443,8443-8445"), (std::vector<uint16_t>{443, 8443, 8444, 8445}));
  EXPECT_EQ(parsePorts("5000"), (std::vector<uint16_t>{5000}));
  for (const char* bad : {"", "0", "70000", "10-5", "1,,2", "a-b"}) EXPECT_THROW(parsePorts(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace ovplat::core::hysteria2
