// TUIC v5 commands as bytes, read back, and datagrams cut into fragments and put together again.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "hex_text.h"
#include "platform/core/lib/outbound/tuic/tuic_codec.h"

namespace {

using namespace ovplat::core::tuic;
using ovcoretest::hex;
using ovcoretest::unhex;

std::array<uint8_t, 16> uuidOf(uint8_t seed) {
  std::array<uint8_t, 16> u{};
  for (size_t i = 0; i < u.size(); ++i) u[i] = uint8_t(seed + i);
  return u;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  while (n-- > 0) out += s;
  return out;
}

TEST(TuicCodec, CommandsAsBytes) {
  std::array<uint8_t, 32> token{};
  token.fill(0xab);
  const struct {
    const char* what;
    std::string bytes, expected;
  } cases[] = {
      {"authenticate", authenticate(uuidOf(0), token),
       "0500" "000102030405060708090a0b0c0d0e0f" + repeat("ab", 32)},
      {"connect to a name", connect("example.test", 443), "0501" "000c" "6578616d706c652e74657374" "01bb"},
      {"connect to IPv4", connect("10.1.2.3", 80), "0501" "010a010203" "0050"},
      {"connect to IPv6", connect("2001:db8::1", 53), "0501" "0220010db8000000000000000000000001" "0035"},
      {"dissociate", dissociate(0x1234), "0503" "1234"},
      {"heartbeat", heartbeat(), "0504"},
      {"a whole packet", encode(Packet{7, 0x0102, 1, 0, "127.0.0.1", 5353, "hi"}),
       "0502" "0007" "0102" "01" "00" "0002" "017f000001" "14e9" "6869"},
      {"a later fragment", encode(Packet{7, 9, 3, 2, "", 0, "z"}), "0502" "0007" "0009" "03" "02" "0001" "ff" "7a"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(c.bytes), c.expected) << c.what;
  EXPECT_THROW(connect("", 1), std::invalid_argument);
  EXPECT_THROW(connect(std::string(256, 'a'), 1), std::invalid_argument);
}

TEST(TuicCodec, ReadsBackEachCommandAndWaitsForTheRestOfOne) {
  std::array<uint8_t, 32> token{};
  token[31] = 9;
  const std::string auth = authenticate(uuidOf(40), token);
  const std::string conn = connect("2001:db8::7", 8443);
  const std::string pkt = encode(Packet{3, 4, 2, 0, "name.test", 53, std::string(300, 'q')});
  const std::string dis = dissociate(65535);

  for (const std::string* bytes : {&auth, &conn, &pkt, &dis}) {
    for (size_t cut = 0; cut < bytes->size(); ++cut) ASSERT_EQ(parse(bytes->substr(0, cut)).size, 0u) << hex(*bytes) << " cut at " << cut;
    // What follows a command is left for the next.
    EXPECT_EQ(parse(*bytes + heartbeat()).size, bytes->size());
  }

  const Parsed a = parse(auth);
  EXPECT_EQ(a.command, Command::authenticate);
  EXPECT_EQ(a.uuid, uuidOf(40));
  EXPECT_EQ(a.token, token);

  const Parsed c = parse(conn);
  EXPECT_EQ(c.command, Command::connect);
  EXPECT_EQ(c.host, "2001:db8::7");
  EXPECT_EQ(c.port, 8443);

  const Parsed p = parse(pkt);
  EXPECT_EQ(p.command, Command::packet);
  EXPECT_EQ(p.packet.assoc, 3);
  EXPECT_EQ(p.packet.packetId, 4);
  EXPECT_EQ(p.packet.total, 2);
  EXPECT_EQ(p.packet.fragment, 0);
  EXPECT_EQ(p.packet.host, "name.test");
  EXPECT_EQ(p.packet.port, 53);
  EXPECT_EQ(p.packet.data, std::string(300, 'q'));

  EXPECT_EQ(parse(dis).assoc, 65535);
  EXPECT_EQ(parse(heartbeat()).command, Command::heartbeat);
}

TEST(TuicCodec, RefusesBytesNoCommandStartsWith) {
  const struct {
    const char* what;
    const char* bytes;
  } cases[] = {
      {"version 4", "0404"},
      {"unknown command", "0505"},
      {"SOCKS's name type", "0501" "0303616263" "0050"},
      {"connect to no address", "0501" "ff"},
      {"an empty name", "0501" "0000" "0050"},
      {"fragment past the total", "0502" "0001" "0001" "02" "02" "0000" "ff"},
      {"a total of none", "0502" "0001" "0001" "00" "00" "0000" "ff"},
  };
  for (const auto& c : cases) EXPECT_THROW(parse(unhex(c.bytes)), CodecError) << c.what;
}

TEST(TuicCodec, CutsADatagramToTheLimitAndPutsItBackInAnyOrder) {
  std::string data(3000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 31 + 7);
  const size_t limit = 1200;
  std::vector<std::string> parts = packets(5, 77, "203.0.113.9", 9000, data, limit);
  ASSERT_EQ(parts.size(), 3u);

  std::vector<Packet> fragments;
  for (const std::string& part : parts) {
    EXPECT_LE(part.size(), limit);
    const Parsed p = parse(part);
    ASSERT_EQ(p.size, part.size());
    fragments.push_back(p.packet);
  }
  EXPECT_EQ(fragments[0].host, "203.0.113.9");
  EXPECT_EQ(fragments[1].host, "");
  EXPECT_EQ(hex(parts[1].substr(10, 1)), "ff");

  std::mt19937 shuffle(3);
  for (int round = 0; round < 6; ++round) {
    std::shuffle(fragments.begin(), fragments.end(), shuffle);
    Reassembly r;
    std::optional<Packet> whole;
    for (size_t i = 0; i < fragments.size(); ++i) {
      whole = r.add(fragments[i]);
      EXPECT_EQ(whole.has_value(), i + 1 == fragments.size());
    }
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->data, data);
    EXPECT_EQ(whole->host, "203.0.113.9");
    EXPECT_EQ(whole->port, 9000);
    EXPECT_EQ(r.held(), 0u);
  }
}

TEST(TuicCodec, FragmentsOnlyWhatDoesNotFit) {
  const std::string whole = encode(Packet{1, 1, 1, 0, "10.0.0.1", 1, std::string(100, 'x')});
  EXPECT_EQ(packets(1, 1, "10.0.0.1", 1, std::string(100, 'x'), whole.size()).size(), 1u);
  EXPECT_EQ(packets(1, 1, "10.0.0.1", 1, std::string(100, 'x'), whole.size() - 1).size(), 2u);
  // An empty datagram is one packet too.
  EXPECT_EQ(parse(packets(1, 1, "10.0.0.1", 1, "", 64)[0]).packet.data, "");
  // No room for data, or more than 255 fragments.
  EXPECT_THROW(packets(1, 1, "10.0.0.1", 1, "x", 17), std::invalid_argument);
  EXPECT_THROW(packets(1, 1, "10.0.0.1", 1, std::string(3000, 'x'), 18), std::invalid_argument);
}

TEST(TuicCodec, ReassemblyDropsWhatStopsComingAndBoundsWhatItHolds) {
  using namespace std::chrono_literals;
  const Reassembly::Clock::time_point t0{};
  auto fragment = [](uint16_t assoc, uint16_t id, uint8_t total, uint8_t i, std::string data) {
    return Packet{assoc, id, total, i, i == 0 ? "10.0.0.1" : "", uint16_t(i == 0 ? 53 : 0), std::move(data)};
  };

  // A lost fragment: the packet is dropped once its patience is over, and a late fragment then
  // starts it over rather than completing it.
  Reassembly r(5s, 4);
  EXPECT_FALSE(r.add(fragment(1, 1, 2, 0, "a"), t0));
  EXPECT_FALSE(r.add(fragment(1, 1, 2, 0, "a"), t0 + 1s));  // a repeat changes nothing
  EXPECT_EQ(r.held(), 1u);
  EXPECT_FALSE(r.add(fragment(1, 1, 2, 1, "b"), t0 + 6s));
  EXPECT_EQ(r.held(), 1u);

  // The same packet ID on two associations are two packets.
  EXPECT_FALSE(r.add(fragment(2, 1, 2, 1, "y"), t0 + 6s));
  auto two = r.add(fragment(2, 1, 2, 0, "x"), t0 + 6s);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->data, "xy");
  EXPECT_EQ(two->assoc, 2);

  // A total that disagrees restarts the packet.
  Reassembly m;
  EXPECT_FALSE(m.add(fragment(1, 5, 3, 0, "a"), t0));
  EXPECT_FALSE(m.add(fragment(1, 5, 2, 1, "b"), t0));
  auto restarted = m.add(fragment(1, 5, 2, 0, "c"), t0);
  ASSERT_TRUE(restarted);
  EXPECT_EQ(restarted->data, "cb");

  // Past the limit the oldest goes; Dissociate drops an association's.
  Reassembly b(60s, 2);
  EXPECT_FALSE(b.add(fragment(1, 1, 2, 0, "a"), t0));
  EXPECT_FALSE(b.add(fragment(1, 2, 2, 0, "a"), t0 + 1s));
  EXPECT_FALSE(b.add(fragment(3, 3, 2, 0, "a"), t0 + 2s));
  EXPECT_EQ(b.held(), 2u);
  EXPECT_FALSE(b.add(fragment(1, 1, 2, 1, "b"), t0 + 3s));  // its first fragment went
  b.forget(1);
  EXPECT_EQ(b.held(), 1u);
  EXPECT_TRUE(b.add(fragment(3, 3, 2, 1, "b"), t0 + 3s));
}

}  // namespace
