// Bytes through a VMess (aes-128-gcm, TCP) upstream: the core's mixed port with a VMess proxy,
// against v2ray itself as the client (its HTTP inbound) in front of the same v2ray server, in
// one run, alternating round by round. One transfer of 1 GiB, and 16 parallel ones of 64 MiB,
// each through an HTTP CONNECT tunnel into a loopback sink that reads to the end. Besides the
// throughput, each run reports the CPU seconds per GB of the client side: the core's threads
// (every thread of this process but the benchmark's own clients and sinks), or the v2ray client
// process. The server's CPU is the same for both and not counted.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "bench/support/loopback.h"
#include "platform/core/lib/core.h"

namespace {

using ovbench::connectLoopback;
using ovbench::listenLoopback;
using ovbench::portOf;

const char* const kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";

// The benchmark's own threads, left out of the core's CPU.
std::mutex benchMutex;
std::set<long> benchThreads;
void markBenchThread() {
  std::lock_guard lock(benchMutex);
  benchThreads.insert(syscall(SYS_gettid));
}

double ticksToSeconds(unsigned long long ticks) { return double(ticks) / double(sysconf(_SC_CLK_TCK)); }

// utime + stime of a /proc stat file, in clock ticks.
unsigned long long statTicks(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return utime + stime;
}

// CPU seconds of this process's threads that are not the benchmark's.
double coreSeconds() {
  unsigned long long ticks = 0;
  DIR* dir = opendir("/proc/self/task");
  std::set<long> bench;
  {
    std::lock_guard lock(benchMutex);
    bench = benchThreads;
  }
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const long tid = std::stol(e->d_name);
    if (!bench.count(tid)) ticks += statTicks(std::string("/proc/self/task/") + e->d_name + "/stat");
  }
  closedir(dir);
  return ticksToSeconds(ticks);
}

struct Sink {
  int fd = listenLoopback();
  uint16_t port = portOf(fd);
  std::thread thread{[this] {
    markBenchThread();
    while (true) {
      const int c = accept(fd, nullptr, nullptr);
      if (c < 0) return;
      std::thread([c] {
        markBenchThread();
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

uint16_t freePort() {
  const int probe = listenLoopback();
  const uint16_t port = portOf(probe);
  close(probe);
  return port;
}

std::string writeTemp(const std::string& name, const std::string& text) {
  static const std::string dir = [] {
    char folder[] = "/tmp/core-bench-vmess-XXXXXX";
    return std::string(mkdtemp(folder));
  }();
  const std::string path = dir + "/" + name;
  std::ofstream(path) << text;
  return path;
}

// v2ray with a configuration, ended by pid.
struct V2ray {
  uint16_t port;
  pid_t pid = -1;
  V2ray(const std::string& name, const std::string& config, uint16_t listenPort) : port(listenPort) {
    const std::string file = writeTemp(name, config);
    pid = fork();
    if (pid == 0) {
      freopen("/dev/null", "w", stdout);
      execlp("v2ray", "v2ray", "-config", file.c_str(), static_cast<char*>(nullptr));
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
  ~V2ray() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  double cpuSeconds() const { return ticksToSeconds(statTicks("/proc/" + std::to_string(pid) + "/stat")); }
};

V2ray& server() {
  static const uint16_t port = freePort();
  static V2ray s("server.json",
                 "{\"log\":{\"loglevel\":\"error\",\"access\":\"none\"},\"inbounds\":[{\"listen\":\"127.0.0.1\",\"port\":" +
                     std::to_string(port) + ",\"protocol\":\"vmess\",\"settings\":{\"clients\":[{\"id\":\"" + kUuid +
                     "\",\"alterId\":0}]}}],\"outbounds\":[{\"protocol\":\"freedom\"}]}",
                 port);
  return s;
}

V2ray& peerClient() {
  static const uint16_t port = freePort();
  static V2ray c("client.json",
                 "{\"log\":{\"loglevel\":\"error\",\"access\":\"none\"},\"inbounds\":[{\"listen\":\"127.0.0.1\",\"port\":" +
                     std::to_string(port) + ",\"protocol\":\"http\"}],\"outbounds\":[{\"protocol\":\"vmess\",\"settings\":{\"vnext\":[{\"address\":\"127.0.0.1\",\"port\":" +
                     std::to_string(server().port) + ",\"users\":[{\"id\":\"" + kUuid +
                     "\",\"alterId\":0,\"security\":\"aes-128-gcm\"}]}]}}]}",
                 port);
  return c;
}

struct RunningCore {
  boost::asio::io_context io{1};
  ovplat::core::Core core{io};
  std::thread thread;
  uint16_t port = freePort();
  RunningCore() {
    const std::string profile =
        writeTemp("profile.yaml", "proxies:\n  - {name: vm, type: vmess, server: 127.0.0.1, port: " + std::to_string(server().port) +
                                      ", uuid: " + kUuid + ", cipher: aes-128-gcm}\nrules:\n  - MATCH,vm\n");
    using ovplat::core::Json;
    core.handle({{"id", "1"}, {"method", "config.setup"},
                 {"arguments", {{"base", {{"path", profile}, {"overlay", "mixed-port: " + std::to_string(port)}}}}}});
    core.handle({{"id", "2"}, {"method", "listener.start"}});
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

bool transfer(uint16_t proxyPort, size_t bytes) {
  markBenchThread();
  const int fd = connectLoopback(proxyPort);
  if (fd < 0) return false;
  const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(sink().port) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  send(fd, connect.data(), connect.size(), MSG_NOSIGNAL);
  std::string head;
  char c;
  while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) head += c;
  if (head.find(" 200") == std::string::npos) {
    close(fd);
    return false;
  }
  static const std::vector<char> block(256 * 1024, 'x');
  for (size_t sent = 0; sent < bytes;) {
    const ssize_t n = send(fd, block.data(), std::min(block.size(), bytes - sent), MSG_NOSIGNAL);
    if (n <= 0) {
      close(fd);
      return false;
    }
    sent += size_t(n);
  }
  shutdown(fd, SHUT_WR);
  while (recv(fd, &c, 1, 0) > 0) {
  }
  close(fd);
  return true;
}

// `streams` transfers of `bytes` each at once through `proxyPort`; CPU from `cpu`.
template <typename Cpu>
void run(benchmark::State& state, uint16_t proxyPort, int streams, size_t bytes, Cpu cpu) {
  double used = 0;
  for (auto _ : state) {
    const double before = cpu();
    std::vector<std::thread> clients;
    std::atomic<bool> failed{false};
    for (int i = 0; i < streams; ++i)
      clients.emplace_back([&] {
        if (!transfer(proxyPort, bytes)) failed = true;
      });
    for (auto& t : clients) t.join();
    used += cpu() - before;
    if (failed) state.SkipWithError("a transfer failed");
  }
  const double gb = double(state.iterations()) * double(streams) * double(bytes) / 1e9;
  state.SetBytesProcessed(int64_t(state.iterations() * uint64_t(streams) * bytes));
  state.counters["cpu_s_per_GB"] = used / gb;
}

void throughCore(benchmark::State& state, int streams, size_t bytes) {
  markBenchThread();
  run(state, runningCore().port, streams, bytes, coreSeconds);
}

void throughPeer(benchmark::State& state, int streams, size_t bytes) {
  markBenchThread();
  run(state, peerClient().port, streams, bytes, [] { return peerClient().cpuSeconds(); });
}

}  // namespace

int main(int argc, char** argv) {
  markBenchThread();
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  constexpr size_t kOne = size_t(1) << 30, kEach = size_t(64) << 20;
  // Alternating, round by round, so a change in the machine's load falls on both.
  for (int round = 1; round <= 3; ++round) {
    const std::string r = "/round:" + std::to_string(round);
    benchmark::RegisterBenchmark(("VmessAes128Gcm_1GiB/core" + r).c_str(), [=](benchmark::State& s) { throughCore(s, 1, kOne); })
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("VmessAes128Gcm_1GiB/v2ray" + r).c_str(), [=](benchmark::State& s) { throughPeer(s, 1, kOne); })
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("VmessAes128Gcm_16x64MiB/core" + r).c_str(), [=](benchmark::State& s) { throughCore(s, 16, kEach); })
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("VmessAes128Gcm_16x64MiB/v2ray" + r).c_str(), [=](benchmark::State& s) { throughPeer(s, 16, kEach); })
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
