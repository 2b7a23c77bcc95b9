// TCP throughput between a client namespace and a sink namespace through the core's TUN device
// (routed DIRECT), beside the same path with TUN off (the core's namespace forwarding in the
// kernel), in one run: iperf3 for 5 s each. Arguments: the device's offloads ("gso") off (0),
// on (1) or as the default has them (2: the key left out), and the direction (0: client to
// sink, 1: sink to client). Counters: both rates, their
// ratio, and the core's CPU time (user and system, all its threads) per GB carried through the
// device. Needs root and ip netns.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/harness.h"
#include "platform/core_tun/netns_lab.h"

namespace {

using namespace ovtuntest;
using ovcoretest::Json;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// iperf3 from the client: {bits per second received, bytes}.
std::pair<double, double> iperf(const NetnsLab& lab, bool reverse) {
  std::string out;
  std::vector<std::string> argv = {"ip", "netns", "exec", lab.client, "iperf3", "-c", kSinkIp, "-p", "5201", "-t", "5", "-J"};
  if (reverse) argv.push_back("-R");
  run(argv, &out);
  const Json result = Json::parse(out, nullptr, false);
  if (result.is_discarded() || !result.contains("end")) return {0, 0};
  const Json& received = result["end"]["sum_received"];
  return {received.value("bits_per_second", 0.0), received.value("bytes", 0.0)};
}

void BM_TunVersusKernelForwarding(benchmark::State& state) {
  const std::string why = whyNoNamespaces();
  if (!why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  NetnsLab lab;
  lab.start(lab.sink, {"iperf3", "-s", "-B", kSinkIp, "-p", "5201"}, kSinkIp, 5201);
  lab.enter(lab.core);
  auto pipe = std::make_unique<ovcoretest::PipeHarness>();
  lab.leave();
  ovcoretest::TempDir dir;
  const bool reverse = state.range(1) != 0;
  const std::string gso = state.range(0) == 2 ? "" : state.range(0) != 0 ? "  gso: true\n" : "  gso: false\n";
  const std::string profile = "mode: rule\nlog-level: warning\ntun:\n  enable: true\n  device: " + lab.device +
                              "\n  auto-route: true\n  strict-route: true\n" + gso + "rules:\n  - MATCH,DIRECT\n";
  pipe->result("core.init", {{"home-dir", dir.path}, {"version", 1}});
  pipe->result("config.setup", {{"base", {{"path", dir.write("profile.yaml", profile)}, {"overlay", ""}}},
                                {"selected-map", Json::object()},
                                {"options", {{"tun-state-dir", dir.path}}}});
  double tun = 0, direct = 0, cpuPerGb = 0;
  for (auto _ : state) {
    const double before = cpuSeconds();
    const auto [tunRate, tunBytes] = iperf(lab, reverse);
    const double cpu = cpuSeconds() - before;
    tun = tunRate;
    cpuPerGb = tunBytes > 0 ? cpu / (tunBytes / 1e9) : 0;
    pipe->result("config.update", {{"tun", {{"enable", false}, {"device", lab.device}, {"stack", "mips"}, {"auto-route", true}}}});
    direct = iperf(lab, reverse).first;
    pipe->result("config.update", {{"tun", {{"enable", true}, {"device", lab.device}, {"stack", "mips"}, {"auto-route", true}}}});
  }
  state.counters["tun_Gbit_s"] = tun / 1e9;
  state.counters["kernel_Gbit_s"] = direct / 1e9;
  state.counters["ratio"] = direct > 0 ? tun / direct : 0;
  state.counters["core_cpu_s_per_GB"] = cpuPerGb;
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  state.counters["load_1min"] = load;
  state.counters["cpus"] = double(sysconf(_SC_NPROCESSORS_ONLN));
}
BENCHMARK(BM_TunVersusKernelForwarding)->ArgNames({"gso", "reverse"})->ArgsProduct({{0, 1, 2}, {0, 1}})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
