// OstrelVeltraHelperService: installs itself as a system service for an account, removes
// itself, or runs as that service.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "helper/core/managed_core.h"
#include "helper/service/hub/helper_log.h"
#include "helper/service/windows/command_line.h"
#include "helper/service/windows/service_main.h"
#include "platform/os/account_sid.h"
#include "platform/os/atomic_file.h"
#include "platform/os/cgroup_jobs.h"
#include "platform/os/daemon_service_manager.h"
#include "platform/os/instance_lock.h"
#include "platform/os/peer_account.h"
#include "platform/os/registry_store.h"
#include "platform/os/root_owned_file.h"
#include "platform/os/systemd_service_manager.h"

namespace ovhelper {
// The digest of the core this build accepts; generated when the helper is built.
extern const char kBuiltInCoreSha256[];
}  // namespace ovhelper

namespace {

// For tests only: keeps every service file and registry key below this folder and manages the
// service as a supervised daemon, never through the system's service manager.
constexpr const char* kTestRootVariable = "OV_HELPER_TEST_ROOT";

}  // namespace

int main(int argc, char** argv) {
  using namespace ovhelper;
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

  const char* testRoot = std::getenv(kTestRootVariable);
  std::unique_ptr<ovplat::ServiceManager> services;
  std::unique_ptr<ovplat::FileRegistry> registry;
  // Held by the instance that serves, beside the Runtime key it publishes.
  std::filesystem::path instanceLockPath = "/run/ostrel-veltra/OstrelVeltraHelperService.lock";
  ovplat::ForkExecCommandRunner commands;
  if (testRoot && *testRoot) {
    std::filesystem::path root(testRoot);
    instanceLockPath = root / "run" / "OstrelVeltraHelperService.lock";
    services = std::make_unique<ovplat::DaemonServiceManager>(root / "state", root / "run");
    registry = std::make_unique<ovplat::FileRegistry>(root / "registry" / "volatile", root / "registry" / "persistent");
  } else {
    if (ovplat::SystemdServiceManager::isRunning()) {
      services = std::make_unique<ovplat::SystemdServiceManager>(commands);
    } else {
      services = std::make_unique<ovplat::DaemonServiceManager>(ovplat::DaemonServiceManager::system());
    }
    registry = std::make_unique<ovplat::FileRegistry>(ovplat::FileRegistry::system());
  }

  ovplat::SignalServiceDispatcher dispatcher;
  std::optional<ovplat::Error> claimFailure;
  ovplat::ServiceMain runService = [&](std::vector<std::string> startArguments, ovplat::ServiceHost& host) {
    // Each core in a cgroup of its own below the service's, within the default limits; first
    // the cgroups a helper that was killed left behind are ended. Where no cgroup can be made,
    // the launcher's fallback confines instead. Tests keep to the fallback: they never touch
    // the system's cgroups.
    std::optional<ovplat::CgroupJobs> jobs;
    if (!(testRoot && *testRoot)) {
      if (auto root = ovplat::CgroupJobs::defaultRoot()) {
        jobs.emplace(*root, ovplat::JobLimits{}, true);
        if (!jobs->prepare()) jobs.reset();
        else if (!jobs->limited()) HelperLog::instance().appendLogLine("Helper runs the Core without memory and task limits: " + jobs->unlimitedReason());
      }
    }
    ovplat::ForkExecLauncher launcher(jobs ? &*jobs : nullptr);
    ovplat::SockDiagPeerAccountLookup peers;
    CoreSettings coreSettings;
    coreSettings.expectedSha256 = kBuiltInCoreSha256;
    coreSettings.helperExecutable = &ovplat::currentExecutablePath;
    coreSettings.pipeOwner = []() -> std::optional<uid_t> {
      const auto owner = serviceOwnerSid();
      return owner ? ovplat::uidOfSid(*owner) : std::nullopt;
    };
    ManagedCoreSlot core(std::move(coreSettings), launcher,
                         HelperLog::instance(), ovplat::SystemClock::instance());
    std::optional<ovplat::InstanceLock> instance;
    ServiceParts parts{*registry, peers, core, HelperLog::instance(),
                       [] { return std::make_unique<HelperRuntime>(); }};
    parts.claimInstance = [&]() -> ovplat::Status {
      auto lock = ovplat::InstanceLock::acquire(instanceLockPath);
      if (!lock) {
        if (lock.error().osCode() == EWOULDBLOCK) {
          return ovplat::Error("another instance of OstrelVeltraHelperService is already serving (" +
                               instanceLockPath.string() + " is locked)");
        }
        return lock.error().context("lock " + instanceLockPath.string());
      }
      instance.emplace(std::move(lock).value());
      return {};
    };
    if (ovplat::Status served = serviceMain(startArguments, host, serviceOwnerSid(), parts); !served) {
      claimFailure = served.error();
    }
  };

  CommandEnvironment env{
      InstallEnvironment{*services, ovplat::SystemClock::instance(),
                         [](std::uint32_t pid) -> ovplat::Result<std::string> {
                           if (pid > static_cast<std::uint32_t>(INT_MAX)) return ovplat::Error::fromOs(ESRCH);
                           return ovplat::accountSidOfProcess(static_cast<pid_t>(pid));
                         },
                         &ovplat::currentExecutablePath,
                         // A test root's supervised daemon is no system service.
                         [testRoot](const std::filesystem::path& executable) -> ovplat::Status {
                           if (testRoot && *testRoot) return {};
                           return ovplat::requireRootOwnedProgram(executable);
                         }},
      dispatcher, runService};
  int exitCode = helperMain(arguments, env, std::cerr);
  // A start refused for the instance is a failed start of this process too.
  if (exitCode == 0 && claimFailure) {
    printFailure(std::cerr, *claimFailure);
    return 1;
  }
  return exitCode;
}
