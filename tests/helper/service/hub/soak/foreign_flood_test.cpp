// The owner's requests under a flood of connections from another account: bounded in count
// and time, loopback only. The flood runs in a child process that has dropped to nobody's
// account, so every one of its connections goes through the peer check and is refused.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <iostream>

#include "helper/service/hub/server_fixture.h"
#include "helper/support/http_clients.h"

namespace ovhelper {
namespace {

constexpr int kFloodConnections = 2000;  // held open at once
constexpr long kFloodMaxOpened = 400000;  // in all
constexpr int kFloodSeconds = 6;
constexpr uid_t kNobody = 65534;

double secondsNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int openFloodSocket(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return fd;
}

// The flood, in the forked child: system calls only. Keeps kFloodConnections open, opening a
// new one for each the server closes, until the time or the count runs out.
[[noreturn]] void flood(std::uint16_t port, int readyFd) {
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
  static pollfd fds[kFloodConnections];
  long opened = 0;
  for (auto& p : fds) {
    p.fd = openFloodSocket(port);
    p.events = POLLIN;
    opened += 1;
  }
  char one = 1;
  if (::write(readyFd, &one, 1) != 1) ::_exit(4);
  const double end = secondsNow() + kFloodSeconds;
  while (secondsNow() < end && opened < kFloodMaxOpened) {
    if (::poll(fds, kFloodConnections, 50) < 0) break;
    for (auto& p : fds) {
      if (p.fd >= 0 && p.revents == 0) continue;
      if (p.fd >= 0) ::close(p.fd);
      p.fd = openFloodSocket(port);
      p.revents = 0;
      opened += 1;
    }
  }
  ::_exit(0);
}

class ForeignFloodTest : public ServerFixture {};

TEST_F(ForeignFloodTest, KeepsServingTheOwnerWhileAnotherAccountFloods) {
  if (::geteuid() != 0) GTEST_SKIP() << "the flood runs as another account, which needs root to switch to";
  ovplat::SockDiagPeerAccountLookup lookup;
  startServer(lookup, 4);

  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t flooder = ::fork();
  ASSERT_GE(flooder, 0);
  if (flooder == 0) flood(port, ready[1]);
  ::close(ready[1]);
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1) << "the flood could not start";
  ::close(ready[0]);

  // The owner pings on a new connection each time, as the program does, through the flood.
  std::vector<double> latenciesMs;
  const double end = secondsNow() + kFloodSeconds - 1;
  for (int i = 0; i < 200 && secondsNow() < end; ++i) {
    const double begin = secondsNow();
    ovtest::Http1Client client(port);
    auto reply = client.request("GET /logs HTTP/1.1\r\nHost: localhost\r\n\r\n");
    ASSERT_TRUE(reply) << "ping " << i << " went unanswered";
    EXPECT_EQ(reply->status, 200);
    latenciesMs.push_back((secondsNow() - begin) * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(flooder, SIGKILL);
  int status = 0;
  ::waitpid(flooder, &status, 0);
  // Connections of the flood still queued are checked through `lookup`: stop while it lives.
  stopServer();

  ASSERT_FALSE(latenciesMs.empty());
  std::sort(latenciesMs.begin(), latenciesMs.end());
  const double median = latenciesMs[latenciesMs.size() / 2];
  const double p99 = latenciesMs[latenciesMs.size() * 99 / 100];
  const double worst = latenciesMs.back();
  std::cout << "owner pings under a foreign flood of " << kFloodConnections << " connections: " << latenciesMs.size()
            << " pings, median " << median << " ms, p99 " << p99 << " ms, worst " << worst << " ms\n";
  RecordProperty("median_ms", std::to_string(median));
  RecordProperty("worst_ms", std::to_string(worst));
  // The client gives up after 2 s; the figures above are the measure.
  EXPECT_LT(worst, 2000.0);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Helper refused a connection from an account other than its owner"});
}

}  // namespace
}  // namespace ovhelper
