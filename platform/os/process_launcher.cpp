#include "platform/os/process_launcher.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "platform/os/cgroup_jobs.h"

extern char** environ;

namespace ovplat {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    _fd = std::exchange(other._fd, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() { reset(); }

void UniqueFd::reset() {
  if (_fd >= 0) ::close(_fd);
  _fd = -1;
}

namespace {

// What a child reports through its error pipe when a step before exec fails.
struct ChildFailure {
  int stage;
  int error;
};

[[noreturn]] void failInChild(int pipeFd, LaunchStage stage) {
  ChildFailure failure{static_cast<int>(stage), errno};
  ssize_t ignored = ::write(pipeFd, &failure, sizeof failure);
  (void)ignored;
  ::_exit(127);
}

// Marks every descriptor from `first` on close-on-exec; only async-signal-safe calls.
void closeOnExecFrom(int first) {
  if (::syscall(SYS_close_range, first, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  long limit = ::sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  for (int fd = first; fd < limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Leaves CAP_NET_ADMIN as the only capability the program can hold after exec: for root the
// new permitted set is the inheritable set joined with the bounding set, so both are cut down
// (and the ambient set cleared). Only async-signal-safe calls; false with errno set on a failure.
bool keepOnlyNetAdmin(const std::optional<std::pair<uid_t, gid_t>>& account) {
  // While still root: the bounding set needs CAP_SETPCAP, the groups CAP_SETGID.
  for (int cap = 0; cap < 64; ++cap) {
    if (cap == CAP_NET_ADMIN) continue;
    if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL) return false;  // EINVAL: past the last
  }
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) return false;
  if (account) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(account->second, account->second, account->second) != 0) return false;
    // The permitted set survives the change of user; the effective one is set again below.
    if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || ::setresuid(account->first, account->first, account->first) != 0) return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  const uint32_t netAdmin = data[CAP_NET_ADMIN / 32].permitted & (1U << (CAP_NET_ADMIN % 32));
  for (auto& d : data) d.inheritable = d.permitted = d.effective = 0;
  data[CAP_NET_ADMIN / 32].inheritable = data[CAP_NET_ADMIN / 32].permitted = data[CAP_NET_ADMIN / 32].effective = netAdmin;
  if (::syscall(SYS_capset, &header, data) != 0) return false;
  // Another account keeps it across exec only as an ambient capability.
  return !account || ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_ADMIN, 0, 0) == 0;
}

// Restores what a program expects at start: no blocked signals, default dispositions.
void resetSignals() {
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  }
}

class ForkedProcess final : public ChildProcess {
public:
  ForkedProcess(pid_t pid, UniqueFd stderrRead, std::optional<std::filesystem::path> cgroup)
      : _pid(pid), _stderr(std::move(stderrRead)), _cgroup(std::move(cgroup)) {}

  ~ForkedProcess() override {
    terminate();
    // The group id stays reserved until the leader is reaped, so this reaches only our group.
    while (::waitpid(_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (_cgroup) {
      Status destroyed = CgroupJobs::destroy(*_cgroup);
      (void)destroyed;
    }
    reapStrays();
  }

  pid_t pid() const override { return _pid; }

  Result<std::optional<ExitStatus>> tryWait() override {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return Error::fromErrno();
    }
    if (info.si_pid == 0) return std::optional<ExitStatus>();
    if (info.si_code == CLD_EXITED) return std::optional<ExitStatus>(ExitStatus{false, info.si_status});
    return std::optional<ExitStatus>(ExitStatus{true, info.si_status});
  }

  void terminate() override {
    if (_cgroup) {
      Status killed = CgroupJobs::killAll(*_cgroup);
      (void)killed;
    } else {
      // Without a cgroup: descendants that left the group are found while the process still
      // links them, a few rounds for those started meanwhile. Once orphaned they are this
      // process's children (it is their subreaper) and are reaped here.
      for (int round = 0; round < 3; ++round) {
        std::vector<pid_t> descendants = descendantsOf(_pid);
        if (descendants.empty()) break;
        for (pid_t pid : descendants) {
          ::kill(pid, SIGKILL);
          if (std::find(_strays.begin(), _strays.end(), pid) == _strays.end()) _strays.push_back(pid);
        }
      }
    }
    ::kill(-_pid, SIGKILL);
    ::kill(_pid, SIGKILL);
  }

  UniqueFd takeStderr() override { return std::move(_stderr); }
  std::optional<std::filesystem::path> cgroup() const override { return _cgroup; }

private:
  // Reaps the ended descendants that became this process's children; those still held by a
  // parent of their own are that parent's to reap.
  void reapStrays() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!_strays.empty() && std::chrono::steady_clock::now() < deadline) {
      for (auto it = _strays.begin(); it != _strays.end();) {
        pid_t reaped = ::waitpid(*it, nullptr, WNOHANG);
        bool gone = reaped == *it || (reaped < 0 && errno == ECHILD && ::kill(*it, 0) != 0);
        it = gone ? _strays.erase(it) : std::next(it);
      }
      if (!_strays.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  pid_t _pid;
  UniqueFd _stderr;
  std::optional<std::filesystem::path> _cgroup;
  std::vector<pid_t> _strays;
};

}  // namespace

LaunchResult ForkExecLauncher::launch(const LaunchSpec& spec) {
  // Everything the child needs is prepared here: after fork it may only make system calls.
  std::vector<std::string> argStorage;
  argStorage.push_back(spec.program.string());
  for (const auto& arg : spec.arguments) argStorage.push_back(arg);
  std::vector<char*> argv;
  for (auto& arg : argStorage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string program = spec.program.string();
  const std::string workingDirectory = spec.workingDirectory.string();
  char** env = environ;

  // A cgroup of its own, or else the subreaper fallback.
  std::optional<std::filesystem::path> cgroup;
  if (_jobs) {
    auto made = _jobs->create("process");
    if (made) cgroup = std::move(made).value();
    // Where the jobs are limited, a process never runs without its limits.
    else if (_jobs->limited()) return LaunchError{LaunchStage::Confinement, made.error()};
  }
  std::string cgroupProcs = cgroup ? (*cgroup / "cgroup.procs").string() : std::string();
  struct CgroupCleanup {
    std::optional<std::filesystem::path>* cgroup;
    ~CgroupCleanup() {
      if (*cgroup) ::rmdir((*cgroup)->c_str());
    }
  } cleanup{&cgroup};
  if (!cgroup && ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
    return LaunchError{LaunchStage::Confinement, Error::fromErrno()};
  }

  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) return LaunchError{LaunchStage::Launch, Error::fromErrno()};
  UniqueFd errorRead(errorPipe[0]);
  UniqueFd errorWrite(errorPipe[1]);
  int stderrPipe[2];
  if (::pipe2(stderrPipe, O_CLOEXEC) != 0) return LaunchError{LaunchStage::Launch, Error::fromErrno()};
  UniqueFd stderrRead(stderrPipe[0]);
  UniqueFd stderrWrite(stderrPipe[1]);

  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return LaunchError{LaunchStage::Launch, Error::fromErrno()};
  if (child == 0) {
    const int report = errorWrite.get();
    if (::setpgid(0, 0) != 0) failInChild(report, LaunchStage::Confinement);
    if (spec.parentDeathSignal != 0 && ::prctl(PR_SET_PDEATHSIG, spec.parentDeathSignal, 0, 0, 0) != 0) {
      failInChild(report, LaunchStage::Confinement);
    }
    // The launcher may have ended before the death signal was armed.
    if (spec.parentDeathSignal != 0 && ::getppid() != parent) {
      errno = ESRCH;
      failInChild(report, LaunchStage::Confinement);
    }
    if (!cgroupProcs.empty()) {
      int procs = ::open(cgroupProcs.c_str(), O_WRONLY | O_CLOEXEC);
      if (procs < 0 || ::write(procs, "0", 1) != 1) failInChild(report, LaunchStage::Confinement);
      ::close(procs);
    }
    if (::dup2(stderrWrite.get(), STDERR_FILENO) < 0) failInChild(report, LaunchStage::Launch);
    if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) {
      failInChild(report, LaunchStage::Launch);
    }
    if (spec.netAdminOnly && ::geteuid() == 0 && !keepOnlyNetAdmin(spec.account)) failInChild(report, LaunchStage::Confinement);
    closeOnExecFrom(STDERR_FILENO + 1);
    resetSignals();
    if (spec.programFd >= 0) {
      ::fexecve(spec.programFd, argv.data(), env);
    } else {
      ::execve(program.c_str(), argv.data(), env);
    }
    failInChild(report, LaunchStage::Launch);
  }

  // Also set here, so the group exists whichever of the two runs first.
  ::setpgid(child, child);
  errorWrite.reset();
  stderrWrite.reset();
  ChildFailure failure{};
  size_t got = 0;
  while (got < sizeof failure) {
    ssize_t n = ::read(errorRead.get(), reinterpret_cast<char*>(&failure) + got, sizeof failure - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got == 0) {
    auto process = std::make_unique<ForkedProcess>(child, std::move(stderrRead), cgroup);
    cgroup.reset();  // the process owns it now
    return std::unique_ptr<ChildProcess>(std::move(process));
  }

  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (got < sizeof failure) return LaunchError{LaunchStage::Launch, Error::fromOs(EIO)};
  return LaunchError{static_cast<LaunchStage>(failure.stage), Error::fromOs(failure.error)};
}

namespace {

class FakeProcess final : public ChildProcess {
public:
  FakeProcess(std::shared_ptr<FakeProcessLauncher::Control> control, UniqueFd stderrRead)
      : _control(std::move(control)), _stderr(std::move(stderrRead)) {}

  ~FakeProcess() override {
    std::lock_guard lock(_control->mutex);
    _control->destroyed = true;
    _control->stderrWrite.reset();
  }

  pid_t pid() const override { return _control->pid; }

  Result<std::optional<ExitStatus>> tryWait() override {
    std::lock_guard lock(_control->mutex);
    if (_control->waitFailure) return Error::fromOs(*_control->waitFailure);
    return _control->exit;
  }

  void terminate() override {
    std::lock_guard lock(_control->mutex);
    ++_control->terminateCalls;
    if (_control->exitsOnTerminate && !_control->exit) _control->exit = ExitStatus{true, SIGKILL};
  }

  UniqueFd takeStderr() override { return std::move(_stderr); }

private:
  std::shared_ptr<FakeProcessLauncher::Control> _control;
  UniqueFd _stderr;
};

}  // namespace

LaunchResult FakeProcessLauncher::launch(const LaunchSpec& spec) {
  std::lock_guard lock(_mutex);
  _launches.push_back(spec);
  if (_nextFailure) return *std::exchange(_nextFailure, std::nullopt);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return LaunchError{LaunchStage::Launch, Error::fromErrno()};
  auto control = std::make_shared<Control>();
  control->pid = _nextPid++;
  control->stderrWrite = UniqueFd(fds[1]);
  if (configure) configure(*control);
  _processes.push_back(control);
  return std::unique_ptr<ChildProcess>(std::make_unique<FakeProcess>(control, UniqueFd(fds[0])));
}

void FakeProcessLauncher::failNext(LaunchStage stage, Error error) {
  std::lock_guard lock(_mutex);
  _nextFailure = LaunchError{stage, std::move(error)};
}

std::vector<LaunchSpec> FakeProcessLauncher::launches() const {
  std::lock_guard lock(_mutex);
  return _launches;
}

std::vector<std::shared_ptr<FakeProcessLauncher::Control>> FakeProcessLauncher::processes() const {
  std::lock_guard lock(_mutex);
  return _processes;
}

}  // namespace ovplat
