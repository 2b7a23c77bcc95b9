// The mixed port's bounds as a process shows them: the memory idle tunnels hold and give back,
// and descriptors running out without the accept loop spinning.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "core_process.h"

namespace ovcoretest {
namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// The sanitizer build's core holds freed memory in AddressSanitizer's quarantine beside its
// shadow memory: the memory bounds are the plain build's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Room for this process's side of many tunnels.
void raiseOwnFileLimit() {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

// A CONNECT tunnel to the hub that has carried one round trip; -1 when it failed.
int usedTunnel(uint16_t proxyPort, uint16_t to) {
  const int fd = connectTo("127.0.0.1", proxyPort);
  if (fd < 0) return -1;
  sendAll(fd, "CONNECT 127.0.0.1:" + std::to_string(to) + " HTTP/1.1\r\n\r\n");
  if (readHead(fd).find(" 200 ") == std::string::npos) {
    close(fd);
    return -1;
  }
  sendAll(fd, "ping");
  if (readSome(fd, 4) != "ping") {
    close(fd);
    return -1;
  }
  return fd;
}

void waitUntilNoConnections(CoreProcess& core) {
  for (int i = 0; i < 1000 && core.result("connection.count") != 0; ++i) usleep(10000);
  ASSERT_EQ(core.result("connection.count"), 0);
}

TEST(MixedPortProcess, IdleTunnelsHoldLittleMemoryAndGiveItBackWhenTheyEnd) {
  if (kSanitized) GTEST_SKIP() << "checked in the plain build";
  raiseOwnFileLimit();
  EchoHub hub;
  CoreProcess core;
  const uint16_t port = freePort();
  core.serve("rules:\n  - MATCH,DIRECT\n", port);
  // The first tunnels make what every later one reuses (the resolver, the log's texts).
  for (int i = 0; i < 20; ++i) close(usedTunnel(port, hub.port()));
  waitUntilNoConnections(core);
  const uint64_t idle = core.residentBytes();

  std::vector<int> tunnels;
  for (int i = 0; i < 1000; ++i) {
    const int fd = usedTunnel(port, hub.port());
    ASSERT_GE(fd, 0) << i;
    tunnels.push_back(fd);
  }
  const uint64_t held = core.residentBytes();
  for (const int fd : tunnels) close(fd);
  waitUntilNoConnections(core);
  // The core hands the burst's pages back within a second of its end.
  uint64_t after = core.residentBytes();
  for (int i = 0; i < 30 && after >= idle + 5 * kMiB; ++i) {
    usleep(100000);
    after = core.residentBytes();
  }
  std::printf("idle core %.1f MiB, with 1000 idle tunnels %.1f MiB, after they ended %.1f MiB\n", double(idle) / kMiB,
              double(held) / kMiB, double(after) / kMiB);
  EXPECT_LT(held, idle + 40 * kMiB);
  EXPECT_LT(after, idle + 5 * kMiB);
}

TEST(MixedPortProcess, RaisesItsSoftDescriptorLimitToTheHardOne) {
  CoreProcess core(256);
  core.result("core.initialized");
  const auto [soft, hard] = core.fileLimits();
  EXPECT_EQ(soft, hard);
  EXPECT_GT(soft, 256u);
}

TEST(MixedPortProcess, OutOfDescriptorsItWaitsWithoutSpinningAndServesAgain) {
  EchoHub hub;
  CoreProcess core;
  const uint16_t port = freePort();
  core.serve("rules:\n  - MATCH,DIRECT\n", port);
  core.result("log.start");
  rlimit files{48, 48};
  ASSERT_EQ(prlimit(core.pid(), RLIMIT_NOFILE, &files, nullptr), 0);
  // Clients that say nothing yet: each holds one of the core's descriptors until they run out;
  // the rest wait in the backlog.
  std::vector<int> clients;
  for (int i = 0; i < 60; ++i) clients.push_back(connectTo("127.0.0.1", port));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const uint64_t before = core.cpuTicks();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const uint64_t spent = core.cpuTicks() - before;
  // A loop accepting again at once takes the whole second; waiting takes next to nothing.
  EXPECT_LT(spent, uint64_t(sysconf(_SC_CLK_TCK)) / 4);
  const auto lines = core.logLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("cannot accept") != std::string::npos; }), 1)
      << lines.size();
  // Still at the same limit: once those clients end, the port serves again.
  for (const int fd : clients) close(fd);
  int fd = -1;
  for (int i = 0; i < 200 && fd < 0; ++i) {
    fd = usedTunnel(port, hub.port());
    if (fd < 0) usleep(20000);
  }
  EXPECT_GE(fd, 0);
  close(fd);
}

}  // namespace
}  // namespace ovcoretest
