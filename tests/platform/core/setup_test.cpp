// How a new configuration comes in: a mixed port that cannot be bound refuses it and leaves the
// running one serving; a heavy setup is read while traffic keeps flowing; the time a setup takes
// grows with its lists, not with their square.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>

#include "core_fixture.h"
#include "platform/core/lib/config/config_compile.h"
#include "platform/core/lib/json_build.h"
#include "platform/core/lib/route/router.h"
#include "tests/support/core_profiles.h"

namespace ovcoretest {
namespace {

using Clock = std::chrono::steady_clock;
using ovprofiles::groupsText;
using ovprofiles::hostsText;
using ovprofiles::proxiesText;

// A port another program holds: a listening socket on 127.0.0.1.
struct HeldPort {
  HeldPort() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 4);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~HeldPort() { close(fd); }
  int fd = -1;
  uint16_t port = 0;
};

TEST_F(CoreTest, AHeldMixedPortRefusesTheConfigurationAndKeepsTheRunningOne) {
  setup("rules:\n  - DOMAIN,old.test,REJECT\n  - MATCH,DIRECT\n");
  const HeldPort held;
  const std::string heldPort = std::to_string(held.port);
  const std::string next = dir.write("next.yaml", "rules:\n  - MATCH,REJECT\n");
  const struct {
    const char* method;
    Json arguments;
  } cases[] = {
      {"config.setup", {{"base", {{"path", next}, {"overlay", "mixed-port: " + heldPort + "\n"}}}}},
      {"config.update", {{"mixed-port", held.port}}},
      {"config.update", {{"mixed-port", held.port}, {"mode", "direct"}}},
  };
  for (const auto& c : cases) {
    const Json reply = pipe.call(c.method, c.arguments);
    ASSERT_TRUE(reply.contains("error")) << c.method << ": " << reply.dump();
    EXPECT_EQ(reply["error"]["code"], "config_rejected") << c.method;
    EXPECT_NE(reply["error"]["message"].get<std::string>().find(heldPort), std::string::npos) << reply.dump();
    // The running configuration and its listener go on as before.
    EXPECT_EQ(pipe.result("rule.list")["rules"][0]["payload"], "old.test") << c.method;
    EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1")).find("sink:/x"), std::string::npos) << c.method;
    EXPECT_NE(proxiedGet(port, "http://old.test/").find("403"), std::string::npos) << c.method;
  }
  // Starting the listener again where it already listens keeps it listening.
  pipe.result("listener.start");
  EXPECT_NE(proxiedGet(port, sinkUrl("127.0.0.1")).find("sink:/x"), std::string::npos);
  // Once the port is free, the same configuration is taken.
  const uint16_t free = freePort();
  pipe.result("config.setup", {{"base", {{"path", next}, {"overlay", "mixed-port: " + std::to_string(free) + "\n"}}}});
  EXPECT_EQ(connectTo("127.0.0.1", port), -1);
  EXPECT_NE(proxiedGet(free, sinkUrl("127.0.0.1")).find("403"), std::string::npos);
}

// The overlay's rules go ahead of the profile's: a refused rule is named by its place in the
// rules the core reads, whichever text it came from, with the reason apart from its line.
TEST_F(CoreTest, ARefusedSetupNamesTheRuleByItsPlaceInTheLayeredRules) {
  setup("rules:\n  - DOMAIN,old.test,REJECT\n  - MATCH,DIRECT\n");
  const std::string profile = dir.write("next.yaml", "rules:\n  - DOMAIN,a.test,DIRECT\n  - DOMAIN,b.test,Gone\n");
  const struct {
    std::string overlay;
    size_t index;
    const char* rule;
  } cases[] = {
      {"rules:\n  - DOMAIN,added.test,NOPE\n", 0, "DOMAIN,added.test,NOPE"},
      {"rules:\n  - DOMAIN,added.test,DIRECT\n", 2, "DOMAIN,b.test,Gone"},
  };
  for (const auto& c : cases) {
    const Json reply = pipe.call("config.setup", {{"base", {{"path", profile}, {"overlay", c.overlay}}}});
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    const Json& error = reply["error"];
    EXPECT_EQ(error["code"], "config_rejected");
    EXPECT_EQ(error["details"]["index"], c.index) << error.dump();
    EXPECT_EQ(error["details"]["rule"], c.rule);
    EXPECT_EQ(error["details"]["reason"].get<std::string>().find("line"), std::string::npos) << error.dump();
    EXPECT_NE(error["message"].get<std::string>().find("line"), std::string::npos) << "the message keeps the line";
  }
  EXPECT_EQ(pipe.result("rule.list")["rules"][0]["payload"], "old.test") << "the running rules stay";
}

// Sends 16 KiB every 2 ms to each client until told to stop.
class Source {
public:
  Source()
      : _server([this](int client) {
          const std::string chunk(16 * 1024, 's');
          while (!_stop && send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) usleep(2000);
        }) {}
  ~Source() { _stop = true; }
  uint16_t port() const { return _server.port(); }

private:
  std::atomic<bool> _stop{false};
  LoopbackServer _server;
};

// A rule set of `count` generated domains.
std::string domainList(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "host" + std::to_string(i) + ".generated" + std::to_string(i % 113) + ".test\n";
  return text;
}

TEST_F(CoreTest, ATransferGoesOnWhileAHeavySetupIsRead) {
  setup("rules:\n  - MATCH,DIRECT\n");
  dir.write("big.txt", domainList(150000));
  std::string proxies = "proxies:\n";
  for (int i = 0; i < 5000; ++i) proxies += "  - {name: p" + std::to_string(i) + ", type: socks5, server: 127.0.0.1, port: 1}\n";
  const std::string heavy = dir.write("heavy.yaml", proxies +
                                                        "rule-providers:\n  big: {type: file, path: big.txt, behavior: domain, format: text}\n"
                                                        "rules:\n  - RULE-SET,big,REJECT\n  - MATCH,DIRECT\n");
  Source source;
  auto [fd, status] = tunnel(port, "127.0.0.1:" + std::to_string(source.port()));
  ASSERT_GE(fd, 0) << status;
  std::atomic<bool> done{false};
  std::atomic<int64_t> longestGapMs{0};
  std::atomic<int64_t> received{0};
  std::thread reader([&] {
    std::string buffer(64 * 1024, '\0');
    auto last = Clock::now();
    while (!done) {
      const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      const auto now = Clock::now();
      received += n;
      longestGapMs = std::max<int64_t>(longestGapMs, std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
      last = now;
    }
  });
  while (received == 0) usleep(1000);
  longestGapMs = 0;
  const auto started = Clock::now();
  for (int i = 0; i < 2; ++i)
    pipe.result("config.setup", {{"base", {{"path", heavy}, {"overlay", "mixed-port: " + std::to_string(port) + "\n"}}}});
  const auto setupMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  EXPECT_EQ(pipe.result("provider.get", {{"name", "big"}})["count"], 150000);
  EXPECT_NE(proxiedGet(port, "http://host7.generated7.test/").find("403"), std::string::npos);
  const int64_t before = received;
  usleep(50000);
  done = true;
  shutdown(fd, SHUT_RDWR);
  reader.join();
  close(fd);
  EXPECT_GT(before, 0);
  std::printf("[setup] two heavy setups in %lld ms; longest pause between chunks %lld ms\n", static_cast<long long>(setupMs),
              static_cast<long long>(longestGapMs.load()));
  // Generous against a loaded machine; a setup read on the relay's loop stalls it for its whole
  // length (over a second for these lists).
  EXPECT_LT(longestGapMs.load(), 300) << "two setups took " << setupMs << " ms";
}

// The process's CPU seconds for one process-wide clock reading.
double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The CPU time of `run`: the least of three runs, in seconds. CPU time, not wall time: the
// other tests beside this one take the processors, not this process's work.
double leastTime(const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const double started = processCpuSeconds();
    run();
    best = std::min(best, processCpuSeconds() - started);
  }
  return best;
}

// A setup as the core takes it (read, compiled, routing and listed), without the pipe.
void setupOnce(const std::string& path) {
  ovplat::core::CompiledConfig compiled = ovplat::core::compileSetup({path, "", ""});
  ovplat::core::Router router;
  router.apply(compiled.config, std::move(compiled.matcher));
  ovplat::core::MatchInput in;
  in.host = "example.test";
  in.port = 443;
  EXPECT_FALSE(router.route(in).chains.empty());
  EXPECT_TRUE(router.proxies().contains("proxies"));
}

TEST(SetupTime, GrowsWithTheListsNotTheirSquare) {
  const TempDir dir;
  const struct {
    const char* what;
    std::function<std::string(int)> text;
    int n;
  } cases[] = {{"groups", groupsText, 1500}, {"hosts", hostsText, 5000}, {"proxies", proxiesText, 5000}};
  for (const auto& c : cases) {
    const std::string small = dir.write(std::string(c.what) + "1.yaml", c.text(c.n));
    const std::string large = dir.write(std::string(c.what) + "4.yaml", c.text(4 * c.n));
    const double one = leastTime([&] { setupOnce(small); });
    const double four = leastTime([&] { setupOnce(large); });
    // Four times the entries: four times the time when linear, sixteen when quadratic.
    EXPECT_LT(four, 8 * one) << c.what << ": " << c.n << " in " << one << " s, " << 4 * c.n << " in " << four << " s";
  }
}

// Repeated keys keep their first place and take the last value, as assigning in turn does; past
// the members searched one by one too.
TEST(JsonObjectBuilder, RepeatedKeysAsAssignmentGivesThem) {
  for (const int members : {3, 40}) {
    ovplat::core::JsonObjectBuilder built;
    Json assigned = Json::object();
    for (int i = 0; i < members; ++i)
      for (const std::string& key : std::vector<std::string>{"k" + std::to_string(i), "k" + std::to_string(i / 2), "k0"}) {
        built.set(key, i);
        assigned[key] = i;
      }
    const Json out = built.take();
    EXPECT_EQ(out.dump(), assigned.dump()) << members;
  }
}

// The configuration as read and the one compiled from it hold one copy of the proxies and rules;
// where compiling changes a list (a rule set's entries in place of its rule) the compiled one has
// its own and the one as read keeps what was written.
TEST(CompiledConfig, SharesTheListsAsReadUntilCompilingChangesThem) {
  const TempDir dir;
  dir.write("set.txt", "x.test\ny.test\n");
  const struct {
    const char* what;
    std::string text;
    size_t writtenRules, compiledRules;
    size_t matchOfX;  // the rule that x.test matches
  } cases[] = {
      {"plain rules", proxiesText(3) + "rules:\n  - DOMAIN,a.test,p0\n  - MATCH,p1\n", 2, 2, 1},
      {"a rule set", proxiesText(3) + "rule-providers:\n  set: {type: file, path: set.txt, behavior: domain, format: text}\n"
                                     "rules:\n  - RULE-SET,set,p0\n  - MATCH,p1\n", 2, 3, 0},
  };
  for (const auto& c : cases) {
    const ovplat::core::CompiledConfig compiled = ovplat::core::compileSetup({dir.write("p.yaml", c.text), "", dir.path});
    const ovplat::core::Config& base = *compiled.base;
    const ovplat::core::Config& routed = *compiled.config;
    EXPECT_EQ(base.proxies.data(), routed.proxies.data()) << c.what;
    ASSERT_EQ(base.rules.size(), c.writtenRules) << c.what;
    ASSERT_EQ(routed.rules.size(), c.compiledRules) << c.what;
    EXPECT_EQ(base.rules.data() == routed.rules.data(), c.writtenRules == c.compiledRules) << c.what;
    EXPECT_EQ(base.rules[0].type, c.writtenRules == c.compiledRules ? "DOMAIN" : "RULE-SET") << c.what;
    // The matcher reads the compiled rules.
    ovplat::core::MatchInput in;
    in.host = "x.test";
    EXPECT_EQ(compiled.matcher.match(in), std::optional<size_t>(c.matchOfX)) << c.what;
  }
}

// Lookups by name stay right when a list grows after it was indexed, and again once re-indexed.
TEST(ConfigLookup, FindsNamesAddedAfterTheIndex) {
  ovplat::core::Config config = ovplat::core::parseConfig(proxiesText(3) + "proxy-groups:\n  - {name: g, type: select, proxies: [p0]}\n");
  config.index();
  ASSERT_NE(config.proxy("p2"), nullptr);
  EXPECT_EQ(config.proxy("g"), nullptr);
  EXPECT_EQ(config.group("g")->proxies.front(), "p0");
  config.proxies.push_back({});
  config.proxies.edit().back().name = "added";
  for (const bool indexed : {false, true}) {
    if (indexed) config.index();
    ASSERT_NE(config.proxy("added"), nullptr) << indexed;
    EXPECT_EQ(config.proxy("p1")->name, "p1") << indexed;
    EXPECT_EQ(config.proxy("none"), nullptr) << indexed;
  }
}

}  // namespace
}  // namespace ovcoretest
