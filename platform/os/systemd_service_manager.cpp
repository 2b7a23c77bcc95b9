/*
 * Manages services through systemd: a registration is a unit file in _unitDir, its recovery policy
 * a drop-in folder beside it, and commands go to systemctl through a CommandRunner. The state
 * comes from the ActiveState that show reads; together with whether the unit file exists, it tells
 * a registered service from one deleted while it still runs. File changes are followed by
 * daemon-reload so that systemd sees them. Start and stop are queued without waiting, so a caller
 * follows them with queryStatus. ForkExecCommandRunner supplies the real child processes and their
 * output.
 */
#include "platform/os/systemd_service_manager.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/os/atomic_file.h"
#include "platform/os/process_launcher.h"

extern char** environ;

namespace ovplat {

namespace {

// Names become file names and systemctl arguments. With no slash allowed, a name cannot lead out
// of _unitDir, and 200 characters plus ".service.d" stay within Linux's limit of 255 bytes for a
// file name.
bool isSafeName(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '.' || c == '@';
    if (!ok) return false;
  }
  return true;
}

std::string unitName(std::string_view name) { return std::string(name) + ".service"; }

// Without the quotes: quoteArgument's text between them.
std::string systemdQuotedBody(std::string_view argument) {
  // quoteArgument puts one quote at each end, so the result has at least two characters and the
  // subtraction cannot wrap.
  std::string quoted = SystemdServiceManager::quoteArgument(argument);
  return quoted.substr(1, quoted.size() - 2);
}

// Builds the unit for both plain and template services. Each instanceMarker in an argument becomes
// systemd's %i: with the marker "ID", "/run/ID/s" gives "/run/%i/s" in quotes. The text around a
// marker is escaped piece by piece, because escaping the whole argument afterwards would turn %i
// into a literal %%i.
std::string systemdUnitWithInstance(const ServiceConfig& config, std::string_view instanceMarker) {
  std::string description;
  // A line break in the display name would end the Description line and let the rest be read as a
  // directive of its own.
  for (char c : config.displayName) description += (static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
  std::string execStart;
  for (const auto& arg : config.commandLine) {
    if (!execStart.empty()) execStart += ' ';
    execStart += '"';
    std::string_view rest = arg;
    // An empty marker is found at position 0 without using up any text, so without this test the
    // loop would never end.
    for (size_t at; !instanceMarker.empty() && (at = rest.find(instanceMarker)) != std::string_view::npos;) {
      execStart += systemdQuotedBody(rest.substr(0, at)) + "%i";
      rest.remove_prefix(at + instanceMarker.size());
    }
    execStart += systemdQuotedBody(rest) + '"';
  }
  // With Type=notify the unit stays "activating" until the main process sends READY=1, so
  // queryStatus answers StartPending until then. NotifyAccess=main ignores notifications from
  // child processes.
  return "[Unit]\n"
         "Description=" + description + "\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "NotifyAccess=main\n"
         "ExecStart=" + execStart + "\n"
         "KillMode=control-group\n"
         // The cores' cgroups, with their limits, are made below the service's own.
         "Delegate=yes\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

}  // namespace

// Runs one program and returns its exit code with stdout and stderr mixed in one text. An error
// means it could not be started; a program that ran and failed is a result with a nonzero code.
Result<CommandOutput> ForkExecCommandRunner::run(const std::vector<std::string>& argv) {
  if (argv.empty()) return Error::fromOs(EINVAL);
  std::vector<std::string> storage = argv;
  // The program is looked up here, in this process's PATH, so a missing one fails before a spawn.
  if (storage[0].find('/') == std::string::npos) {
    const char* path = std::getenv("PATH");
    // An unset or empty PATH falls back to the usual system folders. The first folder with an
    // executable match wins.
    std::string_view dirs = path && *path ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
    std::string found;
    while (found.empty()) {
      size_t colon = dirs.find(':');
      std::string candidate = std::string(dirs.substr(0, colon)) + "/" + storage[0];
      if (::access(candidate.c_str(), X_OK) == 0) found = candidate;
      if (colon == std::string_view::npos) break;
      dirs.remove_prefix(colon + 1);
    }
    if (found.empty()) return Error::fromOs(ENOENT);
    storage[0] = found;
  }
  std::vector<char*> args;
  // args points into storage, so storage must not change from here until the spawn.
  for (auto& arg : storage) args.push_back(arg.data());
  args.push_back(nullptr);
  int out[2];
  // O_CLOEXEC keeps both ends out of programs that other threads start meanwhile; the copies dup2
  // makes in the child do not carry the flag.
  if (::pipe2(out, O_CLOEXEC) != 0) return Error::fromErrno();
  UniqueFd readEnd(out[0]);
  UniqueFd writeEnd(out[1]);
  // posix_spawn, not fork: glibc starts the child in the parent's memory (vfork-style), so the
  // cost does not grow with the parent's size (a fork of a large, loaded process took over
  // 100 ms a run), and an exec failure comes back as its return value.
  posix_spawn_file_actions_t actions;
  if (int error = ::posix_spawn_file_actions_init(&actions); error != 0) return Error::fromOs(error);
  posix_spawnattr_t attributes;
  if (int error = ::posix_spawnattr_init(&attributes); error != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return Error::fromOs(error);
  }
  sigset_t none;
  ::sigemptyset(&none);
  int setup = ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
  if (setup == 0) setup = ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDERR_FILENO);
  // Added after the two dup2 actions, since actions run in order and this one closes the pipe end
  // they copy from.
  if (setup == 0) setup = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A signal mask survives exec, so without an empty one the child would keep whatever signals the
  // calling thread blocks, such as a SIGTERM meant to end it.
  if (setup == 0) setup = ::posix_spawnattr_setsigmask(&attributes, &none);
  if (setup == 0) setup = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t child = -1;
  // A setup error takes the place of the spawn's result, so both are reported below after the same
  // cleanup.
  const int spawned = setup == 0 ? ::posix_spawn(&child, args[0], &actions, &attributes, args.data(), environ) : setup;
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return Error::fromOs(spawned);
  // While the parent holds a write end, the read loop would never see the end of the output.
  writeEnd.reset();
  CommandOutput result;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the cap the output is still read but dropped; a child facing a full pipe would block
    // and never exit. The test comes before the append, so the text can exceed 65536 by less than
    // one buffer.
    if (result.output.size() < 65536) result.output.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Follows the shell's convention for a death by signal: SIGKILL, 9, gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

SystemdServiceManager::SystemdServiceManager(CommandRunner& runner, std::filesystem::path unitDir)
    : _runner(runner), _unitDir(std::move(unitDir)) {}

bool SystemdServiceManager::isRunning(const std::filesystem::path& marker) {
  struct stat info {};
  // The marker must itself be a folder; a symbolic link to one does not count.
  return ::lstat(marker.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Escapes one argument for an ExecStart line, so that systemd hands the program the same text: 50%
// of "x" becomes "50%% of \"x\"", outer quotes included.
std::string SystemdServiceManager::quoteArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (unsigned char c : argument) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\t': quoted += "\\t"; break;
      case '%': quoted += "%%"; break;   // specifier expansion
      case '$': quoted += "$$"; break;   // variable expansion
      default:
        if (c < 0x20 || c == 0x7f) {
          // Room for four characters and the terminator, as in \x1b. Bytes from 0x80 up pass
          // through unchanged, which keeps UTF-8 intact.
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          quoted += hex;
        } else {
          quoted += static_cast<char>(c);
        }
    }
  }
  quoted += '"';
  return quoted;
}

std::string SystemdServiceManager::unitText(const ServiceConfig& config) { return systemdUnitWithInstance(config, {}); }

std::string SystemdServiceManager::templateUnitText(const ServiceConfig& config, std::string_view instanceMarker) {
  return systemdUnitWithInstance(config, instanceMarker);
}

std::string SystemdServiceManager::recoveryText(const RecoveryPolicy& policy) {
  if (policy.restartDelays.empty()) return "[Service]\nRestart=no\n";
  // systemd knows one restart delay. The last recovery action repeats for every later
  // failure, so crash restarts go on for as long as the service keeps failing: the start
  // limit (which counts every start, the first one included) is set so that starts spaced by
  // the delay never reach it: within the interval, at most restartDelays.size() + 1 of them
  // fit, one fewer than the burst. Starts by hand clear the count first (reset-failed).
  const auto delay = policy.restartDelays.front();
  const auto burst = policy.restartDelays.size() + 2;
  // Three delays of 5000 ms give an interval of 15000 ms and a burst of 5. Starts at 0, 5, 10 and
  // 15 seconds make four, one below the burst. A delay of zero gives an interval of zero, which
  // turns systemd's limit off.
  const auto intervalMs = delay.count() * static_cast<long long>(policy.restartDelays.size());
  return "[Unit]\n"
         "StartLimitIntervalSec=" + std::to_string(intervalMs) + "ms\n"
         "StartLimitBurst=" + std::to_string(burst) + "\n"
         "\n"
         "[Service]\n"
         "Restart=on-failure\n"
         "RestartSec=" + std::to_string(delay.count()) + "ms\n";
}

// Anything not listed counts as Stopped: "inactive", "failed", and the empty text left when the
// property is absent.
ServiceState SystemdServiceManager::stateOfActiveState(std::string_view activeState) {
  if (activeState == "active" || activeState == "reloading") return ServiceState::Running;
  if (activeState == "activating") return ServiceState::StartPending;
  if (activeState == "deactivating") return ServiceState::StopPending;
  return ServiceState::Stopped;
}

std::filesystem::path SystemdServiceManager::unitPath(std::string_view name) const { return _unitDir / unitName(name); }

std::filesystem::path SystemdServiceManager::dropInFolder(std::string_view name) const {
  return _unitDir / (unitName(name) + ".d");
}

Status SystemdServiceManager::systemctl(std::vector<std::string> arguments) {
  // The full command line is kept in arguments, so the error text below can quote it along with
  // what systemctl printed.
  arguments.insert(arguments.begin(), "systemctl");
  auto output = _runner.run(arguments);
  if (!output) return output.error();
  if (output->exitCode != 0) {
    std::string text = output->output;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::string command;
    for (const auto& arg : arguments) command += (command.empty() ? "" : " ") + arg;
    return Error(command + " exited with " + std::to_string(output->exitCode) + (text.empty() ? "" : ": " + text) +
                     " (os error " + std::to_string(EIO) + ")",
                 EIO);
  }
  return {};
}

Result<std::map<std::string, std::string>> SystemdServiceManager::show(std::string_view name) {
  // For a unit it does not know, systemctl show still exits with 0 and prints
  // ActiveState=inactive, so a missing service is not an error here; callers look for the unit
  // file.
  auto output = _runner.run({"systemctl", "show", "--property=LoadState", "--property=ActiveState", unitName(name)});
  if (!output) return output.error();
  if (output->exitCode != 0) return Error::fromOs(EIO);
  std::map<std::string, std::string> properties;
  std::string_view text = output->output;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    // Split at the first equals sign, so a value may contain more of them. Lines without one are
    // skipped.
    size_t eq = line.find('=');
    if (eq != std::string_view::npos) properties[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  return properties;
}

Status SystemdServiceManager::connect() {
  if (!isRunning()) return Error::fromOs(kServiceNoManagerConnection);
  if (::access(_unitDir.c_str(), W_OK) != 0) return Error::fromErrno();
  return {};
}

Status SystemdServiceManager::openService(std::string_view name) {
  if (!isSafeName(name)) return Error::fromOs(EINVAL);
  // The unit file alone decides whether a service is registered; systemctl is asked only when it
  // is gone.
  if (::access(unitPath(name).c_str(), F_OK) == 0) return {};
  // A removed unit that still runs stays loaded until it stops.
  auto properties = show(name);
  if (properties && stateOfActiveState((*properties)["ActiveState"]) != ServiceState::Stopped) {
    return Error::fromOs(kServiceMarkedForDelete);
  }
  return Error::fromOs(kServiceDoesNotExist);
}

Status SystemdServiceManager::createService(const ServiceConfig& config) {
  // ExecStart gets its program from the first argument, which must be an absolute path here rather
  // than one systemd would search for.
  if (!isSafeName(config.name) || config.commandLine.empty() || config.commandLine.front().empty() ||
      config.commandLine.front().front() != '/') {
    return Error::fromOs(EINVAL);
  }
  if (::access(unitPath(config.name).c_str(), F_OK) == 0) return Error::fromOs(kServiceExists);
  if (Status status = writeFileAtomically(unitPath(config.name), unitText(config)); !status) return status;
  // The reload comes before enable, so systemd knows the new unit by then. Enabling links it into
  // multi-user.target for the next boot and does not start it.
  if (Status status = systemctl({"daemon-reload"}); !status) return status;
  return systemctl({"enable", unitName(config.name)});
}

Status SystemdServiceManager::configureRecovery(std::string_view name, const RecoveryPolicy& policy) {
  if (Status status = openService(name); !status) return status;
  std::filesystem::path folder = dropInFolder(name);
  // A folder left by an earlier call is reused, and its recovery.conf is written anew with the new
  // policy.
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return Error::fromErrno();
  if (Status status = writeFileAtomically(folder / "recovery.conf", recoveryText(policy)); !status) return status;
  return systemctl({"daemon-reload"});
}

Status SystemdServiceManager::startService(std::string_view name) {
  if (Status status = openService(name); !status) return status;
  auto state = queryStatus(name);
  if (!state) return state.error();
  // A unit that is starting or stopping is refused too, as only Stopped may start.
  if (state.value() != ServiceState::Stopped) return Error::fromOs(kServiceAlreadyRunning);
  // A unit that crashed into its start limit refuses every start until its failed state is
  // reset. A failure here is left to the start, which reports its own.
  Status reset = systemctl({"reset-failed", unitName(name)});
  (void)reset;
  return systemctl({"start", "--no-block", unitName(name)});
}

Result<ServiceState> SystemdServiceManager::queryStatus(std::string_view name) {
  if (!isSafeName(name)) return Error::fromOs(EINVAL);
  auto properties = show(name);
  if (!properties) return properties.error();
  ServiceState state = stateOfActiveState((*properties)["ActiveState"]);
  // With the unit file gone, a service counts as missing only once it has stopped. Until then its
  // real state is returned, so a deleted service can be watched to its end.
  if (::access(unitPath(name).c_str(), F_OK) != 0 && state == ServiceState::Stopped) {
    return Error::fromOs(kServiceDoesNotExist);
  }
  return state;
}

// Relies on queryStatus rather than openService, so a service whose unit file is already deleted
// can still be stopped while it runs.
Status SystemdServiceManager::stopService(std::string_view name) {
  auto state = queryStatus(name);
  if (!state) return state.error();
  if (state.value() == ServiceState::Stopped) return Error::fromOs(kServiceNotActive);
  if (state.value() != ServiceState::Running) return Error::fromOs(kServiceCannotAcceptControl);
  return systemctl({"stop", "--no-block", unitName(name)});
}

Status SystemdServiceManager::deleteService(std::string_view name) {
  // A second delete of a service that still runs ends here with kServiceMarkedForDelete.
  if (Status status = openService(name); !status) return status;
  // Disabled while the unit file still exists, because systemctl finds the links to remove through
  // the unit. A running service is not stopped by this.
  if (Status status = systemctl({"disable", unitName(name)}); !status) return status;
  std::error_code ec;
  std::filesystem::remove_all(dropInFolder(name), ec);
  // A unit file that has vanished meanwhile counts as deleted, so the reload still takes place.
  if (::unlink(unitPath(name).c_str()) != 0 && errno != ENOENT) return Error::fromErrno();
  return systemctl({"daemon-reload"});
}

}  // namespace ovplat
