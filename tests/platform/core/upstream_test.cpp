// Traffic through the upstreams that transform the bytes: Shadowsocks AEAD and Trojan, each
// against its real Debian server on loopback.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <random>

#include "core_fixture.h"
#include "platform/core/lib/outbound.h"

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
  EXPECT_TRUE(delay["value"].is_number()) << delay;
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
  EXPECT_TRUE(pipe.result("proxy.testDelay", {{"proxy-name", "tj"}, {"test-url", sinkUrl("127.0.0.1")}, {"timeout", 3000}})["value"].is_null());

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

TEST_F(CoreTest, KindsNotSpokenFailWithAClearReason) {
  setup("proxies:\n  - {name: vm, type: vmess, server: 127.0.0.1, port: 1, uuid: 5d8e3b9c-6f1a-4c6e-9a7e-1f0e2d3c4b5a, cipher: auto}\n"
        "  - {name: ss22, type: ss, server: 127.0.0.1, port: 1, cipher: 2022-blake3-aes-128-gcm, password: a}\n"
        "rules:\n  - DOMAIN,two.test,ss22\n  - MATCH,vm\n");
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1")).find("502"), std::string::npos);
  EXPECT_NE(proxiedGet(port, sinkUrl("two.test")).find("502"), std::string::npos);
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["vm"]["type"], "vmess");
  EXPECT_TRUE(pipe.result("proxy.testDelay", {{"proxy-name", "vm"}, {"test-url", sinkUrl("127.0.0.1")}, {"timeout", 2000}})["value"].is_null());
  std::string reason;
  ovplat::core::ProxyDef vm;
  vm.name = "vm";
  vm.type = "vmess";
  EXPECT_FALSE(ovplat::core::dialable(vm, &reason));
  EXPECT_EQ(reason, "unsupported kind \"vmess\" of proxy vm");
}

}  // namespace
}  // namespace ovcoretest
