#include "helper/core/owner_pipe.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/native/pipe_path.h"

namespace ovhelper {

namespace {

std::string uidText(uid_t uid) { return std::to_string(static_cast<unsigned long>(uid)); }

ovplat::Error failedAt(const std::filesystem::path& path, int code) {
  return ovplat::Error(path.string() + ": " + ovplat::osErrorText(code), code);
}

}  // namespace

ovplat::Status checkOwnerSocket(const std::filesystem::path& socket, uid_t owner) {
  struct stat info {};
  if (::lstat(socket.c_str(), &info) != 0) return failedAt(socket, errno);
  if (!S_ISSOCK(info.st_mode)) return ovplat::Error(socket.string() + " is not a socket");
  if (info.st_uid != owner) {
    return ovplat::Error(socket.string() + " belongs to uid " + uidText(info.st_uid) + ", not the owner's " + uidText(owner));
  }
  const std::filesystem::path folder = socket.parent_path();
  if (::lstat(folder.c_str(), &info) != 0) return failedAt(folder, errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != owner || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return ovplat::Error("the pipe folder " + folder.string() + " is not a private folder of the owner");
  }
  std::error_code ec;
  const std::filesystem::path above = std::filesystem::canonical(folder.parent_path(), ec);
  if (ec) return failedAt(folder.parent_path(), ec.value());
  for (std::filesystem::path at = above;; at = at.parent_path()) {
    if (::lstat(at.c_str(), &info) != 0) return failedAt(at, errno);
    const bool trusted = info.st_uid == 0 || info.st_uid == owner;
    const bool sticky = (info.st_mode & S_ISVTX) != 0;
    if (!trusted || (!sticky && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
      return ovplat::Error("the folder " + at.string() + " above the pipe is writable by another account");
    }
    if (at == at.parent_path()) break;
  }
  return {};
}

ovplat::Result<std::string> findOwnerPipe(std::string_view address, uid_t owner, const std::vector<std::string>& folders,
                                          std::vector<std::string>* refused) {
  for (const std::string& folder : folders) {
    if (folder.empty() || folder.front() != '/') continue;
    auto path = ovplat::native::pipeSocketPath(address, folder);
    if (!path) continue;
    struct stat info {};
    if (::lstat(path->c_str(), &info) != 0) continue;  // not in this folder
    if (ovplat::Status checked = checkOwnerSocket(*path, owner); !checked) {
      if (refused) refused->push_back(checked.error().text());
      continue;
    }
    // Handed on with its folders resolved: the core connects to what was checked.
    std::error_code ec;
    const auto above = std::filesystem::canonical(std::filesystem::path(*path).parent_path().parent_path(), ec);
    if (ec) continue;
    const std::filesystem::path p(*path);
    return (above / p.parent_path().filename() / p.filename()).string();
  }
  return ovplat::Error(std::string(kNoOwnerPipe));
}

}  // namespace ovhelper
