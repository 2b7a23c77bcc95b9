#include "platform/os/daemon_service_manager.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/os/atomic_file.h"

extern char** environ;

namespace ovplat {

namespace {

constexpr std::string_view kRegistrationMagic = "ovservice1";

bool isSafeName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

Status makeFolder(const std::filesystem::path& folder) {
  std::filesystem::path current;
  for (const auto& part : folder) {
    current /= part;
    if (::mkdir(current.c_str(), 0755) != 0 && errno != EEXIST) return Error::fromErrno();
  }
  if (::access(folder.c_str(), W_OK) != 0) return Error::fromErrno();
  return {};
}

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks since boot. Together
// with the pid it names one process for good.
std::optional<unsigned long long> processStartTime(std::string_view statText) {
  size_t close = statText.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = statText.substr(close + 1);
  // Fields after the name start at 3 (state); the start time is field 22.
  for (int field = 3; field < 22; ++field) {
    size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    size_t end = rest.find(' ');
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end);
  }
  size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(start);
  unsigned long long value = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// ---- The supervisor. It runs in a forked child of a possibly multi-threaded process, so it
// ---- makes system calls only: no allocation, no locks, no C++ library calls.

struct SupervisorPlan {
  const char* pidPath;
  const char* pidTemp;
  const char* statusPath;
  const char* statusTemp;
  const char* deletedPath;
  char** argv;
  char** envp;
  long resetSeconds;
  long delaysMs[16];
  int delayCount;
  int readyFd;
};

size_t formatUnsigned(unsigned long long value, char* out) {
  char digits[24];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

void replaceFile(const char* temp, const char* path, const char* data, size_t size) {
  int fd = ::open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, data, size);
  (void)ignored;
  ::fchmod(fd, 0644);
  ::close(fd);
  ::rename(temp, path);
}

void writeState(const SupervisorPlan& plan, const char* state) {
  char line[32];
  size_t n = 0;
  while (state[n] != '\0' && n < sizeof line - 1) {
    line[n] = state[n];
    ++n;
  }
  line[n++] = '\n';
  replaceFile(plan.statusTemp, plan.statusPath, line, n);
}

bool ownStartTime(unsigned long long& out) {
  char buffer[1024];
  int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0) return false;
  // The same walk as processStartTime, by hand.
  ssize_t i = n - 1;
  while (i >= 0 && buffer[i] != ')') --i;
  if (i < 0) return false;
  int field = 2;
  ++i;
  while (i < n && field < 22) {
    if (buffer[i] == ' ') {
      ++field;
      while (i < n && buffer[i] == ' ') ++i;
    } else {
      ++i;
    }
  }
  unsigned long long value = 0;
  bool any = false;
  while (i < n && buffer[i] >= '0' && buffer[i] <= '9') {
    value = value * 10 + static_cast<unsigned>(buffer[i] - '0');
    ++i;
    any = true;
  }
  out = value;
  return any;
}

long monotonicSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec;
}

[[noreturn]] void supervise(const SupervisorPlan& plan) {
  int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (null > 2) ::close(null);
  }
  // Nothing of the process that forked it stays open but the ready pipe.
  if (plan.readyFd > 3) ::syscall(SYS_close_range, 3U, static_cast<unsigned>(plan.readyFd - 1), 0U);
  ::syscall(SYS_close_range, static_cast<unsigned>(plan.readyFd + 1), ~0U, 0U);

  sigset_t waited;
  ::sigemptyset(&waited);
  ::sigaddset(&waited, SIGTERM);
  ::sigaddset(&waited, SIGINT);
  ::sigaddset(&waited, SIGCHLD);
  ::sigaddset(&waited, SIGHUP);
  ::sigprocmask(SIG_SETMASK, &waited, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  }

  writeState(plan, "StartPending");
  unsigned long long startTime = 0;
  ownStartTime(startTime);
  char pidLine[64];
  size_t n = formatUnsigned(static_cast<unsigned long long>(::getpid()), pidLine);
  pidLine[n++] = ' ';
  n += formatUnsigned(startTime, pidLine + n);
  pidLine[n++] = '\n';
  replaceFile(plan.pidTemp, plan.pidPath, pidLine, n);
  ssize_t ignored = ::write(plan.readyFd, "1", 1);
  (void)ignored;
  ::close(plan.readyFd);

  sigset_t none;
  ::sigemptyset(&none);
  int failures = 0;
  long lastFailure = 0;
  bool stopping = false;
  while (!stopping) {
    writeState(plan, "StartPending");
    pid_t child = ::fork();
    if (child < 0) break;
    if (child == 0) {
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execve(plan.argv[0], plan.argv, plan.envp);
      ::_exit(127);
    }
    bool clean = false;
    for (;;) {
      siginfo_t info{};
      int sig = ::sigwaitinfo(&waited, &info);
      if (sig == SIGTERM || sig == SIGINT) {
        stopping = true;
        ::kill(child, SIGTERM);
      } else if (sig == SIGCHLD) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
          clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
          break;
        }
      }
    }
    if (stopping || clean) break;
    long now = monotonicSeconds();
    if (failures > 0 && now - lastFailure >= plan.resetSeconds) failures = 0;
    lastFailure = now;
    // A service deleted while it ran is not started again.
    if (failures >= plan.delayCount || ::access(plan.deletedPath, F_OK) == 0) break;
    writeState(plan, "Stopped");
    long delay = plan.delaysMs[failures++];
    timespec wait{delay / 1000, (delay % 1000) * 1000000};
    sigset_t stops;
    ::sigemptyset(&stops);
    ::sigaddset(&stops, SIGTERM);
    ::sigaddset(&stops, SIGINT);
    if (::sigtimedwait(&stops, nullptr, &wait) > 0) stopping = true;
  }
  // The pid file goes first: from then on the service counts as stopped, so a deletion that
  // follows completes at once.
  ::unlink(plan.pidPath);
  writeState(plan, "Stopped");
  ::unlink(plan.deletedPath);
  ::_exit(0);
}

}  // namespace

DaemonServiceManager::DaemonServiceManager(std::filesystem::path stateDir, std::filesystem::path runDir)
    : _stateDir(std::move(stateDir)), _runDir(std::move(runDir)) {}

DaemonServiceManager DaemonServiceManager::system() {
  return DaemonServiceManager("/var/lib/ostrel-veltra/services", "/run/ostrel-veltra");
}

std::filesystem::path DaemonServiceManager::registrationPath(std::string_view name) const {
  return _stateDir / (std::string(name) + ".service");
}
std::filesystem::path DaemonServiceManager::deletedPath(std::string_view name) const {
  return _stateDir / (std::string(name) + ".service.deleted");
}
std::filesystem::path DaemonServiceManager::pidPath(std::string_view name) const {
  return _runDir / (std::string(name) + ".pid");
}
std::filesystem::path DaemonServiceManager::statusPath(std::string_view name) const {
  return _runDir / (std::string(name) + ".status");
}

std::optional<pid_t> DaemonServiceManager::supervisorPid(std::string_view name) const {
  auto line = readWholeFile(pidPath(name));
  if (!line) return std::nullopt;
  std::string_view text = line.value();
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || pid <= 0 || end == text.data() + text.size() || *end != ' ') return std::nullopt;
  unsigned long long recorded = 0;
  auto [end2, ec2] = std::from_chars(end + 1, text.data() + text.size(), recorded);
  if (ec2 != std::errc()) return std::nullopt;
  auto stat = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  // A zombie has ended already; so has a process whose pid was reused.
  size_t close = stat->rfind(')');
  if (close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] == 'Z') return std::nullopt;
  auto started = processStartTime(stat.value());
  if (!started || *started != recorded) return std::nullopt;
  return pid;
}

Result<DaemonServiceManager::Registration> DaemonServiceManager::readRegistration(std::string_view name) const {
  auto content = readWholeFile(registrationPath(name));
  if (!content) return content.error();
  std::vector<std::string> fields;
  std::string_view text = content.value();
  while (!text.empty()) {
    size_t nul = text.find('\0');
    if (nul == std::string_view::npos) return Error::fromOs(EINVAL);
    fields.emplace_back(text.substr(0, nul));
    text.remove_prefix(nul + 1);
  }
  auto number = [](const std::string& field, long long& out) {
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
    return ec == std::errc() && end == field.data() + field.size() && out >= 0;
  };
  // magic, display name, reset seconds, delay count, delays..., command line...
  if (fields.size() < 4 || fields[0] != kRegistrationMagic) return Error::fromOs(EINVAL);
  Registration registration;
  registration.config.name = std::string(name);
  registration.config.displayName = fields[1];
  long long reset = 0, count = 0;
  if (!number(fields[2], reset) || !number(fields[3], count) || count > 16 ||
      fields.size() < 4 + static_cast<size_t>(count) + 1) {
    return Error::fromOs(EINVAL);
  }
  registration.recovery.resetPeriod = std::chrono::seconds(reset);
  for (long long i = 0; i < count; ++i) {
    long long delay = 0;
    if (!number(fields[4 + static_cast<size_t>(i)], delay)) return Error::fromOs(EINVAL);
    registration.recovery.restartDelays.emplace_back(delay);
  }
  registration.config.commandLine.assign(fields.begin() + 4 + count, fields.end());
  return registration;
}

Status DaemonServiceManager::writeRegistration(const Registration& registration) const {
  std::string content;
  auto field = [&content](std::string_view value) {
    content.append(value);
    content.push_back('\0');
  };
  field(kRegistrationMagic);
  field(registration.config.displayName);
  field(std::to_string(registration.recovery.resetPeriod.count()));
  field(std::to_string(registration.recovery.restartDelays.size()));
  for (auto delay : registration.recovery.restartDelays) field(std::to_string(delay.count()));
  for (const auto& arg : registration.config.commandLine) field(arg);
  return writeFileAtomically(registrationPath(registration.config.name), content);
}

Status DaemonServiceManager::requireRegistration(std::string_view name) const {
  if (!isSafeName(name)) return Error::fromOs(EINVAL);
  if (::access(registrationPath(name).c_str(), F_OK) == 0) return {};
  if (::access(deletedPath(name).c_str(), F_OK) == 0) {
    if (supervisorPid(name)) return Error::fromOs(kServiceMarkedForDelete);
    ::unlink(deletedPath(name).c_str());
  }
  return Error::fromOs(kServiceDoesNotExist);
}

Status DaemonServiceManager::connect() {
  if (Status status = makeFolder(_stateDir); !status) return status;
  return makeFolder(_runDir);
}

Status DaemonServiceManager::openService(std::string_view name) { return requireRegistration(name); }

Status DaemonServiceManager::createService(const ServiceConfig& config) {
  Status existing = requireRegistration(config.name);
  if (existing.ok()) return Error::fromOs(kServiceExists);
  if (existing.error().osCode() != kServiceDoesNotExist) return existing;
  if (config.commandLine.empty() || config.commandLine.front().empty() ||
      config.commandLine.front().front() != '/') {
    return Error::fromOs(EINVAL);
  }
  for (const auto& arg : config.commandLine) {
    if (arg.find('\0') != std::string::npos) return Error::fromOs(EINVAL);
  }
  return writeRegistration(Registration{config, {}});
}

Status DaemonServiceManager::configureRecovery(std::string_view name, const RecoveryPolicy& policy) {
  if (Status status = requireRegistration(name); !status) return status;
  if (policy.restartDelays.size() > 16) return Error::fromOs(EINVAL);
  auto registration = readRegistration(name);
  if (!registration) return registration.error();
  registration->recovery = policy;
  return writeRegistration(registration.value());
}

Status DaemonServiceManager::startService(std::string_view name) {
  if (Status status = requireRegistration(name); !status) return status;
  if (supervisorPid(name)) return Error::fromOs(kServiceAlreadyRunning);
  auto registration = readRegistration(name);
  if (!registration) return registration.error();

  // Everything the supervisor needs, prepared before the fork.
  const std::string pid = pidPath(name).string();
  const std::string pidTemp = pid + ".tmp";
  const std::string status = statusPath(name).string();
  const std::string statusTemp = status + ".tmp";
  const std::string deleted = deletedPath(name).string();
  std::vector<std::string> args = registration->config.commandLine;
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStorage;
  const std::string statusVariable = std::string(kServiceStatusFileVariable) + "=";
  for (char** entry = environ; *entry; ++entry) {
    if (!std::string_view(*entry).starts_with(statusVariable)) envStorage.emplace_back(*entry);
  }
  envStorage.push_back(statusVariable + status);
  std::vector<char*> envp;
  for (auto& entry : envStorage) envp.push_back(entry.data());
  envp.push_back(nullptr);

  SupervisorPlan plan{};
  plan.pidPath = pid.c_str();
  plan.pidTemp = pidTemp.c_str();
  plan.statusPath = status.c_str();
  plan.statusTemp = statusTemp.c_str();
  plan.deletedPath = deleted.c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.resetSeconds = static_cast<long>(registration->recovery.resetPeriod.count());
  plan.delayCount = static_cast<int>(registration->recovery.restartDelays.size());
  for (int i = 0; i < plan.delayCount; ++i) {
    plan.delaysMs[i] = static_cast<long>(registration->recovery.restartDelays[static_cast<size_t>(i)].count());
  }

  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return Error::fromErrno();
  plan.readyFd = ready[1];
  pid_t first = ::fork();
  if (first < 0) {
    Error error = Error::fromErrno();
    ::close(ready[0]);
    ::close(ready[1]);
    return error;
  }
  if (first == 0) {
    ::close(ready[0]);
    ::setsid();
    pid_t supervisor = ::fork();
    if (supervisor != 0) ::_exit(supervisor < 0 ? 1 : 0);
    supervise(plan);
  }
  ::close(ready[1]);
  while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
  }
  char byte = 0;
  ssize_t n;
  do {
    n = ::read(ready[0], &byte, 1);
  } while (n < 0 && errno == EINTR);
  ::close(ready[0]);
  if (n != 1) return Error::fromOs(ECHILD);
  return {};
}

Result<ServiceState> DaemonServiceManager::queryStatus(std::string_view name) {
  Status registered = requireRegistration(name);
  if (!registered && registered.error().osCode() != kServiceMarkedForDelete) return registered.error();
  if (!supervisorPid(name)) return ServiceState::Stopped;
  auto text = readWholeFile(statusPath(name));
  if (!text) return ServiceState::StartPending;
  std::string_view state = text.value();
  if (state.ends_with('\n')) state.remove_suffix(1);
  return serviceStateFromName(state).value_or(ServiceState::StartPending);
}

Status DaemonServiceManager::stopService(std::string_view name) {
  auto state = queryStatus(name);
  if (!state) return state.error();
  auto supervisor = supervisorPid(name);
  if (!supervisor || state.value() == ServiceState::Stopped) return Error::fromOs(kServiceNotActive);
  if (state.value() != ServiceState::Running) return Error::fromOs(kServiceCannotAcceptControl);
  if (::kill(*supervisor, SIGTERM) != 0) return Error::fromErrno();
  return {};
}

Status DaemonServiceManager::deleteService(std::string_view name) {
  if (Status status = requireRegistration(name); !status) return status;
  if (supervisorPid(name)) {
    if (::rename(registrationPath(name).c_str(), deletedPath(name).c_str()) != 0) return Error::fromErrno();
    return {};
  }
  if (::unlink(registrationPath(name).c_str()) != 0) return Error::fromErrno();
  ::unlink(statusPath(name).c_str());
  return {};
}

}  // namespace ovplat
