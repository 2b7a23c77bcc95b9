// 256 MiB up and 256 MiB down through the core's mixed port (an HTTP CONNECT tunnel) and a tuic
// upstream (cubic, one QUIC connection) to the Go test server on quic-go on loopback, beside the
// same transfers routed DIRECT, round by round. Up: the client sends, half-closes and waits
// until the sink has read all. Down: a loopback source sends 256 MiB on each connection and
// closes; the client reads to the end. Counted per GB: the core's CPU (its threads: all but the
// benchmark's, the sink's and the source's) and the server process's.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "bench/support/core_cpu.h"
#include "bench/support/core_transfer.h"

namespace {

constexpr size_t kTransfer = 256u << 20;
constexpr const char* kUuid = "0f8e2b4c-1d3a-4e5f-8a9b-0c1d2e3f4a5b";

using ovbench::markBenchThread;
using ovbench::RunningCore;

// The Go server on a free UDP port it prints, ended by its pid.
struct TuicServer {
  pid_t pid = -1;
  uint16_t port = 0;
  TuicServer() {
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      // Ends with the benchmark, even one that dies before ending it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(out[1], 1);
      close(out[0]);
      // Its event lines are not the benchmark's output.
      if (!freopen("/dev/null", "w", stderr)) _exit(127);
      const std::string users = std::string(kUuid) + ":bench";
      execl(OV_TUIC_SERVER_PATH, OV_TUIC_SERVER_PATH, "-users", users.c_str(), "-idle", "60s", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (line.rfind("port ", 0) == 0) port = uint16_t(std::stoi(line.substr(5)));
  }
  ~TuicServer() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  double cpuSeconds() const { return ovbench::ticksToSeconds(ovbench::statTicks("/proc/" + std::to_string(pid) + "/stat")); }
};

TuicServer& server() {
  static TuicServer s;
  return s;
}

RunningCore& tuicCore() {
  static RunningCore c("proxies:\n  - {name: tu, type: tuic, server: 127.0.0.1, port: " + std::to_string(server().port) + ", uuid: " +
                       kUuid + ", password: bench, skip-cert-verify: true}\nrules:\n  - MATCH,tu\n");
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

// Sends kTransfer bytes on each connection and closes it, one connection at a time.
struct Source {
  int fd = ovbench::listenLoopback();
  uint16_t port = ovbench::portOf(fd);
  std::thread thread{[this] {
    markBenchThread();
    const std::vector<char> block(256 * 1024, 'y');
    int c;
    while ((c = accept(fd, nullptr, nullptr)) >= 0) {
      for (size_t sent = 0; sent < kTransfer;) {
        const ssize_t n = send(c, block.data(), std::min(block.size(), kTransfer - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
      close(c);
    }
  }};
  ~Source() {
    shutdown(fd, SHUT_RDWR);
    thread.join();
    close(fd);
  }
};

Source& source() {
  static Source s;
  return s;
}

// Whether all of kTransfer came on `fd` before its end; closes it.
bool readToEnd(int fd) {
  if (fd < 0) return false;
  std::vector<char> buffer(256 * 1024);
  size_t got = 0;
  for (ssize_t n; (n = recv(fd, buffer.data(), buffer.size(), 0)) > 0;) got += size_t(n);
  close(fd);
  return got == kTransfer;
}

void transfer(benchmark::State& state, RunningCore& core, bool up, bool countServer) {
  markBenchThread();
  if (countServer && server().port == 0) {
    state.SkipWithError("the TUIC server did not start");
    return;
  }
  const double coreBefore = ovbench::coreSeconds();
  const double serverBefore = countServer ? server().cpuSeconds() : 0;
  for (auto _ : state) {
    const bool ok = up ? ovbench::sendAndFinish(ovbench::openTunnel(core.port, sink().port), kTransfer)
                       : readToEnd(ovbench::openTunnel(core.port, source().port));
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
