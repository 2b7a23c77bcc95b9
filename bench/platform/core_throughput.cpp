// Bytes through the mixed port (an HTTP CONNECT or a SOCKS5 tunnel routed DIRECT, or through a
// loopback ss-server with aes-128-gcm) into a loopback sink, beside the same transfer straight to
// the sink, in one run. Each iteration opens the connection, sends 64 MiB, half-closes and waits
// until the sink has read all and closed. The parallel runs do that on 16 connections at once.
// The memory runs hold 1000 idle tunnels: DIRECT, through ss-server and through a loopback
// Trojan server (Debian's trojan with a self-signed certificate made by the openssl tool).

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/core_cpu.h"
#include "bench/support/core_transfer.h"

namespace {

constexpr size_t kTransfer = 64u << 20;

using ovbench::connectLoopback;
using ovbench::freePort;
using ovbench::listenLoopback;
using ovbench::LoopbackServer;
using ovbench::openTunnel;
using ovbench::portOf;
using ovbench::RunningCore;
using ovbench::sendAndFinish;
using ovbench::ssCore;
using ovbench::Sink;

Sink& sink() {
  static Sink s(ovbench::markBenchThread);
  return s;
}

// Everything DIRECT.
RunningCore& runningCore() {
  static RunningCore c("rules:\n  - MATCH,DIRECT\n");
  return c;
}


// A self-signed certificate and a trojan server on a free loopback port; what is not Trojan
// goes to the sink.
struct TrojanServer {
  std::string dir = [] {
    char folder[] = "/tmp/core-bench-trojan-XXXXXX";
    return std::string(mkdtemp(folder));
  }();
  uint16_t port = freePort();
  bool certified = std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + dir +
                                "/k.pem -out " + dir + "/c.pem -days 2 -subj /CN=localhost 2>/dev/null")
                                   .c_str()) == 0;
  std::string config = [this] {
    const std::string file = dir + "/trojan.json";
    std::ofstream(file) << "{\"run_type\":\"server\",\"local_addr\":\"127.0.0.1\",\"local_port\":" << port
                        << ",\"remote_addr\":\"127.0.0.1\",\"remote_port\":" << sink().port
                        << ",\"password\":[\"bench\"],\"log_level\":3,\"ssl\":{\"cert\":\"" << dir
                        << "/c.pem\",\"key\":\"" << dir << "/k.pem\"}}";
    return file;
  }();
  LoopbackServer server{{"trojan", "-c", config}, port, true};
  ~TrojanServer() { std::filesystem::remove_all(dir); }
};

TrojanServer& trojanServer() {
  static TrojanServer s;
  return s;
}

RunningCore& trojanCore() {
  static RunningCore c("proxies:\n  - {name: tj, type: trojan, server: 127.0.0.1, port: " + std::to_string(trojanServer().port) +
                       ", password: bench, sni: localhost, skip-cert-verify: true}\nrules:\n  - MATCH,tj\n");
  return c;
}

void BM_WithoutCore(benchmark::State& state) {
  for (auto _ : state)
    if (!sendAndFinish(connectLoopback(sink().port), kTransfer)) state.SkipWithError("transfer failed");
  state.SetBytesProcessed(int64_t(state.iterations() * kTransfer));
}

// Through the core's mixed port, the tunnel opened with `open` (HTTP CONNECT by default). One
// stream at a time also reports the core's CPU seconds per GB (its threads: all but the
// benchmark's and the sink's).
void throughCore(benchmark::State& state, RunningCore& core, int (*open)(uint16_t, uint16_t) = openTunnel) {
  ovbench::markBenchThread();
  const double before = ovbench::coreSeconds();
  for (auto _ : state)
    if (!sendAndFinish(open(core.port, sink().port), kTransfer)) state.SkipWithError("tunnel failed");
  state.SetBytesProcessed(int64_t(state.iterations() * kTransfer));
  if (state.threads() == 1)
    state.counters["core_cpu_s_per_GB"] = (ovbench::coreSeconds() - before) / (double(state.iterations()) * double(kTransfer) / 1e9);
}

void BM_ThroughMixedPortDirect(benchmark::State& state) { throughCore(state, runningCore()); }
void BM_ThroughMixedPortSocks5Direct(benchmark::State& state) { throughCore(state, runningCore(), ovbench::openSocks5Tunnel); }

using ovbench::idleTunnelsMemory;

void BM_IdleTunnelsMemory(benchmark::State& state) { idleTunnelsMemory(state, runningCore()); }
void BM_IdleShadowsocksTunnelsMemory(benchmark::State& state) { idleTunnelsMemory(state, ssCore()); }
void BM_IdleTrojanTunnelsMemory(benchmark::State& state) {
  if (!trojanServer().certified) state.SkipWithError("no certificate");
  else idleTunnelsMemory(state, trojanCore());
}

void BM_ThroughShadowsocksAes128Gcm(benchmark::State& state) { throughCore(state, ssCore()); }

BENCHMARK(BM_WithoutCore)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ThroughMixedPortDirect)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ThroughMixedPortSocks5Direct)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ThroughShadowsocksAes128Gcm)->UseRealTime()->MinTime(2);
// 16 transfers at once, each on its own connection: the figure is their sum.
BENCHMARK(BM_WithoutCore)->Name("BM_WithoutCore/parallel")->Threads(16)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ThroughMixedPortDirect)->Name("BM_ThroughMixedPortDirect/parallel")->Threads(16)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ThroughMixedPortSocks5Direct)->Name("BM_ThroughMixedPortSocks5Direct/parallel")->Threads(16)->UseRealTime()->MinTime(2);
BENCHMARK(BM_IdleTunnelsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleShadowsocksTunnelsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleTrojanTunnelsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
