#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/error.h"

namespace ovplat {

// What each job cgroup may take at most.
struct JobLimits {
  // A core holding a large subscription needs a few hundred MiB; a hostile one is stopped here.
  static constexpr std::uint64_t kDefaultMemoryMaxBytes = 1ULL << 30;  // 1 GiB
  // Tasks (threads and processes): the core's event loops, script threads and forked runs.
  static constexpr std::uint64_t kDefaultPidsMax = 512;
  std::uint64_t memoryMaxBytes = kDefaultMemoryMaxBytes;  // memory.max
  std::uint64_t pidsMax = kDefaultPidsMax;                // pids.max
};

// The Linux form of job objects: a cgroup v2 folder the launcher owns, holding one cgroup per
// launched process, so that everything the process starts (a descendant that left its process
// group or session too) stays in it and ends with it, within the memory and task limits.
class CgroupJobs final {
public:
  // `root`: the folder for the job cgroups, inside a cgroup v2 hierarchy. With `enterLeaf`,
  // prepare may move this process out of the root's parent (the service does; a test never).
  explicit CgroupJobs(std::filesystem::path root, JobLimits limits = {}, bool enterLeaf = false);

  // The folder below this process's own cgroup (the service's, which its manager ends with
  // it): "<own cgroup>/jobs", or "<mount>/ostrel-veltra-helper" where the own cgroup is the
  // hierarchy's root. From the cgroup2 mount of `mountInfo` and the "0::" line of
  // `selfCgroup`; none without cgroup2.
  static std::optional<std::filesystem::path> defaultRoot(const std::filesystem::path& mountInfo = "/proc/self/mountinfo",
                                                          const std::filesystem::path& selfCgroup = "/proc/self/cgroup");

  // Creates the root when missing; delegates the memory and pids controllers to the job
  // cgroups where the hierarchy offers them (with enterLeaf, this process first moves into a
  // leaf "service" beside the root when it lives in the root's parent, which could otherwise
  // enable no controller for its children); then ends every process of the job cgroups a helper that no
  // longer runs left in it, and removes those cgroups. Fails when the root cannot be made; the
  // controllers missing only leave the jobs unlimited (see unlimitedReason).
  Status prepare();
  // A new job cgroup (root/<prefix>-<n>) holding the limits where they apply; fails where
  // cgroups cannot be made or a limit cannot be set.
  Result<std::filesystem::path> create(std::string_view prefix);
  // Whether the job cgroups get the limits; why not, when they do not.
  bool limited() const { return _limited; }
  const std::string& unlimitedReason() const { return _unlimitedReason; }

  // Ends every process of a cgroup: cgroup.kill where the kernel has it, else SIGKILL to each
  // process of cgroup.procs until none is left (bounded).
  static Status killAll(const std::filesystem::path& cgroup);
  // The processes of a cgroup.
  static std::vector<pid_t> processes(const std::filesystem::path& cgroup);
  // Ends what the cgroup holds, waits up to `wait` for it to empty, and removes it.
  static Status destroy(const std::filesystem::path& cgroup, std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

  const std::filesystem::path& root() const { return _root; }

private:
  // Enables memory and pids for the root's children; the reason when it cannot.
  std::string delegateControllers();

  std::filesystem::path _root;
  JobLimits _limits;
  bool _enterLeaf;
  bool _limited = false;
  std::string _unlimitedReason;
  std::atomic<unsigned> _next{0};
};

// The processes that descend from `pid` (children, their children, ...), from the children
// lists under <procRoot>/<pid>/task/*/children, or the parent ids of <procRoot>/*/stat where
// the kernel has no such lists.
std::vector<pid_t> descendantsOf(pid_t pid, const std::filesystem::path& procRoot = "/proc");

}  // namespace ovplat
