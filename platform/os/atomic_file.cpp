#include "platform/os/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace ovplat {

namespace {

Status writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::fromErrno();
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

Status writeFileAtomically(const std::filesystem::path& path, std::string_view content, unsigned mode) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temp = path;
  temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return Error::fromErrno();
  // The umask must not narrow what readers of other accounts may see.
  Status status = ::fchmod(fd, mode) == 0 ? writeAll(fd, content) : Status(Error::fromErrno());
  if (status.ok() && ::fsync(fd) != 0) status = Error::fromErrno();
  if (::close(fd) != 0 && status.ok()) status = Error::fromErrno();
  if (status.ok() && ::rename(temp.c_str(), path.c_str()) != 0) status = Error::fromErrno();
  if (!status.ok()) ::unlink(temp.c_str());
  return status;
}

Result<std::string> readWholeFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::fromErrno();
  std::string content;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      Error error = Error::fromErrno();
      ::close(fd);
      return error;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

Result<std::filesystem::path> currentExecutablePath() {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n < 0) return Error::fromErrno();
  if (static_cast<size_t>(n) == buffer.size()) return Error::fromOs(ENAMETOOLONG);
  buffer.resize(static_cast<size_t>(n));
  return std::filesystem::path(buffer);
}

}  // namespace ovplat
