/*
 * Checks that bursts of network changes reach a listener as single reports of the current state,
 * first with a fake source and then with real rtnetlink events. The listener gathers states under
 * a lock, and the tests wait until enough have come. The netlink case changes links, so it is
 * skipped in an ordinary run. The last test runs this same binary again through unshare, with
 * OV_NETNS_CHILD set, and judges that child by its exit status and its log.
 */
#include "platform/native/network_watcher.h"

#include "platform/os/systemd_service_manager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace ovplat::native {
namespace {

using namespace std::chrono_literals;

// Collects what a watcher reports.
struct Reports {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<NetworkState> states;

  // The listener keeps a pointer to this object, so Reports must outlive the watcher. The tests
  // declare it first, which destroys it last. A failed read adds no state but still wakes the
  // waiter, which checks its count again.
  NetworkWatcher::Listener listener() {
    return [this](Result<NetworkState> s) {
      std::lock_guard lock(mutex);
      if (s) states.push_back(*s);
      cv.notify_all();
    };
  }
  // Counts all states since the start, so a caller waiting for news passes the earlier size plus
  // one. False means the limit ran out.
  bool waitFor(size_t count, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, limit, [&] { return states.size() >= count; });
  }
};

TEST(NetworkWatcher, ABurstOfChangesIsReportedOnceWithTheCurrentState) {
  auto source = std::make_unique<FakeNetworkSource>();
  // The watcher takes ownership of the source; this pointer is for use only while the watcher
  // lives.
  FakeNetworkSource* fake = source.get();
  Reports reports;
  NetworkWatcher watcher(std::move(source), 10ms, reports.listener());
  ASSERT_TRUE(watcher.start().ok());
  fake->publish(5, {true, false});
  // Waiting here keeps the two bursts apart; published back to back they could merge into one
  // report. Five changes and then two must cost two reads, not seven.
  ASSERT_TRUE(reports.waitFor(1));
  fake->publish(2, {false, true});
  ASSERT_TRUE(reports.waitFor(2));
  watcher.stop();
  EXPECT_EQ(reports.states, (std::vector<NetworkState>{{true, false}, {false, true}}));
  EXPECT_EQ(fake->reads(), 2);
}

TEST(NetworkWatcher, StopsWhileWaiting) {
  Reports reports;
  NetworkWatcher watcher(std::make_unique<FakeNetworkSource>(), 10ms, reports.listener());
  ASSERT_TRUE(watcher.start().ok());
  watcher.stop();
  EXPECT_TRUE(reports.states.empty());
}

// Runs inside a network namespace of its own (see the test below): real rtnetlink events
// from links it creates there.
TEST(NetlinkInNamespace, DummyAndTunnelLinksAreReported) {
  if (!std::getenv("OV_NETNS_CHILD")) GTEST_SKIP() << "runs only inside the namespace the next test makes";
  ForkExecCommandRunner commands;
  auto ip = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    auto ran = commands.run(args);
    return ran && ran->exitCode == 0;
  };
  Reports reports;
  NetworkWatcher watcher(std::make_unique<NetlinkNetworkSource>(), 100ms, reports.listener());
  ASSERT_TRUE(watcher.start().ok());
  // A dummy link; a veth pair where the kernel has no dummy type.
  std::string plain = "ovdummy0";
  if (!ip({"link", "add", plain, "type", "dummy"})) {
    plain = "ovveth0";
    ASSERT_TRUE(ip({"link", "add", plain, "type", "veth", "peer", "name", "ovveth1"}));
  }
  ASSERT_TRUE(ip({"link", "set", plain, "up"}));
  ASSERT_TRUE(ip({"addr", "add", "10.200.0.1/24", "dev", plain}));
  ASSERT_TRUE(reports.waitFor(1));
  EXPECT_EQ(reports.states.back(), (NetworkState{false, false}));
  // The three commands are separate processes and may straddle a 100 ms window, so one or two
  // reports are in order. The size is the baseline for the next wait.
  const size_t afterDummy = reports.states.size();
  EXPECT_LE(afterDummy, 2u) << "three changes in one burst";

  ASSERT_TRUE(ip({"tuntap", "add", "dev", "ovtun0", "mode", "tun"}));
  ASSERT_TRUE(ip({"link", "set", "ovtun0", "up"}));
  ASSERT_TRUE(reports.waitFor(afterDummy + 1));
  std::this_thread::sleep_for(300ms);  // let the burst settle before reading the last state
  EXPECT_EQ(reports.states.back(), (NetworkState{false, true}));

  const size_t afterTun = reports.states.size();
  ASSERT_TRUE(ip({"link", "del", "ovtun0"}));
  ASSERT_TRUE(reports.waitFor(afterTun + 1));
  EXPECT_EQ(reports.states.back(), (NetworkState{false, false}));
  watcher.stop();
}

TEST(NetlinkInNamespace, RunsTheNamespacedCaseAsRoot) {
  if (std::getenv("OV_NETNS_CHILD")) GTEST_SKIP() << "the namespaced child itself";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a network namespace; netlink events not tested";
  if (::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "unshare is not installed";
  char self[4096];
  // readlink writes no terminator, hence the byte kept free for it.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  const std::string log = ::testing::TempDir() + "/ov_netns_child.log";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("OV_NETNS_CHILD", "1", 1);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execl("/usr/bin/unshare", "unshare", "--net", self, "--gtest_filter=NetlinkInNamespace.DummyAndTunnelLinksAreReported",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::ifstream in(log);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Must come before the checks below, since a refused unshare also exits with an error.
  if (output.find("unshare failed") != std::string::npos || output.find("unshare:") != std::string::npos)
    GTEST_SKIP() << "this machine refuses a new network namespace: " << output;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  // A child that skipped its test exits with 0 too, but reports 0 tests passed.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace ovplat::native
