#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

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
  }
  ~CoreFolder() { std::filesystem::remove_all(folder); }

  // What the fake core does when it starts.
  void mode(const std::string& commands) const { std::ofstream(folder / "fake_core.mode") << commands; }

  CoreSettings settings() const {
    auto path = helper;
    return CoreSettings{digest, [path] { return ovplat::Result<std::filesystem::path>(path); }, ::geteuid(), {}, {}};
  }

  std::filesystem::path folder;
  std::filesystem::path helper;
  std::filesystem::path core;
  std::string digest;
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
