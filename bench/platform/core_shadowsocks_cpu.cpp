// The CPU a short request costs through a Shadowsocks (aes-128-gcm) upstream: the core's mixed
// port with an ss proxy against ss-local (Debian's shadowsocks-libev) as the client, both
// through SOCKS5 to the same ss-server, alternating round by round. Each request opens a
// tunnel to a loopback responder, sends a 40-byte request, reads the 1 KiB answer to its end
// and closes. Counted: the core's threads (every thread of this process but the benchmark's
// own), or the ss-local process. The server's CPU is the same for both and not counted. Beside
// them, the same requests through the core routed DIRECT.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "bench/support/core_cpu.h"
#include "bench/support/core_transfer.h"

namespace {

using ovbench::openSocks5Tunnel;
using ovbench::coreSeconds;
using ovbench::cpuSecondsOf;
using ovbench::freePort;
using ovbench::listenLoopback;
using ovbench::LoopbackServer;
using ovbench::markBenchThread;
using ovbench::portOf;
using ovbench::RunningCore;
using ovbench::ssCore;
using ovbench::ssServer;

constexpr int kRequests = 2000;

LoopbackServer& ssLocal() {
  static const uint16_t port = freePort();
  static LoopbackServer s({"ss-local", "-s", "127.0.0.1", "-p", std::to_string(ssServer().port), "-b", "127.0.0.1", "-l",
                           std::to_string(port), "-k", "bench", "-m", "aes-128-gcm"},
                          port, true);
  return s;
}

// Answers each connection's first read with 1 KiB and closes, one connection at a time.
struct Responder {
  int fd = listenLoopback();
  uint16_t port = portOf(fd);
  std::thread thread{[this] {
    markBenchThread();
    const std::string answer(1024, 'a');
    char request[256];
    int c;
    while ((c = accept(fd, nullptr, nullptr)) >= 0) {
      if (recv(c, request, sizeof request, 0) > 0) send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      close(c);
    }
  }};
  ~Responder() {
    shutdown(fd, SHUT_RDWR);
    thread.join();
    close(fd);
  }
};

// The same requests routed DIRECT: what the mixed port costs without the upstream's work.
RunningCore& directCore() {
  static RunningCore c("rules:\n  - MATCH,DIRECT\n");
  return c;
}

Responder& responder() {
  static Responder r;
  return r;
}

// One request through the SOCKS5 port `proxyPort`: whether the whole answer came.
bool shortRequest(uint16_t proxyPort, uint16_t to) {
  const int fd = openSocks5Tunnel(proxyPort, to);
  if (fd < 0) return false;
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n....";
  bool ok = send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
  size_t answered = 0;
  char buffer[4096];
  for (ssize_t m; ok && (m = recv(fd, buffer, sizeof buffer, 0)) > 0;) answered += size_t(m);
  close(fd);
  return ok && answered == 1024;
}

template <typename Cpu>
void requests(benchmark::State& state, uint16_t proxyPort, Cpu cpu) {
  markBenchThread();
  double used = 0;
  for (auto _ : state) {
    const double before = cpu();
    for (int i = 0; i < kRequests; ++i)
      if (!shortRequest(proxyPort, responder().port)) {
        state.SkipWithError("a request failed");
        return;
      }
    used += cpu() - before;
  }
  const double count = double(state.iterations()) * kRequests;
  state.counters["cpu_us_per_request"] = used / count * 1e6;
  state.counters["requests_per_s"] = benchmark::Counter(count, benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  markBenchThread();
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  // Alternating, round by round, so a change in the machine's load falls on both.
  for (int round = 1; round <= 3; ++round) {
    const std::string r = "/round:" + std::to_string(round);
    benchmark::RegisterBenchmark(("ShadowsocksShortRequests/core" + r).c_str(),
                                 [](benchmark::State& s) { requests(s, ssCore().port, coreSeconds); })
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ShortRequestsDirect/core" + r).c_str(),
                                 [](benchmark::State& s) { requests(s, directCore().port, coreSeconds); })
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ShadowsocksShortRequests/ss-local" + r).c_str(),
                                 [](benchmark::State& s) { requests(s, ssLocal().port, [] { return cpuSecondsOf(ssLocal()); }); })
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
