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

TEST(CgroupJobs, FindsTheFolderBelowTheServicesOwnCgroup) {
  TempFolder temp;
  const std::string unified = "35 25 0:31 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
  struct Case {
    std::string mountInfo;
    std::string selfCgroup;
    std::optional<std::filesystem::path> root;
  };
  const Case cases[] = {
      {"22 1 0:21 / /proc rw,nosuid - proc proc rw\n30 25 0:26 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n" + unified,
       "4:memory:/system.slice/ov.service\n0::/system.slice/ov.service\n",
       "/sys/fs/cgroup/unified/system.slice/ov.service/jobs"},
      {"29 1 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", "0::/user.slice/session-2.scope/\n",
       "/sys/fs/cgroup/user.slice/session-2.scope/jobs"},
      // The own cgroup is the hierarchy's root, or unknown.
      {unified, "0::/\n", "/sys/fs/cgroup/unified/ostrel-veltra-helper"},
      {unified, "4:memory:/x\n", "/sys/fs/cgroup/unified/ostrel-veltra-helper"},
      // Outside this cgroup namespace, the kernel shows a path above its root.
      {unified, "0::/../../other.service\n", "/sys/fs/cgroup/unified/ostrel-veltra-helper"},
      // A mount of a part of the hierarchy: the own path is relative to the mount's root.
      {"40 25 0:31 /machine/c1 /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", "0::/machine/c1/app.service\n",
       "/sys/fs/cgroup/app.service/jobs"},
      {"30 25 0:26 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n", "0::/a.service\n", std::nullopt},
  };
  for (const Case& c : cases) {
    std::ofstream(temp.path / "mountinfo") << c.mountInfo;
    std::ofstream(temp.path / "cgroup") << c.selfCgroup;
    EXPECT_EQ(CgroupJobs::defaultRoot(temp.path / "mountinfo", temp.path / "cgroup"), c.root) << c.selfCgroup;
  }
}

// A hierarchy of plain files standing for cgroupfs: what the helper writes shows as it was
// written; what the kernel would show is laid out by the test.
class FakeHierarchy {
public:
  FakeHierarchy(const std::string& controllers, bool hierarchyRoot, bool holdsThisProcess) {
    service = temp.path / "ov.service";
    jobs = service / "jobs";
    std::filesystem::create_directories(jobs);
    std::ofstream(service / "cgroup.controllers") << controllers << "\n";
    std::ofstream(service / "cgroup.subtree_control") << "\n";
    std::ofstream(service / "cgroup.procs") << (holdsThisProcess ? std::to_string(::getpid()) + "\n" : "");
    if (!hierarchyRoot) std::ofstream(service / "cgroup.events") << "populated 1\n";
    std::ofstream(jobs / "cgroup.procs");
  }
  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  TempFolder temp;
  std::filesystem::path service, jobs;
};

TEST(CgroupJobs, LimitsEachJobBelowTheServicesCgroup) {
  struct Case {
    std::string what;
    std::string controllers;
    bool hierarchyRoot;
    bool holdsThisProcess;
    bool enterLeaf;
    bool moves;  // this process moves into a leaf beside the jobs
  };
  const Case cases[] = {
      {"the service's cgroup", "cpu io memory pids", false, true, true, true},
      {"a cgroup this process is not in", "memory pids", false, false, true, false},
      {"the hierarchy's root", "memory pids", true, true, true, false},
      {"a caller that stays where it is", "memory pids", false, true, false, false},
  };
  for (const Case& c : cases) {
    FakeHierarchy tree(c.controllers, c.hierarchyRoot, c.holdsThisProcess);
    CgroupJobs jobs(tree.jobs, JobLimits{64ULL << 20, 32}, c.enterLeaf);
    ASSERT_TRUE(jobs.prepare().ok()) << c.what;
    EXPECT_TRUE(jobs.limited()) << c.what << ": " << jobs.unlimitedReason();
    EXPECT_EQ(FakeHierarchy::read(tree.service / "service" / "cgroup.procs"), c.moves ? "0" : "") << c.what;
    EXPECT_EQ(FakeHierarchy::read(tree.service / "cgroup.subtree_control"), "+memory +pids") << c.what;
    EXPECT_EQ(FakeHierarchy::read(tree.jobs / "cgroup.subtree_control"), "+memory +pids") << c.what;
    auto job = jobs.create("core");
    ASSERT_TRUE(job.ok()) << c.what << ": " << job.error().text();
    EXPECT_EQ(job->parent_path(), tree.jobs);
    EXPECT_EQ(FakeHierarchy::read(*job / "memory.max"), std::to_string(64ULL << 20)) << c.what;
    EXPECT_EQ(FakeHierarchy::read(*job / "pids.max"), "32") << c.what;
  }

  FakeHierarchy tree("memory pids", false, false);
  CgroupJobs defaults(tree.jobs);
  ASSERT_TRUE(defaults.prepare().ok());
  auto job = defaults.create("core");
  ASSERT_TRUE(job.ok());
  EXPECT_EQ(FakeHierarchy::read(*job / "memory.max"), "1073741824");
  EXPECT_EQ(FakeHierarchy::read(*job / "pids.max"), "512");
}

TEST(CgroupJobs, WithoutTheControllersTheJobsRunUnlimited) {
  for (const std::string controllers : {"cpu io", "memory", "pids"}) {
    FakeHierarchy tree(controllers, false, true);
    CgroupJobs jobs(tree.jobs, {}, true);
    ASSERT_TRUE(jobs.prepare().ok()) << controllers;
    EXPECT_FALSE(jobs.limited()) << controllers;
    EXPECT_TRUE(jobs.unlimitedReason().starts_with("the cgroup " + tree.service.string() + " offers no ")) << jobs.unlimitedReason();
    EXPECT_FALSE(std::filesystem::exists(tree.service / "service")) << "nothing moves for nothing";
    auto job = jobs.create("core");
    ASSERT_TRUE(job.ok()) << controllers;
    EXPECT_FALSE(std::filesystem::exists(*job / "memory.max")) << controllers;
  }
}

TEST(CgroupJobs, ALimitedJobThatCannotBeMadeRunsNothing) {
  FakeHierarchy tree("memory pids", false, false);
  CgroupJobs jobs(tree.jobs);
  ASSERT_TRUE(jobs.prepare().ok());
  ASSERT_TRUE(jobs.limited());
  // The launcher's first job takes this name; a folder in its way makes it fail.
  std::filesystem::create_directory(tree.jobs / ("core-process-" + std::to_string(::getpid()) + "-0"));
  ForkExecLauncher launcher(&jobs);
  LaunchSpec spec;
  spec.program = OV_FAKE_CORE;
  spec.workingDirectory = tree.temp.path;
  LaunchResult launched = launcher.launch(spec);
  auto* failed = std::get_if<LaunchError>(&launched);
  ASSERT_NE(failed, nullptr) << "a core never runs without its limits";
  EXPECT_EQ(failed->stage, LaunchStage::Confinement);
  EXPECT_EQ(failed->error.osCode(), EEXIST);
}

}  // namespace
}  // namespace ovplat
