// Why a connection failed, as the program reads it: each failure against a real peer on loopback
// reaches the connection's "request" record (not only its closing traffic entry) with the kind
// and a message naming the step and the cause; a delay test's failure says the same.

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>

#include "dns_fixture.h"
#include "v2ray_fixture.h"

namespace ovcoretest {
namespace {

// The first "request" record with a failure for `host` (a name or an address).
Json failedRequest(PipeHarness& pipe, const std::string& host) {
  for (int i = 0; i < 50; ++i) {
    const Json request = pipe.event("request");
    const Json& m = request["metadata"];
    if ((m["host"] == host || m["destinationIP"] == host) && request.contains("failure") && request["failure"].is_object()) return request;
  }
  return nullptr;
}

// A port nothing listens on.
uint16_t closedPort() {
  const int fd = listenLoopback(0);
  const uint16_t port = portOf(fd);
  close(fd);
  return port;
}

// A server process kept alive in the case's peers (a Process ends its server when destroyed, so
// it is made in place, never copied).
struct Peer {
  Process process;
};
template <class Start>
std::shared_ptr<void> started(Start start) {
  return std::shared_ptr<Peer>(new Peer{start()});
}

struct FailureCase {
  std::string name;
  // Starts the peers (kept alive in `peers`) and gives the profile; `to` is where the client asks.
  std::function<std::string(CoreTest& test, std::vector<std::shared_ptr<void>>& peers, std::string& to)> prepare;
  std::string kind;
  std::string message;  // a part of the failure's message
  std::string body;     // sent once the tunnel is open (a server that drains before it closes)
};

TEST_F(CoreTest, EachFailedDialTellsItsKindAndReasonInTheRequestRecord) {
  const auto proxyProfile = [](const std::string& line) { return "proxies:\n  - " + line + "\nrules:\n  - MATCH,up\n"; };
  const std::vector<FailureCase> cases = {
      {"a closed port",
       [](CoreTest&, auto&, std::string& to) {
         to = "127.0.0.1:" + std::to_string(closedPort());
         return std::string("rules:\n  - MATCH,DIRECT\n");
       },
       "refused", "Connection refused", ""},
      {"a name the DNS server does not know",
       [](CoreTest&, auto& peers, std::string& to) {
         auto dns = std::make_shared<TinyDns>(std::initializer_list<std::pair<const std::string, std::string>>{{"known.test", "127.0.0.1"}});
         peers.push_back(dns);
         to = "nowhere.test:80";
         return "dns:\n  enable: true\n  nameserver: [\"127.0.0.1:" + std::to_string(dns->port()) + "\"]\nrules:\n  - MATCH,DIRECT\n";
       },
       "dns", "nowhere.test cannot be resolved", ""},
      {"a SOCKS5 upstream that cannot reach the destination",
       [proxyProfile](CoreTest&, auto& peers, std::string& to) {
         const uint16_t at = freePort();
         peers.push_back(started([&] { return startMicrosocks(at); }));
         to = "127.0.0.1:" + std::to_string(closedPort());
         return proxyProfile("{name: up, type: socks5, server: 127.0.0.1, port: " + std::to_string(at) + "}");
       },
       "refused", "socks5 upstream up refused the request: connection refused (reply 5)", ""},
      {"an HTTP upstream that refuses the tunnel",
       [proxyProfile](CoreTest& t, auto& peers, std::string& to) {
         const uint16_t at = freePort();
         peers.push_back(started([&] { return startTinyproxy(at, t.dir); }));
         to = "127.0.0.1:" + std::to_string(closedPort());
         return proxyProfile("{name: up, type: http, server: 127.0.0.1, port: " + std::to_string(at) + "}");
       },
       "refused", "http upstream up refused the tunnel: HTTP/1.", ""},
      {"a TLS server whose certificate is not trusted",
       [proxyProfile](CoreTest& t, auto& peers, std::string& to) {
         const uint16_t at = freePort();
         peers.push_back(started([&] { return startTrojan(at, t.dir, "pw", makeCertificate(t.dir, "trojan.test"), t.sink.port()); }));
         to = "127.0.0.1:" + std::to_string(t.sink.port());
         return proxyProfile("{name: up, type: trojan, server: 127.0.0.1, port: " + std::to_string(at) + ", password: pw, sni: trojan.test}");
       },
       "handshake", "TLS handshake with trojan.test failed: certificate rejected: self-signed certificate", ""},
      {"a VMess server with another id",
       [proxyProfile](CoreTest& t, auto& peers, std::string& to) {
         const uint16_t at = freePort();
         peers.push_back(started([&] { return startV2ray(t.dir, at, V2Inbound{}); }));
         to = "127.0.0.1:" + std::to_string(t.sink.port());
         return proxyProfile("{name: up, type: vmess, server: 127.0.0.1, port: " + std::to_string(at) +
                             ", uuid: 5d8e3b9c-6f1a-4c6e-9a7e-1f0e2d3c4b5a, cipher: auto}");
       },
       "handshake", "up refused the handshake: it does not know the id, or the clocks differ", std::string(16384, 'x')},
  };
  bool first = true;
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::shared_ptr<void>> peers;
    std::string to;
    const std::string profile = c.prepare(*this, peers, to);
    if (first) setup(profile);
    else pipe.result("config.setup", {{"base", {{"path", dir.write("p.yaml", profile)}, {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}}});
    first = false;
    const auto [fd, status] = tunnel(port, to);
    if (!c.body.empty()) {
      ASSERT_GE(fd, 0) << status;
      EXPECT_EQ(exchange(fd, c.body), "");
    }
    if (fd >= 0) close(fd);
    const Json request = failedRequest(pipe, to.substr(0, to.rfind(':')));
    ASSERT_FALSE(request.is_null());
    EXPECT_EQ(request["failure"]["kind"], c.kind) << request["failure"];
    EXPECT_NE(request["failure"]["message"].get<std::string>().find(c.message), std::string::npos) << request["failure"];
    waitUntilNoConnections();
    pipe.takeEvents("request");
  }
}

// The proxy card's test: a refused server and one that never answers, each with its reason, in
// the answer and in the delay event.
TEST_F(CoreTest, AFailedDelayTestSaysWhy) {
  Holder silent;
  const uint16_t refused = closedPort();
  setup("proxies:\n  - {name: shut, type: socks5, server: 127.0.0.1, port: " + std::to_string(refused) +
        "}\n  - {name: mute, type: socks5, server: 127.0.0.1, port: " + std::to_string(silent.port()) + "}\nrules:\n  - MATCH,DIRECT\n");
  struct Case {
    std::string proxy;
    int value;
    std::string error;
  };
  for (const Case& c : {Case{"shut", -2, "connect to 127.0.0.1:" + std::to_string(refused) + ": Connection refused"},
                        Case{"mute", -1, "no answer within 300 ms: socks5 upstream mute"}}) {
    SCOPED_TRACE(c.proxy);
    const Json answer = pipe.result("proxy.testDelay", {{"proxy-name", c.proxy}, {"test-url", sinkUrl("127.0.0.1")}, {"timeout", 300}});
    EXPECT_EQ(answer["value"], c.value) << answer;
    ASSERT_TRUE(answer.contains("error")) << answer;
    EXPECT_NE(answer["error"].get<std::string>().find(c.error), std::string::npos) << answer;
    // The delay event, which cards of tests run elsewhere (health checks) read, says it too.
    const Json event = pipe.event("delay");
    EXPECT_EQ(event["name"], c.proxy);
    EXPECT_EQ(event["error"], answer["error"]);
  }
}

}  // namespace
}  // namespace ovcoretest
