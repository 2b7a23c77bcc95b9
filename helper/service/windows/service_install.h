#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/os/clock.h"
#include "platform/os/error.h"
#include "platform/os/service_manager.h"

namespace ovhelper {

// What installing and removing the service needs from the system.
struct InstallEnvironment {
  ovplat::ServiceManager& services;
  ovplat::Clock& clock;
  // The account SID of a process.
  std::function<ovplat::Result<std::string>(std::uint32_t pid)> accountOfProcess;
  // The running helper executable's full path.
  std::function<ovplat::Result<std::filesystem::path>()> executablePath;
  // Whether that executable may become a service that the system starts as root: with the
  // system's service manager it must be root's alone (ovplat::requireRootOwnedProgram).
  std::function<ovplat::Status(const std::filesystem::path&)> checkExecutable;
};

inline constexpr auto kServiceWaitLimit = std::chrono::seconds(10);
inline constexpr auto kServicePollInterval = std::chrono::milliseconds(100);

// A failed service-manager call as a failure value: the step's text, then "IO error in winapi
// call", then the system error.
ovplat::Error serviceManagerFailure(const ovplat::Error& systemError, std::string step);

// Connects to the service manager.
ovplat::Status openServiceManager(ovplat::ServiceManager& services);
// The one registration of the helper: the service OstrelVeltraHelperService running
// `executable --owner-sid <sid>` (with systemd /etc/systemd/system/OstrelVeltraHelperService.service,
// enabled; the package's removal stops, disables and deletes it).
ovplat::ServiceConfig helperServiceConfig(const std::filesystem::path& executable, const std::string& ownerSid);
// Registers and starts the service for the account of process `ownerPid`, replacing any
// earlier registration, and waits until it runs. Refused, with nothing changed, when the
// executable fails `checkExecutable`.
ovplat::Status installHelperService(const InstallEnvironment& env, std::uint32_t ownerPid);
// Stops and deletes the service, if there is one, and waits until it is gone.
ovplat::Status uninstallHelperService(const InstallEnvironment& env);
ovplat::Status waitForServiceDeletion(const InstallEnvironment& env);

}  // namespace ovhelper
