// The core's log stream and its own resolver: log events by level while the program has the
// stream open, and names resolved by the configured nameserver (a small DNS server the test
// runs on loopback, over UDP and TCP), with the cache, hosts and IP rules on resolved names.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "core_fixture.h"
#include "dns_fixture.h"

namespace ovcoretest {
namespace {

// Log lines until one holds `needle`.
Json logLine(PipeHarness& pipe, const std::string& needle) {
  while (true) {
    Json line = pipe.event("log");
    if (line["Payload"].get<std::string>().find(needle) != std::string::npos) return line;
  }
}

TEST_F(CoreTest, LogLinesStreamWhileStartedAtTheConfiguredLevel) {
  pipe.result("log.start");
  // ASN.mmdb is missing and its download location (a closed loopback port) is yet to be tried.
  setup("geo-auto-update: true\ngeox-url: {asn: 'http://127.0.0.1:9/asn.mmdb'}\n"
        "rules:\n  - DOMAIN,blocked.test,REJECT\n  - IP-ASN,13335,REJECT\n  - MATCH,DIRECT\n");
  EXPECT_EQ(logLine(pipe, "Configuration loaded")["LogLevel"], "info");
  EXPECT_EQ(logLine(pipe, "Geodata ASN.mmdb is missing")["LogLevel"], "warning");

  const std::string sinkAuthority = "127.0.0.1:" + std::to_string(sink.port());
  ASSERT_NE(proxiedGet(port, sinkUrl("127.0.0.1", "/a")).find("sink:/a"), std::string::npos);
  Json line = logLine(pipe, sinkAuthority);
  EXPECT_EQ(line["LogLevel"], "info");
  EXPECT_NE(line["Payload"].get<std::string>().find("via DIRECT (MATCH)"), std::string::npos) << line;
  EXPECT_NE(proxiedGet(port, "http://blocked.test/").find("403"), std::string::npos);
  line = logLine(pipe, "blocked.test:80");
  EXPECT_NE(line["Payload"].get<std::string>().find("rejected by REJECT (DOMAIN(blocked.test))"), std::string::npos) << line;

  // At warning level the routed connection says nothing; the failed one does.
  pipe.result("config.update", {{"log-level", "warning"}});
  const uint16_t closed = freePort();
  ASSERT_NE(proxiedGet(port, sinkUrl("127.0.0.1", "/b")).find("sink:/b"), std::string::npos);
  EXPECT_NE(proxiedGet(port, "http://127.0.0.1:" + std::to_string(closed) + "/").find("502"), std::string::npos);
  line = logLine(pipe, ":" + std::to_string(closed));
  EXPECT_EQ(line["LogLevel"], "warning");
  EXPECT_NE(line["Payload"].get<std::string>().find("failed"), std::string::npos) << line;
  pipe.result("core.initialized");  // every line of the steps above came before this reply
  for (const auto& l : pipe.takeEvents("log")) EXPECT_NE(l["LogLevel"], "info") << l;

  // Stopped: nothing more, whatever the level.
  pipe.result("log.stop");
  proxiedGet(port, "http://127.0.0.1:" + std::to_string(closed) + "/");
  pipe.result("core.initialized");
  EXPECT_TRUE(pipe.takeEvents("log").empty());
  EXPECT_EQ(pipe.call("config.update", {{"log-level", "loud"}})["error"]["code"], "invalid_arguments");
}

TEST_F(CoreTest, LogLinesAreOffUntilTheProgramStartsThem) {
  setup("rules:\n  - MATCH,DIRECT\n");
  ASSERT_NE(proxiedGet(port, sinkUrl("127.0.0.1")).find("sink:"), std::string::npos);
  pipe.result("core.initialized");
  EXPECT_TRUE(pipe.takeEvents("log").empty());
}

std::string dnsSection(const std::string& server) {
  return "dns:\n  enable: true\n  nameserver: [\"" + server + "\"]\n";
}

TEST_F(CoreTest, TheConfiguredNameserverAnswersAndItsAnswersAreCached) {
  TinyDns dns({{"sink.test", "127.0.0.1"}});
  const std::string server = "udp://127.0.0.1:" + std::to_string(dns.port());
  setup(dnsSection(server) + "rules:\n  - MATCH,DIRECT\n");
  ASSERT_NE(proxiedGet(port, sinkUrl("sink.test", "/a")).find("sink:/a"), std::string::npos);
  EXPECT_EQ(dns.queries("sink.test"), 1);
  Json query = pipe.event("dns");
  EXPECT_EQ(query["domain"], "sink.test");
  EXPECT_EQ(query["type"], "A");
  EXPECT_EQ(query["initiator"], "direct");
  EXPECT_EQ(query["upstream"], server);
  EXPECT_EQ(query["cached"], false);
  EXPECT_EQ(query["answers"], Json::array({"127.0.0.1"}));
  EXPECT_EQ(query["rcode"], "NOERROR");
  EXPECT_TRUE(query["time"].is_string());

  ASSERT_NE(proxiedGet(port, sinkUrl("sink.test", "/b")).find("sink:/b"), std::string::npos);
  EXPECT_EQ(dns.queries("sink.test"), 1);
  EXPECT_EQ(pipe.event("dns")["cached"], true);

  pipe.result("dns.clearCache");
  ASSERT_NE(proxiedGet(port, sinkUrl("sink.test", "/c")).find("sink:/c"), std::string::npos);
  EXPECT_EQ(dns.queries("sink.test"), 2);

  // A name the server does not know: the client hears of a failed dial, nothing is cached.
  EXPECT_NE(proxiedGet(port, "http://nowhere.test/").find("502"), std::string::npos);
  query = pipe.event("dns");
  while (query["domain"] != "nowhere.test") query = pipe.event("dns");
  EXPECT_EQ(query["rcode"], "NXDOMAIN");
  EXPECT_TRUE(query["answers"].empty());
  proxiedGet(port, "http://nowhere.test/");
  EXPECT_EQ(dns.queries("nowhere.test"), 2);
}

TEST_F(CoreTest, ATcpNameserverAnswersAndHostsComeFirst) {
  TinyDns dns({{"sink.test", "127.0.0.1"}, {"pinned.test", "127.0.0.9"}});
  setup(dnsSection("tcp://127.0.0.1:" + std::to_string(dns.port())) + "hosts:\n  pinned.test: 127.0.0.1\n" +
        "rules:\n  - MATCH,DIRECT\n");
  ASSERT_NE(proxiedGet(port, sinkUrl("sink.test", "/t")).find("sink:/t"), std::string::npos);
  EXPECT_EQ(dns.queries("sink.test"), 1);
  ASSERT_NE(proxiedGet(port, sinkUrl("pinned.test", "/h")).find("sink:/h"), std::string::npos);
  EXPECT_EQ(dns.queries("pinned.test"), 0);
}

TEST_F(CoreTest, AnIpRuleMatchesTheAddressANameResolvesTo) {
  TinyDns dns({{"kept.test", "127.0.0.1"}, {"echo.test", "127.0.0.1"}, {"blocked.test", "127.0.0.1"}});
  EchoServer echo;
  setup(dnsSection("127.0.0.1:" + std::to_string(dns.port())) + "rules:\n  - DOMAIN,kept.test,DIRECT\n" +
        "  - DOMAIN,echo.test,DIRECT\n  - IP-CIDR,127.0.0.0/8,REJECT\n  - MATCH,DIRECT\n");
  // A domain rule that wins first: resolved only to dial.
  ASSERT_NE(proxiedGet(port, sinkUrl("kept.test")).find("sink:"), std::string::npos);
  EXPECT_EQ(pipe.event("dns")["initiator"], "direct");
  // Resolved for the IP rule, which refuses it.
  EXPECT_NE(proxiedGet(port, sinkUrl("blocked.test")).find("403"), std::string::npos);
  EXPECT_EQ(pipe.event("dns")["initiator"], "rule");
  EXPECT_EQ(sink.requests(), 1);

  // The open connection's record names the address and the query that gave it.
  const auto [fd, status] = tunnel(port, "echo.test:" + std::to_string(echo.port()));
  ASSERT_GE(fd, 0) << status;
  const Json query = pipe.event("dns");
  const Json c = connectionTo("echo.test");
  ASSERT_FALSE(c.is_null());
  EXPECT_EQ(c["metadata"]["destinationIP"], "127.0.0.1");
  EXPECT_EQ(c["dnsQueries"], Json::array({query["id"]}));
  close(fd);
}

}  // namespace
}  // namespace ovcoretest
