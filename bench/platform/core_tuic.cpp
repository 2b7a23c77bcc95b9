// 256 MiB up and 256 MiB down through the core's mixed port (an HTTP CONNECT tunnel) and a tuic
// upstream (cubic, one QUIC connection) to the Go test server on quic-go on loopback, beside the
// same transfers routed DIRECT, round by round. Up: the client sends, half-closes and waits
// until the sink has read all. Down: a loopback source sends 256 MiB on each connection and
// closes; the client reads to the end. Counted per GB: the core's CPU (its threads: all but the
// benchmark's, the sink's and the source's) and the server process's.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "bench/support/core_cpu.h"
#include "bench/support/core_transfer.h"
#include "tuic_server_fixture.h"

namespace {

constexpr size_t kTransfer = 256u << 20;

using ovbench::markBenchThread;
using ovbench::RunningCore;

// The tests' server (its event log in a folder of its own), ended by its pid.
struct Server {
  ovcoretest::TempDir dir;
  ovtuictest::TuicServer server{dir, {"-idle", "60s"}};
  double cpuSeconds() const { return ovbench::ticksToSeconds(ovbench::statTicks("/proc/" + std::to_string(server.pid()) + "/stat")); }
};

Server& server() {
  static Server s;
  return s;
}

RunningCore& tuicCore() {
  static RunningCore c("proxies:\n  - {name: tu, type: tuic, server: 127.0.0.1, port: " + std::to_string(server().server.port()) +
                       ", uuid: " + ovtuictest::kUuid + ", password: " + ovtuictest::kPassword + ", skip-cert-verify: true}\nrules:\n  - MATCH,tu\n");
  return c;
}

RunningCore& directCore() {
  static RunningCore c("rules:\n  - MATCH,DIRECT\n");
  return c;
}

ovbench::Sink& sink() {
  static ovbench::Sink s(markBenchThread);
  return s;
}

ovbench::Source& source() {
  static ovbench::Source s(kTransfer, markBenchThread);
  return s;
}

void transfer(benchmark::State& state, RunningCore& core, bool up, bool countServer) {
  markBenchThread();
  const double coreBefore = ovbench::coreSeconds();
  const double serverBefore = countServer ? server().cpuSeconds() : 0;
  for (auto _ : state) {
    const bool ok = up ? ovbench::sendAndFinish(ovbench::openTunnel(core.port, sink().port), kTransfer)
                       : ovbench::receiveAll(ovbench::openTunnel(core.port, source().port), kTransfer);
    if (!ok) {
      state.SkipWithError("the transfer failed");
      return;
    }
  }
  const double gb = double(state.iterations()) * double(kTransfer) / 1e9;
  state.SetBytesProcessed(int64_t(state.iterations() * kTransfer));
  state.counters["core_cpu_s_per_GB"] = (ovbench::coreSeconds() - coreBefore) / gb;
  if (countServer) state.counters["server_cpu_s_per_GB"] = (server().cpuSeconds() - serverBefore) / gb;
}

}  // namespace

int main(int argc, char** argv) {
  markBenchThread();
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  // Alternating, round by round, so a change in the machine's load falls on both.
  for (int round = 1; round <= 3; ++round) {
    const std::string r = "/round:" + std::to_string(round);
    for (const bool up : {true, false}) {
      const std::string way = up ? "Up" : "Down";
      benchmark::RegisterBenchmark(("Tuic" + way + "256MiB" + r).c_str(),
                                   [up](benchmark::State& s) { transfer(s, tuicCore(), up, true); })
          ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Direct" + way + "256MiB" + r).c_str(),
                                   [up](benchmark::State& s) { transfer(s, directCore(), up, false); })
          ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
