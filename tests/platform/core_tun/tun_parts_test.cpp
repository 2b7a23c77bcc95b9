// The TUN mode's parts that need no device: packet rewriting and the packets it builds, the
// "tun" section as read, and the routes and rules auto-route plans.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "platform/core/lib/config.h"
#include "platform/core/lib/tun/auto_route.h"
#include "platform/core/lib/tun/packet.h"
#include "platform/core/lib/tun/tun_config.h"

namespace {

using namespace ovplat::core;
using namespace ovplat::core::tun;

uint32_t ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return ntohl(a.s_addr);
}

// A TCP or UDP packet with correct checksums, built the slow way.
std::vector<uint8_t> transportPacket(uint8_t protocol, const FourTuple& t, const std::string& payload, bool udpChecksum = true) {
  const size_t l4 = (protocol == kTcp ? 20 : 8) + payload.size();
  std::vector<uint8_t> p(20 + l4, 0);
  p[0] = 0x45;
  p[2] = uint8_t(p.size() >> 8), p[3] = uint8_t(p.size());
  p[8] = 64, p[9] = protocol;
  for (int i = 0; i < 4; ++i) p[12 + i] = uint8_t(t.src >> (24 - 8 * i)), p[16 + i] = uint8_t(t.dst >> (24 - 8 * i));
  uint8_t* h = p.data() + 20;
  h[0] = uint8_t(t.sport >> 8), h[1] = uint8_t(t.sport), h[2] = uint8_t(t.dport >> 8), h[3] = uint8_t(t.dport);
  if (protocol == kTcp) {
    h[12] = 0x50, h[13] = kTcpSyn;
    std::copy(payload.begin(), payload.end(), h + 20);
  } else {
    h[4] = uint8_t(l4 >> 8), h[5] = uint8_t(l4);
    std::copy(payload.begin(), payload.end(), h + 8);
  }
  const uint16_t ipSum = uint16_t(~foldSum(sumBytes(p.data(), 20)));
  p[10] = uint8_t(ipSum >> 8), p[11] = uint8_t(ipSum);
  if (protocol == kUdp && !udpChecksum) return p;
  const uint32_t pseudo = (t.src >> 16) + (t.src & 0xffff) + (t.dst >> 16) + (t.dst & 0xffff) + protocol + uint32_t(l4);
  const uint16_t sum = uint16_t(~foldSum(sumBytes(h, l4, pseudo)));
  const size_t at = protocol == kTcp ? 16 : 6;
  h[at] = uint8_t(sum >> 8), h[at + 1] = uint8_t(sum);
  return p;
}

// Whether the IP header and the transport checksum (with its pseudo-header) check out.
bool checksumsHold(const uint8_t* p, size_t size) {
  if (foldSum(sumBytes(p, 20)) != 0xffff) return false;
  const uint32_t src = uint32_t(p[12]) << 24 | p[13] << 16 | p[14] << 8 | p[15];
  const uint32_t dst = uint32_t(p[16]) << 24 | p[17] << 16 | p[18] << 8 | p[19];
  const uint32_t pseudo = (src >> 16) + (src & 0xffff) + (dst >> 16) + (dst & 0xffff) + p[9] + uint32_t(size - 20);
  if (p[9] == kUdp && p[26] == 0 && p[27] == 0) return true;
  if (p[9] == kIcmp) return foldSum(sumBytes(p + 20, size - 20)) == 0xffff;
  return foldSum(sumBytes(p + 20, size - 20, pseudo)) == 0xffff;
}

TEST(TunPacket, RewritesKeepChecksumsRight) {
  struct Case {
    const char* name;
    uint8_t protocol;
    std::string payload;
    bool udpChecksum;
  };
  const FourTuple from{ip("10.201.1.2"), ip("93.184.216.34"), 40000, 443};
  const FourTuple to{ip("172.19.0.2"), ip("172.19.0.1"), 1024, 39999};
  for (const auto& c : std::vector<Case>{{"TCP SYN", kTcp, "", true},
                                         {"TCP with odd payload", kTcp, "abcde", true},
                                         {"UDP", kUdp, "hello", true},
                                         {"UDP without checksum", kUdp, "hello", false}}) {
    auto packet = transportPacket(c.protocol, from, c.payload, c.udpChecksum);
    auto view = parseIpv4(packet.data(), packet.size());
    ASSERT_TRUE(view) << c.name;
    EXPECT_EQ(view->tuple, from) << c.name;
    rewrite(*view, to);
    auto again = parseIpv4(packet.data(), packet.size());
    ASSERT_TRUE(again) << c.name;
    EXPECT_EQ(again->tuple, to) << c.name;
    EXPECT_TRUE(checksumsHold(packet.data(), packet.size())) << c.name;
    if (!c.udpChecksum) {
      EXPECT_EQ(packet[26] | packet[27], 0) << c.name << ": no checksum stays none";
    }
    // And back: the bytes are what they were.
    rewrite(*again, from);
    EXPECT_EQ(packet, transportPacket(c.protocol, from, c.payload, c.udpChecksum)) << c.name;
  }
}

TEST(TunPacket, AnOffloadedChecksumKeepsOnlyThePseudoHeadersSum) {
  // As the kernel hands a segment on for the device to finish: the field holds the folded sum
  // of the pseudo-header (addresses, protocol, length), not inverted, and no port in it.
  const auto pseudo = [](const FourTuple& t, size_t length) {
    return foldSum((t.src >> 16) + (t.src & 0xffff) + (t.dst >> 16) + (t.dst & 0xffff) + kTcp + uint32_t(length));
  };
  const FourTuple from{ip("10.201.1.2"), ip("93.184.216.34"), 40000, 443};
  const FourTuple to{ip("172.19.0.2"), ip("172.19.0.1"), 1024, 39999};
  auto packet = transportPacket(kTcp, from, std::string(3000, 'd'));
  const size_t length = packet.size() - 20;
  packet[36] = uint8_t(pseudo(from, length) >> 8), packet[37] = uint8_t(pseudo(from, length));
  auto view = parseIpv4(packet.data(), packet.size());
  ASSERT_TRUE(view);
  rewrite(*view, to, true);
  EXPECT_EQ(uint16_t(packet[36] << 8 | packet[37]), pseudo(to, length));
  EXPECT_EQ(foldSum(sumBytes(packet.data(), 20)), 0xffff) << "the IP header's own sum is whole";
  EXPECT_EQ(parseIpv4(packet.data(), packet.size())->tuple, to);
}

TEST(TunPacket, ReadsOnlyWholeFirstFragmentsOfIpv4) {
  auto good = transportPacket(kTcp, {1, 2, 3, 4}, "xy");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool readable;
  };
  auto ipv6 = good;
  ipv6[0] = 0x60;
  auto shortLength = good;
  shortLength.resize(30);
  auto badHeader = good;
  badHeader[0] = 0x44;  // a header of 16 bytes
  auto shortTcp = transportPacket(kUdp, {1, 2, 3, 4}, "");
  shortTcp[9] = kTcp;  // 8 bytes after the header: no whole TCP header
  for (const auto& c : std::vector<Case>{{"whole", good, true},
                                         {"IPv6", ipv6, false},
                                         {"cut short", shortLength, false},
                                         {"header under 20 bytes", badHeader, false},
                                         {"TCP header cut", shortTcp, false}}) {
    auto bytes = c.bytes;
    EXPECT_EQ(parseIpv4(bytes.data(), bytes.size()).has_value(), c.readable) << c.name;
  }
  auto later = good;
  later[7] = 0x10;  // offset 16 bytes: a later fragment, no ports in it
  const auto v = parseIpv4(later.data(), later.size());
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->fragment);
  EXPECT_EQ(v->tuple.sport, 0);
}

TEST(TunPacket, BuildsUdpAnswersAndEchoReplies) {
  const FourTuple t{ip("8.8.8.8"), ip("10.201.1.2"), 53, 5353};
  std::string built = udpPacket(t, "answer!");
  auto* p = reinterpret_cast<uint8_t*>(built.data());
  auto v = parseIpv4(p, built.size());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->tuple, t);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v->l4()) + 8, v->l4Size() - 8), "answer!");
  EXPECT_TRUE(checksumsHold(p, built.size()));

  // An echo request (type 8, id 7, sequence 1, payload "ping") becomes its reply.
  std::vector<uint8_t> echo = transportPacket(kUdp, {ip("10.201.1.2"), ip("203.0.113.9"), 0, 0}, "");
  echo[9] = kIcmp;
  std::fill(echo.begin() + 20, echo.end(), 0);
  echo[20] = 8;
  echo[25] = 7, echo[27] = 1;
  const std::string payload = "ping";
  echo.insert(echo.end(), payload.begin(), payload.end());
  echo[3] = uint8_t(echo.size());
  echo[10] = echo[11] = 0;
  uint16_t s = uint16_t(~foldSum(sumBytes(echo.data(), 20)));
  echo[10] = uint8_t(s >> 8), echo[11] = uint8_t(s);
  s = uint16_t(~foldSum(sumBytes(echo.data() + 20, echo.size() - 20)));
  echo[22] = uint8_t(s >> 8), echo[23] = uint8_t(s);
  auto request = parseIpv4(echo.data(), echo.size());
  ASSERT_TRUE(request);
  ASSERT_TRUE(turnIntoEchoReply(*request));
  EXPECT_EQ(echo[20], 0);
  EXPECT_EQ(request->tuple.src, ip("203.0.113.9"));
  EXPECT_EQ(request->tuple.dst, ip("10.201.1.2"));
  EXPECT_TRUE(checksumsHold(echo.data(), echo.size()));
  // A reply is not answered again.
  EXPECT_FALSE(turnIntoEchoReply(*request));
}

TEST(TunConfigRead, ReadsTheSectionAndRefusesWrongValuesByKey) {
  const TunConfig c = readTunConfig(Json::parse(R"({"enable": true, "device": "ov0", "stack": "system", "mtu": 1500.9,
      "auto-route": true, "strict-route": true, "route-address": ["10.0.0.0/8"], "route-exclude-address": ["10.1.0.0/16"],
      "dns-hijack": ["udp://8.8.8.8:53"], "exclude-uid": [1000], "exclude-dst-port": [22], "udp-timeout": 60})"));
  EXPECT_TRUE(c.enable);
  EXPECT_EQ(c.device, "ov0");
  EXPECT_EQ(c.mtu, 1500);
  ASSERT_EQ(c.dnsHijack.size(), 1u);
  EXPECT_EQ(c.dnsHijack[0], (DnsHijack{boost::asio::ip::make_address("8.8.8.8"), 53, true, false}));
  EXPECT_EQ(c.excludeUid, std::vector<uint32_t>{1000});
  EXPECT_EQ(c.udpTimeout, 60);
  EXPECT_EQ(readTunConfig(Json::parse(R"({"enable": true})")).dnsHijack, std::vector<DnsHijack>{DnsHijack{}});

  struct Case {
    const char* json;
    const char* named;
  };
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
                                         {R"({"iproute2-table-index": 254})", "iproute2-table-index"},
                                         {R"({"dns-hijack": ["any:53", "dns.google:53"]})", "dns-hijack"}}) {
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
  for (const char* bad : {"any:0", "any:65536", "any:dns", "8.8.8.8:", "dns.google:53", "[::1:53", "[::1]x53", "udp://", "1.2.3.4.5:53"}) {
    try {
      parseDnsHijack(bad);
      ADD_FAILURE() << bad << " was taken";
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + bad + "\""), std::string::npos) << e.what();
    }
  }
}

TEST(TunConfigRead, TheProfileCarriesItAndTheUpdateChangesOnlyItsFourKeys) {
  Config config = parseConfig("tun:\n  enable: true\n  device: ovx\n  auto-route: false\n  mtu: 1400\n  dns-hijack: [any:53]\n");
  EXPECT_TRUE(config.tun.enable);
  EXPECT_EQ(config.tun.device, "ovx");
  EXPECT_EQ(config.tun.mtu, 1400);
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

std::vector<std::string> routesOf(const RoutePlan& plan) {
  std::vector<std::string> out;
  for (const auto& r : plan.routes) out.push_back(describe(r));
  return out;
}

TEST(TunAutoRoute, PlansBypassesAheadOfTheDeviceTable) {
  TunConfig c;
  c.device = "ov0";
  RoutePlan plain = planRoutes(c, 7);
  EXPECT_EQ(routesOf(plain), (std::vector<std::string>{"0.0.0.0/0 dev #7 table 2022"}));
  EXPECT_EQ(rulesOf(plain), (std::vector<std::string>{"IPv4 9000: fwmark 8227 lookup 254", "IPv4 9000: iif ov0 lookup 254",
                                                       "IPv4 9000: lookup 254 suppress_prefixlength 0", "IPv4 9001: lookup 2022"}));

  c.strictRoute = true;
  c.routeAddress = {"10.0.0.0/8", "fd00::/8"};
  c.routeExcludeAddress = {"10.1.0.0/16"};
  c.excludeUid = {1000};
  c.excludeSrcPort = {5000};
  c.excludeDstPort = {22};
  c.excludeInterface = {"eth1"};
  c.includeInterface = {"veth0"};
  const RoutePlan strict = planRoutes(c, 7);
  EXPECT_EQ(routesOf(strict), (std::vector<std::string>{"10.0.0.0/8 dev #7 table 2022", "throw 10.1.0.0/16 table 2022",
                                                        "unreachable ::/0 table 2022"}));
  const std::vector<std::string> rules = rulesOf(strict);
  for (const char* expected : {"IPv4 9000: fwmark 8227 lookup 254", "IPv6 9000: fwmark 8227 lookup 254", "IPv4 9000: iif eth1 lookup 254",
                               "IPv4 9000: uidrange 1000-1000 lookup 254", "IPv4 9000: sport 5000 lookup 254",
                               "IPv4 9000: dport 22 lookup 254", "IPv4 9001: iif veth0 lookup 2022", "IPv6 9001: iif veth0 lookup 2022"})
    EXPECT_NE(std::find(rules.begin(), rules.end(), expected), rules.end()) << expected;
  // Strict: nothing lets the main table's own routes win, and with an include list there is no catch-all.
  for (const auto& r : rules) {
    EXPECT_EQ(r.find("suppress"), std::string::npos) << r;
    EXPECT_NE(r, "IPv4 9001: lookup 2022");
  }
  // The state file's form gives the same plan back.
  const RoutePlan back = planFromJson(toJson(strict));
  EXPECT_EQ(back.rules, strict.rules);
  EXPECT_EQ(back.routes, strict.routes);
}

}  // namespace
