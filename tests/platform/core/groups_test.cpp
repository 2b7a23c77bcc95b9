// The groups that choose for themselves: url-test and fallback from delay tests, load-balance
// by strategy. The router's choices directly, then health checks against
// real upstreams through the pipe.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <set>

#include "core_fixture.h"
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/route/router.h"

namespace ovcoretest {
namespace {

using ovplat::core::MatchInput;
using ovplat::core::Router;

// Writes the proxies a, b and c ahead of the caller's group lines, which bring their own indent
// and newline. A text the parser refuses throws ConfigError out of here, and
// BadGroupSettingsAreRefused relies on that.
std::shared_ptr<const ovplat::core::Config> groupsConfig(const std::string& groups) {
  std::string text = "proxies:\n";
  for (const char* name : {"a", "b", "c"}) text += std::string("  - {name: ") + name + ", type: socks5, server: 127.0.0.1, port: 1}\n";
  return std::make_shared<const ovplat::core::Config>(ovplat::core::parseConfig(text + "proxy-groups:\n" + groups));
}

// Looks at each key both set and left out: an unset hidden still reads as false, while an unset
// testUrl or icon leaves no key in the record.
TEST(GroupList, GroupsReportTheirVisibilityTestUrlAndIcon) {
  Router router;
  router.apply(groupsConfig(
      "  - {name: Shown, type: select, proxies: [a, b], url: 'http://127.0.0.1:9/t', icon: 'https://127.0.0.1/i.png'}\n"
      "  - {name: Quiet, type: select, proxies: [a], hidden: true}\n"));
  const auto list = router.proxies();
  EXPECT_EQ(list["proxies"]["Shown"]["hidden"], false);
  EXPECT_EQ(list["proxies"]["Shown"]["testUrl"], "http://127.0.0.1:9/t");
  EXPECT_EQ(list["proxies"]["Shown"]["icon"], "https://127.0.0.1/i.png");
  EXPECT_EQ(list["proxies"]["Quiet"]["hidden"], true);
  EXPECT_FALSE(list["proxies"]["Quiet"].contains("testUrl"));
  EXPECT_FALSE(list["proxies"]["Quiet"].contains("icon"));
  EXPECT_EQ(list["proxies"]["GLOBAL"]["hidden"], true) << "the whole list belongs to global mode";
}

// proxy.list's text is written straight out; its bytes are the tree's own dump, names that need
// escaping, histories, a chosen member, test URLs and icons included.
TEST(GroupList, WrittenListIsTheRecordsDump) {
  Router router;
  std::string text = "proxies:\n";
  // Each name is unescaped twice, by C++ and then by YAML: the second reaches the parser as
  // q\"uote inside double quotes and ends up as q"uote, the spelling the recordDelay calls below
  // use.
  for (const char* name : {"a", "q\\\"uote", "tab\\t/slash\\\\", "\\u00e9t\\u00e9 \\U0001F1ED\\U0001F1F0", "ctl\\x01"})
    text += std::string("  - {name: \"") + name + "\", type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}\n";
  text += "proxy-groups:\n"
          "  - {name: \"Auto \\\"1\\\"\", type: url-test, proxies: [a, \"q\\\"uote\"], url: 'http://127.0.0.1:9/t', icon: 'x.png'}\n"
          "  - {name: Pick, type: select, proxies: [\"Auto \\\"1\\\"\", a], hidden: true}\n"
          "  - {name: Empty, type: select, include-all: true}\n";
  router.apply(std::make_shared<const ovplat::core::Config>(ovplat::core::parseConfig(text)));
  router.recordDelay("a", 120);
  router.recordDelay("q\"uote", 40);
  router.recordDelay("q\"uote", std::nullopt);
  router.recordDelay("Auto \"1\"", 40);
  const Json tree = router.proxies();
  // These two checks keep the comparison below meaningful: were a name or an outcome lost on the
  // way in, both texts could agree without having covered it.
  ASSERT_TRUE(tree["proxies"].contains("ctl\x01"));
  ASSERT_EQ(tree["proxies"]["q\"uote"]["history"].size(), 2u);
  std::string written;
  router.writeProxies(written);
  EXPECT_EQ(written, tree.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// With a tolerance of 20, b at 90 gains only 10 on a at 100, so a stays; c at 50 gains 50 and
// takes over. The tolerance protects a choice that still answers: once c fails, b wins at 90
// although a is within 20 of it.
TEST(GroupChoice, UrlTestTakesTheFastestBeyondTheTolerance) {
  Router router;
  int rechosen = 0;  // each new choice is told, so the route version can rise
  router.onChoiceChanged([&] { ++rechosen; });
  router.apply(groupsConfig("  - {name: G, type: url-test, proxies: [a, b, c], tolerance: 20}\n"));
  EXPECT_EQ(router.selected("G"), "a");  // untested: the first
  router.recordDelay("a", 100);
  router.recordDelay("b", 90);  // within the tolerance of a
  EXPECT_EQ(router.selected("G"), "a");
  EXPECT_EQ(rechosen, 0);
  router.recordDelay("c", 50);
  EXPECT_EQ(router.selected("G"), "c");
  EXPECT_EQ(rechosen, 1);
  router.recordDelay("c", std::nullopt);  // died
  EXPECT_EQ(router.selected("G"), "b");
  EXPECT_EQ(rechosen, 2);
  const auto list = router.proxies();
  // A failed test stands in the history as delay 0; the health check tests below recognise a dead
  // upstream by it.
  EXPECT_EQ(list["proxies"]["c"]["history"].back()["delay"], 0);
  EXPECT_EQ(list["proxies"]["G"]["now"], "b");
  // The choice and the delays outlive a new configuration that keeps the members.
  router.apply(groupsConfig("  - {name: G, type: url-test, proxies: [a, b, c], tolerance: 20}\n"));
  // A router without the earlier delays would be back at a, the first member, so b shows that they
  // were carried over.
  EXPECT_EQ(router.selected("G"), "b");
  EXPECT_EQ(rechosen, 2);  // a new configuration is told by its own caller
}

// Order decides here, not speed: a member is passed over while its last test failed, and gets its
// place back with the next one that answers.
TEST(GroupChoice, FallbackTakesTheFirstLiveMember) {
  Router router;
  router.apply(groupsConfig("  - {name: F, type: fallback, proxies: [a, b, c]}\n"));
  EXPECT_EQ(router.selected("F"), "a");
  router.recordDelay("a", std::nullopt);
  EXPECT_EQ(router.selected("F"), "b");
  router.recordDelay("b", std::nullopt);
  router.recordDelay("c", std::nullopt);
  EXPECT_EQ(router.selected("F"), "a");  // all dead: the first
  router.recordDelay("a", 30);
  // The chain starts at the proxy that carries the connection and ends at the group asked for,
  // which is why chains.front() is the chosen member in the tests below.
  EXPECT_EQ(router.routeTo("F").chains, (std::vector<std::string>{"a", "F"}));
  std::string message;
  // A fallback group takes no choice by hand: select returns false and leaves the reason in
  // message.
  EXPECT_FALSE(router.select("F", "b", message));
  EXPECT_FALSE(message.empty());
}

TEST(GroupChoice, LoadBalanceSpreadsByStrategy) {
  Router router;
  router.apply(groupsConfig("  - {name: H, type: load-balance, proxies: [a, b, c]}\n"
                            "  - {name: R, type: load-balance, proxies: [a, b, c], strategy: round-robin}\n"));
  // Routes one made-up connection through the group and gives the member picked. The input matters
  // because the strategy may choose by host.
  auto via = [&](const std::string& group, const std::string& host) {
    MatchInput in;
    in.host = host;
    in.port = 443;
    return router.routeTo(group, &in).chains.front();
  };
  // Consistent hashing: one host always to one member, hosts spread over all, and a member's
  // death moves only the hosts it carried.
  std::map<std::string, std::string> before;
  std::set<std::string> used;
  for (int i = 0; i < 60; ++i) {
    const std::string host = "h" + std::to_string(i) + ".test";
    before[host] = via("H", host);
    // Asked a second time at once, so a strategy that merely took turns would be caught here.
    EXPECT_EQ(via("H", host), before[host]);
    used.insert(before[host]);
  }
  EXPECT_EQ(used.size(), 3u);
  router.recordDelay("b", std::nullopt);
  for (const auto& [host, member] : before) {
    // Hosts on a or c have to stay where they were. A hash taken modulo the number of live members
    // would fail this, since going from three to two moves many of those as well.
    if (member != "b") EXPECT_EQ(via("H", host), member) << host;
    else EXPECT_NE(via("H", host), "b");
  }
  // Round robin over the live members.
  std::vector<std::string> turns;
  // The failure of b was recorded for the proxy, not for group H, so R skips it too. Two live
  // members remain and the turns alternate; which comes first is left open.
  for (int i = 0; i < 4; ++i) turns.push_back(via("R", "same.test"));
  EXPECT_EQ(turns[0], turns[2]);
  EXPECT_NE(turns[0], turns[1]);
  EXPECT_EQ(std::count(turns.begin(), turns.end(), "b"), 0);
}

// Each text has one bad value: a negative interval, an unknown strategy, an unknown type. Parsing
// alone refuses them, so no router is needed.
TEST(GroupChoice, BadGroupSettingsAreRefused) {
  for (const std::string group : {"  - {name: G, type: url-test, proxies: [a], interval: -1}\n",
                                  "  - {name: G, type: load-balance, proxies: [a], strategy: random}\n",
                                  "  - {name: G, type: chooser, proxies: [a]}\n"})
    EXPECT_THROW(groupsConfig(group), ovplat::core::ConfigError) << group;
}

// Waits (bounded) for the loaded configuration's health checks to have tested each member;
// the proxy list then.
Json afterChecks(PipeHarness& pipe, const std::vector<std::string>& members) {
  Json list;
  // At most 300 looks with 10 ms between them, so about three seconds plus the time of the calls.
  for (int i = 0; i < 300; ++i) {
    list = pipe.result("proxy.list");
    // A failed test adds a history entry as well, so dead members finish the wait like live ones.
    // A member not in the list reads as null, which counts as empty, and the wait goes on.
    if (std::all_of(members.begin(), members.end(), [&](const std::string& m) { return !list["proxies"][m]["history"].empty(); }))
      return list;
    usleep(10000);
  }
  // This marks the test failed but does not end it, so callers check HasFailure() before they read
  // the list.
  ADD_FAILURE() << "health checks did not finish";
  return list;
}

TEST_F(CoreTest, FallbackHealthCheckRoutesAroundADeadUpstream) {
  // Nothing is started on deadPort, so connecting to it is refused and its health check fails.
  const uint16_t livePort = freePort(), deadPort = freePort();
  Process live = startMicrosocks(livePort);
  setup("proxies:\n"
        "  - {name: dead, type: socks5, server: 127.0.0.1, port: " + std::to_string(deadPort) + "}\n"
        "  - {name: live, type: socks5, server: 127.0.0.1, port: " + std::to_string(livePort) + "}\n"
        "proxy-groups:\n"
        "  - {name: Fb, type: fallback, proxies: [dead, live], url: '" + sinkUrl("127.0.0.1", "/health") + "', interval: 300}\n"
        "rules:\n  - MATCH,Fb\n");
  const Json list = afterChecks(pipe, {"dead", "live"});
  // Without this stop, back() below could be called on an empty history, which is undefined.
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(list["proxies"]["Fb"]["now"], "live");
  EXPECT_EQ(list["proxies"]["dead"]["history"].back()["delay"], 0);
  // An answer over loopback takes well under a millisecond; 0 would read as a failed test.
  EXPECT_GT(list["proxies"]["live"]["history"].back()["delay"].get<int64_t>(), 0);
  // The tunnel is held open until its connection record has been read, and closed last.
  const auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(sink.port()));
  ASSERT_GE(fd, 0) << status;
  const Json c = connectionTo("127.0.0.1");
  EXPECT_EQ(c["chains"], Json::array({"live", "Fb"}));
  close(fd);
}

TEST_F(CoreTest, UrlTestLeavesAnUpstreamThatDies) {
  const uint16_t onePort = freePort(), twoPort = freePort();
  Process one = startMicrosocks(onePort);
  Process two = startMicrosocks(twoPort);
  setup("proxies:\n"
        "  - {name: one, type: socks5, server: 127.0.0.1, port: " + std::to_string(onePort) + "}\n"
        "  - {name: two, type: socks5, server: 127.0.0.1, port: " + std::to_string(twoPort) + "}\n"
        "proxy-groups:\n"
        "  - {name: Auto, type: url-test, proxies: [one, two], url: '" + sinkUrl("127.0.0.1", "/health") + "'}\n"
        "rules:\n  - MATCH,Auto\n");
  afterChecks(pipe, {"one", "two"});
  ASSERT_FALSE(HasFailure());
  // Either upstream may turn out faster, so the test reads which one was chosen and stops that
  // one.
  const std::string chosen = pipe.result("proxy.list")["proxies"]["Auto"]["now"];
  const std::string other = chosen == "one" ? "two" : "one";
  (chosen == "one" ? one : two).stop();
  // One failed delay test on the chosen member has to move the group by itself: the next line
  // reads the choice straight away, without waiting for a health check.
  EXPECT_EQ(pipe.result("proxy.testDelay", {{"proxy-name", chosen}, {"test-url", sinkUrl("127.0.0.1")}, {"timeout", 2000}})["value"], -2);
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["Auto"]["now"], other);
  // The answer repeats the path that was asked for, so finding it shows that the request got
  // through by the upstream still running.
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1", "/after")).find("sink:/after"), std::string::npos);
}

}  // namespace
}  // namespace ovcoretest
