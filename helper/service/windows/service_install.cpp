#include "helper/service/windows/service_install.h"

#include "platform/os/helper_registration.h"

namespace ovhelper {

namespace {

const std::string kServiceName(ovplat::kHelperServiceName);

bool hasCode(const ovplat::Error& error, int code) { return error.osCode() == code; }

bool waitedTooLong(const InstallEnvironment& env, ovplat::Clock::TimePoint start) {
  return env.clock.now() - start >= kServiceWaitLimit;
}

ovplat::RecoveryPolicy helperRecovery() {
  using std::chrono::milliseconds;
  return {std::chrono::seconds(86400), {milliseconds(5000), milliseconds(5000), milliseconds(5000)}};
}

}  // namespace

ovplat::Error serviceManagerFailure(const ovplat::Error& systemError, std::string step) {
  return systemError.context("IO error in winapi call").context(std::move(step));
}

ovplat::Status openServiceManager(ovplat::ServiceManager& services) {
  if (ovplat::Status connected = services.connect(); !connected) {
    return serviceManagerFailure(connected.error(), "open Windows service manager");
  }
  return {};
}

ovplat::ServiceConfig helperServiceConfig(const std::filesystem::path& executable, const std::string& ownerSid) {
  return {kServiceName, kServiceName, {executable.string(), "--owner-sid", ownerSid}};
}

ovplat::Status installHelperService(const InstallEnvironment& env, std::uint32_t ownerPid) {
  auto owner = env.accountOfProcess(ownerPid);
  if (!owner) return owner.error().context("read the account of process " + std::to_string(ownerPid));
  auto executable = env.executablePath();
  if (!executable) return executable.error().context("resolve helper executable path");
  if (ovplat::Status allowed = env.checkExecutable(*executable); !allowed) return allowed;
  if (ovplat::Status opened = openServiceManager(env.services); !opened) return opened;
  if (ovplat::Status removed = uninstallHelperService(env); !removed) return removed;

  const ovplat::ServiceConfig config = helperServiceConfig(*executable, owner.value());
  if (ovplat::Status created = env.services.createService(config); !created) {
    return serviceManagerFailure(created.error(), "create helper service");
  }
  if (ovplat::Status configured = env.services.configureRecovery(kServiceName, helperRecovery()); !configured) {
    return serviceManagerFailure(configured.error(), "configure helper service recovery");
  }
  if (ovplat::Status started = env.services.startService(kServiceName);
      !started && !hasCode(started.error(), ovplat::kServiceAlreadyRunning)) {
    return serviceManagerFailure(started.error(), "start helper service");
  }

  const auto start = env.clock.now();
  for (;;) {
    auto state = env.services.queryStatus(kServiceName);
    if (!state) return serviceManagerFailure(state.error(), "query helper service after starting");
    if (state.value() == ovplat::ServiceState::Running) return {};
    if (state.value() == ovplat::ServiceState::Stopped) return ovplat::Error("helper service stopped during startup");
    if (waitedTooLong(env, start)) {
      return ovplat::Error("timed out waiting for helper service to run from " +
                           std::string(ovplat::serviceStateName(state.value())));
    }
    env.clock.sleepFor(kServicePollInterval);
  }
}

ovplat::Status uninstallHelperService(const InstallEnvironment& env) {
  ovplat::ServiceManager& services = env.services;
  bool markedForDelete = false;
  if (ovplat::Status opened = services.openService(kServiceName); !opened) {
    if (hasCode(opened.error(), ovplat::kServiceDoesNotExist)) return {};
    if (!hasCode(opened.error(), ovplat::kServiceMarkedForDelete)) {
      return serviceManagerFailure(opened.error(), "open existing helper service");
    }
    markedForDelete = true;
  }

  if (!markedForDelete) {
    const auto start = env.clock.now();
    for (;;) {
      auto state = services.queryStatus(kServiceName);
      if (!state) return serviceManagerFailure(state.error(), "query helper service before stopping");
      if (state.value() == ovplat::ServiceState::Stopped) break;
      if (state.value() != ovplat::ServiceState::StopPending) {
        ovplat::Status stopped = services.stopService(kServiceName);
        if (!stopped) {
          if (hasCode(stopped.error(), ovplat::kServiceNotActive)) break;
          if (!hasCode(stopped.error(), ovplat::kServiceCannotAcceptControl)) {
            return serviceManagerFailure(stopped.error(), "stop helper service");
          }
        }
      }
      if (waitedTooLong(env, start)) {
        return ovplat::Error("timed out waiting for helper service to stop from " +
                             std::string(ovplat::serviceStateName(state.value())));
      }
      env.clock.sleepFor(kServicePollInterval);
    }

    if (ovplat::Status deleted = services.deleteService(kServiceName);
        !deleted && !hasCode(deleted.error(), ovplat::kServiceDoesNotExist) &&
        !hasCode(deleted.error(), ovplat::kServiceMarkedForDelete)) {
      return serviceManagerFailure(deleted.error(), "delete helper service");
    }
  }
  return waitForServiceDeletion(env);
}

ovplat::Status waitForServiceDeletion(const InstallEnvironment& env) {
  const auto start = env.clock.now();
  for (;;) {
    ovplat::Status opened = env.services.openService(kServiceName);
    if (!opened) {
      if (hasCode(opened.error(), ovplat::kServiceDoesNotExist)) return {};
      if (!hasCode(opened.error(), ovplat::kServiceMarkedForDelete)) {
        return serviceManagerFailure(opened.error(), "check helper service deletion");
      }
    }
    if (waitedTooLong(env, start)) return ovplat::Error("timed out waiting for helper service deletion");
    env.clock.sleepFor(kServicePollInterval);
  }
}

}  // namespace ovhelper
