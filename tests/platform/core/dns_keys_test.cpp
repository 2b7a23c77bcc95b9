// The dns section's keys beside its servers, against loopback DNS servers the tests start: the
// system's hosts, IPv6 answers and the top-level "ipv6", the cache's size and algorithm, the
// IPv6 fake range, when the fallback is asked, the listener's mark, and the two keys the core
// reads and does not carry out.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include "core_fixture.h"
#include "dns_fixture.h"
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/dns/dns_cache.h"
#include "platform/core/lib/dns/dns_config.h"

namespace ovcoretest {
namespace {

using ovplat::core::DnsCache;

constexpr uint16_t kAAAA = 28;

std::string dnsSection(uint16_t listen, uint16_t server, const std::string& more) {
  return "dns:\n  enable: true\n  listen: 127.0.0.1:" + std::to_string(listen) + "\n  nameserver: [\"127.0.0.1:" +
         std::to_string(server) + "\"]\n" + more + "rules:\n  - MATCH,DIRECT\n";
}

// The first log line so far that holds `needle` (a setup's lines come before its reply); empty
// when none did.
std::string logLine(PipeHarness& pipe, const std::string& needle) {
  for (const auto& event : pipe.takeEvents("log"))
    if (const std::string line = event["Payload"].get<std::string>(); line.find(needle) != std::string::npos) return line;
  return {};
}

TEST(DnsKeys, DamagedValuesAreRefusedByName) {
  const std::string head = "dns:\n  enable: true\n";
  struct Case {
    std::string keys, named;
  };
  const std::vector<Case> cases = {
      {"  cache-algorithm: fifo\n", "cache-algorithm"},
      {"  cache-max-size: -1\n", "cache-max-size"},
      {"  ipv6-timeout: soon\n", "ipv6-timeout"},
      {"  ipv6-timeout: 600000\n", "ipv6-timeout"},
      {"  listen-routing-mark: -1\n", "listen-routing-mark"},
      {"  use-system-hosts: sometimes\n", "use-system-hosts"},
      {"  enhanced-mode: fake-ip\n  fake-ip-range6: 10.0.0.0/8\n", "fake-ip-range6"},
      {"  enhanced-mode: fake-ip\n  fake-ip-range6: 'fd00::/124'\n", "fake-ip-range6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    try {
      ovplat::core::parseConfig(head + c.keys);
      ADD_FAILURE() << "taken";
    } catch (const ovplat::core::ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
  // Read and named as not carried out; the section still applies.
  const auto config = ovplat::core::parseConfig(head + "  respect-rules: true\n  prefer-h3: true\n");
  ASSERT_EQ(config.dns.skipped.size(), 2u);
  EXPECT_EQ(config.dns.skipped[0].rfind("respect-rules", 0), 0u);
  EXPECT_EQ(config.dns.skipped[1].rfind("prefer-h3", 0), 0u);
}

TEST(DnsKeys, SystemHostsFileReadsTheFirstLineOfEachName) {
  TempDir dir;
  const std::string path = dir.write("hosts", "# comment\n127.0.0.1 localhost Box.Lan  # trailing\n::1 localhost ip6-localhost\n"
                                              "not-an-address name\n\n10.0.0.7\tbox.lan other\n");
  const auto names = ovplat::core::readSystemHosts(path);
  const std::map<std::string, std::string> expected = {
      {"localhost", "127.0.0.1"}, {"box.lan", "127.0.0.1"}, {"ip6-localhost", "::1"}, {"other", "10.0.0.7"}};
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(ovplat::core::readSystemHosts(dir.path + "/missing").empty());
}

// Each case: the cache's size and algorithm, the names put (a name asked again is looked up
// first and put only when missing), and which names are held at the end.
TEST(DnsCacheChoice, LruAndArcKeepWhatTheirRulesKeep) {
  struct Case {
    const char* algorithm;
    size_t size;
    std::vector<std::string> asked;
    std::vector<std::string> held, gone;
  };
  const std::vector<Case> cases = {
      {"lru", 2, {"a", "b", "a", "c"}, {"a", "c"}, {"b"}},
      {"lru", 0, {"a"}, {}, {"a"}},
      // A name asked twice survives one pass of new names under arc, not under lru.
      {"lru", 3, {"hot", "hot", "s1", "s2", "s3"}, {"s1", "s2", "s3"}, {"hot"}},
      {"arc", 3, {"hot", "hot", "s1", "s2", "s3"}, {"hot", "s3"}, {"s1"}},
      // However long the pass, it pushes out only names asked once.
      {"arc", 2, {"hot", "hot", "s1", "s2", "s3", "s4"}, {"hot", "s4"}, {"s1", "s2", "s3"}},
      {"lru", 2, {"hot", "hot", "s1", "s2", "s3", "s4"}, {"s3", "s4"}, {"hot"}},
  };
  const auto later = DnsCache::Clock::now() + std::chrono::hours(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.algorithm) + " " + std::to_string(c.size));
    DnsCache cache;
    cache.configure(c.algorithm, c.size);
    for (const auto& name : c.asked)
      if (!cache.get(name, 1)) cache.put(name, 1, {{boost::asio::ip::make_address("10.0.0.1")}, later});
    EXPECT_LE(cache.size(), c.size);
    for (const auto& name : c.held) EXPECT_TRUE(cache.get(name, 1)) << name;
    for (const auto& name : c.gone) EXPECT_FALSE(cache.get(name, 1)) << name;
  }
  DnsCache expiring;
  expiring.configure("arc", 4);
  expiring.put("old", 1, {{}, DnsCache::Clock::now() - std::chrono::seconds(1)});
  EXPECT_FALSE(expiring.get("old", 1));
  EXPECT_EQ(expiring.size(), 0u);
}

TEST_F(CoreTest, SystemHostsIpv6AndTheCacheAnswerAsConfigured) {
  TinyDns upstream({{"a.test", "127.0.0.5,fd00::5"}, {"b.test", "127.0.0.6"}, {"localhost", "127.0.0.9"}});
  const bool systemKnowsLocalhost = ovplat::core::readSystemHosts(ovplat::core::kSystemHostsPath).count("localhost") > 0;
  const uint16_t dnsPort = freePort();
  setup(dnsSection(dnsPort, upstream.port(), "  ipv6: true\n  cache-max-size: 1\n"));
  // The system's hosts answer before any server is asked.
  if (systemKnowsLocalhost) {
    EXPECT_NE(askUdp(dnsPort, "localhost"), std::vector<std::string>{"127.0.0.9"});
    EXPECT_EQ(upstream.queries("localhost"), 0);
  }
  EXPECT_EQ(askUdp(dnsPort, "a.test", kAAAA), std::vector<std::string>{"fd00::5"});
  EXPECT_EQ(askUdp(dnsPort, "a.test"), std::vector<std::string>{"127.0.0.5"});
  // One answer kept: a.test's A is pushed out by b.test's.
  const int before = upstream.queries("a.test");
  EXPECT_EQ(askUdp(dnsPort, "b.test"), std::vector<std::string>{"127.0.0.6"});
  EXPECT_EQ(askUdp(dnsPort, "a.test"), std::vector<std::string>{"127.0.0.5"});
  EXPECT_GT(upstream.queries("a.test"), before);

  // Off: the servers answer the system's names too; the top-level "ipv6: false" gives no AAAA.
  pipe.result("config.setup", {{"base", {{"path", dir.write("p2.yaml", dnsSection(dnsPort, upstream.port(),
                                                                                   "  ipv6: true\n  use-system-hosts: false\n") +
                                                                           "ipv6: false\n")},
                                         {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}}});
  EXPECT_EQ(askUdp(dnsPort, "localhost"), std::vector<std::string>{"127.0.0.9"});
  EXPECT_EQ(askUdp(dnsPort, "a.test", kAAAA), std::vector<std::string>{});
  EXPECT_EQ(askUdp(dnsPort, "a.test"), std::vector<std::string>{"127.0.0.5"});
}

// A hosts value naming a domain answers with that name's addresses (the hosts again, then the
// servers); a list answers with every address; aliases that go round answer nothing, and the
// rest of the configuration applies.
TEST_F(CoreTest, HostsAliasesAndListsAnswerThroughTheCoresDns) {
  TinyDns upstream({{"far.test", "127.0.0.5,fd00::5"}});
  const uint16_t dnsPort = freePort();
  setup("hosts:\n  alias.test: Far.Test.\n  chain.test: alias.test\n  list.test: [127.0.0.7, 127.0.0.8, '::8']\n"
        "  near.test: list.test\n  loop-a.test: loop-b.test\n  loop-b.test: loop-a.test\n" +
        dnsSection(dnsPort, upstream.port(), "  ipv6: true\n  use-system-hosts: false\n"));
  const struct {
    const char* name;
    uint16_t type;
    std::vector<std::string> answer;
  } cases[] = {
      {"alias.test", 1, {"127.0.0.5"}},   {"alias.test", kAAAA, {"fd00::5"}},
      {"chain.test", 1, {"127.0.0.5"}},   {"list.test", 1, {"127.0.0.7", "127.0.0.8"}},
      {"list.test", kAAAA, {"::8"}},      {"near.test", 1, {"127.0.0.7", "127.0.0.8"}},
      {"loop-a.test", 1, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(askUdp(dnsPort, c.name, c.type), c.answer) << c.name << " type " << c.type;
  EXPECT_GT(upstream.queries("far.test"), 0);
  EXPECT_EQ(upstream.queries("alias.test"), 0) << "a name of the hosts is never asked of the servers";
}

TEST_F(CoreTest, FakeIpv6RangeFallbackTimingAndKeysLeftOut) {
  TinyDns main({{"name.test", "127.0.0.5"}});
  const uint16_t dnsPort = freePort();
  pipe.result("log.start");
  setup(dnsSection(dnsPort, main.port(),
                   "  enhanced-mode: fake-ip\n  fake-ip-range6: 'fdfe:dcba:9876::1/64'\n  fake-ip-filter: ['+.real.test']\n"
                   "  prefer-h3: true\n"));
  EXPECT_NE(logLine(pipe, "prefer-h3 is not carried out").find("left out"), std::string::npos);
  const auto six = askUdp(dnsPort, "name.test", kAAAA);
  ASSERT_TRUE(six && six->size() == 1u);
  EXPECT_EQ(six->front().rfind("fdfe:dcba:9876::", 0), 0u) << six->front();
  EXPECT_EQ(askUdp(dnsPort, "name.test", kAAAA), six) << "one name, one fake address";
  const auto four = askUdp(dnsPort, "name.test");
  ASSERT_TRUE(four && four->size() == 1u);
  EXPECT_EQ(four->front().rfind("198.18.", 0), 0u);

  // The fallback beside the nameservers, or only once an answer is taken as polluted.
  for (const bool lazy : {false, true}) {
    SCOPED_TRACE(lazy);
    const std::string name = std::string(lazy ? "lazy" : "eager");
    TinyDns first({{name + ".test", "127.0.0.5"}, {name + "-dirty.test", "192.0.2.1"}});
    TinyDns second({{name + ".test", "127.0.0.6"}, {name + "-dirty.test", "127.0.0.7"}});
    pipe.result("config.setup",
                {{"base", {{"path", dir.write("f.yaml", dnsSection(dnsPort, first.port(),
                                                                   "  fallback: [\"127.0.0.1:" + std::to_string(second.port()) +
                                                                       "\"]\n  fallback-filter: {geoip: false, ipcidr: [192.0.2.0/24]}\n"
                                                                       "  fallback-lazy-query: " + (lazy ? "true" : "false") + "\n"))},
                           {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}}});
    EXPECT_EQ(askUdp(dnsPort, name + ".test"), std::vector<std::string>{"127.0.0.5"});
    EXPECT_EQ(askUdp(dnsPort, name + "-dirty.test"), std::vector<std::string>{"127.0.0.7"});
    EXPECT_EQ(second.queries(name + "-dirty.test"), 1);
    // Asked beside: it may still be on its way when the answer went out.
    for (int i = 0; i < 100 && !lazy && second.queries(name + ".test") == 0; ++i) usleep(10000);
    EXPECT_EQ(second.queries(name + ".test"), lazy ? 0 : 1);
  }
}

TEST_F(CoreTest, TheListenersMarkIsSetOrNamedAsLeftOut) {
  TinyDns upstream({{"a.test", "127.0.0.5"}});
  const uint16_t dnsPort = freePort();
  // Whether this process may mark sockets at all (CAP_NET_ADMIN).
  const int probe = socket(AF_INET, SOCK_DGRAM, 0);
  const uint32_t mark = 0x2a;
  const bool mayMark = setsockopt(probe, SOL_SOCKET, SO_MARK, &mark, sizeof mark) == 0;
  close(probe);
  pipe.result("log.start");
  setup(dnsSection(dnsPort, upstream.port(), "  listen-routing-mark: 42\n"));
  EXPECT_EQ(askUdp(dnsPort, "a.test"), std::vector<std::string>{"127.0.0.5"});
  const std::string line = logLine(pipe, "listen-routing-mark");
  EXPECT_EQ(line.empty(), mayMark) << line;
}

}  // namespace
}  // namespace ovcoretest
