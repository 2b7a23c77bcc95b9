#include <gtest/gtest.h>

#include "platform/core/lib/config.h"
#include "platform/core/lib/router.h"
#include "platform/core/lib/rules.h"

namespace ovplat::core {
namespace {

std::optional<size_t> matchOf(const std::vector<std::string>& texts, const std::string& host, uint16_t port = 443) {
  std::vector<Rule> rules;
  for (const auto& t : texts) rules.push_back(parseRule(t));
  const RuleMatcher matcher(rules);
  MatchInput in;
  boost::system::error_code ec;
  const auto ip = boost::asio::ip::make_address(host, ec);
  if (!ec) in.ip = ip;
  in.host = host;
  in.port = port;
  return matcher.match(in);
}

TEST(RuleMatcher, FirstMatchingRuleInOrderWins) {
  const std::vector<std::string> rules = {
      "DOMAIN-KEYWORD,track,REJECT",    // 0
      "DOMAIN,exact.example.com,A",     // 1
      "DOMAIN-SUFFIX,example.com,B",    // 2
      "IP-CIDR,10.0.0.0/8,C",           // 3
      "IP-CIDR6,fd00::/8,C",            // 4
      "DST-PORT,8000-8080,D",           // 5
      "GEOIP,CN,DIRECT",                // 6: no geodata, never matches
      "MATCH,E",                        // 7
  };
  const struct {
    std::string host;
    uint16_t port;
    size_t expected;
  } cases[] = {
      {"exact.example.com", 443, 1},
      {"tracker.example.com", 443, 0},   // keyword comes first
      {"a.b.example.com", 443, 2},       // suffix through several labels
      {"example.com", 443, 2},           // the suffix itself
      {"notexample.com", 443, 7},        // a suffix matches at a label boundary only
      {"10.1.2.3", 443, 3},
      {"11.1.2.3", 8080, 5},
      {"fd12::1", 80, 4},
      {"other.org", 8000, 5},
      {"other.org", 8081, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(matchOf(rules, c.host, c.port), c.expected) << c.host << ":" << c.port;
}

TEST(RuleMatcher, AnEarlierPortRuleBeatsALaterDomainRule) {
  EXPECT_EQ(matchOf({"DST-PORT,443,A", "DOMAIN,x.com,B"}, "x.com", 443), 0u);
  EXPECT_EQ(matchOf({"DST-PORT,443,A", "DOMAIN,x.com,B"}, "x.com", 80), 1u);
  EXPECT_EQ(matchOf({"DOMAIN,x.com,B"}, "y.com"), std::nullopt);
}

TEST(RuleMatcher, BadRulesAreRefused) {
  for (const char* text : {"DOMAIN,x.com", "IP-CIDR,999.1.1.1/8,A", "IP-CIDR,10.0.0.0/33,A", "DST-PORT,90-80,A",
                           "DST-PORT,70000,A", "PROCESS-NAME,curl,A", "MATCH"})
    EXPECT_THROW(parseRule(text), std::invalid_argument) << text;
}

TEST(Config, ReadsWhatTheCoreActsOn) {
  const Config c = parseConfig(R"(mixed-port: 7890
allow-lan: false
mode: Rule
authentication: ["u:p:q"]
proxies:
  - {name: s, type: socks5, server: 127.0.0.1, port: 1080, username: a, password: b}
proxy-groups:
  - {name: G, type: select, proxies: [s, DIRECT]}
rules:
  - DOMAIN-SUFFIX,Example.COM,G
  - MATCH,DIRECT
)");
  EXPECT_EQ(c.mixedPort, 7890);
  EXPECT_EQ(c.mode, "rule");
  EXPECT_EQ(c.authentication.at("u"), "p:q");
  ASSERT_EQ(c.proxies.size(), 1u);
  EXPECT_EQ(c.proxies[0].username, "a");
  EXPECT_EQ(c.groups[0].proxies, (std::vector<std::string>{"s", "DIRECT"}));
  EXPECT_EQ(c.rules[0].payload, "example.com");
  EXPECT_EQ(c.listenAddress(), "127.0.0.1");
}

TEST(Config, ListensOnLoopbackUnlessLanIsAllowed) {
  EXPECT_EQ(parseConfig("mixed-port: 1").listenAddress(), "127.0.0.1");
  EXPECT_EQ(parseConfig("allow-lan: false\nbind-address: 0.0.0.0").listenAddress(), "127.0.0.1");
  EXPECT_EQ(parseConfig("allow-lan: true").listenAddress(), "0.0.0.0");
  EXPECT_EQ(parseConfig("allow-lan: true\nbind-address: 192.168.1.2").listenAddress(), "192.168.1.2");
}

TEST(Config, ComplaintsNameTheLine) {
  const struct {
    const char* yaml;
    const char* needle;
  } cases[] = {
      {"mixed-port: 70000", "line 1"},
      {"mode: rule\nrules:\n  - DOMAIN,a.com,Nowhere", "line 3"},
      {"proxies:\n  - {name: a, type: socks5}", "line 2"},
      {"proxy-groups:\n  - {name: G, type: select, proxies: [missing]}", "unknown proxy \"missing\""},
      {"mode: sideways", "line 1"},
      {"rules: [\"DOMAIN,a\"", "line"},  // the YAML reader's own complaint
  };
  for (const auto& c : cases) {
    try {
      parseConfig(c.yaml);
      ADD_FAILURE() << "accepted: " << c.yaml;
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.needle), std::string::npos) << e.what();
    }
  }
}

TEST(Router, ChainsRunFromTheOutboundToTheRulesGroup) {
  Router router;
  router.apply(std::make_shared<Config>(parseConfig(R"(
proxies:
  - {name: s, type: socks5, server: 127.0.0.1, port: 1}
proxy-groups:
  - {name: Outer, type: select, proxies: [Inner, DIRECT]}
  - {name: Inner, type: select, proxies: [s, REJECT]}
rules:
  - DOMAIN,a.com,Outer
)")));
  MatchInput in;
  in.host = "a.com";
  Route r = router.route(in);
  EXPECT_EQ(r.chains, (std::vector<std::string>{"s", "Inner", "Outer"}));
  EXPECT_EQ(r.rule, "DOMAIN");
  ASSERT_NE(r.proxy, nullptr);
  std::string message;
  EXPECT_TRUE(router.select("Inner", "REJECT", message));
  EXPECT_TRUE(router.route(in).reject);
  EXPECT_FALSE(router.select("Inner", "nothing", message));
  in.host = "b.com";
  r = router.route(in);  // no rule: DIRECT
  EXPECT_EQ(r.chains, (std::vector<std::string>{"DIRECT"}));
  EXPECT_EQ(r.proxy, nullptr);
  EXPECT_FALSE(r.reject);
}

}  // namespace
}  // namespace ovplat::core
