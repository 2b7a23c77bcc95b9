// The core's read-only pages leave it once a setup is in, and within a second or so of a one-off
// job's end even while more such jobs keep ending: a start's run of probes does not hold them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "core_process.h"

namespace ovcoretest {
namespace code_release {
namespace {

// The KiB of the core's executable file mapped in it (its code and constant data).
uint64_t executablePagesKiB(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  bool executable = false;
  uint64_t kib = 0;
  while (std::getline(smaps, line)) {
    const auto space = line.find(' ');
    if (space != std::string::npos && line.find('-') < space) {
      executable = line.ends_with(OV_CORE_EXECUTABLE) && line.find(" rw") == std::string::npos;
      continue;
    }
    if (executable && line.rfind("Rss:", 0) == 0) kib += std::stoull(line.substr(4));
  }
  return kib;
}

TEST(CodeRelease, ASetupsPagesGoOnceItIsInAndAJobsGoWhileOthersGoOn) {
  CoreProcess core;
  TempDir dir;
  core.result("core.init", {{"home-dir", dir.path}, {"version", 1}});
  const uint64_t started = executablePagesKiB(core.pid());
  core.result("config.setup", {{"base", {{"path", dir.write("profile.yaml", "proxies:\n  - {name: p, type: socks5, "
                                                                             "server: 127.0.0.1, port: 1}\nrules:\n  - MATCH,p\n")},
                                         {"overlay", ""}}},
                               {"selected-map", Json::object()}, {"options", Json::object()}});
  EXPECT_LT(executablePagesKiB(core.pid()), started) << "the start's and the setup's pages are still mapped";

  // A probe ends every 200 ms (refused at once); the pages it maps leave meanwhile.
  const std::string refused = "http://127.0.0.1:" + std::to_string(freePort()) + "/";
  const Json probe = {{"proxy-name", "DIRECT"}, {"urls", {refused}}, {"timeout", 2000}};
  core.result("probe.outboundIp", probe);
  const uint64_t probed = executablePagesKiB(core.pid());
  uint64_t lowest = probed;
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    lowest = std::min(lowest, executablePagesKiB(core.pid()));
    core.result("probe.outboundIp", probe);
  }
  EXPECT_LT(lowest, probed) << "a run of probes held the pages to its end";
}

}  // namespace
}  // namespace code_release
}  // namespace ovcoretest
