#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "helper/service/hub/helper_log.h"
#include "helper/service/hub/helper_routes.h"
#include "platform/os/clock.h"
#include "platform/os/process_launcher.h"

namespace ovhelper {

struct CoreSettings {
  // The SHA-256 digest (64 lower-case hexadecimal digits) of the one core this helper runs.
  std::string expectedSha256;
  // The helper's own executable, looked up at every use; the core lies beside it.
  std::function<ovplat::Result<std::filesystem::path>()> helperExecutable;
  // Besides root, the one owner the core file and its folders may have (root in the service).
  uid_t trustedOwner = 0;
  // The account the core's control pipe belongs to (the service's owner); not set: the account
  // the helper runs as. A start for which it is unknown is refused.
  std::function<std::optional<uid_t>()> pipeOwner;
  // The folders a pipe of that account may lie in, most likely first.
  std::function<std::vector<std::string>(uid_t)> pipeFolders;
  // Where the core records the routes and rules its TUN mode installs; what an ended core left
  // there is removed (the core's own default when empty).
  std::string tunStateDir;
};

// The owner's pipe folders: under the login session's runtime folder, under the runtime folder
// the helper was given (the owner's, where it was installed from their session), then the
// private temporary folder. Each candidate is checked before it is used.
std::vector<std::string> defaultPipeFolders(uid_t uid);

// The core's arguments: the checked socket path of the pipe, and the uid whose process must
// serve it (the core refuses a pipe served by any other account).
inline constexpr std::string_view kPipeOwnerArgument = "--pipe-owner";

// Starts a thread; throws std::system_error when none can be started.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// The managed-core slot: at most one running core, started for one session. One lock orders
// start, stop, the output threads' final checks and the shutdown's termination. A core is
// confined before its program runs, and a start that fails after the launch ends the core
// again, so no core ever runs unrecorded.
class ManagedCoreSlot final : public CoreOperations {
public:
  static constexpr auto kTerminationWait = std::chrono::milliseconds(1500);
  static constexpr auto kPollInterval = std::chrono::milliseconds(20);
  static constexpr std::size_t kReadBufferBytes = 8192;

  ManagedCoreSlot(CoreSettings settings, ovplat::ProcessLauncher& launcher, HelperLog& log,
                  ovplat::Clock& clock, ThreadStarter startThread = {});
  // Ends the managed core and every output thread.
  ~ManagedCoreSlot() override;
  ManagedCoreSlot(const ManagedCoreSlot&) = delete;
  ManagedCoreSlot& operator=(const ManagedCoreSlot&) = delete;

  Reply pingCore(const std::string& coreSha256) override;
  Reply startManagedCore(const StartParams& params) override;
  Reply stopManagedCore(const StopParams& params) override;
  ovplat::Status terminateForShutdown() override;
  // Without the slot's lock, which a start holds while it verifies and launches: the peer
  // check asks on the accept loop.
  bool managesCore() const override;
  bool coreHoldsSocket(unsigned long inode) const override;

  // The session and process id of the managed core, if any.
  std::optional<std::pair<std::string, pid_t>> managed() const;
  // Output threads that have not finished yet.
  std::size_t runningOutputThreads() const;

private:
  // The record of the running core; destroying it ends the core's process group.
  struct ManagedCore {
    std::unique_ptr<ovplat::ChildProcess> process;
    std::string sessionId;
  };
  struct OutputThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  // The caller holds _mutex.
  ovplat::Status terminateManagedCore();
  // Keeps what coreHoldsSocket reads in step with _slot; the caller holds _mutex.
  void recordIdentity();
  void readCoreOutput(const std::string& sessionId, ovplat::UniqueFd pipe);
  void logOutputLine(std::string& line, std::size_t total, bool endsInCr);
  void joinFinishedThreads();
  // Removes the routes and rules an ended core left; the caller holds _mutex and no core runs.
  void removeTunLeftovers();
  std::optional<uid_t> _coreAccount;  // the account the last core started ran as

  CoreSettings _settings;
  ovplat::ProcessLauncher& _launcher;
  HelperLog& _log;
  ovplat::Clock& _clock;
  ThreadStarter _startThread;

  mutable std::mutex _mutex;
  std::optional<ManagedCore> _slot;

  // The managed core's process and cgroup, for coreHoldsSocket.
  struct Identity {
    pid_t pid = 0;
    std::optional<std::filesystem::path> cgroup;
  };
  mutable std::mutex _identityMutex;
  std::optional<Identity> _identity;

  mutable std::mutex _threadsMutex;
  std::list<OutputThread> _threads;
  // Readable once the slot is being destroyed: output threads stop at once.
  ovplat::UniqueFd _cancel;
  std::atomic<bool> _cancelled{false};
};

}  // namespace ovhelper
