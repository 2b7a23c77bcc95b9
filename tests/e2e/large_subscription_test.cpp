// A subscription of 10,000 proxies applied end to end: downloaded, stored, merged, taken by the
// core, and traffic through the last proxy of its group. The times and memory are printed for
// the suite's log.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "e2e_support.h"
#include "program.h"

namespace ove2e {
namespace {

using namespace ovcoretest;

// `count` SOCKS5 proxies, all pointing at the one upstream, in one selectable group.
std::string largeSubscription(int count, uint16_t socksPort) {
  std::string yaml = "proxies:\n";
  std::string names;
  for (int i = 0; i < count; ++i) {
    const std::string name = "node-" + std::to_string(i);
    yaml += "  - {name: " + name + ", type: socks5, server: 127.0.0.1, port: " + std::to_string(socksPort) + "}\n";
    names += (i ? ", " : "") + name;
  }
  return yaml + "proxy-groups:\n  - {name: Pick, type: select, proxies: [" + names + "]}\nrules:\n  - MATCH,Pick\n";
}

using LargeSubscription = EndToEndCase;

TEST_F(LargeSubscription, TenThousandProxiesAreAppliedAndCarryTraffic) {
  constexpr int kProxies = 10000;
  const uint16_t socksPort = freePort(), mixedPort = freePort();
  Process socksServer = startMicrosocks(socksPort);
  HttpSink sink;
  SubscriptionServer sub(largeSubscription(kProxies, socksPort));

  Program program(home.path);
  writeSettings(program.dataFolder(), mixedPort);
  const double started = monotonicSeconds();
  program.start();
  ASSERT_TRUE(eventually([&] { return program.logHas("Window shown"); })) << program.log();
  const double windowAt = monotonicSeconds() - started;
  ASSERT_TRUE(coreConnects(program)) << program.log();
  const pid_t core = program.call({{"command", "status"}})["corePid"].get<pid_t>();

  const Json profiles = program.call({{"command", "addProfile"}, {"url", sub.url()}});
  ASSERT_EQ(profiles.size(), 1u) << program.log();
  EXPECT_TRUE(profiles[0]["fileExists"].get<bool>());

  const double applyStart = monotonicSeconds();
  ASSERT_TRUE(applyAndListen(program, mixedPort)) << program.log();
  const double listeningAfter = monotonicSeconds() - applyStart;

  size_t members = 0;
  for (const Json& g : program.call({{"command", "groups"}}))
    if (g.value("name", "") == "Pick" && g.contains("all")) members = g["all"].size();
  EXPECT_EQ(members, size_t(kProxies));

  program.call({{"command", "select"}, {"group", "Pick"}, {"proxy", "node-9999"}});
  const std::string answer = proxiedGet(mixedPort, "http://127.0.0.1:" + std::to_string(sink.port()) + "/large");
  EXPECT_NE(answer.find("sink:/large"), std::string::npos) << answer;

  const long appKiB = residentKiB(program.pid()), coreKiB = residentKiB(core);
  program.call({{"command", "quit"}});
  EXPECT_EQ(program.waitForExit(120), 0) << program.log();
  EXPECT_FALSE(processAlive(core));
  std::printf("[e2e] %d proxies: start to window %.3f s; apply to listening %.3f s; RSS app %ld KiB, core %ld KiB\n",
              kProxies, windowAt, listeningAfter, appKiB, coreKiB);
}

}  // namespace
}  // namespace ove2e
