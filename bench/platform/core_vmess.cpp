// Bytes through a VMess (aes-128-gcm, TCP) upstream: the core's mixed port with a VMess proxy,
// against v2ray itself as the client (its HTTP inbound) in front of the same v2ray server, in
// one run, alternating round by round. One transfer of 1 GiB, and 16 parallel ones of 64 MiB,
// each through an HTTP CONNECT tunnel into a loopback sink that reads to the end. Besides the
// throughput, each run reports the CPU seconds per GB of the client side: the core's threads
// (every thread of this process but the benchmark's own clients and sinks), or the v2ray client
// process. The server's CPU is the same for both and not counted. Last, the memory 1000 idle
// tunnels hold in the core through VMess and through VLESS (a v2ray VLESS server beside).

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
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

#include "bench/support/core_cpu.h"
#include "bench/support/core_transfer.h"

namespace {

using ovbench::coreSeconds;
using ovbench::cpuSecondsOf;
using ovbench::freePort;
using ovbench::markBenchThread;
using ovbench::LoopbackServer;
using ovbench::openTunnel;
using ovbench::RunningCore;
using ovbench::sendAndFinish;
using ovbench::Sink;

const char* const kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";

std::string writeTemp(const std::string& name, const std::string& text) {
  static const std::string dir = [] {
    char folder[] = "/tmp/core-bench-vmess-XXXXXX";
    return std::string(mkdtemp(folder));
  }();
  const std::string path = dir + "/" + name;
  std::ofstream(path) << text;
  return path;
}

// v2ray with a configuration on loopback `port`, its output dropped.
std::vector<std::string> v2ray(const std::string& name, const std::string& config) {
  return {"v2ray", "-config", writeTemp(name, config)};
}

LoopbackServer& server() {
  static const uint16_t port = freePort();
  static LoopbackServer s(v2ray("server.json",
                 "{\"log\":{\"loglevel\":\"error\",\"access\":\"none\"},\"inbounds\":[{\"listen\":\"127.0.0.1\",\"port\":" +
                     std::to_string(port) + ",\"protocol\":\"vmess\",\"settings\":{\"clients\":[{\"id\":\"" + kUuid +
                     "\",\"alterId\":0}]}}],\"outbounds\":[{\"protocol\":\"freedom\"}]}"),
                 port, true);
  return s;
}

LoopbackServer& peerClient() {
  static const uint16_t port = freePort();
  static LoopbackServer c(v2ray("client.json",
                 "{\"log\":{\"loglevel\":\"error\",\"access\":\"none\"},\"inbounds\":[{\"listen\":\"127.0.0.1\",\"port\":" +
                     std::to_string(port) + ",\"protocol\":\"http\"}],\"outbounds\":[{\"protocol\":\"vmess\",\"settings\":{\"vnext\":[{\"address\":\"127.0.0.1\",\"port\":" +
                     std::to_string(server().port) + ",\"users\":[{\"id\":\"" + kUuid +
                     "\",\"alterId\":0,\"security\":\"aes-128-gcm\"}]}]}}]}"),
                 port, true);
  return c;
}

// A VLESS server beside it, for the idle tunnels' memory.
LoopbackServer& vlessServer() {
  static const uint16_t port = freePort();
  static LoopbackServer s(v2ray("vless.json",
                 "{\"log\":{\"loglevel\":\"error\",\"access\":\"none\"},\"inbounds\":[{\"listen\":\"127.0.0.1\",\"port\":" +
                     std::to_string(port) + ",\"protocol\":\"vless\",\"settings\":{\"decryption\":\"none\",\"clients\":[{\"id\":\"" +
                     kUuid + "\"}]}}],\"outbounds\":[{\"protocol\":\"freedom\"}]}"),
                 port, true);
  return s;
}

Sink& sink() {
  static Sink s(markBenchThread);
  return s;
}

RunningCore& runningCore() {
  static RunningCore c("proxies:\n  - {name: vm, type: vmess, server: 127.0.0.1, port: " + std::to_string(server().port) +
                       ", uuid: " + kUuid + ", cipher: aes-128-gcm}\nrules:\n  - MATCH,vm\n");
  return c;
}

RunningCore& vlessCore() {
  static RunningCore c("proxies:\n  - {name: vl, type: vless, server: 127.0.0.1, port: " + std::to_string(vlessServer().port) +
                       ", uuid: " + kUuid + "}\nrules:\n  - MATCH,vl\n");
  return c;
}

bool transfer(uint16_t proxyPort, size_t bytes) {
  markBenchThread();
  return sendAndFinish(openTunnel(proxyPort, sink().port), bytes);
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
  run(state, peerClient().port, streams, bytes, [] { return cpuSecondsOf(peerClient()); });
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
  // The memory 1000 idle tunnels hold in the core, through each upstream.
  benchmark::RegisterBenchmark("IdleVmessTunnelsMemory", [](benchmark::State& s) { ovbench::idleTunnelsMemory(s, runningCore()); })
      ->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("IdleVlessTunnelsMemory", [](benchmark::State& s) { ovbench::idleTunnelsMemory(s, vlessCore()); })
      ->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
