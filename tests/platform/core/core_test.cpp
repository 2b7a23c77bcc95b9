/*
 * Drives a core over a pipe with JSON calls and checks its answers, the traffic it carries and the
 * connections it records. Tests that need traffic first call setup, which writes a profile, adds
 * an overlay with a free mixed port and starts the listener. HTTP, CONNECT and SOCKS5 clients on
 * loopback then go through that port to a local sink, whose request count and answers show what
 * arrived. GoogleTest builds a new fixture for each test, so no configuration, counter or
 * connection carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <limits>

#include "core_fixture.h"
#include "platform/core/lib/outbound/outbound.h"

namespace ovcoretest {
namespace {

TEST_F(CoreTest, EveryMethodAnswers) {
  for (const auto name : ovplat::core::kMethodNames) {
    // "message" is the name that event frames carry, not a call to be answered.
    if (name == "message") continue;
    const Json reply = pipe.call(std::string(name), Json::object());
    // Even an error reply must hold a "result" member, so this is checked before the error is
    // looked at.
    ASSERT_TRUE(reply.contains("result")) << name;
    if (reply.contains("error")) {
      const std::string code = reply["error"]["code"];
      // With empty arguments a method may refuse, but only for these reasons; a listed name
      // answered with unknown_method fails the test.
      EXPECT_TRUE(code == "not_supported_yet" || code == "invalid_arguments" || code == "not_found" ||
                  code == "not_initialized")
          << name << ": " << reply.dump();
    }
  }
  // Method names are case-sensitive: core.init exists, core.Init does not.
  const Json unknown = pipe.call("core.Init");
  EXPECT_EQ(unknown["error"]["code"], "unknown_method");
  // A call without an id is answered without one. The value is still false although the loop has
  // sent core.init, because that call named no home directory.
  const Json noId = pipe.frame(R"({"method":"core.initialized"})");
  EXPECT_FALSE(noId.contains("id"));
  EXPECT_EQ(noId["result"], false);
  EXPECT_EQ(pipe.frame("{not json")["error"]["code"], "bad_frame");
  // Well-formed JSON is not enough: a frame without a method is a bad frame as well.
  EXPECT_EQ(pipe.frame(R"({"id":"7"})")["error"]["code"], "bad_frame");
}

TEST_F(CoreTest, InitAndMemory) {
  EXPECT_EQ(pipe.result("core.initialized"), false);
  pipe.result("core.init", {{"home-dir", dir.path}, {"version", 3}});
  EXPECT_EQ(pipe.result("core.initialized"), true);
  const Json memory = pipe.result("core.memory");
  EXPECT_GT(memory["rss"].get<int64_t>(), 0);
  EXPECT_TRUE(pipe.result("core.gc").is_null());
}

// core.init is never sent in this test, so validating a file and rejecting a setup must both work
// without it.
TEST_F(CoreTest, ValidateGivesTheComplaintOrNothing) {
  EXPECT_TRUE(pipe.result("config.validate", {{"path", dir.write("ok.yaml", "mode: rule\n")}}).is_null());
  const Json complaint = pipe.result("config.validate", {{"path", dir.write("bad.yaml", "mode: rule\nrules:\n  - DOMAIN,a.com,Nope\n")}});
  ASSERT_TRUE(complaint.is_string());
  // The rule with the unknown target "Nope" stands on the third line of the file, after "mode:
  // rule" and "rules:".
  EXPECT_NE(complaint.get<std::string>().find("line 3"), std::string::npos) << complaint;
  EXPECT_TRUE(pipe.result("config.validate", {{"path", dir.path + "/missing.yaml"}}).is_string());
  // A rejected setup leaves the running configuration alone.
  const Json rejected = pipe.call("config.setup", {{"base", {{"path", dir.path + "/bad.yaml"}, {"overlay", ""}}}});
  // The file that config.validate answered with a text as its normal result is an error reply with
  // a code when a setup asks for it.
  EXPECT_EQ(rejected["error"]["code"], "config_rejected");
}

TEST_F(CoreTest, ReadsProfilesAsTheProgramAsks) {
  // Holds one value of each kind, to show that YAML types arrive as the matching JSON types; `~`
  // is YAML's null.
  const std::string text = "mixed-port: 7890\nallow-lan: false\nname: '42'\nratio: 1.5\nnothing: ~\n"
                           "proxies:\n  - {name: s, type: socks5, server: 127.0.0.1, port: 1}\n"
                           "rules:\n  - DOMAIN,a.com,s\n  - MATCH,DIRECT\n";
  const std::string path = dir.write("p.yaml", text);
  const Json read = pipe.result("config.read", {{"path", path}});
  EXPECT_EQ(read["mixed-port"], 7890);
  EXPECT_EQ(read["allow-lan"], false);
  EXPECT_EQ(read["name"], "42");  // quoted stays text
  EXPECT_EQ(read["ratio"], 1.5);
  EXPECT_TRUE(read["nothing"].is_null());
  EXPECT_EQ(read["rules"].size(), 2u);
  const Json base = pipe.result("profile.base", {{"path", path}});
  // The rules are taken out of the config and summed up beside it: both count in "rules", but only
  // the MATCH one is listed in "match-rules".
  EXPECT_FALSE(base["config"].contains("rules"));
  EXPECT_EQ(base["match-rules"], Json::array({"MATCH,DIRECT"}));
  EXPECT_EQ(base["proxies"], 1);
  EXPECT_EQ(base["proxy-groups"], 0);
  EXPECT_EQ(base["rules"], 2);
  EXPECT_EQ(base["digest"].get<std::string>().size(), 64u);
  dir.write("p.yaml", text + "# changed\n");
  // The added line is a YAML comment that changes no setting, so the digest must follow the file's
  // text and not its parsed values.
  EXPECT_NE(pipe.result("profile.base", {{"path", path}})["digest"], base["digest"]);
  EXPECT_EQ(pipe.call("profile.base", {{"path", dir.path + "/none.yaml"}})["error"]["code"], "config_rejected");
}

TEST_F(CoreTest, DelayTestsTimeARealRequest) {
  // Nothing is started on `deadPort`, so the proxy "dead" has no server behind it.
  const uint16_t socksPort = freePort(), deadPort = freePort();
  Process socksServer = startMicrosocks(socksPort);
  setup("proxies:\n"
        "  - {name: live, type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) + "}\n"
        "  - {name: dead, type: socks5, server: 127.0.0.1, port: " + std::to_string(deadPort) + "}\n"
        "proxy-groups:\n  - {name: G, type: select, proxies: [live, dead]}\nrules:\n  - MATCH,DIRECT\n");
  const std::string url = sinkUrl("127.0.0.1", "/generate_204");
  auto delay = [&](const std::string& name) {
    return pipe.result("proxy.testDelay", {{"proxy-name", name}, {"test-url", url}, {"timeout", 3000}});
  };
  // Taken after the setup, so that the difference counts the delay tests alone: three names, three
  // requests. "G" is tested through its first member, "live".
  const int before = sink.requests();
  for (const char* name : {"live", "G", "DIRECT"}) {
    const Json d = delay(name);
    EXPECT_EQ(d["name"], name);
    EXPECT_EQ(d["url"], url);
    ASSERT_TRUE(d["value"].is_number_integer()) << d;
    EXPECT_GE(d["value"].get<int64_t>(), 0);
    EXPECT_LT(d["value"].get<int64_t>(), 3000);
  }
  EXPECT_EQ(sink.requests(), before + 3);  // each test really asked the destination
  // The failure is a value in a normal result, not an error reply, so a reader of "value" must
  // check for negatives before taking it as milliseconds.
  EXPECT_EQ(delay("dead")["value"], -2) << "one that cannot be reached is told as failed";
}

// Time-outs from calls and options, as JSON can carry them: past int64 as unsigned or float,
// negative, zero, fractional, over an hour, or not numbers. Each is refused by name with its
// bounds, and nothing the refused call carried is taken.
TEST_F(CoreTest, HostileTimeOutsAreRefusedWithTheirBounds) {
  setup("proxies:\n  - {name: s, type: socks5, server: 127.0.0.1, port: 1}\nrules:\n  - MATCH,DIRECT\n");
  // Several of these would slip through a careless conversion: 2^63 turns negative as int64, the
  // largest uint64 becomes -1, and 2500.5 truncates to a valid 2500. 3600001 is one past the upper
  // bound, and the last three hold no number at the top level.
  const Json hostile[] = {Json(-1),
                          Json(std::numeric_limits<int64_t>::min()),
                          Json(uint64_t(std::numeric_limits<int64_t>::max()) + 1),
                          Json(std::numeric_limits<uint64_t>::max()),
                          Json(1e300),
                          Json(-1e300),
                          Json(2500.5),
                          Json(3'600'001),
                          Json("5000"),
                          Json::array({5000}),
                          Json(true)};
  for (const Json& value : hostile) {
    SCOPED_TRACE(value.dump());
    const Json delay = pipe.call("proxy.testDelay", {{"proxy-name", "DIRECT"}, {"test-url", sinkUrl("127.0.0.1")}, {"timeout", value}});
    EXPECT_EQ(delay["error"]["code"], "invalid_arguments") << value.dump() << ": " << delay.dump();
    EXPECT_EQ(delay["error"]["message"], "\"timeout\" must be a whole number of milliseconds from 1 to 3600000") << value.dump();

    const std::string path = dir.write("other.yaml", "mode: direct\n");
    for (const char* method : {"config.setup", "config.update"}) {
      // Each call pairs the bad option with a valid change, another profile or another mode, so
      // that a core which applied the valid part first would have changed something.
      const Json args = std::string(method) == "config.setup"
                            ? Json{{"base", {{"path", path}, {"overlay", ""}}}, {"options", {{"delay-test-timeout", value}}}}
                            : Json{{"mode", "global"}, {"options", {{"delay-test-timeout", value}}}};
      const Json refused = pipe.call(method, args);
      EXPECT_EQ(refused["error"]["code"], "invalid_arguments") << method << " " << value.dump() << ": " << refused.dump();
      EXPECT_EQ(refused["error"]["message"], "\"delay-test-timeout\" must be a whole number of milliseconds from 1 to 3600000");
    }
    // other.yaml has no rules, so this MATCH rule can only come from the profile loaded at the
    // start.
    EXPECT_EQ(pipe.result("rule.list")["rules"][0]["proxy"], "DIRECT") << "the running configuration stays";
  }
  // A test needs a time-out; an option of 0 or null leaves the core's default.
  EXPECT_EQ(pipe.call("proxy.testDelay", {{"proxy-name", "DIRECT"}, {"test-url", sinkUrl("127.0.0.1")}, {"timeout", 0}})["error"]["code"],
            "invalid_arguments");
  // Both ends of the range are allowed, 1 and 3600000. Zero is refused as a test's own time-out
  // just above, but accepted as an option.
  for (const Json& value : {Json(1), Json(3'600'000), Json(0), Json(nullptr)}) {
    const Json ok = pipe.call("config.update", {{"options", {{"delay-test-timeout", value}}}});
    EXPECT_FALSE(ok.contains("error")) << value.dump() << ": " << ok.dump();
  }
  // Only the acceptance of the largest time-out matters here; a test that fails to connect still
  // gives a result without "error".
  EXPECT_FALSE(pipe.call("proxy.testDelay", {{"proxy-name", "s"}, {"test-url", sinkUrl("127.0.0.1")}, {"timeout", 3'600'000}})
                   .contains("error"));
}

TEST_F(CoreTest, SetupWithoutABaseLoadsTheHomeConfiguration) {
  // With no "base" in the setup, the core takes config.yaml from the home directory given to
  // core.init, so the file has to carry that name.
  dir.write("config.yaml", "mode: direct\nrules:\n  - MATCH,REJECT\n");
  pipe.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
  pipe.result("config.setup", {{"selected-map", Json::object()}, {"options", Json::object()}});
  EXPECT_EQ(pipe.result("rule.list")["rules"][0], (Json{{"type", "MATCH"}, {"payload", ""}, {"proxy", "REJECT"}}));
}

TEST_F(CoreTest, DirectTrafficIsTrackedWithRuleChainAndCounters) {
  // All but localhost is rejected, so an answer from the sink proves that the suffix rule matched.
  setup("rules:\n  - DOMAIN-SUFFIX,localhost,DIRECT\n  - MATCH,REJECT\n");
  // Plain HTTP proxying reaches the destination in origin form.
  const std::string plain = proxiedGet(port, sinkUrl("localhost", "/plain?q=1"));
  EXPECT_NE(plain.find("200 OK"), std::string::npos) << plain;
  EXPECT_NE(plain.find("sink:/plain?q=1"), std::string::npos) << plain;

  auto [fd, status] = tunnel(port, "localhost:" + std::to_string(sink.port()));
  ASSERT_GE(fd, 0) << status;
  const std::string request = "GET /tunnelled HTTP/1.1\r\nHost: localhost\r\n\r\n";
  sendAll(fd, request);
  const std::string answer = readAll(fd);  // the sink closes; the client side stays open
  EXPECT_NE(answer.find("sink:/tunnelled"), std::string::npos);

  // Looked up while `fd` is still open, since the record is wanted from the list of live
  // connections.
  const Json c = connectionTo("localhost");
  ASSERT_FALSE(c.is_null()) << pipe.result("connection.list").dump();
  EXPECT_EQ(c["rule"], "DOMAIN-SUFFIX");
  EXPECT_EQ(c["rulePayload"], "localhost");
  EXPECT_EQ(c["chains"], Json::array({"DIRECT"}));
  EXPECT_EQ(c["metadata"]["type"], "HTTPS");
  EXPECT_EQ(c["metadata"]["destinationPort"], std::to_string(sink.port()));
  // The counters hold exactly the bytes sent through the tunnel; the CONNECT exchange that opened
  // it is not included.
  EXPECT_EQ(c["upload"].get<size_t>(), request.size());
  EXPECT_EQ(c["download"].get<size_t>(), answer.size());
  // The plain request made earlier has ended, so only the tunnel is left in the count.
  EXPECT_EQ(pipe.result("connection.count"), 1);
  const Json total = pipe.result("traffic.total", {{"only-proxy", false}});
  // The total keeps the traffic of finished connections, hence the sum with the plain answer. The
  // "only-proxy" total stays 0, because everything so far went out through DIRECT.
  EXPECT_GE(total["down"].get<size_t>(), answer.size() + plain.size());
  EXPECT_EQ(pipe.result("traffic.total", {{"only-proxy", true}})["down"], 0);

  // Closing by id ends the client's side.
  pipe.result("connection.close", {{"id", c["id"]}});
  char byte;
  // Either an orderly end (0) or a reset (-1) will do; only received data would mean that the
  // tunnel is still open.
  EXPECT_LE(recv(fd, &byte, 1, 0), 0);
  close(fd);
  pipe.result("traffic.reset");
  EXPECT_EQ(pipe.result("traffic.total", {{"only-proxy", false}})["down"], 0);
}

TEST_F(CoreTest, RejectRuleRefusesOnEveryInbound) {
  setup("rules:\n  - DOMAIN-KEYWORD,blocked,REJECT\n  - MATCH,DIRECT\n");
  // The same rule shows differently on each inbound: CONNECT and plain HTTP get a 403, SOCKS5 gets
  // reply code 2. A failed connection would give 502 instead, as SelectSwitchesTheUpstream checks.
  EXPECT_EQ(tunnel(port, "ads.blocked.test:443").second, "HTTP/1.1 403 Forbidden");
  EXPECT_NE(proxiedGet(port, "http://blocked.test/").find("403"), std::string::npos);
  const auto [fd, code] = socks5(port, "blocked.test", 80);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(code, 2);  // not allowed by the rules
  // The destination itself was never contacted.
  EXPECT_EQ(sink.requests(), 0);
  // A destination that the keyword does not match goes through over SOCKS5, so the refusal above
  // came from the rule and not from the inbound.
  const auto [ok, okCode] = socks5(port, "127.0.0.1", sink.port());
  ASSERT_EQ(okCode, 0);
  sendAll(ok, "GET /socks HTTP/1.1\r\n\r\n");
  EXPECT_NE(readAll(ok).find("sink:/socks"), std::string::npos);
  close(ok);
}

TEST_F(CoreTest, AuthenticationGuardsTheMixedPort) {
  setup("authentication: [\"me:secret\"]\nrules:\n  - MATCH,DIRECT\n");
  // Without credentials the tunnel is refused with 407 before anything reaches the destination.
  EXPECT_EQ(tunnel(port, "127.0.0.1:" + std::to_string(sink.port())).second, "HTTP/1.1 407 Proxy Authentication Required");
  const std::string good = "Proxy-Authorization: Basic " + ovplat::core::base64Encode("me:secret") + "\r\n";
  const std::string bad = "Proxy-Authorization: Basic " + ovplat::core::base64Encode("me:wrong") + "\r\n";
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1"), bad).find("407"), std::string::npos);
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1"), good).find("sink:/x"), std::string::npos);
  EXPECT_EQ(socks5(port, "127.0.0.1", sink.port()).second, -1);  // no-auth refused
  // A wrong password ends like the missing one above; only the right pair below gets as far as a
  // reply code of 0.
  EXPECT_EQ(socks5(port, "127.0.0.1", sink.port(), "me", "wrong").second, -1);
  const auto [fd, code] = socks5(port, "127.0.0.1", sink.port(), "me", "secret");
  EXPECT_EQ(code, 0);
  if (fd >= 0) close(fd);
}

TEST_F(CoreTest, AnOverlayPutsItsRulesAheadOfTheProfilesOwn) {
  setup("rules:\n  - DOMAIN,own.test,REJECT\n  - MATCH,DIRECT\n");
  // Loads the same profile again under another overlay and gives the resulting rules in order as
  // "TYPE,payload", without their targets. MATCH has no payload, hence "MATCH,".
  auto layered = [&](const std::string& overlay) {
    pipe.result("config.setup", {{"base", {{"path", dir.path + "/profile.yaml"}, {"overlay", overlay}}}});
    std::vector<std::string> types;
    const Json list = pipe.result("rule.list");
    for (const Json& r : list["rules"]) types.push_back(r["type"].get<std::string>() + "," + r["payload"].get<std::string>());
    return types;
  };
  // This local hides the fixture's `port`, which is why the number is read through `this`.
  const std::string port = "mixed-port: " + std::to_string(this->port) + "\n";
  // An empty list in the overlay adds nothing and does not clear the profile's own rules.
  EXPECT_EQ(layered(port + "rules: []\n"), (std::vector<std::string>{"DOMAIN,own.test", "MATCH,"}));
  EXPECT_EQ(layered(port + "rules:\n  - DOMAIN,added.test,DIRECT\n"),
            (std::vector<std::string>{"DOMAIN,added.test", "DOMAIN,own.test", "MATCH,"}));
  // The rule added by the previous overlay is gone: each setup starts from the profile, and
  // overlays do not pile up.
  EXPECT_EQ(layered(port), (std::vector<std::string>{"DOMAIN,own.test", "MATCH,"}));
}

TEST_F(CoreTest, ListenerBindsLoopbackUnlessLanIsAllowed) {
  setup("rules:\n  - MATCH,DIRECT\n");
  const int loop = connectTo("127.0.0.1", port);
  EXPECT_GE(loop, 0);
  if (loop >= 0) close(loop);
  EXPECT_EQ(connectTo("127.0.0.2", port), -1);  // not bound beyond 127.0.0.1
  // LAN access with a bind address moves the listener there (kept on loopback for the test).
  port = freePort();
  // No listener.start follows: a setup alone must move a listener that is already running.
  pipe.result("config.setup", {{"base", {{"path", dir.path + "/profile.yaml"},
                                         {"overlay", "mixed-port: " + std::to_string(port) + "\nallow-lan: true\nbind-address: 127.0.0.2\n"}}}});
  const int lan = connectTo("127.0.0.2", port);
  EXPECT_GE(lan, 0);
  if (lan >= 0) close(lan);
  EXPECT_EQ(connectTo("127.0.0.1", port), -1);
  pipe.result("listener.stop");
  EXPECT_EQ(connectTo("127.0.0.2", port), -1);
}

TEST_F(CoreTest, SelectSwitchesTheUpstream) {
  const uint16_t socksPort = freePort(), httpPort = freePort();
  Process socksServer = startMicrosocks(socksPort, "su", "sp");
  Process httpServer = startTinyproxy(httpPort, dir);
  // The sink is asked for by its loopback address, so the IP-CIDR rule sends the traffic to the
  // group; MATCH,DIRECT would bypass the upstreams under test.
  setup("proxies:\n"
        "  - {name: socks, type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) + ", username: su, password: sp}\n"
        "  - {name: web, type: http, server: 127.0.0.1, port: " + std::to_string(httpPort) + "}\n"
        "proxy-groups:\n"
        "  - {name: Out, type: select, proxies: [socks, web, DIRECT]}\n"
        "rules:\n  - IP-CIDR,127.0.0.0/8,Out\n  - MATCH,DIRECT\n");

  const Json list = pipe.result("proxy.list");
  // Nothing was selected, so the group stands on its first member.
  EXPECT_EQ(list["proxies"]["Out"]["now"], "socks");
  EXPECT_EQ(list["proxies"]["Out"]["type"], "Selector");
  EXPECT_EQ(list["proxies"]["socks"]["type"], "Socks5");

  // Gives the answer and the connection's record, or the refusal's status line and null. The
  // record must be read before the close, and the wait afterwards keeps a later lookup by host
  // from finding this connection.
  auto fetch = [&](const std::string& path) {
    auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(sink.port()));
    if (fd < 0) return std::pair<std::string, Json>(status, nullptr);
    sendAll(fd, "GET " + path + " HTTP/1.1\r\n\r\n");
    const std::string answer = readAll(fd);
    const Json c = connectionTo("127.0.0.1");
    close(fd);
    waitUntilNoConnections();
    return std::pair<std::string, Json>(answer, c);
  };
  auto [viaSocks, socksConn] = fetch("/one");
  EXPECT_NE(viaSocks.find("sink:/one"), std::string::npos) << viaSocks;
  ASSERT_FALSE(socksConn.is_null());
  // The chain runs from the proxy that carried the traffic out to the group that chose it.
  EXPECT_EQ(socksConn["chains"], Json::array({"socks", "Out"}));
  EXPECT_EQ(socksConn["rule"], "IP-CIDR");

  // With the SOCKS5 server gone, only the switch to the HTTP upstream gets traffic through.
  socksServer.stop();
  // The group does not move on to "web" by itself: a select group stays on its member even when
  // that one is down.
  EXPECT_EQ(fetch("/two").first, "HTTP/1.1 502 Bad Gateway");
  const Json changed = pipe.result("proxy.select", {{"group-name", "Out"}, {"proxy-name", "web"}});
  EXPECT_EQ(changed["changed"], true);
  auto [viaHttp, httpConn] = fetch("/three");
  EXPECT_NE(viaHttp.find("sink:/three"), std::string::npos) << viaHttp;
  ASSERT_FALSE(httpConn.is_null());
  EXPECT_EQ(httpConn["chains"], Json::array({"web", "Out"}));
  // Traffic through the upstreams counts as proxied, unlike DIRECT traffic.
  EXPECT_GT(pipe.result("traffic.total", {{"only-proxy", true}})["down"].get<size_t>(), 0u);

  // A refusal is a result whose message says why; choosing the current member changes nothing.
  const Json refused = pipe.result("proxy.select", {{"group-name", "Out"}, {"proxy-name", "nope"}});
  EXPECT_EQ(refused["changed"], false);
  EXPECT_NE(refused["message"].get<std::string>().find("nope"), std::string::npos);
  EXPECT_EQ(pipe.result("proxy.select", {{"group-name", "Out"}, {"proxy-name", "web"}}),
            (Json{{"message", ""}, {"changed", false}}));
  // Gives the proxy's settings as the profile wrote them; an unknown name is answered with null,
  // not an error.
  EXPECT_EQ(pipe.result("proxy.definition", {{"name", "web"}})["port"], httpPort);
  EXPECT_TRUE(pipe.result("proxy.definition", {{"name", "nothing"}}).is_null());
  // The selection survives an update of the settings.
  pipe.result("config.update", {{"mixed-port", port}, {"allow-lan", false}, {"mode", "rule"}});
  EXPECT_EQ(pipe.result("proxy.list")["proxies"]["Out"]["now"], "web");
  // Direct mode bypasses the groups.
  pipe.result("config.update", {{"mode", "direct"}});
  // "Out" still has "web" selected, yet the chain holds DIRECT alone, since the mode decides
  // before the rules and groups do.
  EXPECT_EQ(fetch("/four").second["chains"], Json::array({"DIRECT"}));
}

}  // namespace
}  // namespace ovcoretest
