#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/error.h"

namespace ovplat {

// The states a service goes through, numbered as the service protocol numbers them.
enum class ServiceState : std::uint32_t {
  Stopped = 1,
  StartPending = 2,
  StopPending = 3,
  Running = 4,
  ContinuePending = 5,
  PausePending = 6,
  Paused = 7,
};

// "Stopped", "StartPending", ...
std::string_view serviceStateName(ServiceState state);
std::optional<ServiceState> serviceStateFromName(std::string_view name);

// A registration: the service runs `commandLine` (the program's path first) as root and is
// started at boot.
struct ServiceConfig {
  std::string name;
  std::string displayName;
  std::vector<std::string> commandLine;
  bool operator==(const ServiceConfig&) const = default;
};

// Restarts after the service process fails: one delay per restart, the count of failures
// forgotten after `resetPeriod` without one.
struct RecoveryPolicy {
  std::chrono::seconds resetPeriod{0};
  std::vector<std::chrono::milliseconds> restartDelays;
  bool operator==(const RecoveryPolicy&) const = default;
};

// The system's service manager. Every failure carries an OS code: an errno, or one of the
// kService* codes of error.h for the conditions a caller may tolerate.
class ServiceManager {
public:
  virtual ~ServiceManager() = default;
  // Fails when there is no service manager to talk to, or the caller may not manage services.
  virtual Status connect() = 0;
  // Succeeds when the service is registered; kServiceDoesNotExist, or kServiceMarkedForDelete
  // while a deleted service still runs.
  virtual Status openService(std::string_view name) = 0;
  virtual Status createService(const ServiceConfig& config) = 0;
  virtual Status configureRecovery(std::string_view name, const RecoveryPolicy& policy) = 0;
  // kServiceAlreadyRunning when it runs.
  virtual Status startService(std::string_view name) = 0;
  virtual Result<ServiceState> queryStatus(std::string_view name) = 0;
  // Sends the stop control: kServiceNotActive when it does not run, kServiceCannotAcceptControl
  // while it cannot take one.
  virtual Status stopService(std::string_view name) = 0;
  // Removes the registration; a running service is marked for deletion and goes when it stops.
  virtual Status deleteService(std::string_view name) = 0;
};

// A service manager in memory for tests: it records every call, walks a started service
// through StartPending and a stopped one through StopPending for a set number of status
// queries, and fails any operation with a chosen code.
class FakeServiceManager final : public ServiceManager {
public:
  enum class Op { Connect, Open, Create, ConfigureRecovery, Start, Query, Stop, Delete };

  struct Service {
    ServiceConfig config;
    std::optional<RecoveryPolicy> recovery;
    ServiceState state = ServiceState::Stopped;
    bool markedForDelete = false;
    int pendingQueries = 0;  // queries left before a pending state settles
  };

  Status connect() override;
  Status openService(std::string_view name) override;
  Status createService(const ServiceConfig& config) override;
  Status configureRecovery(std::string_view name, const RecoveryPolicy& policy) override;
  Status startService(std::string_view name) override;
  Result<ServiceState> queryStatus(std::string_view name) override;
  Status stopService(std::string_view name) override;
  Status deleteService(std::string_view name) override;

  // The next call of `op` fails with `code` (a queue per operation, used in order; a code of
  // 0 lets that call through).
  void failNext(Op op, int code, int times = 1);
  // Every call of `op` fails with `code`.
  void failAlways(Op op, int code);
  // Puts a service in place as if registered earlier.
  void addService(Service service);
  std::optional<Service> service(std::string_view name) const;
  std::vector<std::string> calls() const;
  // Back to a fresh fake: no services, failures or calls, default settings.
  void reset();

  // How many status queries a start or stop stays pending; a negative count never settles.
  int startPendingQueries = 1;
  int stopPendingQueries = 1;
  // A started service ends up Stopped instead of Running.
  bool stopsDuringStartup = false;
  // A start starts the service but answers kServiceAlreadyRunning, as when the service manager
  // had started it already.
  bool startAnswersAlreadyRunning = false;

private:
  std::optional<Error> takeFailure(Op op, std::string call);

  mutable std::mutex _mutex;
  std::map<std::string, Service, std::less<>> _services;
  std::map<Op, std::vector<int>> _failNext;
  std::map<Op, int> _failAlways;
  std::vector<std::string> _calls;
};

}  // namespace ovplat
