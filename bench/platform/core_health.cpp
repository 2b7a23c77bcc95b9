// Health checks at scale, on the path the program meets: a core whose profile holds thousands of
// url-test groups checking every second against upstreams that refuse at once (every check
// fails, so every round re-chooses), its loop running on its own thread. Measured: a control
// call's reply time through that loop ("connection.count" and "proxy.list" posted to it, as the
// pipe's reader does), and the router's cost of one delay outcome among many groups.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/control/core.h"
#include "platform/core/lib/route/router.h"

namespace {

using ovplat::core::Json;

// `groups` url-test groups of `perGroup` members each, over `proxies` SOCKS5 proxies on a port
// that refuses; checked every second on a URL of a port that refuses too.
std::string scaleProfile(int proxies, int groups, int perGroup) {
  std::string text = "proxies:\n";
  for (int i = 0; i < proxies; ++i) text += "  - {name: p" + std::to_string(i) + ", type: socks5, server: 127.0.0.1, port: 1}\n";
  text += "proxy-groups:\n";
  for (int g = 0; g < groups; ++g) {
    text += "  - {name: g" + std::to_string(g) + ", type: url-test, interval: 1, url: 'http://127.0.0.1:9/', proxies: [";
    for (int m = 0; m < perGroup; ++m) text += (m ? ", p" : "p") + std::to_string((g * perGroup + m) % proxies);
    text += "]}\n";
  }
  return text + "rules:\n  - MATCH,g0\n";
}

std::string writeProfile(const std::string& text) {
  char name[] = "/tmp/core-health-bench-XXXXXX";
  const int fd = mkstemp(name);
  const ssize_t written = write(fd, text.data(), text.size());
  close(fd);
  return written == ssize_t(text.size()) ? std::string(name) : std::string();
}

// A core with the profile applied, its loop on a thread of its own.
class RunningCore {
public:
  explicit RunningCore(const std::string& profile) : _work(boost::asio::make_work_guard(_io)), _core(_io) {
    const std::string path = writeProfile(profile);
    _setup = call({{"id", "1"}, {"method", "config.setup"}, {"arguments", {{"base", {{"path", path}, {"overlay", ""}}}}}});
    unlink(path.c_str());
  }
  ~RunningCore() {
    _work.reset();
    _io.stop();
    if (_thread.joinable()) _thread.join();
  }
  // Handled on the loop, as a call read from the pipe is; the reply as sent (its size).
  size_t callOnLoop(const Json& frame) {
    std::promise<size_t> done;
    boost::asio::post(_io, [&] { done.set_value(_core.handleText(frame).size()); });
    return done.get_future().get();
  }
  // proxy.list as the pipe's reader answers it: written beside the loop; the framed reply's size.
  size_t listOnLoop(const Json& frame) {
    std::promise<size_t> done;
    boost::asio::post(_io, [&] { _core.answerProxyList(frame, [&](std::string framed) { done.set_value(framed.size()); }); });
    return done.get_future().get();
  }
  const Json& setupReply() const { return _setup; }
  void start() { _thread = std::thread([this] { _io.run(); }); }

private:
  Json call(const Json& frame) { return _core.handle(frame); }
  boost::asio::io_context _io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> _work;
  ovplat::core::Core _core;
  Json _setup;
  std::thread _thread;
};

// Starts the core's loop and waits past the first round of checks, so the loop is in its steady
// state; false (the run skipped) when the profile was refused.
bool startChecking(benchmark::State& state, RunningCore& core) {
  if (core.setupReply().contains("error")) {
    state.SkipWithError(core.setupReply()["error"].dump().c_str());
    return false;
  }
  core.start();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  return true;
}

void replyWhileChecking(benchmark::State& state, const Json& frame, int proxies, int groups, int perGroup) {
  RunningCore core(scaleProfile(proxies, groups, perGroup));
  if (!startChecking(state, core)) return;
  for (auto _ : state) benchmark::DoNotOptimize(core.callOnLoop(frame));
}

// A cheap call: what it costs is the wait behind the checks.
void BM_CountWhileChecking(benchmark::State& state) {
  replyWhileChecking(state, {{"id", "2"}, {"method", "connection.count"}}, 10000, int(state.range(0)), 10);
}
BENCHMARK(BM_CountWhileChecking)->Arg(2000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// proxy.list of 10,000 groups over 100,000 proxies, as the pipe answers it, while they check.
void BM_ProxyListWhileChecking(benchmark::State& state) {
  RunningCore core(scaleProfile(100000, 10000, 10));
  if (!startChecking(state, core)) return;
  for (auto _ : state) benchmark::DoNotOptimize(core.listOnLoop({{"id", "3"}, {"method", "proxy.list"}}));
}
BENCHMARK(BM_ProxyListWhileChecking)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A cheap call's reply while proxy.list of 10,000 groups over 100,000 proxies is asked for
// again and again, and the groups check: the wait behind the list's work on the loop. Arg 1:
// written beside the loop, as the pipe's reader does; 0: written on the loop, for comparison.
void BM_CountWhileListing(benchmark::State& state) {
  RunningCore core(scaleProfile(100000, 10000, 10));
  if (!startChecking(state, core)) return;
  std::atomic<bool> listing{true};
  std::thread lister([&] {
    const Json frame = {{"id", "3"}, {"method", "proxy.list"}};
    while (listing) state.range(0) ? core.listOnLoop(frame) : core.callOnLoop(frame);
  });
  double worst = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(core.callOnLoop({{"id", "2"}, {"method", "connection.count"}}));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    worst = std::max(worst, took * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(7));  // spread over the lists' phases, not timed
  }
  listing = false;
  lister.join();
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_CountWhileListing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// A router of 10,000 groups over 100,000 proxies that each carry the ten outcomes the history holds.
std::unique_ptr<ovplat::core::Router> fullHistoryRouter() {
  auto config = std::make_shared<const ovplat::core::Config>(ovplat::core::parseConfig(scaleProfile(100000, 10000, 10)));
  auto router = std::make_unique<ovplat::core::Router>();
  router->apply(config);
  for (int round = 0; round < 10; ++round)
    for (const auto& p : config->proxies) router->recordDelay(p.name, round % 3 ? std::optional<int64_t>(40 + round) : std::nullopt);
  return router;
}

// proxy.list's reply alone, built and written, for 10,000 groups over 100,000 proxies that each
// carry the ten outcomes the history holds.
void BM_ProxyListFullHistory(benchmark::State& state) {
  const auto router = fullHistoryRouter();
  for (auto _ : state) {
    std::string text;
    router->writeProxies(text);
    benchmark::DoNotOptimize(text.size());
  }
}
BENCHMARK(BM_ProxyListFullHistory)->Unit(benchmark::kMillisecond)->Iterations(3);

// The loop's share of that reply: the snapshot the list is written from.
void BM_ProxyListSnapshot(benchmark::State& state) {
  const auto router = fullHistoryRouter();
  for (auto _ : state) benchmark::DoNotOptimize(router->proxiesSnapshot().histories.size());
}
BENCHMARK(BM_ProxyListSnapshot)->Unit(benchmark::kMillisecond)->Iterations(10);

// One delay outcome where `range` url-test groups exist and one of them holds the proxy.
void BM_RecordDelayAmongGroups(benchmark::State& state) {
  const int groups = int(state.range(0));
  auto config = std::make_shared<const ovplat::core::Config>(ovplat::core::parseConfig(scaleProfile(groups * 10, groups, 10)));
  ovplat::core::Router router;
  router.apply(config);
  int64_t delay = 1;
  for (auto _ : state) router.recordDelay("p5", delay++ % 500);
}
BENCHMARK(BM_RecordDelayAmongGroups)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
