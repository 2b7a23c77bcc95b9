// Datagrams through VMess and VLESS (v2ray as the server): a UDP echo and a DNS query through
// a SOCKS5 association on the mixed port, each destination its own "udp" flow naming its chain;
// a chain whose last hop carries UDP; what cannot carry UDP says why.

#include <gtest/gtest.h>

#include "dns_fixture.h"
#include "platform/core/lib/outbound/udp_outbound.h"
#include "v2ray_fixture.h"

namespace ovcoretest {
namespace {

// Ports are compared as text because the listing holds destinationPort as a string. The first
// match wins, and a null Json means no flow, which the caller has to check before indexing.
Json flowTo(const Json& list, uint16_t port) {
  for (const auto& c : list["connections"])
    if (c["metadata"]["destinationPort"] == std::to_string(port)) return c;
  return nullptr;
}

std::string dnsQuery(const std::string& name) {
  // The explicit length 12 keeps the zero bytes that would otherwise end the literal after its
  // third byte. The header holds id 0x1234, the recursion-desired flag and a question count of
  // one.
  std::string q = std::string("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
  size_t from = 0;
  // Each label goes out as a length byte and its text. For "v2.test" the first pass finds the dot
  // at 2 and writes 2, "v2"; the second finds none, so min gives 7 and it writes 4, "test"; from
  // is then 8, past the size of 7, and the loop ends.
  while (from <= name.size()) {
    const size_t dot = std::min(name.find('.', from), name.size());
    q += char(dot - from);
    q += name.substr(from, dot - from);
    from = dot + 1;
  }
  // A zero byte closes the name, then come type A and class IN, each a 16-bit 1. The length is
  // explicit again because of the zeros.
  q += std::string("\x00\x00\x01\x00\x01", 5);
  return q;
}

// An echo and a DNS query through the association; both flows listed as "udp" with `chains`.
void expectUdpThrough(CoreTest& t, const std::vector<std::string>& chains) {
  UdpEcho echo;
  TinyDns dns({{"v2.test", "10.1.2.3"}});
  UdpAssociationClient client(t.port);
  // A reply is compared whole, SOCKS5 UDP header included, so it must name the echo port as its
  // source as well as return the payload.
  ASSERT_TRUE(client.roundTrip(echo.port(), "echo me", udpHeader(echo.port()) + "echo me"));
  const std::string big(1400, 'b');  // an MTU-sized datagram is carried whole
  ASSERT_TRUE(client.roundTrip(echo.port(), big, udpHeader(echo.port()) + big));
  std::string answer;
  // Datagrams can be lost, so the query is sent again while nothing has come back, up to 20 times.
  // Repeats carry the same id, so a late answer to an earlier one still passes the checks.
  for (int i = 0; i < 20 && answer.empty(); ++i) {
    client.send(dns.port(), dnsQuery("v2.test"));
    answer = client.receive();
  }
  // 12 is the size of a DNS header. This has to be a fatal check, since the substr below throws
  // when the answer is shorter than its SOCKS5 header.
  ASSERT_GT(answer.size(), udpHeader(dns.port()).size() + 12);
  EXPECT_EQ(answer.compare(0, udpHeader(dns.port()).size(), udpHeader(dns.port())), 0);
  const std::string message = answer.substr(udpHeader(dns.port()).size());
  EXPECT_EQ(message.substr(0, 2), "\x12\x34");
  EXPECT_NE(message.find(std::string("\x0a\x01\x02\x03", 4)), std::string::npos);
  // Listed while the association is still open, so both flows should be present with their
  // counters.
  const Json list = t.pipe.result("connection.list");
  for (const uint16_t port : {echo.port(), dns.port()}) {
    const Json flow = flowTo(list, port);
    ASSERT_FALSE(flow.is_null()) << list;
    EXPECT_EQ(flow["metadata"]["network"], "udp");
    // The order matters: the hop nearest the destination comes first and the group last, as in
    // {"b", "a", "up"}.
    EXPECT_EQ(flow["chains"], Json(chains));
    EXPECT_GT(flow["download"].get<int>(), 0);
  }
  // Ending the client and waiting for its flows to go lets a test call this helper repeatedly on
  // one core without finding flows of the previous round.
  client.end();
  t.waitUntilNoConnections();
}

// Only UDP has a way out, through whatever the profile calls "up"; the rest is rejected. A profile
// using these rules must define a proxy or group of that name.
const std::string kUdpRules = "rules:\n  - NETWORK,udp,up\n  - MATCH,REJECT\n";

// `fields` is pasted into the proxy's YAML braces after "udp: true", so it is either empty or
// starts with a comma.
struct UdpCase {
  const char* name;
  V2Inbound inbound;
  std::string fields;
};

V2Inbound inboundOf(std::string protocol, std::string network = "tcp", std::string path = "/") {
  V2Inbound in;
  in.protocol = std::move(protocol);
  in.network = std::move(network);
  in.path = std::move(path);
  return in;
}

class V2rayUdpTest : public CoreTest, public ::testing::WithParamInterface<UdpCase> {};

TEST_P(V2rayUdpTest, CarriesEchoAndDns) {
  const V2Inbound& in = GetParam().inbound;
  const uint16_t serverPort = freePort();
  Process server = startV2ray(dir, serverPort, in);
  // The uuid comes from the same V2Inbound the server was started with, so both ends agree on the
  // user.
  setup("proxies:\n  - {name: up, type: " + in.protocol + ", server: 127.0.0.1, port: " + std::to_string(serverPort) + ", uuid: " + in.uuid +
        ", udp: true" + GetParam().fields + "}\n" + kUdpRules);
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["up"]["udp"], true);
  expectUdpThrough(*this, {"up"});
}

// What an inbound sets must be matched in `fields`: the WebSocket case gives path /u on both
// sides. The names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Kinds, V2rayUdpTest,
                         ::testing::Values(UdpCase{"VmessAes", inboundOf("vmess"), ", cipher: aes-128-gcm"},
                                           UdpCase{"VmessChacha", inboundOf("vmess"), ", cipher: chacha20-poly1305"},
                                           UdpCase{"VmessNone", inboundOf("vmess"), ", cipher: none"},
                                           UdpCase{"Vless", inboundOf("vless"), ""},
                                           UdpCase{"VlessWs", inboundOf("vless", "ws", "/u"), ", network: ws, ws-opts: {path: /u}"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The last hop's UDP inside its TCP stream, which runs through the hop before it.
TEST_F(CoreTest, UdpGoesThroughAChainsLastHop) {
  const uint16_t firstPort = freePort(), lastPort = freePort();
  Process first = startV2ray(dir, firstPort, inboundOf("vmess"));
  Process last = startV2ray(dir, lastPort, inboundOf("vless"));
  const std::string uuid = ", uuid: " + V2Inbound().uuid;
  // Only b has "udp: true"; a is left without it, because it carries just b's TCP stream.
  setup("proxies:\n  - {name: a, type: vmess, server: 127.0.0.1, port: " + std::to_string(firstPort) + uuid + ", cipher: auto}\n"
        "  - {name: b, type: vless, server: 127.0.0.1, port: " + std::to_string(lastPort) + uuid + ", udp: true}\n"
        "proxy-groups:\n  - {name: up, type: relay, proxies: [a, b]}\n" + kUdpRules);
  expectUdpThrough(*this, {"b", "a", "up"});
}

// The upstreams that carried UDP before VMess and VLESS: a DNS query and an echo through each.
TEST_F(CoreTest, DnsAndEchoGoThroughEveryOtherUpstreamThatCarriesUdp) {
  const uint16_t socksPort = freePort(), ssPort = freePort(), trojanPort = freePort();
  Process socks = startDante(socksPort, dir);
  Process ss = startSsServer(ssPort, "aes-128-gcm", "udp pass", true);
  const auto certificate = makeCertificate(dir, "trojan.test");
  Process trojan = startTrojan(trojanPort, dir, "udp pass", certificate, sink.port());
  const std::string profile =
      "proxies:\n  - {name: s, type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) + ", udp: true}\n"
      "  - {name: ss, type: ss, server: 127.0.0.1, port: " + std::to_string(ssPort) + ", cipher: aes-128-gcm, password: 'udp pass', udp: true}\n"
      "  - {name: tj, type: trojan, server: 127.0.0.1, port: " + std::to_string(trojanPort) +
      ", password: 'udp pass', sni: trojan.test, skip-cert-verify: true, udp: true}\n"
      "proxy-groups:\n  - {name: up, type: select, proxies: [s, ss, tj]}\n" + kUdpRules;
  setup(profile);
  for (const char* name : {"s", "ss", "tj"}) {
    SCOPED_TRACE(name);
    // The group is switched on the running core instead of loading a new profile. The previous
    // round has waited for its connections to end, so the flows listed next belong to this choice.
    pipe.result("proxy.select", {{"group-name", "up"}, {"proxy-name", name}});
    expectUdpThrough(*this, {name, "up"});
  }
}

TEST(V2rayUdpRefusal, SaysWhyDatagramsCannotGo) {
  struct Case {
    std::string line, reason;
  };
  // The brace stays open so that each case can append its own fields and close it. No server is
  // started; only the parsed configuration is examined.
  const std::string head = "{name: p, type: vmess, server: 127.0.0.1, port: 1, uuid: b831381d-6324-4d53-ad4f-8cda48b30811";
  // The first case leaves udp out and is refused for that alone. The others turn it on, so the
  // refusal must come from the encoding, and "xudp: true" must give the same text as
  // "packet-encoding: xudp".
  const Case cases[] = {
      {head + "}", "proxy p does not carry UDP (its \"udp\" is off)"},
      {head + ", udp: true, packet-encoding: xudp}", "packet-encoding \"xudp\" of proxy p is not spoken; only the plain one (one destination per connection)"},
      {head + ", udp: true, xudp: true}", "packet-encoding \"xudp\" of proxy p is not spoken; only the plain one (one destination per connection)"},
      {head + ", udp: true, packet-encoding: packetaddr}",
       "packet-encoding \"packetaddr\" of proxy p is not spoken; only the plain one (one destination per connection)"},
  };
  for (const Case& c : cases) {
    const auto config = ovplat::core::parseConfig("proxies:\n  - " + c.line + "\n");
    std::string reason;
    EXPECT_FALSE(ovplat::core::carriesUdp(config.proxies.at(0), &reason)) << c.line;
    EXPECT_EQ(reason, c.reason);
  }
}

}  // namespace
}  // namespace ovcoretest
