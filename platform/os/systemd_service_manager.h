#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/os/service_manager.h"

namespace ovplat {

struct CommandOutput {
  int exitCode = 0;
  std::string output;  // standard output and error together
};

// Runs a program with arguments (never through a shell) and collects what it printed.
class CommandRunner {
public:
  virtual ~CommandRunner() = default;
  virtual Result<CommandOutput> run(const std::vector<std::string>& argv) = 0;
};

class ForkExecCommandRunner final : public CommandRunner {
public:
  Result<CommandOutput> run(const std::vector<std::string>& argv) override;
};

// Answers from a function and records the command lines.
class FakeCommandRunner final : public CommandRunner {
public:
  using Answer = std::function<CommandOutput(const std::vector<std::string>&)>;
  explicit FakeCommandRunner(Answer answer) : _answer(std::move(answer)) {}
  Result<CommandOutput> run(const std::vector<std::string>& argv) override {
    commands.push_back(argv);
    return _answer(argv);
  }
  std::vector<std::vector<std::string>> commands;

private:
  Answer _answer;
};

// Services as systemd units: a registration is the unit file <unitDir>/NAME.service (Type=
// notify, enabled for multi-user.target), the recovery policy a drop-in beside it, and every
// other operation a systemctl command.
class SystemdServiceManager final : public ServiceManager {
public:
  explicit SystemdServiceManager(CommandRunner& runner, std::filesystem::path unitDir = "/etc/systemd/system");

  // Whether systemd is the running service manager.
  static bool isRunning(const std::filesystem::path& marker = "/run/systemd/system");
  // One ExecStart= argument in systemd's quoting.
  static std::string quoteArgument(std::string_view argument);
  static std::string unitText(const ServiceConfig& config);
  // The unit of a template, NAME@.service: as unitText, but every `instanceMarker` within an
  // argument stands for the instance's name (the %i specifier), so NAME@1000.service runs the
  // command line with "1000" there.
  static std::string templateUnitText(const ServiceConfig& config, std::string_view instanceMarker);
  static std::string recoveryText(const RecoveryPolicy& policy);
  // ActiveState of `systemctl show` as a service state.
  static ServiceState stateOfActiveState(std::string_view activeState);

  Status connect() override;
  Status openService(std::string_view name) override;
  Status createService(const ServiceConfig& config) override;
  Status configureRecovery(std::string_view name, const RecoveryPolicy& policy) override;
  Status startService(std::string_view name) override;
  Result<ServiceState> queryStatus(std::string_view name) override;
  Status stopService(std::string_view name) override;
  Status deleteService(std::string_view name) override;

private:
  std::filesystem::path unitPath(std::string_view name) const;
  std::filesystem::path dropInFolder(std::string_view name) const;
  Status systemctl(std::vector<std::string> arguments);
  Result<std::map<std::string, std::string>> show(std::string_view name);

  CommandRunner& _runner;
  std::filesystem::path _unitDir;
};

}  // namespace ovplat
