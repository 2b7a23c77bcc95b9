#pragma once

#include <filesystem>

#include "platform/os/error.h"
#include "platform/os/process_launcher.h"

namespace ovplat {

// An exclusive claim on a lock file (flock), held until the object is destroyed or the
// process ends, however it ends. The descriptor is close-on-exec, so no child keeps the claim.
class InstanceLock final {
public:
  // Creates the file (and its folders) when missing. Fails with EWOULDBLOCK when another
  // open file holds the claim.
  static Result<InstanceLock> acquire(const std::filesystem::path& path);

  const std::filesystem::path& path() const { return _path; }

private:
  InstanceLock(std::filesystem::path path, UniqueFd fd) : _path(std::move(path)), _fd(std::move(fd)) {}

  std::filesystem::path _path;
  UniqueFd _fd;
};

}  // namespace ovplat
