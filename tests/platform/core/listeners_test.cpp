// The ports beside the mixed port: "port" answers HTTP only, "socks-port" SOCKS only, the
// "listeners" entries as their kind says; an entry the core cannot serve is named in a
// warning while the rest of the configuration applies.

#include <gtest/gtest.h>

#include <unistd.h>

#include "core_fixture.h"

namespace ovcoretest {
namespace {

// Tells what a port speaks by fetching from the test's sink through it: a good answer holds
// "sink:" and the path, and whatever else comes back, a refusal or a closed connection, counts as
// no.
class ListenersTest : public CoreTest {
public:
  // The warnings logged while the configuration was taken, joined.
  std::string warnings() {
    // Log events come only after log.start, so a test has to call that before setup; without it
    // this is empty whatever was wrong with the configuration.
    std::string out;
    for (const auto& e : pipe.takeEvents("log"))
      if (e["LogLevel"] == "warning") out += e["Payload"].get<std::string>() + "\n";
    return out;
  }
  static bool answersHttp(uint16_t port, const std::string& url) {
    return proxiedGet(port, url).find("sink:/") != std::string::npos;
  }
  static bool answersSocks(uint16_t port, uint16_t sinkPort) {
    const auto [fd, code] = socks5(port, "127.0.0.1", sinkPort);
    if (fd < 0) return false;
    // A finished handshake is not enough: a request through the tunnel shows that bytes really
    // pass both ways.
    sendAll(fd, "GET /s HTTP/1.0\r\n\r\n");
    const bool ok = readAll(fd).find("sink:/s") != std::string::npos;
    close(fd);
    return ok;
  }
};

TEST_F(ListenersTest, EachPortAnswersItsOwnKind) {
  const uint16_t http = freePort(), socks = freePort(), entryHttp = freePort(), entrySocks = freePort(), entryMixed = freePort();
  // Has to come before setup, or the check below for no warnings would pass without having
  // listened for them.
  pipe.result("log.start");
  setup("port: " + std::to_string(http) + "\nsocks-port: " + std::to_string(socks) +
        "\nlisteners:\n"
        "  - {name: in-http, type: http, port: " + std::to_string(entryHttp) + ", listen: 127.0.0.1}\n"
        "  - {name: in-socks, type: socks, port: " + std::to_string(entrySocks) + "}\n"
        "  - {name: in-mixed, type: mixed, port: " + std::to_string(entryMixed) + "}\n"
        "rules:\n  - MATCH,DIRECT\n");
  struct Case {
    const char* name;
    uint16_t port;
    bool http, socks;
  };
  const std::string url = sinkUrl("127.0.0.1", "/h");
  for (const auto& c : std::vector<Case>{{"port", http, true, false},
                                         {"socks-port", socks, false, true},
                                         {"in-http", entryHttp, true, false},
                                         {"in-socks", entrySocks, false, true},
                                         {"in-mixed", entryMixed, true, true},
                                         {"mixed-port", port, true, true}}) {
    // Both protocols are tried on each port, so a port of one kind is also seen to refuse the
    // other.
    EXPECT_EQ(answersHttp(c.port, url), c.http) << c.name;
    EXPECT_EQ(answersSocks(c.port, sink.port()), c.socks) << c.name;
  }
  EXPECT_EQ(warnings(), "");
  // They stop with the mixed port and come back with it.
  pipe.result("listener.stop");
  // A negative descriptor means that nothing listens there any more.
  EXPECT_LT(connectTo("127.0.0.1", socks), 0);
  pipe.result("listener.start");
  EXPECT_TRUE(answersSocks(socks, sink.port()));
}

TEST_F(ListenersTest, TheRulesSeeWhichListenerAConnectionCameIn) {
  const uint16_t entry = freePort();
  // Both connections ask for the same sink, so the listener they came in by is the only
  // difference. IN-NAME stands before MATCH because the first rule that fits decides.
  setup("listeners:\n  - {name: guarded, type: mixed, port: " + std::to_string(entry) + "}\n"
        "rules:\n  - IN-NAME,guarded,REJECT\n  - MATCH,DIRECT\n");
  EXPECT_FALSE(answersSocks(entry, sink.port()));
  EXPECT_TRUE(answersSocks(port, sink.port()));
}

TEST_F(ListenersTest, WhatCannotBeServedIsNamedAndTheRestApplies) {
  const uint16_t good = freePort(), second = freePort();
  pipe.result("log.start");
  // "routed" and the first "ok" share one port: "routed" is not opened, so the port is free for
  // "ok". Of the two entries named "ok" the first is kept, so the port in second stays closed.
  setup("listeners:\n"
        "  - {name: fast, type: hysteria2, port: 4443}\n"
        "  - {name: routed, type: socks, port: " + std::to_string(good) + ", proxy: DIRECT}\n"
        "  - {name: broken, type: http, port: lots}\n"
        "  - {name: ok, type: socks, port: " + std::to_string(good) + "}\n"
        "  - {name: ok, type: http, port: " + std::to_string(second) + "}\n"
        "  - {type: http, port: 1}\n"
        "tproxy-port: 0\n"
        "rules:\n  - MATCH,DIRECT\n");
  const std::string told = warnings();
  for (const char* named : {"\"fast\": the kind \"hysteria2\" is not served", "\"routed\": the key \"proxy\" is not honoured",
                            "\"broken\" port has a wrong value", "\"ok\" is named twice", "a listeners entry has no name"})
    EXPECT_NE(told.find(named), std::string::npos) << named << "\n" << told;
  EXPECT_TRUE(answersSocks(good, sink.port()));
  EXPECT_LT(connectTo("127.0.0.1", second), 0);
  EXPECT_TRUE(answersHttp(port, sinkUrl("127.0.0.1", "/m")));
}

TEST_F(ListenersTest, ADamagedPortKeyRefusesTheSetupByName) {
  struct Case {
    std::string text, named;
  };
  // A bad port at the top level refuses the whole configuration, while the bad port of a single
  // entry in the test above costs only that entry. 70000 is past 65535, the largest port there is.
  for (const auto& c : std::vector<Case>{{"socks-port: lots\n", "socks-port"},
                                         {"port: 70000\n", "port is out of range"},
                                         {"redir-port: [1]\n", "redir-port"},
                                         {"listeners: {a: 1}\n", "listeners must be a list"}}) {
    const std::string why = setupRefusal(c.text);
    EXPECT_NE(why.find(c.named), std::string::npos) << c.text << ": " << why;
  }
}

}  // namespace
}  // namespace ovcoretest
