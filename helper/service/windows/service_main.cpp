/*
 * Runs the helper as a service from handler registration to the stopped report, and keeps the
 * owner's SID in a process-wide cell behind a mutex. serviceMain registers a control handler that
 * turns a stop into a shutdown signal, and runHelperServer holds the receiving end of that signal
 * while it serves. Registration has to come first, since the status reports go through the handle
 * it returns. The instance is claimed before a runtime exists, so a refused claim has nothing to
 * tear down.
 */
#include "helper/service/windows/service_main.h"

#include <mutex>

#include "platform/os/helper_registration.h"

namespace ovhelper {

namespace {

// A function-local static is built on the first call, so the lock is ready however early a caller
// needs it.
std::mutex& ownerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<std::string>& ownerCell() {
  static std::optional<std::string> cell;
  return cell;
}

ovplat::ServiceStatus stoppedStatus(std::uint32_t exitCode) {
  ovplat::ServiceStatus status;
  status.state = ovplat::ServiceState::Stopped;
  status.win32ExitCode = exitCode;
  return status;
}

}  // namespace

void setServiceOwnerSid(std::string sid) {
  std::lock_guard lock(ownerMutex());
  ownerCell() = std::move(sid);
}

std::optional<std::string> serviceOwnerSid() {
  std::lock_guard lock(ownerMutex());
  return ownerCell();
}

std::uint32_t serviceControlHandler(std::uint32_t control, std::uint32_t, const ShutdownSignal::Sender& shutdown) {
  switch (control) {
    case ovplat::kControlStop:
      shutdown.send();
      return ovplat::kResultNoError;
    case ovplat::kControlInterrogate:
      return ovplat::kResultNoError;
    default:
      return ovplat::kResultCallNotImplemented;
  }
}

ovplat::Status serviceMain(const std::vector<std::string>&, ovplat::ServiceHost& host,
                           const std::optional<std::string>& ownerSid, const ServiceParts& parts) {
  if (!ownerSid) return {};
  auto [sender, receiver] = ShutdownSignal::create();
  // The handler owns its copy of the sender, so it does not lean on this function's locals.
  auto registered = host.registerControlHandler(
      ovplat::kHelperServiceName,
      [sender = sender](std::uint32_t control, std::uint32_t eventType) {
        return serviceControlHandler(control, eventType, sender);
      });
  if (!registered) return {};
  ovplat::ServiceStatusHandle& status = *registered.value();

  ovplat::ServiceStatus starting;
  starting.state = ovplat::ServiceState::StartPending;
  starting.checkpoint = 1;
  starting.waitHintMs = 10000;
  if (!status.report(starting)) return {};

  // A second instance would delete the Runtime key of the one serving when it stops.
  if (parts.claimInstance) {
    if (ovplat::Status claimed = parts.claimInstance(); !claimed) {
      ovplat::Status ignored = status.report(stoppedStatus(1));
      (void)ignored;
      return claimed;
    }
  }

  std::unique_ptr<HelperRuntime> runtime;
  // A throw leaves `runtime` null, so an exception and a null result share the failure path below:
  // stopped with exit code 1.
  try {
    runtime = parts.makeRuntime();
  } catch (...) {
  }
  if (!runtime) {
    ovplat::Status ignored = status.report(stoppedStatus(1));
    (void)ignored;
    return {};
  }

  ovplat::Status served;
  {
    ShutdownSignal::Receiver serving = std::move(receiver);
    served = runHelperServer(*runtime, *ownerSid, status, serving,
                             HelperServerParts{parts.registry, parts.peers, parts.core, parts.log, parts.onServing});
    // From here a stop leaves the signal alone: its receiver is gone.
  }
  // Torn down before the stopped report, so whoever waits for that state does not meet a runtime
  // that is still closing.
  runtime.reset();
  ovplat::Status ignored = status.report(stoppedStatus(served ? 0 : 1));
  (void)ignored;
  return {};
}

}  // namespace ovhelper
