// Route checks and the outbound-IP probe: the counters the program stamps its probes with,
// and whether the routes a probe took still hold after the routing changed.

#include <gtest/gtest.h>

#include <unistd.h>

#include "core_fixture.h"

namespace ovcoretest {
namespace {

TEST_F(CoreTest, ProbesAreStampedWithTheRouteAndRouteChecksFollowIt) {
  // Nothing listens on deadPort, so a connection to it is refused at once and needs no timeout.
  const uint16_t socksPort = freePort(), deadPort = freePort();
  Process socksServer = startMicrosocks(socksPort);
  setup("proxies:\n"
        "  - {name: s, type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) + "}\n"
        "  - {name: dead, type: socks5, server: 127.0.0.1, port: " + std::to_string(deadPort) + "}\n"
        "proxy-groups:\n  - {name: G, type: select, proxies: [s, dead]}\n"
        "rules:\n  - MATCH,G\n");
  // Starts the routeChanged events and returns the current counters, against which the later
  // answers are compared.
  const Json snapshot = pipe.result("route.watch", {{"watch", true}});
  EXPECT_GT(snapshot["core-epoch"].get<int64_t>(), 0);
  EXPECT_GT(snapshot["route-version"].get<int64_t>(), 0);
  EXPECT_EQ(snapshot["running"], true);

  // The first service is down: the next one answers.
  const std::string down = "http://127.0.0.1:" + std::to_string(deadPort) + "/ip";
  // An empty proxy name leaves the route to the rules: MATCH leads to G, and G has its first
  // member s selected. Both URLs go through s, and only the second has a server behind it.
  const Json probe = pipe.result("probe.outboundIp", {{"proxy-name", ""}, {"urls", {down, sinkUrl("127.0.0.1", "/ip")}}, {"timeout", 5000}});
  EXPECT_EQ(probe["url"], sinkUrl("127.0.0.1", "/ip"));
  EXPECT_EQ(probe["body"], "sink:/ip");
  EXPECT_TRUE(probe["error"].is_null()) << probe.dump();
  // Chains start at the outbound that made the connection and end at the group the rule named.
  EXPECT_EQ(probe["chains"], Json::array({"s", "G"}));
  EXPECT_EQ(probe["core-epoch"], snapshot["core-epoch"]);
  EXPECT_EQ(probe["route-version"], snapshot["route-version"]);
  const Json hit = {{"host", "127.0.0.1"}, {"proxy", ""}, {"exit", "s"}};
  // Two URLs were tried but one hit is left, since both have the same host and took the same
  // route. The empty proxy stands for the choice by rules.
  EXPECT_EQ(probe["hits"], Json::array({hit}));
  // The same host asked of the node itself: proxy is s here, not empty, so this hit does not
  // depend on what G selects.
  EXPECT_EQ(probe["node-hits"], Json::array({{{"host", "127.0.0.1"}, {"proxy", "s"}, {"exit", "s"}}}));

  // Claims that G leads to dead, which is untrue while s is selected and becomes true after the
  // selection below.
  const Json otherRoute = Json::array({{{"host", "a.example.com"}, {"proxy", "G"}, {"exit", "dead"}}});
  // Each entry of "routes" is a list of hits and gets one boolean, in the order sent. A list with
  // no hits has nothing that could have changed, so it holds.
  Json check = pipe.result("route.check", {{"routes", {probe["hits"], otherRoute, Json::array()}}});
  EXPECT_EQ(check["held"], Json::array({true, false, true}));
  // Asking does not raise the version; only a change of routing does.
  EXPECT_EQ(check["route-version"], snapshot["route-version"]);

  // Drops the events already waiting, so that the count of one below belongs to the selection
  // alone.
  pipe.takeEvents("routeChanged");
  ASSERT_EQ(pipe.result("proxy.select", {{"group-name", "G"}, {"proxy-name", "dead"}})["changed"], true);
  check = pipe.result("route.check", {{"routes", {probe["hits"], otherRoute}}});
  // The two answers trade places: the probe went out through s, which G no longer leads to, while
  // the other list now describes the real route.
  EXPECT_EQ(check["held"], Json::array({false, true}));
  EXPECT_GT(check["route-version"].get<int64_t>(), snapshot["route-version"].get<int64_t>());
  const std::vector<Json> changed = pipe.takeEvents("routeChanged");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["route-version"], check["route-version"]);

  // G now leads to dead, so the probe fails but still reports the chain it tried, with a delay of
  // 0.
  const Json failed = pipe.result("probe.outboundIp", {{"proxy-name", "G"}, {"urls", {sinkUrl("127.0.0.1", "/ip")}}, {"timeout", 5000}});
  EXPECT_FALSE(failed["error"].get<std::string>().empty());
  EXPECT_EQ(failed["chains"], Json::array({"dead", "G"}));
  EXPECT_EQ(failed["delay"], 0);
  // An unknown proxy is a result with its error filled in, while the malformed arguments below
  // fail the call itself with a code.
  EXPECT_EQ(pipe.result("probe.outboundIp", {{"proxy-name", "nope"}, {"urls", {sinkUrl("127.0.0.1", "/ip")}}, {"timeout", 100}})["error"],
            "no proxy or group named \"nope\"");
  EXPECT_EQ(pipe.call("probe.outboundIp", {{"proxy-name", ""}, {"urls", {"x"}}})["error"]["code"], "invalid_arguments");
  EXPECT_EQ(pipe.call("route.check", {{"routes", {{1}}}})["error"]["code"], "invalid_arguments");

  // Unwatched, changes are counted but not told.
  pipe.result("route.watch", {{"watch", false}});
  pipe.takeEvents("routeChanged");
  EXPECT_TRUE(pipe.result("network.changed").is_null());
  EXPECT_TRUE(pipe.takeEvents("routeChanged").empty());
  // Used here only to read the counters: the version must have risen although no event was sent.
  EXPECT_GT(pipe.result("route.watch", {{"watch", false}})["route-version"].get<int64_t>(), check["route-version"].get<int64_t>());
  socksServer.stop();
}

// The connection record a CONNECT to `host` on the sink's port is routed with: the "request"
// event, which refused connections get too.
class RoutedTest : public CoreTest {
public:
  // Older "request" events are dropped first, so the one returned belongs to this CONNECT. The
  // tunnel's status is ignored, because a refused connection is as good an answer as an open one;
  // a descriptor is closed only if there is one.
  Json routed(const std::string& host) {
    pipe.takeEvents("request");
    const auto [fd, status] = tunnel(port, host + ":" + std::to_string(sink.port()));
    if (fd >= 0) close(fd);
    return pipe.event("request");
  }
};

// A name resolved for a later IP rule is matched from that rule on: a no-resolve rule before it
// never sees the address.
TEST_F(RoutedTest, ANoResolveRuleNeverMatchesAnAddressResolvedForALaterRule) {
  setup("hosts:\n  named.test: 127.0.0.1\n"
        "rules:\n"
        "  - IP-CIDR,127.0.0.0/8,REJECT,no-resolve\n"
        "  - IP-CIDR,10.0.0.0/8,REJECT\n"
        "  - IP-CIDR,127.0.0.0/8,DIRECT,no-resolve\n"
        "  - MATCH,REJECT\n");
  const Json named = routed("named.test");
  EXPECT_EQ(named["ruleIndex"], 2) << named.dump();  // after the rule that had the name resolved
  EXPECT_EQ(named["chains"], Json::array({"DIRECT"}));
  EXPECT_EQ(named["metadata"]["destinationIP"], "127.0.0.1");
  // An address the client gives is there for every rule.
  EXPECT_EQ(routed("127.0.0.1")["ruleIndex"], 0);
}

// A connection a RULE-SET routes reports the rule as written: RULE-SET, the provider's name and
// the index "rule.list" gives; the rules after it keep their own indexes.
TEST_F(RoutedTest, RuleSetRoutesReportTheRuleAsWritten) {
  // REJECT is the target throughout, so none of these names has to resolve or be reachable for its
  // record to appear.
  setup("rule-providers:\n"
        "  set: {type: inline, behavior: domain, payload: ['first.test', 'second.test', '+.inset.test']}\n"
        "  classical: {type: inline, behavior: classical, payload: ['DOMAIN-KEYWORD,nothing', 'DOMAIN,classic.test']}\n"
        "rules:\n"
        "  - DOMAIN,before.test,REJECT\n"
        "  - RULE-SET,set,REJECT\n"
        "  - RULE-SET,classical,REJECT\n"
        "  - DOMAIN,after.test,REJECT\n"
        "  - MATCH,REJECT\n");
  const Json written = pipe.result("rule.list")["rules"];
  // Five rules as written: the entries of the providers are not unfolded into the list, so they
  // take no index.
  ASSERT_EQ(written.size(), 5u);
  const struct {
    std::string host, rule, payload;
    size_t index;
  } cases[] = {
      {"before.test", "DOMAIN", "before.test", 0},
      {"a.inset.test", "RULE-SET", "set", 1},
      {"second.test", "RULE-SET", "set", 1},
      {"classic.test", "RULE-SET", "classical", 2},
      {"after.test", "DOMAIN", "after.test", 3},
      {"other.test", "MATCH", "", 4},
  };
  for (const auto& c : cases) {
    const Json record = routed(c.host);
    EXPECT_EQ(record["metadata"]["host"], c.host);
    EXPECT_EQ(record["rule"], c.rule) << c.host;
    EXPECT_EQ(record["rulePayload"], c.payload) << c.host;
    EXPECT_EQ(record["ruleIndex"], c.index) << c.host;
    // The index in the record has to lead to the same rule in the list, since a program uses it to
    // look the rule up.
    EXPECT_EQ(written[c.index]["type"], c.rule) << c.host;
    EXPECT_EQ(written[c.index]["payload"], c.payload) << c.host;
  }
}

// Answers by path as the services' own hosts would, one request per connection.
void serveAsServices(int fd) {
  const std::string head = readHead(fd);
  // The path starts after the four characters of "GET " and runs to the next space. For "GET /ban
  // HTTP/1.1" that space is at 8, so four characters, "/ban", are taken.
  const std::string path = head.substr(4, head.find(' ', 4) - 4);
  // The answer for paths not named below; the probe of "/title/1" relies on it.
  std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
  if (path == "/generate_204") answer = "HTTP/1.1 204 No Content\r\n\r\n";
  if (path == "/cdn-cgi/trace") answer = "HTTP/1.1 200 OK\r\nContent-Length: 23\r\n\r\nip=192.0.2.7\nloc=JP\nx=1\n";
  // The place redirected to is what the disney-plus case turns on: it is expected to read as an
  // unsupported region.
  if (path == "/disney") answer = "HTTP/1.1 302 Found\r\nLocation: /unavailable\r\nContent-Length: 0\r\n\r\n";
  if (path == "/ban") answer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
  sendAll(fd, answer);
}

TEST_F(CoreTest, ServicesAreProbedByTheirRecipesAlongTheRoute) {
  LoopbackServer services(serveAsServices);
  const std::string base = "http://127.0.0.1:" + std::to_string(services.port());
  // No test URL: the url-test group is tested only when the test below asks.
  const Json options = {{"service-urls",
                         {{"google", base + "/generate_204"}, {"chatgpt", base + "/cdn-cgi/trace"},
                          {"disney-plus", base + "/disney"}, {"netflix", base + "/title/1"},
                          {"discord", base + "/ban"}, {"github", "http://refused.test/"}}}};
  const uint16_t socksPort = freePort(), deadPort = freePort();
  Process socksServer = startMicrosocks(socksPort);
  // No rule names U, so its choice cannot touch the service probes. Its first member is the dead
  // one, which gives the delay tests at the end something to move away from.
  setup("proxies:\n"
        "  - {name: s, type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) + "}\n"
        "  - {name: dead, type: socks5, server: 127.0.0.1, port: " + std::to_string(deadPort) + "}\n"
        "proxy-groups:\n  - {name: U, type: url-test, proxies: [dead, s]}\n"
        "rules:\n  - DOMAIN,refused.test,REJECT\n  - MATCH,DIRECT\n", "", options);
  const Json snapshot = pipe.result("route.watch", {{"watch", true}});
  // Answers come in the order of the names. The unknown "nope" gets an item of its own marked
  // failed and does not fail the call.
  const Json items = pipe.result("probe.services", {{"proxy-name", ""},
                                                    {"names", {"google", "chatgpt", "disney-plus", "netflix", "discord", "github", "nope"}},
                                                    {"timeout", 5000}});
  ASSERT_EQ(items.size(), 7u) << items.dump();
  struct Expected {
    std::string status, region, ip;
  };
  // Two items are blocked for different reasons: discord's server answers 403, while github's host
  // is rejected by a rule before anything is sent.
  const Expected expected[] = {{"available", "", ""},          {"available", "JP", "192.0.2.7"}, {"unsupported-region", "", ""},
                               {"originals-only", "", ""},      {"blocked", "", ""},               {"blocked", "", ""},
                               {"failed", "", ""}};
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(items[i].dump());
    EXPECT_EQ(items[i]["status"], expected[i].status);
    EXPECT_EQ(items[i]["region"], expected[i].region);
    EXPECT_EQ(items[i]["ip"], expected[i].ip);
    EXPECT_EQ(items[i]["core-epoch"], snapshot["core-epoch"]);
    EXPECT_EQ(items[i]["route-version"], snapshot["route-version"]);
    EXPECT_GT(items[i]["checked-at"].get<int64_t>(), 0);
  }
  EXPECT_EQ(items[0]["chains"], Json::array({"DIRECT"}));
  EXPECT_GE(items[0]["delay"].get<int64_t>(), 1);
  EXPECT_EQ(items[0]["hits"], Json::array({{{"host", "127.0.0.1"}, {"proxy", ""}, {"exit", "DIRECT"}}}));
  // A rejected probe still leaves a hit, with REJECT as the exit, so a later route check can tell
  // when that rule no longer applies.
  EXPECT_EQ(items[5]["hits"], Json::array({{{"host", "refused.test"}, {"proxy", ""}, {"exit", "REJECT"}}}));
  // Through a named proxy: its route, not the rules'.
  const Json viaProxy = pipe.result("probe.services", {{"proxy-name", "s"}, {"names", {"google"}}, {"timeout", 5000}});
  EXPECT_EQ(viaProxy[0]["status"], "available") << viaProxy.dump();
  EXPECT_EQ(viaProxy[0]["chains"], Json::array({"s"}));

  // A url-test group that chooses another member on a delay test: the route version rises.
  pipe.takeEvents("routeChanged");
  // Only the dead member has been tested so far, and its failure alone does not make U choose
  // another.
  EXPECT_EQ(pipe.result("proxy.testDelay", {{"proxy-name", "dead"}, {"test-url", sinkUrl("127.0.0.1", "/t")}, {"timeout", 2000}})["value"], -2);
  EXPECT_TRUE(pipe.takeEvents("routeChanged").empty());  // still the first member
  // Now s has a delay and dead has none, so U moves to s. The version rises once for it, even
  // though no rule leads to U.
  EXPECT_GT(pipe.result("proxy.testDelay", {{"proxy-name", "s"}, {"test-url", sinkUrl("127.0.0.1", "/t")}, {"timeout", 5000}})["value"].get<int64_t>(), 0);
  const std::vector<Json> changed = pipe.takeEvents("routeChanged");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_GT(changed[0]["route-version"].get<int64_t>(), snapshot["route-version"].get<int64_t>());
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["U"]["now"], "s");
}

}  // namespace
}  // namespace ovcoretest
