// Confinement of launched processes: a cgroup of their own where one can be made, the process
// group with the launcher as child subreaper where not. Both must end a descendant that left
// the process group and the session.
#include "platform/os/cgroup_jobs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/os/process_launcher.h"
#include "temp_folder.h"

namespace ovplat {
namespace {

bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// Reads "key=N" from the process's error output.
pid_t readPid(int fd, const std::string& key) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    size_t at = text.find(key + "=");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) return std::stoi(text.substr(at + key.size() + 1));
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return 0;
}

// The sessions of two processes differ.
pid_t sessionOf(pid_t pid) { return ::getsid(pid); }

class ConfinementTest : public ::testing::Test {
protected:
  void SetUp() override { std::ofstream(work.path / "fake_core.mode") << "setsid-child\n"; }

  // Launches the fake core, whose child leaves for a session of its own; returns both pids.
  std::pair<std::unique_ptr<ChildProcess>, pid_t> launchWithEscapee(ForkExecLauncher& launcher) {
    LaunchSpec spec;
    spec.program = OV_FAKE_CORE;
    spec.workingDirectory = work.path;
    LaunchResult launched = launcher.launch(spec);
    if (auto* failed = std::get_if<LaunchError>(&launched)) {
      ADD_FAILURE() << failed->error.text();
      return {nullptr, 0};
    }
    auto process = std::move(std::get<std::unique_ptr<ChildProcess>>(launched));
    UniqueFd err = process->takeStderr();
    pid_t escapee = readPid(err.get(), "setsid-child");
    EXPECT_GT(escapee, 0);
    EXPECT_NE(sessionOf(escapee), sessionOf(process->pid())) << "the child left the core's session";
    return {std::move(process), escapee};
  }

  // Ends the process as a stop does, then releases it.
  void stop(std::unique_ptr<ChildProcess> process) {
    process->terminate();
    EXPECT_TRUE(eventually([&] { return process->tryWait().value().has_value(); }));
    process.reset();
  }

  TempFolder work;
};

// A cgroup folder of this test's own in the machine's cgroup v2 hierarchy, when it can be made.
std::optional<std::filesystem::path> testCgroupRoot() {
  auto root = CgroupJobs::defaultRoot();
  if (!root) return std::nullopt;
  auto path = root->parent_path() / ("ov-cgroup-test-" + std::to_string(::getpid()));
  return path;
}

TEST_F(ConfinementTest, ACgroupEndsADescendantThatLeftItsSession) {
  auto root = testCgroupRoot();
  if (!root) GTEST_SKIP() << "no cgroup v2 hierarchy is mounted here";
  CgroupJobs jobs(*root);
  if (Status prepared = jobs.prepare(); !prepared) {
    GTEST_SKIP() << "cgroups cannot be made here (" << prepared.error().text() << "); the fallback test covers this machine";
  }
  ForkExecLauncher launcher(&jobs);
  auto [process, escapee] = launchWithEscapee(launcher);
  ASSERT_TRUE(process);
  auto cgroup = process->cgroup();
  ASSERT_TRUE(cgroup);
  auto members = CgroupJobs::processes(*cgroup);
  EXPECT_NE(std::find(members.begin(), members.end(), process->pid()), members.end());
  EXPECT_NE(std::find(members.begin(), members.end(), escapee), members.end()) << "the escapee stayed in the cgroup";

  stop(std::move(process));
  EXPECT_TRUE(eventually([&] { return !alive(escapee); }));
  EXPECT_FALSE(std::filesystem::exists(*cgroup)) << "the cgroup is removed with its process";
  ::rmdir(root->c_str());
}

TEST_F(ConfinementTest, ARestartedLauncherEndsWhatAKilledOneLeft) {
  auto root = testCgroupRoot();
  if (!root) GTEST_SKIP() << "no cgroup v2 hierarchy is mounted here";
  CgroupJobs killed(*root);
  if (Status prepared = killed.prepare(); !prepared) GTEST_SKIP() << "cgroups cannot be made here";
  // A process left in a job cgroup, as a killed helper leaves its core's descendants, and a
  // cgroup of someone else's beside it.
  auto left = killed.create("core");
  ASSERT_TRUE(left.ok());
  std::filesystem::create_directory(*root / "unrelated");
  pid_t orphan = ::fork();
  ASSERT_GE(orphan, 0);
  if (orphan == 0) {
    int procs = ::open((*left / "cgroup.procs").c_str(), O_WRONLY);
    if (procs < 0 || ::write(procs, "0", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ASSERT_TRUE(eventually([&] { return !CgroupJobs::processes(*left).empty(); }));

  CgroupJobs restarted(*root);
  ASSERT_TRUE(restarted.prepare().ok());
  EXPECT_TRUE(eventually([&] { return !alive(orphan); }));
  ::waitpid(orphan, nullptr, 0);
  EXPECT_FALSE(std::filesystem::exists(*left));
  EXPECT_TRUE(std::filesystem::exists(*root / "unrelated")) << "only the helper's own cgroups are ended";
  ::rmdir((*root / "unrelated").c_str());
  ::rmdir(root->c_str());
}

TEST_F(ConfinementTest, WithoutACgroupTheGroupAndTheSubreaperEndTheDescendant) {
  // A root where no cgroup can be made: the launcher falls back.
  CgroupJobs unusable("/proc/ov-no-cgroups-here");
  EXPECT_FALSE(unusable.prepare().ok());
  ForkExecLauncher launcher(&unusable);
  auto [process, escapee] = launchWithEscapee(launcher);
  ASSERT_TRUE(process);
  EXPECT_FALSE(process->cgroup());
  int subreaper = 0;
  ::prctl(PR_GET_CHILD_SUBREAPER, &subreaper);
  EXPECT_EQ(subreaper, 1);

  stop(std::move(process));
  EXPECT_TRUE(eventually([&] { return !alive(escapee); }));
  // Reaped as well: once orphaned it was this process's child.
  EXPECT_TRUE(eventually([&] { return ::kill(escapee, 0) != 0; }));
  // The other tests of this process expect no orphan to come their way.
  ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

TEST(CgroupJobs, FindsTheCgroup2Mount) {
  TempFolder temp;
  std::ofstream(temp.path / "mountinfo")
      << "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
         "30 25 0:26 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
         "35 25 0:31 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
  EXPECT_EQ(CgroupJobs::defaultRoot(temp.path / "mountinfo"), std::filesystem::path("/sys/fs/cgroup/unified/ostrel-veltra-helper"));
  std::ofstream(temp.path / "v1only") << "30 25 0:26 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n";
  EXPECT_EQ(CgroupJobs::defaultRoot(temp.path / "v1only"), std::nullopt);
}

}  // namespace
}  // namespace ovplat
