#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/error.h"

namespace ovplat {

// The Linux form of job objects: a cgroup v2 folder the launcher owns, holding one cgroup per
// launched process, so that everything the process starts (a descendant that left its process
// group or session too) stays in it and ends with it.
class CgroupJobs final {
public:
  // `root`: the folder for the job cgroups, inside a cgroup v2 hierarchy.
  explicit CgroupJobs(std::filesystem::path root);

  // "<cgroup2 mount>/ostrel-veltra-helper", from /proc/self/mountinfo; none without cgroup2.
  static std::optional<std::filesystem::path> defaultRoot(const std::filesystem::path& mountInfo = "/proc/self/mountinfo");

  // Creates the root when missing, then ends every process of the job cgroups a helper that
  // no longer runs left in it, and removes those cgroups. Fails when the root cannot be made.
  Status prepare();
  // A new job cgroup (root/<prefix>-<n>); fails where cgroups cannot be made.
  Result<std::filesystem::path> create(std::string_view prefix);

  // Ends every process of a cgroup: cgroup.kill where the kernel has it, else SIGKILL to each
  // process of cgroup.procs until none is left (bounded).
  static Status killAll(const std::filesystem::path& cgroup);
  // The processes of a cgroup.
  static std::vector<pid_t> processes(const std::filesystem::path& cgroup);
  // Ends what the cgroup holds, waits up to `wait` for it to empty, and removes it.
  static Status destroy(const std::filesystem::path& cgroup, std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

  const std::filesystem::path& root() const { return _root; }

private:
  std::filesystem::path _root;
  std::atomic<unsigned> _next{0};
};

// The processes that descend from `pid` (children, their children, ...), from the children
// lists under <procRoot>/<pid>/task/*/children, or the parent ids of <procRoot>/*/stat where
// the kernel has no such lists.
std::vector<pid_t> descendantsOf(pid_t pid, const std::filesystem::path& procRoot = "/proc");

}  // namespace ovplat
