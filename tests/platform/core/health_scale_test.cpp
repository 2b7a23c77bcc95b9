// Health checks of many groups: a bounded number of dials at once, one dial per member however
// many groups hold it, a lazy group untested until it is first used, and expected statuses.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core_fixture.h"
#include "platform/core/lib/control/health.h"

namespace ovcoretest {
namespace {

std::string proxiesTo(uint16_t port, int n) {
  std::string text = "proxies:\n";
  for (int i = 0; i < n; ++i)
    text += "  - {name: p" + std::to_string(i) + ", type: socks5, server: 127.0.0.1, port: " + std::to_string(port) + "}\n";
  return text + "proxy-groups:\n";
}

TEST_F(CoreTest, ChecksDialABoundedNumberAtOnceAndEachMemberOnce) {
  Holder held;
  // 200 members of their own, each test held until its time-out.
  std::string profile = proxiesTo(held.port(), 200);
  for (int g = 0; g < 200; ++g)
    profile += "  - {name: g" + std::to_string(g) + ", type: url-test, timeout: 3000, url: 'http://127.0.0.1:9/', proxies: [p" +
               std::to_string(g) + "]}\n";
  setup(profile + "rules:\n  - MATCH,DIRECT\n");
  usleep(700000);
  EXPECT_EQ(held.accepted(), int(ovplat::core::HealthChecker::kMaxDials));
}

TEST_F(CoreTest, GroupsSharingMembersDialEachOnceAndALazyGroupWaitsForItsFirstUse) {
  Holder held;
  std::string profile = proxiesTo(held.port(), 3);
  for (int g = 0; g < 100; ++g)
    profile += "  - {name: g" + std::to_string(g) + ", type: fallback, timeout: 3000, url: 'http://127.0.0.1:9/', proxies: [p0, p1]}\n";
  profile += "  - {name: Lazy, type: url-test, lazy: true, timeout: 3000, url: 'http://127.0.0.1:9/', proxies: [p2]}\n";
  setup(profile + "rules:\n  - MATCH,DIRECT\n");
  usleep(500000);
  EXPECT_EQ(held.accepted(), 2) << "a hundred groups, two members: two dials";
  // First use: a delay test through the lazy group (its own dial) starts its checks (one more).
  pipe.call("proxy.testDelay", {{"proxy-name", "Lazy"}, {"test-url", "http://127.0.0.1:9/"}, {"timeout", 200}});
  for (int i = 0; i < 100 && held.accepted() < 4; ++i) usleep(10000);
  EXPECT_EQ(held.accepted(), 4);
}

// The statuses a group takes: one that answers another fails the member.
TEST_F(CoreTest, ExpectedStatusDecidesWhetherAMemberAnswered) {
  LoopbackServer teapot([](int client) {
    readHead(client);
    sendAll(client, "HTTP/1.1 418 I'm a teapot\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });
  const std::string url = "http://127.0.0.1:" + std::to_string(teapot.port()) + "/";
  setup("proxy-groups:\n"
        "  - {name: Takes, type: fallback, url: '" + url + "', expected-status: '200/400-499', proxies: [DIRECT]}\n"
        "  - {name: Refuses, type: fallback, url: '" + url + "', expected-status: '204', proxies: [REJECT, DIRECT]}\n"
        "rules:\n  - MATCH,DIRECT\n");
  Json list;
  for (int i = 0; i < 300; ++i) {
    list = pipe.result("proxy.list");
    if (!list["proxies"]["DIRECT"]["history"].empty()) break;
    usleep(10000);
  }
  // DIRECT is tested for both groups on one URL, once per set of statuses.
  std::vector<int64_t> delays;
  for (const auto& h : list["proxies"]["DIRECT"]["history"]) delays.push_back(h["delay"].get<int64_t>());
  for (int i = 0; i < 300 && delays.size() < 2; ++i) {
    usleep(10000);
    delays.clear();
    list = pipe.result("proxy.list");  // held: the loop walks into it
    for (const auto& h : list["proxies"]["DIRECT"]["history"]) delays.push_back(h["delay"].get<int64_t>());
  }
  ASSERT_EQ(delays.size(), 2u);
  EXPECT_EQ(std::count(delays.begin(), delays.end(), 0), 1) << "one set takes 418, the other does not";
}

}  // namespace
}  // namespace ovcoretest
