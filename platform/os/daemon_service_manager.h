#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "platform/os/service_manager.h"

namespace ovplat {

// The variable through which a supervisor tells its service where to report its state.
inline constexpr const char* kServiceStatusFileVariable = "OV_SERVICE_STATUS_FILE";

// Services as supervised daemons, for systems without systemd. Files, for a service NAME:
//   <stateDir>/NAME.service          the registration (display name, recovery, command line;
//                                    NUL-separated fields); renamed to NAME.service.deleted
//                                    while a deleted service still runs
//   <runDir>/NAME.pid                the supervisor's pid and kernel start time
//   <runDir>/NAME.status             the service's state name, written by the service (through
//                                    the file named in OV_SERVICE_STATUS_FILE) and by the
//                                    supervisor
// Starting a service forks a detached supervisor, which runs the command line, forwards a stop
// (SIGTERM) to it, and restarts it after a failure as the recovery policy says. A service is
// running while its supervisor lives.
class DaemonServiceManager final : public ServiceManager {
public:
  DaemonServiceManager(std::filesystem::path stateDir, std::filesystem::path runDir);
  // /var/lib/ostrel-veltra/services and /run/ostrel-veltra.
  static DaemonServiceManager system();

  Status connect() override;
  Status openService(std::string_view name) override;
  Status createService(const ServiceConfig& config) override;
  Status configureRecovery(std::string_view name, const RecoveryPolicy& policy) override;
  Status startService(std::string_view name) override;
  Result<ServiceState> queryStatus(std::string_view name) override;
  Status stopService(std::string_view name) override;
  Status deleteService(std::string_view name) override;

  // The live supervisor of a service, if any.
  std::optional<pid_t> supervisorPid(std::string_view name) const;

private:
  struct Registration {
    ServiceConfig config;
    RecoveryPolicy recovery;
  };

  std::filesystem::path registrationPath(std::string_view name) const;
  std::filesystem::path deletedPath(std::string_view name) const;
  std::filesystem::path pidPath(std::string_view name) const;
  std::filesystem::path statusPath(std::string_view name) const;
  Result<Registration> readRegistration(std::string_view name) const;
  Status writeRegistration(const Registration& registration) const;
  // kServiceDoesNotExist or kServiceMarkedForDelete when there is no live registration.
  Status requireRegistration(std::string_view name) const;

  std::filesystem::path _stateDir;
  std::filesystem::path _runDir;
};

}  // namespace ovplat
