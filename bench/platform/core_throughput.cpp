// Bytes through the mixed port (an HTTP CONNECT tunnel routed DIRECT, or through a loopback
// ss-server with aes-128-gcm) into a loopback sink, beside the same transfer straight to the
// sink, in one run. Each iteration opens the connection, sends 64 MiB, half-closes and waits
// until the sink has read all and closed. The parallel runs do that on 16 connections at once.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "bench/support/loopback.h"
#include "platform/core/lib/core.h"

namespace {

constexpr size_t kTransfer = 64u << 20;

using ovbench::connectLoopback;
using ovbench::listenLoopback;
using ovbench::portOf;

// Reads each connection to its end and closes it, one thread per connection.
struct Sink {
  int fd = listenLoopback();
  uint16_t port = portOf(fd);
  std::thread thread{[this] {
    while (true) {
      const int c = accept(fd, nullptr, nullptr);
      if (c < 0) return;
      std::thread([c] {
        std::vector<char> buffer(256 * 1024);
        while (recv(c, buffer.data(), buffer.size(), 0) > 0) {
        }
        close(c);
      }).detach();
    }
  }};
  ~Sink() {
    shutdown(fd, SHUT_RDWR);
    thread.join();
    close(fd);
  }
};

// A core on its own thread, its mixed port routing by `profileText` (everything DIRECT by
// default).
struct RunningCore {
  boost::asio::io_context io{1};
  ovplat::core::Core core{io};
  std::thread thread;
  uint16_t port = 0;
  explicit RunningCore(const std::string& profileText = "rules:\n  - MATCH,DIRECT\n") {
    char folder[] = "/tmp/core-bench-XXXXXX";
    const std::string dir = mkdtemp(folder);
    const std::string profile = dir + "/profile.yaml";
    FILE* f = fopen(profile.c_str(), "w");
    fputs(profileText.c_str(), f);
    fclose(f);
    const int probe = listenLoopback();
    port = portOf(probe);
    close(probe);
    using ovplat::core::Json;
    core.handle({{"id", "1"}, {"method", "config.setup"},
                 {"arguments", {{"base", {{"path", profile}, {"overlay", "mixed-port: " + std::to_string(port)}}}}}});
    core.handle({{"id", "2"}, {"method", "listener.start"}});
    unlink(profile.c_str());
    rmdir(dir.c_str());
    thread = std::thread([this] { io.run(); });
  }
  ~RunningCore() {
    io.stop();
    thread.join();
  }
};

Sink& sink() {
  static Sink s;
  return s;
}

RunningCore& runningCore() {
  static RunningCore c;
  return c;
}

// ss-server from its Debian package on a free loopback port, ended by pid.
struct SsServer {
  uint16_t port = 0;
  pid_t pid = -1;
  SsServer() {
    const int probe = listenLoopback();
    port = portOf(probe);
    close(probe);
    pid = fork();
    if (pid == 0) {
      execlp("ss-server", "ss-server", "-s", "127.0.0.1", "-p", std::to_string(port).c_str(), "-k", "bench", "-m",
             "aes-128-gcm", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 250; ++i) {
      const int fd = connectLoopback(port);
      if (fd >= 0) {
        close(fd);
        return;
      }
      usleep(20000);
    }
  }
  ~SsServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

SsServer& ssServer() {
  static SsServer s;
  return s;
}

RunningCore& ssCore() {
  static RunningCore c("proxies:\n  - {name: ss, type: ss, server: 127.0.0.1, port: " + std::to_string(ssServer().port) +
                       ", cipher: aes-128-gcm, password: bench}\nrules:\n  - MATCH,ss\n");
  return c;
}

bool transfer(int fd) {
  static const std::vector<char> block(256 * 1024, 'x');
  for (size_t sent = 0; sent < kTransfer;) {
    const ssize_t n = send(fd, block.data(), std::min(block.size(), kTransfer - sent), MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += size_t(n);
  }
  shutdown(fd, SHUT_WR);
  char byte;
  while (recv(fd, &byte, 1, 0) > 0) {
  }
  close(fd);
  return true;
}

void BM_WithoutCore(benchmark::State& state) {
  for (auto _ : state)
    if (!transfer(connectLoopback(sink().port))) state.SkipWithError("transfer failed");
  state.SetBytesProcessed(int64_t(state.iterations() * kTransfer));
}

void throughCore(benchmark::State& state, RunningCore& core) {
  const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(sink().port) + " HTTP/1.1\r\n\r\n";
  for (auto _ : state) {
    const int fd = connectLoopback(core.port);
    send(fd, connect.data(), connect.size(), MSG_NOSIGNAL);
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) head += c;
    if (head.find(" 200 ") == std::string::npos || !transfer(fd)) state.SkipWithError("tunnel failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kTransfer));
}

void BM_ThroughMixedPortDirect(benchmark::State& state) { throughCore(state, runningCore()); }

uint64_t residentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// The resident memory 1000 idle CONNECT tunnels add to this process, the core's (the
// destination only accepts and holds its ends, on one thread); each iteration opens them,
// measures and closes both ends.
void BM_IdleTunnelsMemory(benchmark::State& state) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  const int destination = listenLoopback();
  listen(destination, 4096);
  std::mutex mutex;
  std::vector<int> accepted;
  std::thread acceptor([&] {
    int c;
    while ((c = accept(destination, nullptr, nullptr)) >= 0) {
      std::lock_guard lock(mutex);
      accepted.push_back(c);
    }
  });
  const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(portOf(destination)) + " HTTP/1.1\r\n\r\n";
  RunningCore& core = runningCore();
  double heldMiB = 0;
  for (auto _ : state) {
    const uint64_t before = residentBytes();
    std::vector<int> tunnels;
    for (int i = 0; i < 1000; ++i) {
      const int fd = connectLoopback(core.port);
      send(fd, connect.data(), connect.size(), MSG_NOSIGNAL);
      std::string head;
      char c;
      while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) head += c;
      if (head.find(" 200 ") == std::string::npos) state.SkipWithError("tunnel failed");
      tunnels.push_back(fd);
    }
    heldMiB += double(int64_t(residentBytes()) - int64_t(before)) / (1 << 20);
    for (const int fd : tunnels) close(fd);
    std::lock_guard lock(mutex);
    for (const int fd : accepted) close(fd);
    accepted.clear();
  }
  state.counters["held_MiB"] = heldMiB / double(state.iterations());
  shutdown(destination, SHUT_RDWR);
  acceptor.join();
  close(destination);
}
void BM_ThroughShadowsocksAes128Gcm(benchmark::State& state) { throughCore(state, ssCore()); }

BENCHMARK(BM_WithoutCore)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ThroughMixedPortDirect)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ThroughShadowsocksAes128Gcm)->UseRealTime()->MinTime(2);
// 16 transfers at once, each on its own connection: the figure is their sum.
BENCHMARK(BM_WithoutCore)->Name("BM_WithoutCore/parallel")->Threads(16)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ThroughMixedPortDirect)->Name("BM_ThroughMixedPortDirect/parallel")->Threads(16)->UseRealTime()->MinTime(2);
BENCHMARK(BM_IdleTunnelsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
