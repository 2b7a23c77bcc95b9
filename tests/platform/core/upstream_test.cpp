// Traffic through the upstreams that transform the bytes: Shadowsocks AEAD and Trojan, each
// against its real Debian server on loopback; the 2022 Shadowsocks ciphers against the tests'
// own server.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <random>

#include "core_fixture.h"
#include "platform/core/lib/outbound/outbound.h"
#include "ss2022_server.h"

namespace ovcoretest {
namespace {

std::string randomBytes(size_t n) {
  std::mt19937 random(7);
  std::string out(n, '\0');
  for (auto& c : out) c = char(random());
  return out;
}

// Through the mixed port: a plain GET to the sink, a 3 MB echo through a CONNECT tunnel (many
// chunks each way), and a delay test; checks the chain reported.
void expectCarries(CoreTest& t, const std::string& proxyName) {
  EXPECT_NE(proxiedGet(t.port, t.sinkUrl("127.0.0.1", "/via")).find("sink:/via"), std::string::npos);
  EchoServer echo;
  const auto [fd, status] = tunnel(t.port, "127.0.0.1:" + std::to_string(echo.port()));
  ASSERT_GE(fd, 0) << status;
  const std::string payload = randomBytes(3 * 1024 * 1024 + 17);
  const std::string back = exchange(fd, payload);
  close(fd);
  EXPECT_EQ(back.size(), payload.size());
  EXPECT_TRUE(back == payload);
  const Json delay = t.pipe.result("proxy.testDelay", {{"proxy-name", proxyName}, {"test-url", t.sinkUrl("127.0.0.1", "/d")}, {"timeout", 5000}});
  EXPECT_GT(delay["value"].get<int64_t>(), 0) << delay;
  const Json total = t.pipe.result("traffic.total", {{"only-proxy", true}});
  EXPECT_GE(total["up"].get<uint64_t>(), payload.size());
  EXPECT_GE(total["down"].get<uint64_t>(), payload.size());
}

class ShadowsocksTest : public CoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShadowsocksTest, CarriesTrafficBothWays) {
  const uint16_t ssPort = freePort();
  Process server = startSsServer(ssPort, GetParam(), "pass word");
  setup("proxies:\n  - {name: ss, type: ss, server: 127.0.0.1, port: " + std::to_string(ssPort) + ", cipher: " +
        GetParam() + ", password: 'pass word'}\nrules:\n  - MATCH,ss\n");
  expectCarries(*this, "ss");
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["ss"]["type"], "Shadowsocks");
}

INSTANTIATE_TEST_SUITE_P(Ciphers, ShadowsocksTest, ::testing::Values("aes-128-gcm", "aes-256-gcm", "chacha20-ietf-poly1305"));

TEST_F(CoreTest, ShadowsocksWithAWrongPasswordCarriesNothing) {
  const uint16_t ssPort = freePort();
  Process server = startSsServer(ssPort, "aes-256-gcm", "right");
  setup("proxies:\n  - {name: ss, type: ss, server: 127.0.0.1, port: " + std::to_string(ssPort) +
        ", cipher: aes-256-gcm, password: wrong}\nrules:\n  - MATCH,ss\n");
  EXPECT_EQ(proxiedGet(port, sinkUrl("127.0.0.1")).find("sink:"), std::string::npos);
  EXPECT_EQ(sink.requests(), 0);
}

TEST_F(CoreTest, TrojanCarriesTrafficOverCheckedTls) {
  const uint16_t trojanPort = freePort();
  const auto certificate = makeCertificate(dir, "trojan.test");
  Process server = startTrojan(trojanPort, dir, "tro jan", certificate, sink.port());
  const std::string proxy = "{name: tj, type: trojan, server: 127.0.0.1, port: " + std::to_string(trojanPort) +
                            ", password: 'tro jan', sni: trojan.test";
  // Unknown to the trust store: refused, nothing reaches the destination.
  setup("proxies:\n  - " + proxy + "}\nrules:\n  - MATCH,tj\n");
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1")).find("502"), std::string::npos);
  EXPECT_EQ(sink.requests(), 0);
  EXPECT_EQ(pipe.result("proxy.testDelay", {{"proxy-name", "tj"}, {"test-url", sinkUrl("127.0.0.1")}, {"timeout", 3000}})["value"], -2);

  // Trusted through the trust store the process is given, and the name matches.
  setenv("SSL_CERT_FILE", certificate.first.c_str(), 1);
  expectCarries(*this, "tj");
  unsetenv("SSL_CERT_FILE");

  // Told to skip the check, against a name the certificate does not carry.
  pipe.result("config.setup", {{"base", {{"path", dir.write("p2.yaml", "proxies:\n  - {name: tj, type: trojan, server: 127.0.0.1, port: " +
                                                                       std::to_string(trojanPort) + ", password: 'tro jan', sni: other.test, skip-cert-verify: true}\nrules:\n  - MATCH,tj\n")},
                                         {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}}});
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1", "/skip")).find("sink:/skip"), std::string::npos);
}

// An HTTP proxy reached over TLS: the Trojan server hands a stream that is not Trojan, after
// its TLS, to its fallback, here tinyproxy; so it serves as a TLS front of a plain HTTP proxy.
TEST_F(CoreTest, HttpProxyOverTlsCarriesTrafficWithTheCertificateChecked) {
  const uint16_t proxyPort = freePort(), frontPort = freePort();
  Process proxy = startTinyproxy(proxyPort, dir);
  const auto certificate = makeCertificate(dir, "proxy.test");
  Process front = startTrojan(frontPort, dir, "unused", certificate, proxyPort);
  setup("proxies:\n  - {name: hs, type: http, server: 127.0.0.1, port: " + std::to_string(frontPort) +
        ", tls: true, servername: proxy.test}\nrules:\n  - MATCH,hs\n");
  // Unknown to the trust store: refused, nothing reaches the destination.
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1")).find("502"), std::string::npos);
  EXPECT_EQ(sink.requests(), 0);
  setenv("SSL_CERT_FILE", certificate.first.c_str(), 1);
  expectCarries(*this, "hs");
  unsetenv("SSL_CERT_FILE");
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["hs"]["type"], "Http");
}

TEST_F(CoreTest, TrojanWithAWrongPasswordNeverReachesTheDestination) {
  const uint16_t trojanPort = freePort();
  const auto certificate = makeCertificate(dir, "trojan.test");
  EchoServer fallback;  // the server hands what is not Trojan to its fallback
  Process server = startTrojan(trojanPort, dir, "right", certificate, fallback.port());
  setup("proxies:\n  - {name: tj, type: trojan, server: 127.0.0.1, port: " + std::to_string(trojanPort) +
        ", password: wrong, skip-cert-verify: true}\nrules:\n  - MATCH,tj\n");
  EXPECT_EQ(proxiedGet(port, sinkUrl("127.0.0.1")).find("sink:"), std::string::npos);
  EXPECT_EQ(sink.requests(), 0);
}

// The 2022 ciphers: a key of the cipher's length, Base64 in the password.
struct Ss2022Case {
  const char* cipher;
  size_t keySize;
};

class Shadowsocks2022Test : public CoreTest, public ::testing::WithParamInterface<Ss2022Case> {
public:
  std::string key(char fill = 'k') const { return std::string(GetParam().keySize, fill); }
  // The first call starts the core; later ones load a new configuration into it.
  void setupThrough(const Ss2022Server& server, const std::string& key) {
    const std::string profile = "proxies:\n  - {name: ss, type: ss, server: 127.0.0.1, port: " + std::to_string(server.port()) + ", cipher: " +
          GetParam().cipher + ", password: '" + ovplat::core::base64Encode(key) + "', udp: true}\nrules:\n  - MATCH,ss\n";
    if (!_started) {
      setup(profile);
      _started = true;
      return;
    }
    pipe.result("config.setup", {{"base", {{"path", dir.write("again.yaml", profile)}, {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}}});
  }
  // Whether a plain GET through the core came back from the sink.
  bool getsThrough(const std::string& path) { return proxiedGet(port, sinkUrl("127.0.0.1", path)).find("sink:" + path) != std::string::npos; }

private:
  bool _started = false;
};

// The server refuses a request whose salt it saw before or whose timestamp is off, so every
// connection here also shows the client's salts are fresh and its clock's time is sent.
TEST_P(Shadowsocks2022Test, CarriesTrafficBothWays) {
  Ss2022Server server({GetParam().cipher, key()});
  setupThrough(server, key());
  expectCarries(*this, "ss");
  EXPECT_GE(server.accepted(), 3);
  EXPECT_EQ(server.refused(), 0);
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["ss"]["type"], "Shadowsocks");
}

TEST_P(Shadowsocks2022Test, AWrongKeyReachesNothing) {
  Ss2022Server server({GetParam().cipher, key()});
  setupThrough(server, key('w'));
  EXPECT_FALSE(getsThrough("/wrong"));
  EXPECT_EQ(sink.requests(), 0);
  EXPECT_EQ(server.accepted(), 0);
  EXPECT_GE(server.refused(), 1);
}

// What a client sent, played again to the server by someone who recorded it: no answer.
TEST_P(Shadowsocks2022Test, AReplayedRequestGetsNoAnswer) {
  Ss2022Server server({GetParam().cipher, key()});
  setupThrough(server, key());
  ASSERT_TRUE(getsThrough("/first"));
  const std::string recorded = server.firstRequest();
  ASSERT_GT(recorded.size(), GetParam().keySize);
  const int fd = connectTo("127.0.0.1", server.port());
  ASSERT_GE(fd, 0);
  sendAll(fd, recorded);
  EXPECT_EQ(readAll(fd), "");
  close(fd);
  EXPECT_EQ(server.refused(), 1);
  EXPECT_EQ(sink.requests(), 1);
}

// The client takes no response whose timestamp is more than 30 s off its clock, and none that
// answers another request (a recorded response played into a new connection).
TEST_P(Shadowsocks2022Test, StaleOrReplayedResponsesAreRefused) {
  for (const int64_t skew : {-120, 120}) {
    SCOPED_TRACE(skew);
    Ss2022ServerOptions options{GetParam().cipher, key()};
    options.clockSkew = skew;
    Ss2022Server server(options);
    setupThrough(server, key());
    EXPECT_FALSE(getsThrough("/stale"));
    EXPECT_EQ(server.accepted(), 1);
  }
  Ss2022ServerOptions options{GetParam().cipher, key()};
  options.replayFirstResponse = true;
  Ss2022Server server(options);
  setupThrough(server, key());
  ASSERT_TRUE(getsThrough("/first"));
  EXPECT_FALSE(getsThrough("/second"));
  EXPECT_EQ(server.accepted(), 2);
}

INSTANTIATE_TEST_SUITE_P(Ciphers, Shadowsocks2022Test,
                         ::testing::Values(Ss2022Case{"2022-blake3-aes-128-gcm", 16}, Ss2022Case{"2022-blake3-aes-256-gcm", 32},
                                           Ss2022Case{"2022-blake3-chacha20-poly1305", 32}),
                         [](const auto& info) {
                           std::string name = info.param.cipher + 12;  // past "2022-blake3-"
                           for (auto& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace ovcoretest
