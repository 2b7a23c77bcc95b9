#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "helper/core/core_file.h"
#include "helper/core/managed_core.h"

namespace ovhelper {

inline const std::string kSession = "0123456789abcdef0123456789abcdef";
inline const std::string kOtherSession = "fedcba9876543210fedcba9876543210";
inline const std::string kAddress = "\\\\.\\pipe\\HarbexCore_0123456789abcdef0123456789abcdef";

// A folder that holds the helper's executable path and a copy of the fake core under the
// core's name, with the copy's digest. It lies beside the fake core, in the build's folders,
// which only their owner can write (a shared temporary folder would be refused).
class CoreFolder {
public:
  CoreFolder() {
    std::string pattern = (std::filesystem::path(OV_FAKE_CORE).parent_path() / "ov-core-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    helper = folder / "OstrelVeltraHelperService";
    core = folder / std::string(kCoreFileName);
    std::filesystem::copy_file(OV_FAKE_CORE, core);
    std::filesystem::permissions(core, std::filesystem::perms(0755));
    int fd = ::open(core.c_str(), O_RDONLY | O_CLOEXEC);
    digest = sha256OfFile(fd).value();
    ::close(fd);
    // The owner's pipe for kAddress, in a private folder of a shared temporary folder.
    std::string pipesPattern = (std::filesystem::temp_directory_path() / "ov-pipes-XXXXXX").string();
    pipes = ::mkdtemp(pipesPattern.data());
    pipe = (pipes / "HarbexCore_0123456789abcdef0123456789abcdef.sock").string();
    pipeFd = bindSocket(pipe);
  }

  // A socket bound at `path`; -1 when it cannot be.
  static int bindSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  ~CoreFolder() {
    ::close(pipeFd);
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(pipes);
  }

  // What the fake core does when it starts.
  void mode(const std::string& commands) const { std::ofstream(folder / "fake_core.mode") << commands; }

  CoreSettings settings() const {
    auto path = helper;
    return CoreSettings{digest, [path] { return ovplat::Result<std::filesystem::path>(path); }, ::geteuid(),
                        [] { return std::optional<uid_t>(::geteuid()); },
                        [folder = pipes.string()](uid_t) { return std::vector<std::string>{folder}; }, std::string()};
  }
  // The arguments a core started for kAddress gets.
  std::vector<std::string> coreArguments() const {
    return {std::filesystem::canonical(pipe).string(), std::string(kPipeOwnerArgument), std::to_string(::geteuid())};
  }

  std::filesystem::path folder;
  std::filesystem::path helper;
  std::filesystem::path core;
  std::string digest;
  std::filesystem::path pipes;
  std::string pipe;
  int pipeFd = -1;
};

// Waits for a condition that a real process brings about.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// Whether a process runs (a zombie has ended already).
inline bool processAlive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace ovhelper
