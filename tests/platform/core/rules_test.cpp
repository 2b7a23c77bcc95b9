/*
 * Feeds rule and configuration texts to the parsers and checks what comes out, from single rules
 * up to whole routes. Rule tests build a MatchInput by hand and ask either a RuleMatcher, which
 * gives the index of the winning rule, or matchesRule, which judges one rule alone. Configuration
 * tests parse YAML and look at the values, defaults and complaints. Router tests apply a parsed
 * configuration and follow a connection through groups, nested rule lists and rematches to its
 * outbound. Nothing here opens a connection.
 */
#include <gtest/gtest.h>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/route/router.h"
#include "platform/core/lib/route/rules.h"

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
  else in.host = host;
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
      "GEOIP,CN,DIRECT",                // 6: no geodata attached, never matches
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

// Order has to hold between rules of different kinds too: with port 443 both rules fit and the
// port rule wins by standing first, with port 80 only the domain rule is left.
TEST(RuleMatcher, AnEarlierPortRuleBeatsALaterDomainRule) {
  EXPECT_EQ(matchOf({"DST-PORT,443,A", "DOMAIN,x.com,B"}, "x.com", 443), 0u);
  EXPECT_EQ(matchOf({"DST-PORT,443,A", "DOMAIN,x.com,B"}, "x.com", 80), 1u);
  EXPECT_EQ(matchOf({"DOMAIN,x.com,B"}, "y.com"), std::nullopt);
}

// The texts break different rules: a missing target, an address or prefix out of range, a range
// written backwards, a port above 65535, an unclosed parenthesis or pattern, a NOT or SUB-RULE
// with two conditions, an empty condition, and a DSCP above 63, the largest value its six bits
// hold.
TEST(RuleMatcher, BadRulesAreRefused) {
  for (const char* text : {"DOMAIN,x.com", "IP-CIDR,999.1.1.1/8,A", "IP-CIDR,10.0.0.0/33,A", "DST-PORT,90-80,A",
                           "DST-PORT,70000,A", "SRC-PORT,*,A", "NETWORK,icmp,A", "DOMAIN-REGEX,a(b,A",
                           "AND,(DOMAIN,a),A", "AND,((DOMAIN,a),A", "NOT,((DOMAIN,a),(DOMAIN,b)),A", "AND,(()),A",
                           "SUB-RULE,((NETWORK,tcp),(NETWORK,udp)),web", "DSCP,64,A", "DSCP,0-70,A",
                           "IP-SUFFIX,0.0.0.8/33,A", "IP-SUFFIX,x/8,A", "MATCH"})
    EXPECT_THROW(parseRule(text), std::invalid_argument) << text;
}

// A connection as the listener describes it to the rules.
struct Probe {
  std::string host;  // a name; empty when only `ip` is known
  std::string ip;
  uint16_t port = 443;
  std::string srcIp = "127.0.0.1";
  uint16_t srcPort = 40000, inPort = 7890;
  std::string network = "tcp", inType = "HTTPS", inUser, inName = "DEFAULT-MIXED", rematchName;
  // Unset means the listener saw no mark, and then no DSCP range matches.
  std::optional<uint8_t> dscp;
  // Unset means that no process was found, which the lookup in hits reports as null.
  std::optional<ProcessInfo> process;
};

// Judges one rule alone, without a matcher or an order. `wantsIp`, when given, is set if the rule
// would need the name resolved.
bool hits(const std::string& rule, const Probe& p, bool* wantsIp = nullptr) {
  const Rule r = parseRule(rule);
  MatchInput in;
  in.host = p.host;
  // Left unset for a probe without an address, which is how an IP rule can tell that only a name
  // is known.
  if (!p.ip.empty()) in.ip = boost::asio::ip::make_address(p.ip);
  in.port = p.port;
  in.srcIp = boost::asio::ip::make_address(p.srcIp);
  in.srcPort = p.srcPort;
  in.inPort = p.inPort;
  in.network = p.network;
  in.inType = p.inType;
  in.inUser = p.inUser;
  in.inName = p.inName;
  in.rematchName = p.rematchName;
  in.dscp = p.dscp;
  // Hands out a pointer into the probe, so `p` has to live until the match is done.
  in.process = [&p]() -> const ProcessInfo* { return p.process ? &*p.process : nullptr; };
  return matchesRule(r, in, wantsIp);
}

TEST(RuleMatcher, EveryRuleTypeMatchesWhatItNames) {
  // The two probes are opposites: this one has a name and no address, the next an address and no
  // name. A rule about the missing half cannot match, and a NOT around it therefore does.
  Probe web;
  web.host = "api.shop.example.com";
  web.process = ProcessInfo{"curl", "/usr/bin/curl", 1000};
  Probe byAddress;
  byAddress.ip = "10.2.3.4";
  byAddress.port = 53;
  byAddress.network = "udp";
  byAddress.inType = "SOCKS5";
  byAddress.inUser = "alice";
  byAddress.srcIp = "192.168.7.21";
  byAddress.rematchName = "again";
  byAddress.dscp = 46;
  const struct {
    const char* rule;
    const Probe& probe;
    bool expected;
  } cases[] = {
      {"DOMAIN-REGEX,^api\\.[a-z]+\\.example,A", web, true},
      {"DOMAIN-REGEX,^shop,A", web, false},
      {"DOMAIN-REGEX,^a{1,3}pi,A", web, true},  // a comma inside the payload
      {"DOMAIN-WILDCARD,*.shop.example.com,A", web, true},
      {"DOMAIN-WILDCARD,a?i.*.com,A", web, true},
      {"DOMAIN-WILDCARD,*.example.org,A", web, false},
      {"SRC-IP-CIDR,127.0.0.0/8,A", web, true},
      {"SRC-IP-CIDR,192.168.0.0/16,A", web, false},
      {"IP-CIDR,127.0.0.1/32,A,src", web, true},  // the client's address with "src"
      {"SRC-PORT,39000-41000,A", web, true},
      {"SRC-PORT,80/443,A", web, false},
      {"DST-PORT,80/443/8000-9000,A", web, true},
      {"DST-PORT,80/8000-9000,A", web, false},
      {"IN-PORT,7890,A", web, true},
      {"NETWORK,TCP,A", web, true},
      {"NETWORK,udp,A", web, false},
      {"NETWORK,udp,A", byAddress, true},
      {"IN-TYPE,HTTP/HTTPS,A", web, true},
      {"IN-TYPE,socks5,A", byAddress, true},
      {"IN-USER,alice,A", byAddress, true},
      {"IN-USER,alice,A", web, false},
      {"PROCESS-NAME,curl,A", web, true},
      {"PROCESS-NAME,wget,A", web, false},
      {"PROCESS-NAME,curl,A", byAddress, false},  // no process found
      {"PROCESS-PATH,/usr/bin/curl,A", web, true},
      {"PROCESS-NAME-REGEX,^cu.l$,A", web, true},
      {"PROCESS-PATH-WILDCARD,/usr/*/curl,A", web, true},
      {"UID,1000,A", web, true},
      {"UID,0-999,A", web, false},
      {"AND,((DOMAIN-SUFFIX,example.com),(NETWORK,tcp)),A", web, true},
      {"AND,((DOMAIN-SUFFIX,example.com),(NETWORK,udp)),A", web, false},
      {"OR,((DOMAIN,other.org),(DST-PORT,53)),A", byAddress, true},
      {"OR,((DOMAIN,other.org),(DST-PORT,54)),A", byAddress, false},
      {"NOT,((DOMAIN-KEYWORD,shop)),A", web, false},
      {"NOT,((DOMAIN-KEYWORD,shop)),A", byAddress, true},
      {"AND,((NOT,((NETWORK,udp))),(OR,((PROCESS-NAME,curl),(PROCESS-NAME,wget)))),A", web, true},
      {"IP-SUFFIX,0.0.3.4/16,A", byAddress, true},  // the address's last 16 bits
      {"IP-SUFFIX,0.0.3.5/16,A", byAddress, false},
      {"IP-SUFFIX,0.0.0.4/8,A,no-resolve", web, false},
      {"SRC-IP-SUFFIX,0.0.0.21/8,A", byAddress, true},
      {"SRC-IP-SUFFIX,0.0.0.21/8,A", web, false},
      {"DSCP,40-50,A", byAddress, true},
      {"DSCP,40-50,A", web, false},  // the mixed port sees no mark
      {"IN-NAME,DEFAULT-MIXED,A", web, true},
      {"IN-NAME,other/DEFAULT-MIXED,A", web, true},
      {"IN-NAME,default-mixed,A", web, false},
      {"REMATCH-NAME,x/again,A", byAddress, true},
      {"REMATCH-NAME,again,A", web, false},
      {"GEOIP,CN,A", byAddress, false},  // no geodata attached
      {"GEOSITE,google,A", web, false},
  };
  for (const auto& c : cases) EXPECT_EQ(hits(c.rule, c.probe), c.expected) << c.rule;
}

TEST(RuleMatcher, AnIpRuleAsksForTheNameToBeResolvedUnlessToldNot) {
  Probe named;
  named.host = "a.example";
  bool wantsIp = false;
  // The rule does not match, but only for want of an address; the flag tells this apart from a
  // real mismatch, so the caller can resolve the name and ask again.
  EXPECT_FALSE(hits("IP-CIDR,10.0.0.0/8,A", named, &wantsIp));
  EXPECT_TRUE(wantsIp);
  // Set back by hand, so that the true from the call before is not read as this rule's answer.
  wantsIp = false;
  EXPECT_FALSE(hits("IP-CIDR,10.0.0.0/8,A,no-resolve", named, &wantsIp));
  EXPECT_FALSE(wantsIp);
  // The client's address is known from the start, so a source rule has nothing to have resolved.
  EXPECT_FALSE(hits("SRC-IP-CIDR,10.0.0.0/8,A", named, &wantsIp));
  EXPECT_FALSE(wantsIp);
  // Resolved, the name still matches domain rules and the address matches IP rules.
  named.ip = "10.1.1.1";
  EXPECT_TRUE(hits("IP-CIDR,10.0.0.0/8,A", named));
  EXPECT_TRUE(hits("DOMAIN,a.example,A", named));

  // Only a rule before the outcome asks: a domain rule that wins first needs no address.
  std::vector<Rule> rules = {parseRule("DOMAIN,a.example,A"), parseRule("IP-CIDR,10.0.0.0/8,B")};
  RuleMatcher matcher(rules);
  MatchInput in;
  in.host = "a.example";
  wantsIp = false;
  // Rule 0 wins before the IP rule is reached, so the name is not resolved for nothing.
  EXPECT_EQ(matcher.match(in, &wantsIp), 0u);
  EXPECT_FALSE(wantsIp);
  in.host = "b.example";
  // No match with the flag set is not final: rule 1 could still match once the address is known.
  EXPECT_EQ(matcher.match(in, &wantsIp), std::nullopt);
  EXPECT_TRUE(wantsIp);
}

// The process comes from a callback and not from a ready value, so connections decided by earlier
// rules do not pay for the search.
TEST(RuleMatcher, TheProcessIsLookedUpOnlyWhenARuleReachesIt) {
  std::vector<Rule> rules = {parseRule("DOMAIN,a.example,A"), parseRule("PROCESS-NAME,curl,B"), parseRule("MATCH,C")};
  RuleMatcher matcher(rules);
  int lookups = 0;
  const ProcessInfo curl{"curl", "/usr/bin/curl", 0};
  MatchInput in;
  // Counts the calls and returns a pointer to the local `curl`, which outlives both matches.
  in.process = [&]() -> const ProcessInfo* {
    ++lookups;
    return &curl;
  };
  in.host = "a.example";
  EXPECT_EQ(matcher.match(in), 0u);
  EXPECT_EQ(lookups, 0);
  in.host = "b.example";
  EXPECT_EQ(matcher.match(in), 1u);
  // One call for the one rule that needs it; the match ends there and MATCH is not reached.
  EXPECT_EQ(lookups, 1);
}

// "*" may stand for no characters at all and "?" stands for exactly one. "a*c" fails on "abcd"
// because the d is left over, and "*.a.com" fails on "a.com" because the dot in the pattern must
// be found.
TEST(RuleMatcher, WildcardsMatchWholeTexts) {
  const struct {
    const char* pattern;
    const char* text;
    bool expected;
  } cases[] = {{"*", "", true}, {"*", "abc", true}, {"a*c", "abbbc", true}, {"a*c", "abcd", false},
               {"?", "", false}, {"*.a.com", "x.a.com", true}, {"*.a.com", "a.com", false}, {"a**b", "ab", true}};
  for (const auto& c : cases) EXPECT_EQ(wildcardMatch(c.pattern, c.text), c.expected) << c.pattern << " " << c.text;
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
  // Written as "Rule": the mode is lowered when read, so later comparisons need only one spelling.
  EXPECT_EQ(c.mode, "rule");
  // Split at the first colon only, so a password may contain colons: "u:p:q" is user u with
  // password p:q.
  EXPECT_EQ(c.authentication.at("u"), "p:q");
  ASSERT_EQ(c.proxies.size(), 1u);
  EXPECT_EQ(c.proxies[0].username, "a");
  EXPECT_EQ(c.groups[0].proxies, (std::vector<std::string>{"s", "DIRECT"}));
  // Domain payloads are lowered as well, as "Example.COM" shows.
  EXPECT_EQ(c.rules[0].payload, "example.com");
  EXPECT_EQ(c.listenAddress(), "127.0.0.1");
  // The log level and the DNS switch are not in the text, so these two lines pin the defaults.
  EXPECT_EQ(c.logLevel, LogLevel::info);
  EXPECT_FALSE(c.dns.enable);
}

TEST(Config, ReadsTheDnsSectionAndHosts) {
  const Config c = parseConfig(R"(log-level: warning
find-process-mode: always
hosts:
  Router.Lan: 192.168.1.1
  multi: [10.0.0.1, 10.0.0.2]
  other.lan: Router.Lan.
dns:
  enable: true
  ipv6: true
  nameserver: [127.0.0.1, "udp://127.0.0.1:5353", "tcp://[::1]:53", "https://dns.example/dns-query", "tls://1.1.1.1:853"]
)");
  EXPECT_EQ(c.logLevel, LogLevel::warning);
  EXPECT_EQ(c.findProcessMode, "always");
  // An entry holds either addresses or the name it stands for, never both in these cases. Keys are
  // lowered for the lookup.
  EXPECT_EQ(c.hosts.at("router.lan"), (HostsEntry{{"192.168.1.1"}, ""}));
  EXPECT_EQ(c.hosts.at("multi"), (HostsEntry{{"10.0.0.1", "10.0.0.2"}, ""}));
  // The target is lowered and loses its final dot, so that it equals the key "router.lan" and can
  // be followed to that entry.
  EXPECT_EQ(c.hosts.at("other.lan"), (HostsEntry{{}, "router.lan"}));
  EXPECT_TRUE(c.dns.enable);
  EXPECT_TRUE(c.dns.ipv6);
  ASSERT_EQ(c.dns.nameservers.size(), 5u);
  // The port follows from the scheme when it is not written: 53 for a plain address, 443 for https
  // below.
  EXPECT_EQ(c.dns.nameservers[0].port, 53);
  EXPECT_EQ(c.dns.nameservers[1].port, 5353);
  EXPECT_EQ(c.dns.nameservers[2].scheme, "tcp");
  // The brackets only separate the address from the port and are not part of the host.
  EXPECT_EQ(c.dns.nameservers[2].host, "::1");
  EXPECT_EQ(c.dns.nameservers[3].host, "dns.example");
  EXPECT_EQ(c.dns.nameservers[3].port, 443);
  EXPECT_EQ(c.dns.nameservers[3].path, "/dns-query");
  EXPECT_EQ(c.dns.nameservers[4].port, 853);
  EXPECT_FALSE(c.dns.nameservers[4].skipCertVerify);
  // The kinds not spoken are left out with a reason, not the whole configuration.
  const Config other = parseConfig("dns:\n  nameserver: [\"quic://1.1.1.1\", \"tls://1.1.1.1#skip-cert-verify=true\", \"plain.name\"]\n");
  EXPECT_EQ(other.dns.skipped.size(), 2u);
  ASSERT_EQ(other.dns.nameservers.size(), 1u);
  EXPECT_TRUE(other.dns.nameservers[0].skipCertVerify);
  // Unlike an unknown kind of nameserver, each of these fails the whole configuration. Among them
  // are an alias with a space in it, an empty address list, a fake-ip range too small to use, a
  // prefix longer than 32 bits and a filter rule with an unknown target.
  for (const char* bad : {"log-level: loud", "find-process-mode: maybe", "hosts:\n  a: [10.0.0.1, not-an-address]",
                          "hosts:\n  a: 'two words'", "hosts:\n  a: []",
                          "dns:\n  enhanced-mode: fakeip", "dns:\n  enhanced-mode: fake-ip\n  fake-ip-range: 198.18.0.1/31",
                          "dns:\n  fallback-filter:\n    ipcidr: [10.0.0.0/40]",
                          "dns:\n  fallback-filter:\n    ipcidr: ['geoip:']",
                          "dns:\n  enhanced-mode: fake-ip\n  fake-ip-filter-mode: rule\n  fake-ip-filter: [\"DOMAIN,a.com,maybe\"]"})
    EXPECT_THROW(parseConfig(bad), ConfigError) << bad;
}

TEST(Config, ListensOnLoopbackUnlessLanIsAllowed) {
  EXPECT_EQ(parseConfig("mixed-port: 1").listenAddress(), "127.0.0.1");
  // A written bind address does not open the listener to the network by itself; allow-lan decides
  // first.
  EXPECT_EQ(parseConfig("allow-lan: false\nbind-address: 0.0.0.0").listenAddress(), "127.0.0.1");
  EXPECT_EQ(parseConfig("allow-lan: true").listenAddress(), "0.0.0.0");
  EXPECT_EQ(parseConfig("allow-lan: true\nbind-address: 192.168.1.2").listenAddress(), "192.168.1.2");
  // A listener's own address holds only while LAN access is allowed, or when it is a loopback one.
  const struct {
    const char* written;
    const char* lanOff;
    const char* lanOn;
  } cases[] = {{"0.0.0.0", "127.0.0.1", "0.0.0.0"},  {"::", "127.0.0.1", "::"},
               {"10.1.2.3", "127.0.0.1", "10.1.2.3"}, {"127.0.0.2", "127.0.0.2", "127.0.0.2"},
               {"::1", "::1", "::1"},                 {"::ffff:127.0.0.1", "::ffff:127.0.0.1", "::ffff:127.0.0.1"},
               {"", "127.0.0.1", "0.0.0.0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(parseConfig("allow-lan: false").listenAddressFor(c.written), c.lanOff) << c.written;
    EXPECT_EQ(parseConfig("allow-lan: true").listenAddressFor(c.written), c.lanOn) << c.written;
  }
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
      {"rules:\n  - MATCH,DIRECT\n  - AND,((DOMAIN,a),DIRECT", "line 3"},
      {"rules: [\"DOMAIN,a\"", "line"},  // the YAML reader's own complaint
  };
  for (const auto& c : cases) {
    try {
      parseConfig(c.yaml);
      // Reached only when nothing was thrown. An exception of another type is not caught below and
      // fails the test too.
      ADD_FAILURE() << "accepted: " << c.yaml;
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.needle), std::string::npos) << e.what();
    }
  }
}

// A program points at the refused rule by its place in its list, and takes the reason without
// the line: the line may be one of a text written for the core.
TEST(Config, ARefusedRuleIsNamedByItsPlaceAndItsReasonWithoutTheLine) {
  const struct {
    const char* yaml;
    // Null when the complaint is not about a rule, and then the error must carry no details
    // either. Otherwise only the keys given here are compared. The index counts from 0 within its
    // own list: the refused DOMAIN rule stands second, so it has 1.
    Json details;
    // Null leaves the wording unchecked; the checks on the line number still run.
    const char* reason;
  } cases[] = {
      {"rules:\n  - MATCH,DIRECT\n  - DOMAIN,missing.test,NOPE\n",
       {{"rule", "DOMAIN,missing.test,NOPE"}, {"index", 1}, {"target", "NOPE"}},
       "rule \"DOMAIN,missing.test,NOPE\" names unknown proxy \"NOPE\""},
      {"rules:\n  - DSCP,64,DIRECT\n", {{"rule", "DSCP,64,DIRECT"}, {"index", 0}}, nullptr},
      {"sub-rules:\n  inner:\n    - MATCH,DIRECT\n    - MATCH,GLOBAL\nrules:\n  - MATCH,DIRECT\n",
       {{"rule", "MATCH,GLOBAL"}, {"index", 1}, {"list", "inner"}, {"target", "GLOBAL"}}, nullptr},
      {"proxies:\n  - {name: a, type: socks5}\n", nullptr, "proxy \"a\" needs a server and a port"},
      {"rules: [\"DOMAIN,a\"", nullptr, nullptr},  // the YAML reader's own complaint, line and column
  };
  for (const auto& c : cases) {
    try {
      parseConfig(c.yaml);
      ADD_FAILURE() << "accepted: " << c.yaml;
    } catch (const ConfigError& e) {
      const std::string reason = e.reason();
      EXPECT_NE(std::string(e.what()).find("line "), std::string::npos) << e.what();
      EXPECT_EQ(reason.find("line "), std::string::npos) << reason;
      // Searching backwards from position 0 can find the text only at the very start, so this
      // tests that the full message begins with the reason.
      EXPECT_EQ(std::string(e.what()).rfind(reason, 0), 0u) << "the reason leads the text: " << e.what();
      if (c.reason) {
        EXPECT_EQ(reason, c.reason);
      }
      if (c.details.is_null()) {
        EXPECT_TRUE(e.details().is_null()) << e.details().dump();
        // The checks below look up keys, which null details do not have.
        continue;
      }
      // A missing key comes back as null and so differs from the expected value, instead of
      // throwing.
      for (const auto& [key, value] : c.details.items()) EXPECT_EQ(e.details().value(key, Json()), value) << key << " of " << c.yaml;
      // Exactly one of the two keys is present: "problem" for a rule that cannot be read, such as
      // DSCP,64, and "target" for one that reads well but names an unknown proxy.
      const bool parsed = !e.details().contains("problem");
      EXPECT_EQ(parsed, e.details().contains("target")) << "a rule is either unreadable or routes nowhere: " << e.details().dump();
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
  // Without a selection a group uses its first member: Outer gives Inner and Inner gives s. The
  // chain lists them the other way round, outbound first.
  EXPECT_EQ(r.chains, (std::vector<std::string>{"s", "Inner", "Outer"}));
  EXPECT_EQ(r.rule, "DOMAIN");
  ASSERT_NE(r.proxy, nullptr);
  std::string message;
  EXPECT_TRUE(router.select("Inner", "REJECT", message));
  // The rule still names Outer; changing the inner group alone is enough to turn the route into a
  // refusal.
  EXPECT_TRUE(router.route(in).reject);
  // A name that is not a member is refused with false.
  EXPECT_FALSE(router.select("Inner", "nothing", message));
  in.host = "b.com";
  r = router.route(in);  // no rule: DIRECT
  EXPECT_EQ(r.chains, (std::vector<std::string>{"DIRECT"}));
  // DIRECT has no proxy object, so a null proxy alone does not mean refused; `reject` has to be
  // read for that.
  EXPECT_EQ(r.proxy, nullptr);
  EXPECT_FALSE(r.reject);
}

// A SUB-RULE enters a named list when its condition holds, and falls back to the next rule if the
// list decides nothing. A rematch sends the connection through the rules once more under the
// rematch's name, which REMATCH-NAME can then match.
TEST(Router, SubRulesAndRematchChooseWhereTheRulesSend) {
  Router router;
  router.apply(std::make_shared<Config>(parseConfig(R"(
proxies:
  - {name: s, type: socks5, server: 127.0.0.1, port: 1}
  - {name: again, type: rematch}
  - {name: loop, type: rematch}
sub-rules:
  web:
    - DOMAIN-SUFFIX,shop.com,s
    - SUB-RULE,(DST-PORT,8080),deeper
  deeper:
    - MATCH,REJECT
rules:
  - SUB-RULE,(NETWORK,tcp),web
  - REMATCH-NAME,again,s
  - DOMAIN,twice.com,again
  - DOMAIN,round.com,loop
  - MATCH,DIRECT
)")));
  struct Case {
    std::string host;
    uint16_t port;
    std::vector<std::string> chains;
    std::string rule;
  };
  // other.com on 8080 goes from "web" to "deeper" and is rejected there; on 443 "web" has no match
  // and the outer MATCH decides. twice.com comes back under the name "again", so the second rule
  // now sends it to s, and "again" is not in the chain. round.com meets the same DOMAIN rule on
  // its second pass, and is refused instead of going round forever.
  for (const Case& c : {Case{"a.shop.com", 443, {"s"}, "DOMAIN-SUFFIX"},
                        Case{"other.com", 8080, {"REJECT"}, "MATCH"},     // down the nested list
                        Case{"other.com", 443, {"DIRECT"}, "MATCH"},      // the list gave nothing: the next rule
                        Case{"twice.com", 443, {"s"}, "REMATCH-NAME"},    // through the rules again
                        Case{"round.com", 443, {"loop"}, "DOMAIN"}}) {   // a rematch that comes back: refused
    // The network is not set, so the first rule relies on tcp being the default.
    MatchInput in;
    in.host = c.host;
    in.port = c.port;
    const Route r = router.route(in);
    EXPECT_EQ(r.chains, c.chains) << c.host << ":" << c.port;
    EXPECT_EQ(r.rule, c.rule) << c.host << ":" << c.port;
    // A loop counts as a refusal as well, although its chain names the rematch and not REJECT.
    EXPECT_EQ(r.reject, c.chains.front() == "REJECT" || c.chains.front() == "loop") << c.host;
  }
  // Refused when read, before a connection can meet them: a list that does not exist, two lists
  // that lead into each other, and an unknown target in a list that no rule enters.
  for (const char* bad : {"rules:\n  - SUB-RULE,(NETWORK,tcp),none\n",
                          "sub-rules:\n  a: [\"SUB-RULE,(NETWORK,tcp),b\"]\n  b: [\"SUB-RULE,(NETWORK,tcp),a\"]\n",
                          "sub-rules:\n  a: [\"DOMAIN,x.com,Nowhere\"]\n"})
    EXPECT_THROW(parseConfig(bad), ConfigError) << bad;
}

}  // namespace
}  // namespace ovplat::core
