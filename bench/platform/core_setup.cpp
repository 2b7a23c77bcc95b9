// config.setup as the core takes it (the profile read, converted, compiled and swapped in, with
// the listener off), for doubling numbers of groups, hosts and proxies; proxy.list's reply built
// for as many proxies; and the core's resident memory once the end-to-end suite's subscription of
// 10,000 proxies is applied, and once a heavy user's (20,000 proxies, 500 groups, 100,000 rules)
// is, with the overlay the program sends beside it.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include <boost/asio/io_context.hpp>

#include "platform/core/lib/control/core.h"
#include "tests/support/core_profiles.h"

namespace {

using ovplat::core::Json;
using ovprofiles::groupsText;
using ovprofiles::heavyProfileText;
using ovprofiles::heavyProxiesAndGroupsText;
using ovprofiles::hostsText;
using ovprofiles::proxiesText;
using ovprofiles::subscriptionText;

std::string writeProfile(const std::string& text) {
  char name[] = "/tmp/core-setup-bench-XXXXXX";
  const int fd = mkstemp(name);
  const ssize_t written = write(fd, text.data(), text.size());
  close(fd);
  return written == ssize_t(text.size()) ? std::string(name) : std::string();
}

Json setupCall(const std::string& path, const std::string& overlay = {}) {
  return {{"id", "1"}, {"method", "config.setup"}, {"arguments", {{"base", {{"path", path}, {"overlay", overlay}}}}}};
}

void setupOf(benchmark::State& state, const std::function<std::string(int)>& text) {
  const std::string path = writeProfile(text(int(state.range(0))));
  boost::asio::io_context io;
  ovplat::core::Core core(io);
  for (auto _ : state) {
    const Json reply = core.handle(setupCall(path));
    if (reply.contains("error")) state.SkipWithError(reply["error"].dump().c_str());
  }
  unlink(path.c_str());
  state.SetItemsProcessed(int64_t(state.iterations() * state.range(0)));
}

void BM_SetupGroups(benchmark::State& state) { setupOf(state, groupsText); }
void BM_SetupHosts(benchmark::State& state) { setupOf(state, hostsText); }
void BM_SetupProxies(benchmark::State& state) { setupOf(state, proxiesText); }
BENCHMARK(BM_SetupGroups)->RangeMultiplier(2)->Range(2500, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetupHosts)->RangeMultiplier(2)->Range(10000, 40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetupProxies)->RangeMultiplier(2)->Range(25000, 100000)->Unit(benchmark::kMillisecond);

void BM_ProxyList(benchmark::State& state) {
  const std::string path = writeProfile(proxiesText(int(state.range(0))));
  boost::asio::io_context io;
  ovplat::core::Core core(io);
  core.handle(setupCall(path));
  unlink(path.c_str());
  for (auto _ : state) {
    const Json reply = core.handle({{"id", "2"}, {"method", "proxy.list"}});
    benchmark::DoNotOptimize(reply.dump().size());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * state.range(0)));
}
BENCHMARK(BM_ProxyList)->RangeMultiplier(2)->Range(25000, 100000)->Unit(benchmark::kMillisecond);

double residentMiB() {
  long pages = 0, ignored = 0;
  std::ifstream("/proc/self/statm") >> ignored >> pages;
  return double(pages) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Once: the resident memory a subscription adds to an idle core, and the time it takes.
void residentAfterSetup(benchmark::State& state, const std::string& text, const std::string& overlay) {
  const std::string path = writeProfile(text);
  for (auto _ : state) {
    boost::asio::io_context io;
    malloc_trim(0);
    const double before = residentMiB();
    ovplat::core::Core core(io);
    const auto started = std::chrono::steady_clock::now();
    const Json reply = core.handle(setupCall(path, overlay));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (reply.contains("error")) state.SkipWithError(reply["error"].dump().c_str());
    state.counters["apply_s"] = seconds;
    state.counters["core_MiB"] = residentMiB();
    state.counters["added_MiB"] = residentMiB() - before;
    // What the heap holds (its pages that are not in use count in core_MiB alone).
    const struct mallinfo2 heap = mallinfo2();
    state.counters["heap_MiB"] = double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
  }
  unlink(path.c_str());
}

void BM_TenThousandProxySubscription(benchmark::State& state) { residentAfterSetup(state, subscriptionText(10000), {}); }
BENCHMARK(BM_TenThousandProxySubscription)->Iterations(1)->Unit(benchmark::kMillisecond);

// The program's overlay of a subscription repeats its proxies and groups.
void BM_HeavySubscription(benchmark::State& state) {
  residentAfterSetup(state, heavyProfileText(), heavyProxiesAndGroupsText());
}
BENCHMARK(BM_HeavySubscription)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
