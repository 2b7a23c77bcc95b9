#include "platform/os/cgroup_jobs.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/os/atomic_file.h"

namespace ovplat {

namespace {

// What the helper's own job cgroups are named; nothing else in the root is touched.
constexpr std::string_view kJobPrefix = "core-";

std::optional<pid_t> parsePid(std::string_view text) {
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
  return pid;
}

Status writeText(const std::filesystem::path& file, std::string_view text) {
  std::ofstream out(file);
  if (!out) return Error::fromOs(errno ? errno : EIO);
  out << text;
  out.flush();
  if (!out) return Error::fromOs(errno ? errno : EIO);
  return {};
}

// The controllers the jobs are limited by.
constexpr std::string_view kLimitControllers[] = {"memory", "pids"};

// The words of a controller list as the kernel shows it ("memory pids"), or as written
// ("+memory +pids").
std::vector<std::string> controllersIn(const std::filesystem::path& file) {
  std::vector<std::string> names;
  std::ifstream in(file);
  for (std::string word; in >> word;) names.push_back(word.starts_with('+') ? word.substr(1) : word);
  return names;
}

bool listsAll(const std::filesystem::path& file) {
  const auto names = controllersIn(file);
  for (std::string_view wanted : kLimitControllers) {
    if (std::find(names.begin(), names.end(), wanted) == names.end()) return false;
  }
  return true;
}

std::string enableText() {
  std::string text;
  for (std::string_view name : kLimitControllers) text += (text.empty() ? "+" : " +") + std::string(name);
  return text;
}

}  // namespace

CgroupJobs::CgroupJobs(std::filesystem::path root, JobLimits limits, bool enterLeaf)
    : _root(std::move(root)), _limits(limits), _enterLeaf(enterLeaf) {}

std::optional<std::filesystem::path> CgroupJobs::defaultRoot(const std::filesystem::path& mountInfo,
                                                             const std::filesystem::path& selfCgroup) {
  std::optional<std::filesystem::path> mount;
  std::string mountRoot;
  std::ifstream in(mountInfo);
  for (std::string line; std::getline(in, line);) {
    // "id parent major:minor root mount-point options ... - type source super-options"
    size_t dash = line.find(" - ");
    if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
    std::istringstream fields(line.substr(0, dash));
    std::string id, parent, device, root, mountPoint;
    if (fields >> id >> parent >> device >> root >> mountPoint) {
      mount = mountPoint;
      mountRoot = root;
      break;
    }
  }
  if (!mount) return std::nullopt;
  // "0::/system.slice/x.service": the unified hierarchy's line, relative to the mount's root.
  std::string own;
  std::ifstream cgroups(selfCgroup);
  for (std::string line; std::getline(cgroups, line);) {
    if (line.starts_with("0::")) own = line.substr(3);
  }
  if (mountRoot != "/" && own.starts_with(mountRoot)) own = own.substr(mountRoot.size());
  while (!own.empty() && own.front() == '/') own.erase(0, 1);
  while (!own.empty() && own.back() == '/') own.pop_back();
  if (own.empty() || own.find("/../") != std::string::npos || own.starts_with("..") || own.find(' ') != std::string::npos) {
    return *mount / "ostrel-veltra-helper";
  }
  return *mount / own / "jobs";
}

std::string CgroupJobs::delegateControllers() {
  const std::filesystem::path parent = _root.parent_path();
  const auto offered = controllersIn(parent / "cgroup.controllers");
  for (std::string_view name : kLimitControllers) {
    if (std::find(offered.begin(), offered.end(), name) == offered.end()) {
      return "the cgroup " + parent.string() + " offers no " + std::string(name) + " controller";
    }
  }
  if (!listsAll(parent / "cgroup.subtree_control")) {
    // Only the hierarchy's root lacks cgroup.events, and only it may enable controllers for
    // its children while processes live in it.
    const bool hierarchyRoot = ::access((parent / "cgroup.events").c_str(), F_OK) != 0;
    const auto inParent = _enterLeaf ? processes(parent) : std::vector<pid_t>();
    if (!hierarchyRoot && std::find(inParent.begin(), inParent.end(), ::getpid()) != inParent.end()) {
      const std::filesystem::path leaf = parent / "service";
      if (::mkdir(leaf.c_str(), 0755) != 0 && errno != EEXIST) {
        return "cannot make " + leaf.string() + ": " + Error::fromErrno().text();
      }
      if (Status moved = writeText(leaf / "cgroup.procs", "0"); !moved) {
        return "cannot move the service into " + leaf.string() + ": " + moved.error().text();
      }
    }
    if (Status enabled = writeText(parent / "cgroup.subtree_control", enableText()); !enabled) {
      return "cannot enable memory and pids below " + parent.string() + ": " + enabled.error().text();
    }
  }
  if (!listsAll(_root / "cgroup.subtree_control")) {
    if (Status enabled = writeText(_root / "cgroup.subtree_control", enableText()); !enabled) {
      return "cannot enable memory and pids below " + _root.string() + ": " + enabled.error().text();
    }
  }
  return {};
}

Status CgroupJobs::prepare() {
  if (::mkdir(_root.c_str(), 0755) != 0 && errno != EEXIST) return Error::fromErrno();
  // A cgroup folder has cgroup.procs; any other folder is no cgroup.
  if (::access((_root / "cgroup.procs").c_str(), W_OK) != 0) return Error::fromErrno();
  _unlimitedReason = delegateControllers();
  _limited = _unlimitedReason.empty();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(_root, ec)) {
    if (!entry.is_directory() || !entry.path().filename().string().starts_with(kJobPrefix)) continue;
    Status destroyed = destroy(entry.path());
    (void)destroyed;
  }
  return {};
}

Result<std::filesystem::path> CgroupJobs::create(std::string_view prefix) {
  std::filesystem::path cgroup = _root / (std::string(kJobPrefix) + std::string(prefix) + "-" +
                                          std::to_string(::getpid()) + "-" + std::to_string(_next++));
  if (::mkdir(cgroup.c_str(), 0755) != 0) return Error::fromErrno();
  if (_limited) {
    Status set = writeText(cgroup / "memory.max", std::to_string(_limits.memoryMaxBytes));
    if (set) set = writeText(cgroup / "pids.max", std::to_string(_limits.pidsMax));
    if (!set) {
      ::rmdir(cgroup.c_str());
      return Error("cannot set the limits of " + cgroup.string() + ": " + set.error().text(), set.error().osCode());
    }
  }
  return cgroup;
}

std::vector<pid_t> CgroupJobs::processes(const std::filesystem::path& cgroup) {
  std::vector<pid_t> pids;
  std::ifstream in(cgroup / "cgroup.procs");
  for (std::string line; std::getline(in, line);) {
    if (auto pid = parsePid(line)) pids.push_back(*pid);
  }
  return pids;
}

Status CgroupJobs::killAll(const std::filesystem::path& cgroup) {
  if (::access((cgroup / "cgroup.kill").c_str(), W_OK) == 0 && writeText(cgroup / "cgroup.kill", "1")) return {};
  // Older kernels: a process may fork while it is being ended, so this goes round until the
  // cgroup is empty, a bounded number of times.
  for (int round = 0; round < 100; ++round) {
    std::vector<pid_t> pids = processes(cgroup);
    if (pids.empty()) return {};
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Error("the processes of " + cgroup.string() + " kept starting others");
}

Status CgroupJobs::destroy(const std::filesystem::path& cgroup, std::chrono::milliseconds wait) {
  Status killed = killAll(cgroup);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Ended processes leave the cgroup once they are reaped (by their parent, or by init).
  while (::rmdir(cgroup.c_str()) != 0) {
    if (errno == ENOENT) return {};
    if (errno != EBUSY || std::chrono::steady_clock::now() >= deadline) return Error::fromErrno();
    if (!killed) killed = killAll(cgroup);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

std::vector<pid_t> descendantsOf(pid_t pid, const std::filesystem::path& procRoot) {
  std::vector<pid_t> found;
  std::vector<pid_t> parents{pid};
  // Children lists, where the kernel keeps them.
  bool lists = ::access((procRoot / std::to_string(pid) / "task").c_str(), F_OK) == 0;
  if (lists) {
    std::error_code ec;
    auto tasks = procRoot / std::to_string(pid) / "task";
    auto first = std::filesystem::directory_iterator(tasks, ec);
    lists = !ec && first != std::filesystem::directory_iterator() &&
            ::access((first->path() / "children").c_str(), R_OK) == 0;
  }
  if (lists) {
    for (size_t at = 0; at < parents.size(); ++at) {
      std::error_code ec;
      for (const auto& task : std::filesystem::directory_iterator(procRoot / std::to_string(parents[at]) / "task", ec)) {
        std::ifstream children(task.path() / "children");
        for (std::string word; children >> word;) {
          if (auto child = parsePid(word)) {
            found.push_back(*child);
            parents.push_back(*child);
          }
        }
      }
    }
    return found;
  }
  // Parent ids of every process: "pid (comm) state ppid ...".
  std::vector<std::pair<pid_t, pid_t>> links;
  DIR* proc = ::opendir(procRoot.c_str());
  if (!proc) return found;
  while (dirent* entry = ::readdir(proc)) {
    auto child = parsePid(entry->d_name);
    if (!child) continue;
    auto stat = readWholeFile(procRoot / entry->d_name / "stat");
    if (!stat) continue;
    std::string_view text = stat.value();
    size_t close = text.rfind(')');
    if (close == std::string_view::npos || close + 4 >= text.size()) continue;
    std::string_view rest = text.substr(close + 4);
    if (auto parent = parsePid(rest.substr(0, rest.find(' ')))) links.emplace_back(*child, *parent);
  }
  ::closedir(proc);
  for (size_t at = 0; at < parents.size(); ++at) {
    for (const auto& [child, parent] : links) {
      if (parent == parents[at]) {
        found.push_back(child);
        parents.push_back(child);
      }
    }
  }
  return found;
}

}  // namespace ovplat
