// The TUN mode's parts that need no device: packet rewriting and the packets it builds, the
// "tun" section as read, and the routes and rules auto-route plans.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/tun/auto_route.h"
#include "platform/core/lib/tun/packet.h"
#include "platform/core/lib/tun/tun_config.h"

namespace {

using namespace ovplat::core;
using namespace ovplat::core::tun;

// make_address throws on text it can't read, so a mistyped address fails the test instead of
// giving a wrong tuple.
Address ip(const char* text) { return addressOf(boost::asio::ip::make_address(text)); }

// The words of an address its pseudo-header sums.
uint32_t words(const Address& a) {
  uint32_t sum = 0;
  for (size_t i = isV4(a) ? 12 : 0; i < 16; i += 2) sum += uint32_t(a[i] << 8 | a[i + 1]);
  return sum;
}

// A TCP or UDP packet (IPv4 or IPv6 as the tuple's addresses are) with correct checksums,
// built the slow way.
std::vector<uint8_t> transportPacket(uint8_t protocol, const FourTuple& t, const std::string& payload, bool udpChecksum = true) {
  // The source alone decides the version, so both addresses of the tuple must be of one family.
  const bool v6 = !isV4(t.src);
  // l4 is the transport header plus the payload: TCP with "abcde" gives 25 bytes, 45 in all over
  // IPv4.
  const size_t header = v6 ? 40 : 20, l4 = (protocol == kTcp ? 20 : 8) + payload.size();
  // The zeros matter: a checksum field must be zero while its sum is taken, and the fields not set
  // below, such as the identification and the fragment offset, are meant to be zero.
  std::vector<uint8_t> p(header + l4, 0);
  if (v6) {
    p[0] = 0x60;
    // IPv6 counts only what follows its fixed header, while the IPv4 length further down counts
    // the whole packet.
    p[4] = uint8_t(l4 >> 8), p[5] = uint8_t(l4);
    p[6] = protocol, p[7] = 64;
    std::copy(t.src.begin(), t.src.end(), p.begin() + 8);
    std::copy(t.dst.begin(), t.dst.end(), p.begin() + 24);
  } else {
    p[0] = 0x45;
    p[2] = uint8_t(p.size() >> 8), p[3] = uint8_t(p.size());
    p[8] = 64, p[9] = protocol;
    std::copy(t.src.begin() + 12, t.src.end(), p.begin() + 12);
    std::copy(t.dst.begin() + 12, t.dst.end(), p.begin() + 16);
  }
  uint8_t* h = p.data() + header;
  h[0] = uint8_t(t.sport >> 8), h[1] = uint8_t(t.sport), h[2] = uint8_t(t.dport >> 8), h[3] = uint8_t(t.dport);
  if (protocol == kTcp) {
    // The high half of 0x50 is the header length in 4-byte words: 5 words, 20 bytes, so the
    // payload follows with no options between.
    h[12] = 0x50, h[13] = kTcpSyn;
    std::copy(payload.begin(), payload.end(), h + 20);
  } else {
    h[4] = uint8_t(l4 >> 8), h[5] = uint8_t(l4);
    std::copy(payload.begin(), payload.end(), h + 8);
  }
  if (!v6) {
    // Taken only now that the other header fields are in place; a change to any of them after this
    // would leave the sum stale.
    const uint16_t ipSum = uint16_t(~foldSum(sumBytes(p.data(), 20)));
    p[10] = uint8_t(ipSum >> 8), p[11] = uint8_t(ipSum);
  }
  // Over IPv4 a UDP checksum field of zero means that the sender made none, so the field stays as
  // it was filled.
  if (protocol == kUdp && !udpChecksum) return p;
  // The length in the pseudo-header is that of the transport part alone, without the IP header.
  const uint32_t pseudo = words(t.src) + words(t.dst) + protocol + uint32_t(l4);
  const uint16_t sum = uint16_t(~foldSum(sumBytes(h, l4, pseudo)));
  // The checksum is at byte 16 of a TCP header and at byte 6 of a UDP one.
  const size_t at = protocol == kTcp ? 16 : 6;
  h[at] = uint8_t(sum >> 8), h[at + 1] = uint8_t(sum);
  return p;
}

// Whether the IPv4 header and the transport checksum (with its pseudo-header) check out.
bool checksumsHold(const uint8_t* p, size_t size) {
  const bool v6 = (p[0] >> 4) == 6;
  // Headers of fixed size are assumed: a packet with IPv4 options or IPv6 extension headers can't
  // be judged here.
  const size_t header = v6 ? 40 : 20;
  // Summed together with its own checksum field, a correct header folds to 0xffff, so the field
  // need not be cleared first.
  if (!v6 && foldSum(sumBytes(p, 20)) != 0xffff) return false;
  // Starting from an IPv4 address keeps the form that words() tells IPv4 by, as only the last 4
  // bytes are filled in for it. For IPv6 all 16 bytes are overwritten.
  Address src = v4Address(0), dst = v4Address(0);
  if (v6) {
    std::copy(p + 8, p + 24, src.begin());
    std::copy(p + 24, p + 40, dst.begin());
  } else {
    std::copy(p + 12, p + 16, src.begin() + 12);
    std::copy(p + 16, p + 20, dst.begin() + 12);
  }
  const uint8_t protocol = v6 ? p[6] : p[9];
  const uint32_t pseudo = words(src) + words(dst) + protocol + uint32_t(size - header);
  // Bytes 26 and 27 are the UDP checksum behind a 20-byte header. Zero means none was made, which
  // IPv4 allows, so there is nothing to compare.
  if (!v6 && protocol == kUdp && p[26] == 0 && p[27] == 0) return true;
  // ICMP sums no pseudo-header. ICMPv6 does, so it goes on to the general case below.
  if (protocol == kIcmp) return foldSum(sumBytes(p + 20, size - 20)) == 0xffff;
  return foldSum(sumBytes(p + header, size - header, pseudo)) == 0xffff;
}

// Each packet is built, rewritten, read again and summed in full by checksumsHold, which shares
// only sumBytes and foldSum with the code under test. Rewriting it back must then restore it byte
// for byte.
TEST(TunPacket, RewritesKeepChecksumsRight) {
  struct Case {
    const char* name;
    uint8_t protocol;
    std::string payload;
    bool udpChecksum;
    FourTuple from, to;
  };
  const FourTuple from{ip("10.201.1.2"), ip("93.184.216.34"), 40000, 443};
  const FourTuple to{ip("172.19.0.2"), ip("172.19.0.1"), 1024, 39999};
  const FourTuple from6{ip("fd01::2"), ip("2001:db8::93:34"), 40000, 443};
  const FourTuple to6{ip("fdfe:dcba:9876::2"), ip("fdfe:dcba:9876::1"), 1024, 39999};
  // The payload of 5 bytes makes the TCP segment 25 bytes long, so its last byte has no partner in
  // the 16-bit sum.
  for (const auto& c : std::vector<Case>{{"TCP SYN", kTcp, "", true, from, to},
                                         {"TCP with odd payload", kTcp, "abcde", true, from, to},
                                         {"UDP", kUdp, "hello", true, from, to},
                                         {"UDP without checksum", kUdp, "hello", false, from, to},
                                         {"IPv6 TCP", kTcp, "abcde", true, from6, to6},
                                         {"IPv6 UDP", kUdp, "hello", true, from6, to6}}) {
    // These hide the IPv4 tuples of the same names outside the loop, so that the IPv6 rows are
    // compared with their own addresses.
    const FourTuple& from = c.from;
    const FourTuple& to = c.to;
    auto packet = transportPacket(c.protocol, from, c.payload, c.udpChecksum);
    // The view works on the packet's own bytes, so the vector must outlive it and must not be
    // resized while it is in use.
    auto view = parsePacket(packet.data(), packet.size());
    ASSERT_TRUE(view) << c.name;
    EXPECT_EQ(view->tuple, from) << c.name;
    rewrite(*view, to);
    // Parsing anew checks what was written into the bytes, not just the tuple the first view
    // holds.
    auto again = parsePacket(packet.data(), packet.size());
    ASSERT_TRUE(again) << c.name;
    EXPECT_EQ(again->tuple, to) << c.name;
    EXPECT_TRUE(checksumsHold(packet.data(), packet.size())) << c.name;
    if (!c.udpChecksum) {
      EXPECT_EQ(packet[26] | packet[27], 0) << c.name << ": no checksum stays none";
    }
    // And back: the bytes are what they were.
    rewrite(*again, from);
    // Comparing with a freshly built packet also catches a change to a byte that a rewrite has no
    // business with, such as the payload or the TTL.
    EXPECT_EQ(packet, transportPacket(c.protocol, from, c.payload, c.udpChecksum)) << c.name;
  }
}

TEST(TunPacket, AnOffloadedChecksumKeepsOnlyThePseudoHeadersSum) {
  // As the kernel hands a segment on for the device to finish: the field holds the folded sum
  // of the pseudo-header (addresses, protocol, length), not inverted, and no port in it.
  const auto pseudo = [](const FourTuple& t, size_t length) {
    return foldSum(words(t.src) + words(t.dst) + kTcp + uint32_t(length));
  };
  const FourTuple from{ip("10.201.1.2"), ip("93.184.216.34"), 40000, 443};
  const FourTuple to{ip("172.19.0.2"), ip("172.19.0.1"), 1024, 39999};
  // Larger than a usual MTU of 1500, like a segment that is still to be split: 3040 bytes with
  // both headers.
  auto packet = transportPacket(kTcp, from, std::string(3000, 'd'));
  // Without the 20 bytes of the IPv4 header: 3020.
  const size_t length = packet.size() - 20;
  // Byte 36 is the TCP checksum, at 20 + 16. This replaces the complete sum that transportPacket
  // put there.
  packet[36] = uint8_t(pseudo(from, length) >> 8), packet[37] = uint8_t(pseudo(from, length));
  auto view = parsePacket(packet.data(), packet.size());
  ASSERT_TRUE(view);
  // The third argument marks the checksum as unfinished. The ports change from 40000 and 443 to
  // 1024 and 39999, and an ordinary update would carry that into the field, where only the
  // addresses may count.
  rewrite(*view, to, true);
  EXPECT_EQ(uint16_t(packet[36] << 8 | packet[37]), pseudo(to, length));
  EXPECT_EQ(foldSum(sumBytes(packet.data(), 20)), 0xffff) << "the IP header's own sum is whole";
  EXPECT_EQ(parsePacket(packet.data(), packet.size())->tuple, to);
}

TEST(TunPacket, ReadsOnlyWholeFirstFragmentsOfIpv4) {
  const FourTuple some{ip("0.0.0.1"), ip("0.0.0.2"), 3, 4};
  auto good = transportPacket(kTcp, some, "xy");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool readable;
  };
  auto ipv6 = good;
  // Read as IPv6, the same bytes give a payload length of 0, since bytes 4 and 5 are the zero IPv4
  // identification.
  ipv6[0] = 0x60;
  auto shortLength = good;
  // The length field still says 42 bytes: two headers of 20 and the payload of 2.
  shortLength.resize(30);
  auto badHeader = good;
  badHeader[0] = 0x44;  // a header of 16 bytes
  auto shortTcp = transportPacket(kUdp, some, "");
  shortTcp[9] = kTcp;  // 8 bytes after the header: no whole TCP header
  for (const auto& c : std::vector<Case>{{"whole", good, true},
                                         {"version 6 over an IPv4 header", ipv6, false},
                                         {"cut short", shortLength, false},
                                         {"header under 20 bytes", badHeader, false},
                                         {"TCP header cut", shortTcp, false}}) {
    // The rows are const, while a view can write to the bytes it was made from, so each is copied
    // first.
    auto bytes = c.bytes;
    EXPECT_EQ(parsePacket(bytes.data(), bytes.size()).has_value(), c.readable) << c.name;
  }
  auto later = good;
  // The offset field counts in units of 8 bytes. The header checksum isn't redone after this
  // change, and the packet is still expected to be read, so parsing doesn't depend on that sum.
  later[7] = 0x10;  // offset 16 bytes: a later fragment, no ports in it
  const auto v = parsePacket(later.data(), later.size());
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->fragment);
  // The bytes at the port's place still hold 3, but in a later fragment they would be payload, so
  // the port is given as 0.
  EXPECT_EQ(v->tuple.sport, 0);
}

TEST(TunPacket, ReadsIpv6PastItsOptionHeadersAndTellsFragments) {
  const FourTuple t{ip("fd01::2"), ip("fd02::2"), 40000, 8080};
  const auto plain = transportPacket(kUdp, t, "data");
  // An extension header of 8 bytes (next header, length in 8-byte units past the first 8)
  // between the fixed header and UDP.
  const auto withHeader = [&](uint8_t kind, std::vector<uint8_t> ext) {
    auto p = plain;
    // The first byte of the list passed in is only a placeholder; here it becomes the link to the
    // UDP header that follows.
    ext[0] = kUdp;
    p[6] = kind;
    p.insert(p.begin() + 40, ext.begin(), ext.end());
    // The length field counts extension headers too: 8 + 12 bytes of UDP make 20. IPv6 has no
    // header checksum to redo, and the UDP checksum doesn't cover the extension header.
    const size_t payload = p.size() - 40;
    p[4] = uint8_t(payload >> 8), p[5] = uint8_t(payload);
    return p;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool readable, fragment;
    uint16_t sport;
  };
  auto cut = plain;
  cut.resize(44);  // the length field says more
  auto longOption = withHeader(60, {0, 0, 1, 4, 0, 0, 0, 0});
  // The length is (3 + 1) * 8 = 32 bytes, so the header would end at byte 72 of a packet of 60.
  longOption[41] = 3;  // says 32 bytes: past the packet
  // In the fragment row the bytes 0, 1 mean offset 0 with more to follow. Even such a first
  // fragment is expected to be told as a fragment and to have port 0.
  for (const auto& c : std::vector<Case>{{"plain", plain, true, false, 40000},
                                         {"destination options", withHeader(60, {0, 0, 1, 4, 0, 0, 0, 0}), true, false, 40000},
                                         {"hop-by-hop options", withHeader(0, {0, 0, 1, 4, 0, 0, 0, 0}), true, false, 40000},
                                         {"a fragment", withHeader(44, {0, 0, 0, 1, 0, 0, 0, 9}), true, true, 0},
                                         {"cut short", cut, false, false, 0},
                                         {"options past the end", longOption, false, false, 0}}) {
    auto bytes = c.bytes;
    const auto v = parsePacket(bytes.data(), bytes.size());
    ASSERT_EQ(v.has_value(), c.readable) << c.name;
    // A packet that was rightly refused has no view to look into.
    if (!v) continue;
    EXPECT_TRUE(v->v6) << c.name;
    EXPECT_EQ(v->protocol, kUdp) << c.name;
    EXPECT_EQ(v->fragment, c.fragment) << c.name;
    EXPECT_EQ(v->tuple.sport, c.sport) << c.name;
    EXPECT_EQ(v->tuple.src, t.src) << c.name;
    if (!c.fragment) {
      // Skipping the 8 bytes of the UDP header must land on the payload, which shows that l4() and
      // l4Size() both leave the extension header out.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(v->l4()) + 8, v->l4Size() - 8), "data") << c.name;
    }
  }
}

TEST(TunPacket, BuildsUdpAnswersAndEchoReplies) {
  // The tuples run from the DNS server to the client: udpPacket takes the direction as given and
  // doesn't swap the ends.
  for (const FourTuple& t : {FourTuple{ip("8.8.8.8"), ip("10.201.1.2"), 53, 5353}, FourTuple{ip("fd02::53"), ip("fd01::2"), 53, 5353}}) {
    std::string built = udpPacket(t, "answer!");
    auto* p = reinterpret_cast<uint8_t*>(built.data());
    auto v = parsePacket(p, built.size());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->v6, !isV4(t.src));
    EXPECT_EQ(v->tuple, t);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v->l4()) + 8, v->l4Size() - 8), "answer!");
    EXPECT_TRUE(checksumsHold(p, built.size()));
  }

  // An echo request (type 8, id 7, sequence 1, payload "ping") becomes its reply.
  std::vector<uint8_t> echo = transportPacket(kUdp, {ip("10.201.1.2"), ip("203.0.113.9"), 0, 0}, "");
  // An ICMP echo header is 8 bytes long like a UDP header, so an empty UDP packet serves as the
  // frame.
  echo[9] = kIcmp;
  // Clears the UDP length and checksum, which would otherwise be read as ICMP fields.
  std::fill(echo.begin() + 20, echo.end(), 0);
  echo[20] = 8;
  echo[25] = 7, echo[27] = 1;
  const std::string payload = "ping";
  echo.insert(echo.end(), payload.begin(), payload.end());
  // The length is now 20 + 8 + 4 = 32. It fits in the low byte, so the high one stays zero.
  echo[3] = uint8_t(echo.size());
  // The old header sum was made for UDP and 28 bytes. It must be zero before the new sum is taken,
  // or it would be counted in.
  echo[10] = echo[11] = 0;
  uint16_t s = uint16_t(~foldSum(sumBytes(echo.data(), 20)));
  echo[10] = uint8_t(s >> 8), echo[11] = uint8_t(s);
  s = uint16_t(~foldSum(sumBytes(echo.data() + 20, echo.size() - 20)));
  echo[22] = uint8_t(s >> 8), echo[23] = uint8_t(s);
  auto request = parsePacket(echo.data(), echo.size());
  ASSERT_TRUE(request);
  // The request is turned round in place: the bytes in echo change, and the view's tuple with
  // them, as the checks below expect of both.
  ASSERT_TRUE(turnIntoEchoReply(*request));
  EXPECT_EQ(echo[20], 0);
  EXPECT_EQ(request->tuple.src, ip("203.0.113.9"));
  EXPECT_EQ(request->tuple.dst, ip("10.201.1.2"));
  EXPECT_TRUE(checksumsHold(echo.data(), echo.size()));
  // A reply is not answered again.
  EXPECT_FALSE(turnIntoEchoReply(*request));

  // ICMPv6: echo request 128 becomes reply 129, its checksum (over the pseudo-header) whole.
  std::vector<uint8_t> echo6 = transportPacket(kUdp, {ip("fd01::2"), ip("2001:db8::9"), 0, 0}, "ping");
  echo6[6] = kIcmp6;
  // Only the 8 header bytes are cleared. The payload was there when the packet was built, so the
  // IPv6 length is already right and needs no repair.
  std::fill(echo6.begin() + 40, echo6.begin() + 48, 0);
  echo6[40] = 128;
  echo6[45] = 7, echo6[47] = 1;
  s = uint16_t(~foldSum(sumBytes(echo6.data() + 40, echo6.size() - 40, words(ip("fd01::2")) + words(ip("2001:db8::9")) + kIcmp6 +
                                                                                  uint32_t(echo6.size() - 40))));
  echo6[42] = uint8_t(s >> 8), echo6[43] = uint8_t(s);
  auto request6 = parsePacket(echo6.data(), echo6.size());
  ASSERT_TRUE(request6);
  ASSERT_TRUE(turnIntoEchoReply(*request6));
  EXPECT_EQ(echo6[40], 129);
  EXPECT_EQ(request6->tuple.src, ip("2001:db8::9"));
  EXPECT_TRUE(checksumsHold(echo6.data(), echo6.size()));
  EXPECT_FALSE(turnIntoEchoReply(*request6));
}

TEST(TunConfigRead, ReadsTheSectionAndRefusesWrongValuesByKey) {
  // Most of the known keys are set at once, so that a value landing under the wrong key would
  // show.
  const TunConfig c = readTunConfig(Json::parse(R"({"enable": true, "device": "ov0", "stack": "system", "mtu": 1500.9,
      "auto-route": true, "strict-route": true, "route-address": ["10.0.0.0/8"], "route-exclude-address": ["10.1.0.0/16"],
      "dns-hijack": ["udp://8.8.8.8:53"], "exclude-uid": [1000], "exclude-dst-port": [22], "udp-timeout": 60})"));
  EXPECT_TRUE(c.enable);
  EXPECT_EQ(c.device, "ov0");
  // The fraction of 1500.9 is dropped, not rounded up.
  EXPECT_EQ(c.mtu, 1500);
  ASSERT_EQ(c.dnsHijack.size(), 1u);
  EXPECT_EQ(c.dnsHijack[0], (DnsHijack{boost::asio::ip::make_address("8.8.8.8"), 53, true, false}));
  EXPECT_EQ(c.excludeUid, std::vector<uint32_t>{1000});
  EXPECT_EQ(c.udpTimeout, 60);
  // A section without "dns-hijack" still gets one entry, the default one, which is the same as
  // "any:53" reads to.
  EXPECT_EQ(readTunConfig(Json::parse(R"({"enable": true})")).dnsHijack, std::vector<DnsHijack>{DnsHijack{}});
  // Without IPv6 on the device a small MTU is fine.
  EXPECT_EQ(readTunConfig(Json::parse(R"({"inet6-address": "", "mtu": 1000})")).mtu, 1000);
  // The IPv6 address as a text or as the first of a list; an empty list turns IPv6 off.
  EXPECT_EQ(readTunConfig(Json::parse(R"({"inet6-address": ["fd00:7::1/64", "fd00:8::1/64"]})")).inet6Address, "fd00:7::1/64");
  EXPECT_EQ(readTunConfig(Json::parse(R"({"inet6-address": "fd00:7::1/64"})")).inet6Address, "fd00:7::1/64");
  EXPECT_EQ(readTunConfig(Json::parse(R"({"inet6-address": []})")).inet6Address, "");

  struct Case {
    const char* json;
    const char* named;
  };
  // Several values lie just past a limit: the device name has 16 characters where Linux allows 15,
  // the prefix 33 exceeds 32 bits, and the port 70000 exceeds 65535. Table 254 is the kernel's
  // main table, which the device's own routes may not share.
  for (const auto& c : std::vector<Case>{{R"({"stack": "lwip"})", "stack"},
                                         {R"({"device": "a/b"})", "device"},
                                         {R"({"device": "sixteen-letters!"})", "device"},
                                         {R"({"mtu": 100})", "mtu"},
                                         {R"({"route-address": ["10.0.0.0/33"]})", "route-address"},
                                         {R"({"route-exclude-address": [7]})", "route-exclude-address"},
                                         {R"({"exclude-src-port": [70000]})", "exclude-src-port"},
                                         {R"({"include-uid": "1000"})", "include-uid"},
                                         {R"({"auto-route": "yes"})", "auto-route"},
                                         {R"({"inet4-address": "172.19.0.1/31"})", "inet4-address"},
                                         {R"({"inet6-address": "fd00::1/127"})", "inet6-address"},
                                         {R"({"inet6-address": "10.0.0.1/30"})", "inet6-address"},
                                         {R"({"mtu": 1000})", "mtu"},  // too small for IPv6, which is on by default
                                         {R"({"iproute2-table-index": 254})", "iproute2-table-index"},
                                         {R"({"dns-hijack": ["any:53", "dns.google:53"]})", "dns-hijack"}}) {
    // A failure noted by ADD_FAILURE doesn't end the loop, so the remaining rows are still tried.
    // Only ConfigError is caught: another exception fails the test.
    try {
      readTunConfig(Json::parse(c.json));
      ADD_FAILURE() << c.json << " was taken";
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
}

// "dns-hijack" entries are read with the section: a bad one is refused there, naming itself.
TEST(TunConfigRead, DnsHijackEntriesAreReadWhenTheSectionIs) {
  const auto address = [](const char* text) { return std::optional(boost::asio::ip::make_address(text)); };
  struct Good {
    const char* entry;
    DnsHijack read;
  };
  for (const Good& g : std::vector<Good>{{"any:53", {}},
                                         {"0.0.0.0:5353", {std::nullopt, 5353, true, true}},
                                         {"8.8.8.8", {address("8.8.8.8"), 53, true, true}},
                                         {"udp://1.1.1.1:53", {address("1.1.1.1"), 53, true, false}},
                                         {"tcp://any:853", {std::nullopt, 853, false, true}},
                                         {"[2001:db8::1]:54", {address("2001:db8::1"), 54, true, true}},
                                         {"2001:db8::1", {address("2001:db8::1"), 53, true, true}},
                                         {"tcp://[::]:53", {std::nullopt, 53, false, true}}})
    EXPECT_EQ(parseDnsHijack(g.entry), g.read) << g.entry;
  // Ports must be numbers from 1 to 65535, and a colon must have one after it. A host name is
  // refused, as are an unclosed bracket, other text after a bracket, and an entry with nothing
  // after its scheme.
  for (const char* bad : {"any:0", "any:65536", "any:dns", "8.8.8.8:", "dns.google:53", "[::1:53", "[::1]x53", "udp://", "1.2.3.4.5:53"}) {
    try {
      parseDnsHijack(bad);
      ADD_FAILURE() << bad << " was taken";
    } catch (const ConfigError& e) {
      // The quotes are part of the search, so the message must hold the entry whole and not just a
      // piece of it.
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + bad + "\""), std::string::npos) << e.what();
    }
  }
}

TEST(TunConfigRead, TheProfileCarriesItAndTheUpdateChangesOnlyItsFourKeys) {
  Config config = parseConfig("tun:\n  enable: true\n  device: ovx\n  auto-route: false\n  mtu: 1400\n  dns-hijack: [any:53]\n");
  EXPECT_TRUE(config.tun.enable);
  EXPECT_EQ(config.tun.device, "ovx");
  EXPECT_EQ(config.tun.mtu, 1400);
  // The update doesn't mention mtu, so the 1400 from the profile must outlast it.
  applyTunUpdate(config.tun, Json::parse(R"({"enable": false, "device": "OstrelVeltra", "stack": "mips", "auto-route": true})"));
  EXPECT_FALSE(config.tun.enable);
  EXPECT_EQ(config.tun.device, "OstrelVeltra");
  EXPECT_TRUE(config.tun.autoRoute);
  EXPECT_EQ(config.tun.mtu, 1400);
  EXPECT_THROW(applyTunUpdate(config.tun, Json::parse(R"({"stack": "other"})")), ConfigError);
}

// The rules as text, in order.
std::vector<std::string> rulesOf(const RoutePlan& plan) {
  std::vector<std::string> out;
  for (const auto& r : plan.rules) out.push_back(describe(r));
  return out;
}

// The routes as text in the plan's order, so that a test can compare the whole list at once and a
// mismatch is readable.
std::vector<std::string> routesOf(const RoutePlan& plan) {
  std::vector<std::string> out;
  for (const auto& r : plan.routes) out.push_back(describe(r));
  return out;
}

TEST(TunAutoRoute, PlansBypassesAheadOfTheDeviceTable) {
  TunConfig c;
  c.device = "ov0";
  // 7 is the device's interface index, which the routes show as "dev #7".
  RoutePlan plain = planRoutes(c, 7);
  EXPECT_EQ(routesOf(plain), (std::vector<std::string>{"0.0.0.0/0 dev #7 table 2022", "::/0 dev #7 table 2022"}));
  // The kernel tries lower priorities first, so the 9000 rules pass before 9001 sends the rest to
  // table 2022. Marked packets and those coming from the device use the main table, 254. The
  // suppress rule takes a route from there too unless its prefix length is 0: local networks are
  // still reached directly, and the default route is passed over.
  EXPECT_EQ(rulesOf(plain), (std::vector<std::string>{"IPv4 9000: fwmark 8227 lookup 254", "IPv6 9000: fwmark 8227 lookup 254",
                                                       "IPv4 9000: iif ov0 lookup 254", "IPv6 9000: iif ov0 lookup 254",
                                                       "IPv4 9000: lookup 254 suppress_prefixlength 0",
                                                       "IPv6 9000: lookup 254 suppress_prefixlength 0", "IPv4 9001: lookup 2022",
                                                       "IPv6 9001: lookup 2022"}));
  // A device without an IPv6 address leaves IPv6 alone, and with strict routing refuses it.
  TunConfig four = c;
  four.inet6Address.clear();
  four.routeAddress = {"10.0.0.0/8", "fd00::/8"};
  // With no IPv6 address on the device the route fd00::/8 is dropped without an error, though it
  // was asked for.
  EXPECT_EQ(routesOf(planRoutes(four, 7)), (std::vector<std::string>{"10.0.0.0/8 dev #7 table 2022"}));
  EXPECT_EQ(rulesOf(planRoutes(four, 7)), (std::vector<std::string>{"IPv4 9000: fwmark 8227 lookup 254", "IPv4 9000: iif ov0 lookup 254",
                                                                     "IPv4 9000: lookup 254 suppress_prefixlength 0", "IPv4 9001: lookup 2022"}));
  four.strictRoute = true;
  EXPECT_EQ(routesOf(planRoutes(four, 7)), (std::vector<std::string>{"10.0.0.0/8 dev #7 table 2022", "unreachable ::/0 table 2022"}));

  // The IPv6 address was cleared only in the copy, so c still plans for both families from here
  // on.
  c.strictRoute = true;
  c.routeAddress = {"10.0.0.0/8", "fd00::/8"};
  c.routeExcludeAddress = {"10.1.0.0/16", "fd00:1::/32"};
  c.excludeUid = {1000};
  c.excludeSrcPort = {5000};
  c.excludeDstPort = {22};
  c.excludeInterface = {"eth1"};
  c.includeInterface = {"veth0"};
  const RoutePlan strict = planRoutes(c, 7);
  EXPECT_EQ(routesOf(strict), (std::vector<std::string>{"10.0.0.0/8 dev #7 table 2022", "fd00::/8 dev #7 table 2022",
                                                        "throw 10.1.0.0/16 table 2022", "throw fd00:1::/32 table 2022"}));
  const std::vector<std::string> rules = rulesOf(strict);
  // Exclusions go to the main table at 9000, ahead of the inclusions at 9001, so an excluded
  // packet never gets as far as the device's table. A single uid is written as a range of one,
  // 1000-1000.
  for (const char* expected : {"IPv4 9000: fwmark 8227 lookup 254", "IPv6 9000: fwmark 8227 lookup 254", "IPv4 9000: iif eth1 lookup 254",
                               "IPv4 9000: uidrange 1000-1000 lookup 254", "IPv4 9000: sport 5000 lookup 254",
                               "IPv4 9000: dport 22 lookup 254", "IPv4 9001: iif veth0 lookup 2022", "IPv6 9001: iif veth0 lookup 2022"})
    EXPECT_NE(std::find(rules.begin(), rules.end(), expected), rules.end()) << expected;
  // Strict: nothing lets the main table's own routes win, and with an include list there is no catch-all.
  for (const auto& r : rules) {
    EXPECT_EQ(r.find("suppress"), std::string::npos) << r;
    // The whole text is compared, so the rule limited to veth0 passes and only one without a
    // condition fails.
    EXPECT_NE(r, "IPv4 9001: lookup 2022");
  }
  // The state file's form gives the same plan back.
  const RoutePlan back = planFromJson(toJson(strict));
  // Compared as rules and routes, not through their text, so the fields themselves must survive
  // the way through JSON.
  EXPECT_EQ(back.rules, strict.rules);
  EXPECT_EQ(back.routes, strict.routes);
}

}  // namespace
