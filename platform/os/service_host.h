#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/error.h"
#include "platform/os/service_manager.h"

namespace ovplat {

// Control codes a service receives, and the results it answers, numbered as the service
// protocol numbers them.
inline constexpr std::uint32_t kControlStop = 1;
inline constexpr std::uint32_t kControlPause = 2;
inline constexpr std::uint32_t kControlContinue = 3;
inline constexpr std::uint32_t kControlInterrogate = 4;
inline constexpr std::uint32_t kControlShutdown = 5;
inline constexpr std::uint32_t kControlParamChange = 6;
inline constexpr std::uint32_t kControlPreshutdown = 15;
inline constexpr std::uint32_t kAcceptStop = 0x1;
inline constexpr std::uint32_t kResultNoError = 0;
inline constexpr std::uint32_t kResultCallNotImplemented = 120;

struct ServiceStatus {
  ServiceState state = ServiceState::Stopped;
  std::uint32_t controlsAccepted = 0;
  std::uint32_t win32ExitCode = 0;
  std::uint32_t checkpoint = 0;
  std::uint32_t waitHintMs = 0;
  bool operator==(const ServiceStatus&) const = default;
};

// Reports the service's state to its service manager.
class ServiceStatusHandle {
public:
  virtual ~ServiceStatusHandle() = default;
  virtual Status report(const ServiceStatus& status) = 0;
};

// (control, event type) -> result code.
using ServiceControlHandler = std::function<std::uint32_t(std::uint32_t, std::uint32_t)>;

// What a running service main talks to.
class ServiceHost {
public:
  virtual ~ServiceHost() = default;
  // The returned handle lives as long as the host.
  virtual Result<ServiceStatusHandle*> registerControlHandler(std::string_view name,
                                                              ServiceControlHandler handler) = 0;
};

using ServiceMain = std::function<void(std::vector<std::string> arguments, ServiceHost& host)>;

// Connects the process to its service manager and runs the service main on a thread of its
// own, delivering controls to the registered handler, until the service main returns.
class ServiceDispatcher {
public:
  virtual ~ServiceDispatcher() = default;
  virtual Status run(std::string_view name, ServiceMain serviceMain) = 0;
};

// The Linux form. The process must have been started by a service manager: systemd (which
// sets NOTIFY_SOCKET; states are sent as READY=1 and STOPPING=1 notifications) or the
// supervisor of DaemonServiceManager (which sets OV_SERVICE_STATUS_FILE; the state's name is
// written there); otherwise run fails with kServiceNoManagerConnection. SIGTERM and SIGINT are
// the stop control, SIGHUP the parameter-change control. A stop that arrives while the service
// accepts none is held until it does. run must be called before the process starts threads:
// it blocks those signals for every thread.
class SignalServiceDispatcher final : public ServiceDispatcher {
public:
  Status run(std::string_view name, ServiceMain serviceMain) override;
};

// A host for tests: records the registration and every report, fails them on request, and
// sends controls to the handler.
class FakeServiceHost final : public ServiceHost, public ServiceStatusHandle {
public:
  Result<ServiceStatusHandle*> registerControlHandler(std::string_view name, ServiceControlHandler handler) override;
  Status report(const ServiceStatus& status) override;

  // The handler's answer; none when no handler is registered.
  std::optional<std::uint32_t> sendControl(std::uint32_t control);
  std::vector<ServiceStatus> reports() const;
  std::optional<std::string> registeredName() const;

  std::optional<int> failRegistration;
  // Reports with these indexes (0 = the first report) fail with EIO.
  std::vector<size_t> failReports;
  // Called after each successful report, outside the host's lock.
  std::function<void(const ServiceStatus&)> onReport;

private:
  mutable std::mutex _mutex;
  std::optional<std::string> _name;
  ServiceControlHandler _handler;
  std::vector<ServiceStatus> _reports;
  size_t _reportCalls = 0;
};

}  // namespace ovplat
