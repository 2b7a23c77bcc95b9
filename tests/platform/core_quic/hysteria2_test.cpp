// Hysteria 2 upstreams against a Go server written for these tests (hy2_server, on quic-go):
// TCP both ways, UDP (a datagram over the QUIC datagram limit fragmented and put back together),
// port hopping in the middle of a transfer (the server listens on several ports), and each
// refusal with the reason a user reads.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "core_fixture.h"

namespace ovcoretest {
namespace {

constexpr const char* kPassword = "hy2-secret";

// The server with its certificate, on `ports` of 127.0.0.1.
struct Hy2Server {
  Hy2Server(const TempDir& dir, const std::pair<std::string, std::string>& certificate, std::vector<uint16_t> ports,
            const std::string& obfsPassword, bool udp)
      : ports(std::move(ports)), hops(dir.path + "/hops-" + std::to_string(this->ports.front())),
        process(argv(certificate, obfsPassword, udp), ready) {}

  std::vector<std::string> argv(const std::pair<std::string, std::string>& certificate, const std::string& obfsPassword, bool udp) {
    std::string list;
    for (uint16_t p : ports) list += (list.empty() ? "" : ",") + std::to_string(p);
    return {OV_HY2_SERVER_PATH, "-password", kPassword, "-obfs-password", obfsPassword, udp ? "-udp=true" : "-udp=false",
            "-ports", list, "-ready", std::to_string(ready), "-cert", certificate.first, "-key", certificate.second,
            "-hops", hops};
  }
  // The server ports connections moved to, as its log tells.
  std::set<std::string> hoppedTo() const {
    std::set<std::string> out;
    std::ifstream in(hops);
    for (std::string line; std::getline(in, line);) out.insert(line);
    return out;
  }

  std::vector<uint16_t> ports;
  std::string hops;
  uint16_t ready = freePort();
  Process process;
};

// What the suite shares: the certificate, destinations, and servers.
struct Peers {
  TempDir dir;
  std::pair<std::string, std::string> certificate = makeCertificate(dir, "hy2.test");
  EchoServer echo;
  UdpEcho udpEcho;
  Hy2Server plain{dir, certificate, {freePort()}, "", true};
  Hy2Server obfuscated{dir, certificate, {freePort()}, "salamander-key", true};
  Hy2Server noUdp{dir, certificate, {freePort()}, "", false};
  Hy2Server hopping{dir, certificate, {freePort(), freePort(), freePort()}, "", true};
};

class Hysteria2Test : public CoreTest {
public:
  static void SetUpTestSuite() { peers = new Peers; }
  static void TearDownTestSuite() {
    delete peers;
    peers = nullptr;
  }

  // One hysteria2 proxy "h" to `server` with `keys` beside the server's; UDP on; MATCH to it.
  void setupProxy(const Hy2Server& server, const std::string& keys) {
    std::string ports;
    for (uint16_t p : server.ports) ports += (ports.empty() ? "" : ",") + std::to_string(p);
    const std::string where = server.ports.size() > 1 ? "ports: \"" + ports + "\"" : "port: " + ports;
    setup("proxies:\n  - {name: h, type: hysteria2, server: 127.0.0.1, " + where + ", udp: true, sni: hy2.test, ca: \"" +
          peers->certificate.first + "\", " + keys + "}\nrules:\n  - MATCH,h\n");
  }

  std::string echoAuthority() const { return "127.0.0.1:" + std::to_string(peers->echo.port()); }

  static std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 251);
    return bytes;
  }

  static Peers* peers;
};

Peers* Hysteria2Test::peers = nullptr;

struct Carrier {
  const char* name;
  Hy2Server Peers::*server;
  std::string keys;
};

class Hysteria2CarryTest : public Hysteria2Test, public ::testing::WithParamInterface<Carrier> {};

// Bytes go up and come back down through the echo server, and UDP datagrams both ways, one
// past the QUIC datagram limit among them.
TEST_P(Hysteria2CarryTest, CarriesTcpAndUdp) {
  pipe.result("log.start");
  setupProxy(peers->*GetParam().server, std::string("password: ") + kPassword + ", " + GetParam().keys);
  if (GetParam().keys.find("up:") != std::string::npos) {
    EXPECT_NE(logLineWith("BBR paces its sending"), "");
  }
  const auto [fd, status] = tunnel(port, echoAuthority());
  ASSERT_GE(fd, 0) << status;
  const std::string bytes = pattern(3 * 1024 * 1024 + 17);
  EXPECT_EQ(ovcoretest::exchange(fd, bytes), bytes);
  close(fd);

  UdpAssociationClient udp(port);
  const std::string header = udpHeader(peers->udpEcho.port());
  for (size_t size : {size_t(5), size_t(1000), size_t(3000)}) {
    const std::string payload = pattern(size);
    EXPECT_TRUE(udp.roundTrip(peers->udpEcho.port(), payload, header + payload)) << size;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Hysteria2CarryTest,
    ::testing::Values(Carrier{"Plain", &Peers::plain, "down: \"200 Mbps\""},
                      Carrier{"Salamander", &Peers::obfuscated, "obfs: salamander, obfs-password: salamander-key"},
                      // With "up", BBR in place of the server's rate (the log says so).
                      Carrier{"UpRate", &Peers::plain, "up: \"50 Mbps\", skip-cert-verify: true"}),
    [](const ::testing::TestParamInfo<Carrier>& info) { return std::string(info.param.name); });

// The many connections of one proxy share one QUIC connection, authenticated once.
TEST_F(Hysteria2Test, DownloadsThroughOneSharedConnection) {
  setupProxy(peers->plain, std::string("password: ") + kPassword);
  std::vector<int> fds;
  for (int i = 0; i < 8; ++i) {
    const auto [fd, status] = tunnel(port, echoAuthority());
    ASSERT_GE(fd, 0) << status;
    fds.push_back(fd);
  }
  for (const int fd : fds) {
    EXPECT_EQ(ovcoretest::exchange(fd, "one connection"), "one connection");
    close(fd);
  }
}

// Every 5 s the client moves to another of the server's ports while bytes flow; none is lost.
TEST_F(Hysteria2Test, HopsPortsInTheMiddleOfATransfer) {
  setupProxy(peers->hopping, std::string("password: ") + kPassword + ", hop-interval: 5");
  const auto [fd, status] = tunnel(port, echoAuthority());
  ASSERT_GE(fd, 0) << status;
  // About 12 s of traffic: two hops at least.
  for (int round = 0; round < 24; ++round) {
    const std::string bytes = pattern(64 * 1024 + size_t(round));
    ASSERT_EQ(ovcoretest::exchange(fd, bytes), bytes) << round;
    usleep(500 * 1000);
  }
  close(fd);
  EXPECT_GE(peers->hopping.hoppedTo().size(), 1u);
}

// A delay test goes through the kind's own dialer: it reaches the destination through the
// server, and a refused login is told as failed.
TEST_F(Hysteria2Test, DelayTestsGoThroughTheUpstream) {
  setupProxy(peers->plain, std::string("password: ") + kPassword);
  const std::string url = sinkUrl("127.0.0.1", "/generate_204");
  const int before = sink.requests();
  const Json through = pipe.result("proxy.testDelay", {{"proxy-name", "h"}, {"test-url", url}, {"timeout", 3000}});
  ASSERT_TRUE(through["value"].is_number_integer()) << through;
  EXPECT_GE(through["value"].get<int64_t>(), 0);
  EXPECT_EQ(sink.requests(), before + 1);
  setupProxy(peers->plain, "password: not-it");
  EXPECT_EQ(pipe.result("proxy.testDelay", {{"proxy-name", "h"}, {"test-url", url}, {"timeout", 3000}})["value"], -2);
}

struct Refusal {
  const char* name;
  Hy2Server Peers::*server;
  std::string keys;
  std::string cause;  // in the log line of the failed connection
  bool closedTarget = false;  // to a port where nothing listens, in place of the echo server
};

class Hysteria2RefusalTest : public Hysteria2Test, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Hysteria2RefusalTest, FailsNamingTheCause) {
  pipe.result("log.start");
  setupProxy(peers->*GetParam().server, GetParam().keys);
  const auto [fd, status] = tunnel(port, GetParam().closedTarget ? "127.0.0.1:" + std::to_string(freePort()) : echoAuthority());
  EXPECT_LT(fd, 0);
  EXPECT_NE(status.find("502"), std::string::npos) << status;
  const std::string line = logLineWith("via h failed:");
  EXPECT_NE(line.find(GetParam().cause), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, Hysteria2RefusalTest,
    ::testing::Values(Refusal{"WrongPassword", &Peers::plain, "password: not-it", "hysteria2 auth failed (HTTP 404)"},
                      // The server drops what it cannot open: no answer at all.
                      Refusal{"WrongObfsPassword", &Peers::obfuscated,
                              std::string("password: ") + kPassword + ", obfs: salamander, obfs-password: other-key",
                              "the QUIC handshake timed out (no answer from the server, or an obfuscation password that differs)"},
                      Refusal{"PinnedFingerprintDiffers", &Peers::plain,
                              std::string("password: ") + kPassword + ", fingerprint: \"" + std::string(64, 'a') + "\"",
                              "is not the one pinned"},
                      Refusal{"TargetClosed", &Peers::plain, std::string("password: ") + kPassword, "the server refused 127.0.0.1:", true}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A server that relays no UDP: the association is refused with that reason; TCP still goes.
TEST_F(Hysteria2Test, UdpRefusedByTheServer) {
  pipe.result("log.start");
  setupProxy(peers->noUdp, std::string("password: ") + kPassword);
  UdpAssociationClient udp(port);
  EXPECT_FALSE(udp.roundTrip(peers->udpEcho.port(), "hello", udpHeader(peers->udpEcho.port()) + "hello"));
  EXPECT_NE(logLineWith("the server does not relay UDP (hysteria-udp: false)"), "");
  const auto [fd, status] = tunnel(port, echoAuthority());
  ASSERT_GE(fd, 0) << status;
  EXPECT_EQ(ovcoretest::exchange(fd, "tcp still"), "tcp still");
  close(fd);
}

}  // namespace
}  // namespace ovcoretest
