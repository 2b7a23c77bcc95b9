#pragma once

// CPU time for the core's benchmarks: the core's threads (every thread of this process the
// benchmark did not mark as its own) and an upstream program's process, in seconds.

#include <sys/syscall.h>
#include <unistd.h>

#include <dirent.h>

#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include "bench/support/core_transfer.h"

namespace ovbench {

// The benchmark's own threads, left out of the core's CPU.
inline std::mutex benchMutex;
inline std::set<long> benchThreads;
inline void markBenchThread() {
  std::lock_guard lock(benchMutex);
  benchThreads.insert(syscall(SYS_gettid));
}

inline double ticksToSeconds(unsigned long long ticks) { return double(ticks) / double(sysconf(_SC_CLK_TCK)); }

// utime + stime of a /proc stat file, in clock ticks.
inline unsigned long long statTicks(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return utime + stime;
}

// CPU seconds of this process's threads that are not the benchmark's.
inline double coreSeconds() {
  unsigned long long ticks = 0;
  DIR* dir = opendir("/proc/self/task");
  std::set<long> bench;
  {
    std::lock_guard lock(benchMutex);
    bench = benchThreads;
  }
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const long tid = std::stol(e->d_name);
    if (!bench.count(tid)) ticks += statTicks(std::string("/proc/self/task/") + e->d_name + "/stat");
  }
  closedir(dir);
  return ticksToSeconds(ticks);
}

inline double cpuSecondsOf(const LoopbackServer& server) {
  return ticksToSeconds(statTicks("/proc/" + std::to_string(server.pid) + "/stat"));
}

}  // namespace ovbench
