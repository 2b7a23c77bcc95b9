#include "platform/os/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <limits>
#include <optional>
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

// False once the process has ended; a zombie has, though its id stays taken until it is reaped.
bool isRunning(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ||
         (line[close + 2] != 'Z' && line[close + 2] != 'X');
}

// A run of decimal digits at the front of `text`, consumed; nullopt when there is none.
std::optional<unsigned long> takeNumber(std::string_view& text) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return value;
}

// The writer named by a temporary file of the target `base`: "<base>.<pid>.<n>.tmp" (this
// writer), "<base>.<pid>.tmp" (the app's), or "<base>.tmp.<pid>.<n>" (earlier versions of
// this writer); 0 for any other name.
pid_t writerOf(std::string_view name, std::string_view base) {
  if (!name.starts_with(base) || name.size() <= base.size() || name[base.size()] != '.') return 0;
  name.remove_prefix(base.size() + 1);
  const bool legacy = name.starts_with("tmp.");
  if (legacy) name.remove_prefix(4);
  const std::optional<unsigned long> pid = takeNumber(name);
  if (!pid || *pid == 0 || *pid > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return 0;
  if (name.starts_with('.')) {
    std::string_view rest = name.substr(1);
    if (takeNumber(rest)) name = rest;
  }
  return name == (legacy ? "" : ".tmp") ? static_cast<pid_t>(*pid) : 0;
}

// Removes the temporaries of `path` whose writer has ended (killed between creating and
// renaming one); files of this process or of running ones stay. Best effort: nothing here
// fails the write.
void removeStaleTemporaries(const std::filesystem::path& path) {
  const std::string base = path.filename().string();
  std::error_code ec;
  std::filesystem::directory_iterator it(path.has_parent_path() ? path.parent_path() : ".", ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const pid_t writer = writerOf(it->path().filename().string(), base);
    if (writer == 0 || writer == ::getpid() || isRunning(writer)) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace

Status writeFileAtomically(const std::filesystem::path& path, std::string_view content, unsigned mode) {
  static std::atomic<unsigned> counter{0};
  removeStaleTemporaries(path);
  std::filesystem::path temp = path;
  temp += "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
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
