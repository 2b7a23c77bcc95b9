// 256 MiB up and down through a Hysteria 2 upstream (the tests' Go server on loopback, with a
// certificate made by the openssl tool), beside the same transfers through the core routed
// DIRECT. Upload: the tunnel sends to a sink that reads to the end; download: a source sends
// 256 MiB and closes, the tunnel reads to the end. Counted: the core's CPU seconds per GB (its
// threads: all but the benchmark's, the sink's and the source's); the Go server's own CPU is
// another process and not counted. The one-minute load average is reported beside each figure.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/core_cpu.h"
#include "bench/support/core_transfer.h"

namespace {

constexpr size_t kTransfer = 256u << 20;

using ovbench::connectLoopback;
using ovbench::freePort;
using ovbench::listenLoopback;
using ovbench::LoopbackServer;
using ovbench::openTunnel;
using ovbench::portOf;
using ovbench::RunningCore;
using ovbench::sendAndFinish;
using ovbench::Sink;

Sink& sink() {
  static Sink s(ovbench::markBenchThread);
  return s;
}

ovbench::Source& source() {
  static ovbench::Source s(kTransfer, ovbench::markBenchThread);
  return s;
}

struct Hy2Server {
  std::string dir = [] {
    char folder[] = "/tmp/core-bench-hy2-XXXXXX";
    return std::string(mkdtemp(folder));
  }();
  uint16_t port = freePort(), ready = freePort();
  bool certified = std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + dir +
                                "/k.pem -out " + dir + "/c.pem -days 2 -subj /CN=localhost 2>/dev/null")
                                   .c_str()) == 0;
  LoopbackServer server{{OV_HY2_SERVER_PATH, "-password", "bench", "-ports", std::to_string(port), "-ready", std::to_string(ready),
                         "-cert", dir + "/c.pem", "-key", dir + "/k.pem"},
                        ready, true};
  ~Hy2Server() { std::filesystem::remove_all(dir); }
};

Hy2Server& hy2Server() {
  static Hy2Server s;
  return s;
}

RunningCore& hy2Core() {
  static RunningCore c("proxies:\n  - {name: h, type: hysteria2, server: 127.0.0.1, port: " + std::to_string(hy2Server().port) +
                       ", password: bench, sni: localhost, skip-cert-verify: true}\nrules:\n  - MATCH,h\n");
  return c;
}

RunningCore& directCore() {
  static RunningCore c("rules:\n  - MATCH,DIRECT\n");
  return c;
}

double loadAverage() {
  double one = 0;
  std::ifstream("/proc/loadavg") >> one;
  return one;
}

void transfer(benchmark::State& state, RunningCore& core, bool up) {
  ovbench::markBenchThread();
  state.counters["load_1m"] = loadAverage();
  const double before = ovbench::coreSeconds();
  for (auto _ : state) {
    const bool ok = up ? sendAndFinish(openTunnel(core.port, sink().port), kTransfer) : ovbench::receiveAll(openTunnel(core.port, source().port), kTransfer);
    if (!ok) state.SkipWithError("transfer failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kTransfer));
  state.counters["core_cpu_s_per_GB"] = (ovbench::coreSeconds() - before) / (double(state.iterations()) * double(kTransfer) / 1e9);
}

}  // namespace

int main(int argc, char** argv) {
  ovbench::markBenchThread();
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  // Alternating, round by round, so a change in the machine's load falls on both.
  for (int round = 1; round <= 2; ++round) {
    const std::string r = "/round:" + std::to_string(round);
    benchmark::RegisterBenchmark(("Hysteria2Upload" + r).c_str(), [](benchmark::State& s) { transfer(s, hy2Core(), true); })
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("DirectUpload" + r).c_str(), [](benchmark::State& s) { transfer(s, directCore(), true); })
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Hysteria2Download" + r).c_str(), [](benchmark::State& s) { transfer(s, hy2Core(), false); })
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("DirectDownload" + r).c_str(), [](benchmark::State& s) { transfer(s, directCore(), false); })
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
