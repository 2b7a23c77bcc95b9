// SOCKS5 UDP associations on the mixed port carried through upstreams that speak UDP: a SOCKS5
// server's own association (dante), Shadowsocks' UDP relay (ss-server -u) and Trojan's UDP
// framing (trojan), each against a loopback UDP echo; each destination is its own flow in the
// connection list.

#include <gtest/gtest.h>

#include <unistd.h>

#include "core_fixture.h"
#include "platform/core/lib/outbound/outbound.h"
#include "ss2022_server.h"

namespace ovcoretest {
namespace {

Json flowTo(const Json& list, uint16_t port) {
  for (const auto& c : list["connections"])
    if (c["metadata"]["destinationPort"] == std::to_string(port)) return c;
  return nullptr;
}

// Two destinations through one association with `proxy`: both answered, each listed as its own
// UDP flow with its route and counts; all end with the association.
void expectUdpThrough(CoreTest& t, const std::string& proxy) {
  UdpEcho first, second;
  UdpAssociationClient client(t.port);
  ASSERT_TRUE(client.roundTrip(first.port(), "one", udpHeader(first.port()) + "one"));
  ASSERT_TRUE(client.roundTrip(second.port(), "second", udpHeader(second.port()) + "second"));
  const Json list = t.pipe.result("connection.list");
  const Json a = flowTo(list, first.port()), b = flowTo(list, second.port());
  ASSERT_FALSE(a.is_null()) << list;
  ASSERT_FALSE(b.is_null()) << list;
  EXPECT_NE(a["id"], b["id"]);
  for (const auto& [flow, size] : {std::pair{a, 3}, std::pair{b, 6}}) {
    EXPECT_EQ(flow["metadata"]["network"], "udp");
    EXPECT_EQ(flow["metadata"]["type"], "Socks5");
    EXPECT_EQ(flow["chains"], Json::array({proxy}));
    EXPECT_EQ(flow["rule"], "NETWORK");
    // Lost datagrams were sent again: whole multiples, at least one each way.
    EXPECT_GE(flow["upload"].get<int>(), size);
    EXPECT_EQ(flow["upload"].get<int>() % size, 0);
    EXPECT_GE(flow["download"].get<int>(), size);
  }
  EXPECT_EQ(list["connections"].size(), 2u) << "the control connection is no flow of its own";
  const Json total = t.pipe.result("traffic.total", {{"only-proxy", true}});
  EXPECT_GE(total["up"].get<int>(), 9);
  client.end();
  t.waitUntilNoConnections();
}

const std::string kUdpRules = "rules:\n  - NETWORK,udp,up\n  - MATCH,REJECT\n";

TEST_F(CoreTest, UdpGoesThroughASocks5UpstreamsOwnAssociation) {
  const uint16_t socksPort = freePort();
  Process server = startDante(socksPort, dir);
  setup("proxies:\n  - {name: up, type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) + ", udp: true}\n" + kUdpRules);
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["up"]["udp"], true);
  expectUdpThrough(*this, "up");
}

TEST_F(CoreTest, UdpGoesThroughShadowsocksUdpRelay) {
  const uint16_t ssPort = freePort();
  Process server = startSsServer(ssPort, "chacha20-ietf-poly1305", "udp pass", true);
  setup("proxies:\n  - {name: up, type: ss, server: 127.0.0.1, port: " + std::to_string(ssPort) +
        ", cipher: chacha20-ietf-poly1305, password: 'udp pass', udp: true}\n" + kUdpRules);
  expectUdpThrough(*this, "up");
}

class Shadowsocks2022UdpTest : public CoreTest, public ::testing::WithParamInterface<std::pair<const char*, size_t>> {
public:
  Ss2022ServerOptions options() const { return {GetParam().first, std::string(GetParam().second, 'u')}; }
  void setupThrough(const Ss2022Server& server) {
    setup("proxies:\n  - {name: up, type: ss, server: 127.0.0.1, port: " + std::to_string(server.port()) + ", cipher: " +
          GetParam().first + ", password: '" + ovplat::core::base64Encode(std::string(GetParam().second, 'u')) + "', udp: true}\n" +
          kUdpRules);
  }
};

TEST_P(Shadowsocks2022UdpTest, CarriesDatagrams) {
  Ss2022Server server(options());
  setupThrough(server);
  expectUdpThrough(*this, "up");
  EXPECT_GE(server.udpAccepted(), 2);
}

// The server sends each answer after a copy with a stale timestamp, and again with the same
// packet id, then a last datagram "end:": the client passes on the answer and "end:" only.
TEST_P(Shadowsocks2022UdpTest, ReplayedAndStaleDatagramsAreDropped) {
  Ss2022ServerOptions o = options();
  o.udpDuplicates = true;
  o.udpStaleCopies = true;
  Ss2022Server server(o);
  setupThrough(server);
  UdpEcho echo;
  UdpAssociationClient client(port);
  const std::string header = udpHeader(echo.port());
  std::vector<std::string> received;
  // Datagrams may be lost: send again after a pause until an "end:" comes.
  for (int attempt = 0; attempt < 80 && (received.empty() || received.back() != header + "end:ping"); ++attempt) {
    client.send(echo.port(), "ping");
    for (std::string d = client.receive(); !d.empty(); d = client.receive()) {
      received.push_back(d);
      if (d == header + "end:ping") break;
    }
  }
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), header + "end:ping");
  // Each answer passed once, right before its "end:"; no stale copy passed.
  for (size_t i = 0; i < received.size(); ++i)
    EXPECT_EQ(received[i], header + (i % 2 == 0 ? "ping" : "end:ping")) << i;
}

INSTANTIATE_TEST_SUITE_P(Ciphers, Shadowsocks2022UdpTest,
                         ::testing::Values(std::pair<const char*, size_t>{"2022-blake3-aes-128-gcm", 16},
                                           std::pair<const char*, size_t>{"2022-blake3-aes-256-gcm", 32},
                                           std::pair<const char*, size_t>{"2022-blake3-chacha20-poly1305", 32}));

TEST_F(CoreTest, UdpGoesThroughTrojanInsideItsTls) {
  const uint16_t trojanPort = freePort();
  const auto certificate = makeCertificate(dir, "trojan.test");
  Process server = startTrojan(trojanPort, dir, "udp pass", certificate, sink.port());
  setup("proxies:\n  - {name: up, type: trojan, server: 127.0.0.1, port: " + std::to_string(trojanPort) +
        ", password: 'udp pass', sni: trojan.test, skip-cert-verify: true, udp: true}\n" + kUdpRules);
  expectUdpThrough(*this, "up");
}

// Datagrams routed to an upstream that cannot carry them are dropped, never sent direct: a
// proxy whose "udp" is off and a kind that speaks no UDP. A direct datagram sent after them
// comes back only once they were handled.
TEST_F(CoreTest, UdpToAnUpstreamThatCannotCarryItIsDropped) {
  const uint16_t socksPort = freePort(), proxyPort = freePort();
  Process socks = startDante(socksPort, dir);
  Process http = startTinyproxy(proxyPort, dir);
  UdpEcho viaOff, viaHttp, direct;
  setup("proxies:\n  - {name: off, type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) + "}\n"
        "  - {name: web, type: http, server: 127.0.0.1, port: " + std::to_string(proxyPort) + ", udp: true}\n"
        "rules:\n  - DST-PORT," + std::to_string(viaOff.port()) + ",off\n  - DST-PORT," + std::to_string(viaHttp.port()) +
        ",web\n  - MATCH,DIRECT\n");
  const Json proxies = pipe.result("proxy.list")["proxies"];
  EXPECT_EQ(proxies["off"]["udp"], false);
  EXPECT_EQ(proxies["web"]["udp"], false);
  EXPECT_EQ(proxies["DIRECT"]["udp"], true);
  UdpAssociationClient client(port);
  client.send(viaOff.port(), "x");
  client.send(viaHttp.port(), "y");
  ASSERT_TRUE(client.roundTrip(direct.port(), "z", udpHeader(direct.port()) + "z"));
  EXPECT_EQ(viaOff.count(), 0);
  EXPECT_EQ(viaHttp.count(), 0);
  const Json list = pipe.result("connection.list");
  ASSERT_EQ(list["connections"].size(), 1u) << list;
  EXPECT_EQ(list["connections"][0]["chains"], Json::array({"DIRECT"}));
}

// The program closing a flow ends that flow only: the next datagram to it is routed again as a
// new flow, and the association carries on.
TEST_F(CoreTest, ClosingAUdpFlowRoutesItsNextDatagramAfresh) {
  UdpEcho echo;
  setup("rules:\n  - MATCH,DIRECT\n");
  UdpAssociationClient client(port);
  ASSERT_TRUE(client.roundTrip(echo.port(), "a", udpHeader(echo.port()) + "a"));
  const Json before = flowTo(pipe.result("connection.list"), echo.port());
  ASSERT_FALSE(before.is_null());
  pipe.result("connection.close", {{"id", before["id"]}});
  waitUntilNoConnections();
  ASSERT_TRUE(client.roundTrip(echo.port(), "b", udpHeader(echo.port()) + "b"));
  const Json after = flowTo(pipe.result("connection.list"), echo.port());
  ASSERT_FALSE(after.is_null());
  EXPECT_NE(after["id"], before["id"]);
  EXPECT_GE(after["upload"].get<int>(), 1);
}

}  // namespace
}  // namespace ovcoretest
