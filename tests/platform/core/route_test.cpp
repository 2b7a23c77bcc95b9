// Route checks and the outbound-IP probe: the counters the program stamps its probes with,
// and whether the routes a probe took still hold after the routing changed.

#include <gtest/gtest.h>

#include "core_fixture.h"

namespace ovcoretest {
namespace {

TEST_F(CoreTest, ProbesAreStampedWithTheRouteAndRouteChecksFollowIt) {
  const uint16_t socksPort = freePort(), deadPort = freePort();
  Process socksServer = startMicrosocks(socksPort);
  setup("proxies:\n"
        "  - {name: s, type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) + "}\n"
        "  - {name: dead, type: socks5, server: 127.0.0.1, port: " + std::to_string(deadPort) + "}\n"
        "proxy-groups:\n  - {name: G, type: select, proxies: [s, dead]}\n"
        "rules:\n  - MATCH,G\n");
  const Json snapshot = pipe.result("route.watch", {{"watch", true}});
  EXPECT_GT(snapshot["core-epoch"].get<int64_t>(), 0);
  EXPECT_GT(snapshot["route-version"].get<int64_t>(), 0);
  EXPECT_EQ(snapshot["running"], true);

  // The first service is down: the next one answers.
  const std::string down = "http://127.0.0.1:" + std::to_string(deadPort) + "/ip";
  const Json probe = pipe.result("probe.outboundIp", {{"proxy-name", ""}, {"urls", {down, sinkUrl("127.0.0.1", "/ip")}}, {"timeout", 5000}});
  EXPECT_EQ(probe["url"], sinkUrl("127.0.0.1", "/ip"));
  EXPECT_EQ(probe["body"], "sink:/ip");
  EXPECT_TRUE(probe["error"].is_null()) << probe.dump();
  EXPECT_EQ(probe["chains"], Json::array({"s", "G"}));
  EXPECT_EQ(probe["core-epoch"], snapshot["core-epoch"]);
  EXPECT_EQ(probe["route-version"], snapshot["route-version"]);
  const Json hit = {{"host", "127.0.0.1"}, {"proxy", ""}, {"exit", "s"}};
  EXPECT_EQ(probe["hits"], Json::array({hit}));
  EXPECT_EQ(probe["node-hits"], Json::array({{{"host", "127.0.0.1"}, {"proxy", "s"}, {"exit", "s"}}}));

  const Json otherRoute = Json::array({{{"host", "a.example.com"}, {"proxy", "G"}, {"exit", "dead"}}});
  Json check = pipe.result("route.check", {{"routes", {probe["hits"], otherRoute, Json::array()}}});
  EXPECT_EQ(check["held"], Json::array({true, false, true}));
  EXPECT_EQ(check["route-version"], snapshot["route-version"]);

  pipe.takeEvents("routeChanged");
  ASSERT_EQ(pipe.result("proxy.select", {{"group-name", "G"}, {"proxy-name", "dead"}})["changed"], true);
  check = pipe.result("route.check", {{"routes", {probe["hits"], otherRoute}}});
  EXPECT_EQ(check["held"], Json::array({false, true}));
  EXPECT_GT(check["route-version"].get<int64_t>(), snapshot["route-version"].get<int64_t>());
  const std::vector<Json> changed = pipe.takeEvents("routeChanged");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["route-version"], check["route-version"]);

  const Json failed = pipe.result("probe.outboundIp", {{"proxy-name", "G"}, {"urls", {sinkUrl("127.0.0.1", "/ip")}}, {"timeout", 5000}});
  EXPECT_FALSE(failed["error"].get<std::string>().empty());
  EXPECT_EQ(failed["chains"], Json::array({"dead", "G"}));
  EXPECT_EQ(failed["delay"], 0);
  EXPECT_EQ(pipe.result("probe.outboundIp", {{"proxy-name", "nope"}, {"urls", {sinkUrl("127.0.0.1", "/ip")}}, {"timeout", 100}})["error"],
            "no proxy or group named \"nope\"");
  EXPECT_EQ(pipe.call("probe.outboundIp", {{"proxy-name", ""}, {"urls", {"x"}}})["error"]["code"], "invalid_arguments");
  EXPECT_EQ(pipe.call("route.check", {{"routes", {{1}}}})["error"]["code"], "invalid_arguments");

  // Unwatched, changes are counted but not told.
  pipe.result("route.watch", {{"watch", false}});
  pipe.takeEvents("routeChanged");
  EXPECT_TRUE(pipe.result("network.changed").is_null());
  EXPECT_TRUE(pipe.takeEvents("routeChanged").empty());
  EXPECT_GT(pipe.result("route.watch", {{"watch", false}})["route-version"].get<int64_t>(), check["route-version"].get<int64_t>());
  socksServer.stop();
}

}  // namespace
}  // namespace ovcoretest
