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
};

inline constexpr auto kServiceWaitLimit = std::chrono::seconds(10);
inline constexpr auto kServicePollInterval = std::chrono::milliseconds(100);

// A failed service-manager call as a failure value: the step's text, then "IO error in winapi
// call", then the system error.
ovplat::Error serviceManagerFailure(const ovplat::Error& systemError, std::string step);

// Connects to the service manager.
ovplat::Status openServiceManager(ovplat::ServiceManager& services);
// Registers and starts the service for the account of process `ownerPid`, replacing any
// earlier registration, and waits until it runs.
ovplat::Status installHelperService(const InstallEnvironment& env, std::uint32_t ownerPid);
// Stops and deletes the service, if there is one, and waits until it is gone.
ovplat::Status uninstallHelperService(const InstallEnvironment& env);
ovplat::Status waitForServiceDeletion(const InstallEnvironment& env);

}  // namespace ovhelper
