#include "platform/os/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"

namespace ovplat {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool hasTemporary(const fs::path& folder, const std::string& prefix) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".tmp")) return true;
  }
  return false;
}

// Starts a child that writes `content` to `target` and kills it (SIGKILL, by pid) as soon as
// its temporary file shows, that is mid-write. Returns the reaped child's pid, or -1 when the
// child finished before it could be caught.
pid_t killWriterMidWrite(const fs::path& target, const std::string& content) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const Status status = writeFileAtomically(target, content);
    ::_exit(status.ok() ? 0 : 1);
  }
  if (pid < 0) return -1;
  const std::string prefix = target.filename().string() + "." + std::to_string(pid) + ".";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool caught = false;
  while (!caught && std::chrono::steady_clock::now() < deadline) {
    caught = hasTemporary(target.parent_path(), prefix);
    int status = 0;
    if (!caught && ::waitpid(pid, &status, WNOHANG) == pid) return -1;  // done already
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return caught && hasTemporary(target.parent_path(), prefix) ? pid : -1;
}

TEST(AtomicFile, NextWriteRemovesTheTemporariesOfKilledWritersOnly) {
  TempFolder temp;
  const fs::path target = temp.path / "unit.conf";
  ASSERT_TRUE(writeFileAtomically(target, "old\n").ok());

  // Large enough that writing and syncing it takes a while.
  const std::string big(32 << 20, 'x');
  pid_t killed = -1;
  for (int attempt = 0; attempt < 20 && killed < 0; ++attempt) killed = killWriterMidWrite(target, big);
  ASSERT_GT(killed, 0) << "no writer was caught mid-write";
  EXPECT_EQ(readWholeFile(target).value(), "old\n");  // the crash left the target whole

  // A running writer's file, an earlier version's temporary of a writer gone, and neighbours that
  // are not this target's temporaries.
  const std::string dead = std::to_string(killed);
  const std::string self = std::to_string(::getppid());  // a process that runs
  const std::vector<std::string> planted{"unit.conf." + self + ".0.tmp", "unit.conf.tmp." + dead + ".3",
                                         "unit.conf." + dead + ".tmp",    "unit.conf.bak",
                                         "unit.conf." + dead + ".x.tmp",  "other.conf." + dead + ".0.tmp"};
  for (const std::string& name : planted) std::ofstream(temp.path / name) << "t";
  ASSERT_TRUE(writeFileAtomically(target, "new\n").ok());
  EXPECT_EQ(readWholeFile(target).value(), "new\n");
  std::vector<std::string> kept{"other.conf." + dead + ".0.tmp", "unit.conf", "unit.conf." + dead + ".x.tmp",
                                "unit.conf." + self + ".0.tmp", "unit.conf.bak"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(namesIn(temp.path), kept);
}

}  // namespace
}  // namespace ovplat
