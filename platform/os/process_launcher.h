#pragma once

#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/os/error.h"

namespace ovplat {

// An owned file descriptor.
class UniqueFd final {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : _fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return _fd; }
  bool valid() const { return _fd >= 0; }
  int release() { return std::exchange(_fd, -1); }
  void reset();

private:
  int _fd = -1;
};

// How a process ended: its exit code, or the signal that killed it.
struct ExitStatus {
  bool signaled = false;
  int code = 0;  // the exit code, or the signal number when signaled
  bool operator==(const ExitStatus&) const = default;
};

// A launched, confined process. Destroying it kills its whole process group and reaps it, so
// nothing it started outlives it.
class ChildProcess {
public:
  virtual ~ChildProcess() = default;
  virtual pid_t pid() const = 0;
  // Whether it has exited, without waiting and without reaping it (its id stays reserved until
  // the object is destroyed).
  virtual Result<std::optional<ExitStatus>> tryWait() = 0;
  // Asks for the end of the whole process group (SIGKILL); the outcome shows in tryWait.
  virtual void terminate() = 0;
  // The read end of the pipe that carries the process's standard error; taken once.
  virtual UniqueFd takeStderr() = 0;
  // The cgroup the process runs in, when it has one of its own.
  virtual std::optional<std::filesystem::path> cgroup() const { return std::nullopt; }
};

struct LaunchSpec {
  std::filesystem::path program;
  // When valid, the program is executed from this descriptor (the file the caller verified)
  // rather than looked up by its path again.
  int programFd = -1;
  std::vector<std::string> arguments;  // after argv[0], which is the program's path
  std::filesystem::path workingDirectory;
  // Sent to the process when the launching thread ends; 0 sends nothing.
  int parentDeathSignal = SIGKILL;
  // A launcher running as root starts the program with CAP_NET_ADMIN as its only capability:
  // the others leave the bounding, inheritable and ambient sets before exec. With `account`,
  // it runs as that user and group (no supplementary groups) and keeps CAP_NET_ADMIN as an
  // ambient capability.
  bool netAdminOnly = false;
  std::optional<std::pair<uid_t, gid_t>> account;
};

enum class LaunchStage {
  Launch,       // the process could not be created or its program not started
  Confinement,  // the process could not be confined; its program never ran
};

struct LaunchError {
  LaunchStage stage;
  Error error;
};

using LaunchResult = std::variant<std::unique_ptr<ChildProcess>, LaunchError>;

class ProcessLauncher {
public:
  virtual ~ProcessLauncher() = default;
  virtual LaunchResult launch(const LaunchSpec& spec) = 0;
};

class CgroupJobs;

// fork and exec. The child is confined before its program runs: it leads a process group of
// its own, gets parentDeathSignal when the launching thread ends, and, with `jobs`, enters a
// cgroup of its own, which every descendant inherits and which is ended whole (a launch fails
// at confinement when the jobs are limited and its cgroup cannot be made with its limits).
// Where no cgroup can be made, the launcher becomes its processes' child subreaper instead, so descendants that
// left the group are still found (as descendants before the end) and reaped. Its standard
// error is a new pipe, its standard input and output are the launcher's, and every other
// descriptor is closed on exec. A failure of any step before exec is reported through a
// close-on-exec pipe and leaves no process behind. The launching thread must outlive the
// process (a long-lived worker), since the parent-death signal is tied to it.
class ForkExecLauncher final : public ProcessLauncher {
public:
  explicit ForkExecLauncher(CgroupJobs* jobs = nullptr) : _jobs(jobs) {}
  LaunchResult launch(const LaunchSpec& spec) override;

private:
  CgroupJobs* _jobs;
};

// A scripted launcher for tests. Each launch answers with the next queued outcome (a running
// fake process by default) and records the spec.
class FakeProcessLauncher final : public ProcessLauncher {
public:
  // The state that a test drives for one fake process; shared with the process object.
  struct Control {
    std::mutex mutex;
    pid_t pid = 0;
    std::optional<ExitStatus> exit;
    bool exitsOnTerminate = true;
    std::optional<int> waitFailure;  // tryWait fails with this OS code
    int terminateCalls = 0;
    bool destroyed = false;
    UniqueFd stderrWrite;  // the test writes the process's error output here
  };

  LaunchResult launch(const LaunchSpec& spec) override;

  // The next launch fails.
  void failNext(LaunchStage stage, Error error);

  std::vector<LaunchSpec> launches() const;
  std::vector<std::shared_ptr<Control>> processes() const;
  // Applied to each new process's control before launch returns.
  std::function<void(Control&)> configure;

private:
  mutable std::mutex _mutex;
  std::optional<LaunchError> _nextFailure;
  std::vector<LaunchSpec> _launches;
  std::vector<std::shared_ptr<Control>> _processes;
  pid_t _nextPid = 4000;
};

}  // namespace ovplat
