#include "platform/native/pipe_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ovplat::native {

std::string pipeFolder(std::string_view runtimeDir, unsigned uid) {
  if (!runtimeDir.empty() && runtimeDir.front() == '/') return std::string(runtimeDir) + "/ostrel-veltra";
  return "/tmp/ostrel-veltra-" + std::to_string(uid);
}

std::string pipeFolderFromEnvironment() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return pipeFolder(runtime ? runtime : "", ::geteuid());
}

Result<std::string> pipeSocketPath(std::string_view pipeName, const std::string& folder) {
  const size_t slash = pipeName.rfind('\\');
  std::string_view leaf = slash == std::string_view::npos ? pipeName : pipeName.substr(slash + 1);
  if (leaf.empty() || leaf.size() > 64 || leaf == "." || leaf == "..")
    return Error("invalid pipe name \"" + std::string(pipeName) + "\"");
  for (char c : leaf) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return Error("invalid pipe name \"" + std::string(pipeName) + "\": only letters, digits, '_', '-' and '.'");
  }
  std::string path = folder + "/" + std::string(leaf) + ".sock";
  // sun_path holds 108 bytes with its terminating NUL.
  if (path.size() >= 108) return Error("pipe path too long: " + path);
  return path;
}

Status ensurePrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return Error::fromErrno().context("cannot create the pipe folder " + folder);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return Error::fromErrno().context("cannot read the pipe folder " + folder);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return Error("the pipe folder " + folder + " is not a private folder of this user");
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return Error::fromErrno().context("cannot protect the pipe folder " + folder);
  return {};
}

}  // namespace ovplat::native
