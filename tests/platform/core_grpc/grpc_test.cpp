// VMess and VLESS over the gRPC transport through the core, against grpc_bridge.py (python3-h2)
// relaying each call's bytes to Debian's v2ray over TCP: every byte both ways, with and without
// TLS, across many flow-control windows; a refused call fails with the reason a user reads.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "v2ray_fixture.h"

namespace ovcoretest {
namespace {

constexpr const char* kService = "tunnel.Carrier";

// v2ray's TCP inbound behind the bridge, both on free ports and ended by pid with the object.
struct GrpcServer {
  GrpcServer(const TempDir& dir, const V2Inbound& inbound, bool tls)
      : v2rayPort(freePort()), port(freePort()), v2ray(startV2ray(dir, v2rayPort, inbound)), bridge(bridgeArgs(dir, tls), port) {}

  std::vector<std::string> bridgeArgs(const TempDir& dir, bool tls) {
    std::vector<std::string> argv = {"/usr/bin/python3", OV_GRPC_BRIDGE, std::to_string(port), kService, std::to_string(v2rayPort)};
    if (tls) {
      certificate = makeCertificate(dir, "grpc.test");
      argv.insert(argv.end(), {certificate.first, certificate.second});
    }
    return argv;
  }

  uint16_t v2rayPort, port;
  std::pair<std::string, std::string> certificate;
  Process v2ray, bridge;
};

std::string proxyLine(const V2Inbound& in, uint16_t port, const std::string& fields) {
  return "{name: v2, type: " + in.protocol + ", server: 127.0.0.1, port: " + std::to_string(port) + ", uuid: " + in.uuid +
         ", udp: true, network: grpc" + fields + "}";
}

// `bytes` echoed back whole through a tunnel of the mixed port's face `socks` or CONNECT.
void echoes(uint16_t proxyPort, const std::string& bytes, bool socks) {
  EchoServer echo;
  int fd = -1;
  if (socks) {
    const auto [socksFd, code] = socks5(proxyPort, "127.0.0.1", echo.port());
    ASSERT_EQ(code, 0);
    fd = socksFd;
  } else {
    const auto [connectFd, status] = tunnel(proxyPort, "127.0.0.1:" + std::to_string(echo.port()));
    ASSERT_GE(connectFd, 0) << status;
    fd = connectFd;
  }
  const std::string back = ovcoretest::exchange(fd, bytes);
  close(fd);
  EXPECT_EQ(back.size(), bytes.size());
  EXPECT_EQ(sha256Hex(back), sha256Hex(bytes));
}

class GrpcTest : public CoreTest {
protected:
  void TearDown() override { unsetenv("SSL_CERT_FILE"); }
  // The first profile through setup(), later ones in its place.
  void load(const std::string& profile) {
    if (!_loaded) setup(profile);
    else pipe.result("config.setup", {{"base", {{"path", dir.write("again.yaml", profile)}, {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}}});
    _loaded = true;
  }

private:
  bool _loaded = false;
};

struct Carriage {
  const char* name;
  const char* protocol;
  bool tls;
  std::string fields;  // beyond the server, port, uuid, type and network
};

class GrpcCarriage : public GrpcTest, public ::testing::WithParamInterface<Carriage> {};

// A few MB each way through both faces of the mixed port and a datagram through a SOCKS5
// association; a delay test answers; the traffic counts are the proxied bytes'.
TEST_P(GrpcCarriage, CarriesEveryByteBothWays) {
  V2Inbound in;
  in.protocol = GetParam().protocol;
  GrpcServer server(dir, in, GetParam().tls);
  if (GetParam().tls) setenv("SSL_CERT_FILE", server.certificate.first.c_str(), 1);
  load(profileThrough(proxyLine(in, server.port, GetParam().fields)));
  const size_t size = 3 * 1024 * 1024 + 7;
  const std::string bytes = blob(size);
  echoes(port, bytes, false);
  echoes(port, bytes.substr(0, size / 3), true);
  UdpEcho udpEcho;
  UdpAssociationClient client(port);
  const std::string datagram(1400, 'd');
  EXPECT_TRUE(client.roundTrip(udpEcho.port(), datagram, udpHeader(udpEcho.port()) + datagram));
  client.end();
  const Json delay = pipe.result("proxy.testDelay", {{"proxy-name", "v2"}, {"test-url", sinkUrl("127.0.0.1", "/d")}, {"timeout", 5000}});
  EXPECT_GT(delay["value"].get<int64_t>(), 0) << delay;
  const Json total = pipe.result("traffic.total", {{"only-proxy", true}});
  EXPECT_GE(total["down"].get<uint64_t>(), size);
  EXPECT_GE(total["up"].get<uint64_t>(), size);
}

const std::string kOpts = std::string(", grpc-opts: {grpc-service-name: ") + kService;

INSTANTIATE_TEST_SUITE_P(
    Grpc, GrpcCarriage,
    ::testing::Values(Carriage{"Vmess", "vmess", false, ", cipher: auto" + kOpts + "}"},
                      Carriage{"Vless", "vless", false, kOpts + ", grpc-user-agent: t/1}"},
                      Carriage{"VmessTls", "vmess", true, ", cipher: chacha20-poly1305, tls: true, servername: grpc.test" + kOpts + "}"},
                      Carriage{"VlessTls", "vless", true, ", tls: true, servername: grpc.test" + kOpts + ", grpc-user-agent: t/1}"}),
    [](const auto& info) { return std::string(info.param.name); });

// Past the core's own 8 MiB receive window twice down, and the bridge's 64 KiB one many times
// up, in both protocols over TLS.
TEST_F(GrpcTest, ALargeTransferCrossesManyFlowControlWindows) {
  for (const char* protocol : {"vmess", "vless"}) {
    SCOPED_TRACE(protocol);
    V2Inbound in;
    in.protocol = protocol;
    GrpcServer server(dir, in, true);
    setenv("SSL_CERT_FILE", server.certificate.first.c_str(), 1);
    load(profileThrough(proxyLine(in, server.port, ", tls: true, servername: grpc.test" + kOpts + "}")));
    echoes(port, blob(17 * 1024 * 1024 + 13), false);
    waitUntilNoConnections();
  }
}

// A call the server refuses, and a user v2ray refuses behind the gRPC layer: the tunnel
// carries nothing, the connection's failure and its log line name the proxy and the cause; a
// delay test fails with the refused call's reason (v2ray holds a request as short as the delay
// test's until the test's time runs out, as it does over TCP).
TEST_F(GrpcTest, ARefusedCallFailsWithItsReason) {
  struct Case {
    const char* protocol;
    bool wrongService;  // else an unknown user
    std::string reason;
  };
  const std::string unknownService =
      "grpc transport: the server answered grpc-status 12 \"unknown service tunnel.Other\" for /tunnel.Other/Tun: "
      "unimplemented: the server serves no such grpc-service-name";
  const Case cases[] = {
      {"vmess", true, unknownService},
      {"vmess", false, "no VMess response header: authentication failed or clock skew: Permission denied"},
      {"vless", true, unknownService},
      {"vless", false, "no VLESS answer: the server refused the user or the destination: Permission denied"},
  };
  pipe.result("log.start");
  std::optional<GrpcServer> server;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.protocol) + (c.wrongService ? " wrong service" : " unknown user"));
    V2Inbound in;
    in.protocol = c.protocol;
    if (!server || c.wrongService) server.emplace(dir, in, false);
    if (!c.wrongService) in.uuid = "5d8e3b9c-6f1a-4c6e-9a7e-1f0e2d3c4b5a";
    load(profileThrough(proxyLine(in, server->port, c.wrongService ? ", grpc-opts: {grpc-service-name: tunnel.Other}" : kOpts + "}")));
    const Refusal refusal = refusedTunnel(pipe, port, 16384);
    ASSERT_FALSE(refusal.failure.is_null());
    EXPECT_EQ(refusal.failure["kind"], "handshake");
    EXPECT_EQ(refusal.failure["message"], "v2 refused the handshake: " + c.reason);
    EXPECT_TRUE(refusal.logged);
    if (c.wrongService) {
      const Json delay = pipe.result("proxy.testDelay", {{"proxy-name", "v2"}, {"test-url", sinkUrl("127.0.0.1")}, {"timeout", 3000}});
      EXPECT_EQ(delay["value"], -2) << delay;
      EXPECT_EQ(delay.value("error", ""), c.reason);
    }
    waitUntilNoConnections();
  }
  EXPECT_EQ(sink.requests(), 0);
}

}  // namespace
}  // namespace ovcoretest
