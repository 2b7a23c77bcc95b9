#include "platform/os/process_launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "temp_folder.h"

namespace ovplat {
namespace {

// Everything the process writes to its error pipe until it closes it or the time runs out.
std::string readAll(UniqueFd& fd, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd.get(), POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
    if (out.find('\n') != std::string::npos) break;
  }
  return out;
}

bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

std::optional<ExitStatus> waitForExit(ChildProcess& process) {
  for (int i = 0; i < 500; ++i) {
    auto status = process.tryWait();
    if (!status.ok()) return std::nullopt;
    if (status.value()) return status.value();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

class ForkExecLauncherTest : public ::testing::Test {
protected:
  LaunchSpec spec(const std::string& mode) {
    std::ofstream(temp.path / "fake_core.mode") << mode;
    LaunchSpec s;
    s.program = OV_FAKE_CORE;
    s.arguments = {"the-address"};
    s.workingDirectory = temp.path;
    return s;
  }
  TempFolder temp;
  ForkExecLauncher launcher;
};

TEST_F(ForkExecLauncherTest, ConfinesTheChildBeforeItsProgramRuns) {
  // A descriptor of ours that is open across exec by default must not reach the child.
  int leaked = ::open("/dev/null", O_RDONLY);
  auto launched = launcher.launch(spec("report\n"));
  ::close(leaked);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ChildProcess>>(launched));
  auto& child = std::get<std::unique_ptr<ChildProcess>>(launched);
  UniqueFd err = child->takeStderr();
  const std::string pid = std::to_string(child->pid());
  EXPECT_EQ(readAll(err), "pid=" + pid + " pgid=" + pid + " pdeathsig=9 fds=0 arg=the-address cwd=" +
                              temp.path.string() + "\n");
  EXPECT_EQ(child->tryWait().value(), std::nullopt);
}

TEST_F(ForkExecLauncherTest, RunsTheGivenDescriptorRatherThanThePath) {
  LaunchSpec s = spec("report\n");
  int fd = ::open(OV_FAKE_CORE, O_RDONLY | O_CLOEXEC);
  s.programFd = fd;
  s.program = temp.path / "no-such-program";
  auto launched = launcher.launch(s);
  ::close(fd);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ChildProcess>>(launched));
  UniqueFd err = std::get<std::unique_ptr<ChildProcess>>(launched)->takeStderr();
  EXPECT_NE(readAll(err).find("arg=the-address"), std::string::npos);
}

TEST_F(ForkExecLauncherTest, ReportsEachFailedStepAndLeavesNoProcess) {
  struct Case {
    const char* name;
    std::function<void(LaunchSpec&)> change;
    LaunchStage stage;
    int code;
  };
  const Case cases[] = {
      {"missing program", [](LaunchSpec& s) { s.program = "/nonexistent/program"; }, LaunchStage::Launch, ENOENT},
      {"missing folder", [](LaunchSpec& s) { s.workingDirectory = "/nonexistent"; }, LaunchStage::Launch, ENOENT},
      {"death signal refused", [](LaunchSpec& s) { s.parentDeathSignal = 1000; }, LaunchStage::Confinement, EINVAL},
  };
  for (const Case& c : cases) {
    LaunchSpec s = spec("report\n");
    c.change(s);
    auto launched = launcher.launch(s);
    ASSERT_TRUE(std::holds_alternative<LaunchError>(launched)) << c.name;
    const auto& error = std::get<LaunchError>(launched);
    EXPECT_EQ(error.stage, c.stage) << c.name;
    EXPECT_EQ(error.error.osCode(), c.code) << c.name;
    // The failed child has been reaped already.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << c.name;
    EXPECT_EQ(errno, ECHILD) << c.name;
  }
}

TEST_F(ForkExecLauncherTest, ReportsAnExitWithoutReapingIt) {
  auto launched = launcher.launch(spec("exit 3\n"));
  auto& child = std::get<std::unique_ptr<ChildProcess>>(launched);
  EXPECT_EQ(waitForExit(*child), (ExitStatus{false, 3}));
  EXPECT_EQ(waitForExit(*child), (ExitStatus{false, 3})) << "asking twice gives the same answer";
  child->terminate();
  EXPECT_EQ(waitForExit(*child), (ExitStatus{false, 3}));
}

TEST_F(ForkExecLauncherTest, EndsTheWholeGroupOnTerminateAndOnDestruction) {
  for (bool destroyOnly : {false, true}) {
    auto launched = launcher.launch(spec("child\n"));
    auto child = std::move(std::get<std::unique_ptr<ChildProcess>>(launched));
    UniqueFd err = child->takeStderr();
    std::string line = readAll(err);
    ASSERT_TRUE(line.starts_with("child=")) << line;
    pid_t grandchild = std::stoi(line.substr(6));
    pid_t pid = child->pid();
    if (!destroyOnly) {
      child->terminate();
      EXPECT_EQ(waitForExit(*child), (ExitStatus{true, SIGKILL}));
    }
    child.reset();
    EXPECT_FALSE(alive(pid));
    for (int i = 0; i < 500 && alive(grandchild); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(alive(grandchild)) << (destroyOnly ? "destroyed" : "terminated");
  }
}

TEST(FakeProcessLauncher, PlaysTheScriptedOutcomes) {
  FakeProcessLauncher launcher;
  launcher.failNext(LaunchStage::Confinement, Error("no"));
  EXPECT_TRUE(std::holds_alternative<LaunchError>(launcher.launch(LaunchSpec{})));
  auto launched = launcher.launch(LaunchSpec{});
  auto& child = std::get<std::unique_ptr<ChildProcess>>(launched);
  EXPECT_EQ(child->tryWait().value(), std::nullopt);
  child->terminate();
  EXPECT_EQ(child->tryWait().value(), (ExitStatus{true, SIGKILL}));
  EXPECT_EQ(launcher.processes().front()->terminateCalls, 1);
  child.reset();
  EXPECT_TRUE(launcher.processes().front()->destroyed);
  EXPECT_EQ(launcher.launches().size(), 2u);
}

}  // namespace
}  // namespace ovplat
