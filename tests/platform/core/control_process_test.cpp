// The control loop as a process shows it: a large proxy list is written beside the loop, which
// answers other calls meanwhile, and shows what stood when it was asked.

#include <gtest/gtest.h>

#include "core_process.h"

namespace ovcoretest {
namespace {

// `groups` select groups of ten over `proxies` proxies, and one "Pick" of two.
std::string largeProfile(int proxies, int groups) {
  std::string text = "proxies:\n";
  for (int i = 0; i < proxies; ++i) text += "  - {name: p" + std::to_string(i) + ", type: socks5, server: 127.0.0.1, port: 1}\n";
  text += "proxy-groups:\n  - {name: Pick, type: select, proxies: [p0, p1]}\n";
  for (int g = 0; g < groups; ++g) {
    text += "  - {name: g" + std::to_string(g) + ", type: select, proxies: [";
    for (int m = 0; m < 10; ++m) text += (m ? ", p" : "p") + std::to_string((g * 10 + m) % proxies);
    text += "]}\n";
  }
  return text + "rules:\n  - MATCH,Pick\n";
}

TEST(ControlProcess, CallsAfterALargeProxyListAreAnsweredBeforeItAndDoNotChangeIt) {
  // Large enough that writing the list takes far longer than answering a call.
  constexpr int kProxies = 5000, kGroups = 500;
  CoreProcess core;
  TempDir dir;
  core.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
  core.result("config.setup", {{"base", {{"path", dir.write("profile.yaml", largeProfile(kProxies, kGroups))}, {"overlay", ""}}},
                               {"selected-map", Json::object()}, {"options", Json::object()}});

  // In one write: sent one by one, a loaded machine can hold this process between the sends
  // long enough for the list to be written before the next call arrives.
  const std::vector<std::string> ids = core.sendTogether(
      {{"proxy.list", nullptr}, {"proxy.select", {{"group-name", "Pick"}, {"proxy-name", "p1"}}}, {"connection.count", nullptr}});
  const std::string &listed = ids[0], &selected = ids[1], &counted = ids[2];
  std::vector<Json> replies;
  for (int i = 0; i < 3; ++i) replies.push_back(core.nextReply("the three calls"));
  ASSERT_EQ(replies[0]["id"], selected);
  EXPECT_EQ(replies[0]["result"]["message"], "") << replies[0].dump();
  EXPECT_EQ(replies[1]["id"], counted);
  EXPECT_EQ(replies[1]["result"], 0);
  ASSERT_EQ(replies[2]["id"], listed);
  const Json& list = replies[2]["result"];
  // Every proxy and group, the built-in ones and GLOBAL.
  EXPECT_EQ(list["proxies"].size(), size_t(kProxies + kGroups + 1 + 4));
  EXPECT_EQ(list["all"].size(), list["proxies"].size());
  EXPECT_EQ(list["proxies"]["g" + std::to_string(kGroups - 1)]["all"].size(), 10u);
  EXPECT_EQ(list["proxies"]["Pick"]["now"], "p0") << "the selection came after the list was asked for";
  EXPECT_EQ(core.result("proxy.list")["proxies"]["Pick"]["now"], "p1");
}

}  // namespace
}  // namespace ovcoretest
