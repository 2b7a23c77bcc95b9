/*
 * Walks from the program up to the root folder and stops at the first thing someone other than
 * root could change, turning it into an EPERM error that names it.
 */
#include "platform/os/root_owned_file.h"

#include <sys/stat.h>

#include <cerrno>

namespace ovplat {

Status requireRootOwnedProgram(const std::filesystem::path& program) {
  const auto refuse = [&](const std::filesystem::path& what, const std::string& why) {
    return Error("refusing to register " + program.string() + " as a system service: " + what.string() + " " + why +
                     "; install the package, or put the helper in a folder that only root owns and can write",
                 EPERM);
  };
  // The walk below ends at a root folder, which the parents of a relative path never reach.
  if (!program.is_absolute()) return refuse(program, "is not an absolute path");
  struct stat info {};
  // lstat does not follow links, so a symbolic link fails the next check even when its target
  // would pass.
  if (::lstat(program.c_str(), &info) != 0) return refuse(program, "cannot be read");
  if (!S_ISREG(info.st_mode)) return refuse(program, "is not a regular file");
  if (info.st_uid != 0) return refuse(program, "is not owned by root");
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return refuse(program, "can be written by others than root");
  for (std::filesystem::path folder = program.parent_path();; folder = folder.parent_path()) {
    if (::lstat(folder.c_str(), &info) != 0) return refuse(folder, "cannot be read");
    if (!S_ISDIR(info.st_mode)) return refuse(folder, "is not a folder");
    if (info.st_uid != 0) return refuse(folder, "is not owned by root");
    // With mode 1777, /tmp passes as a higher folder but fails as the program's own.
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // The helper's own folder may never be shared: anyone who can write it can replace the helper.
    if (othersWrite && (folder == program.parent_path() || (info.st_mode & S_ISVTX) == 0))
      return refuse(folder, "can be written by others than root");
    if (folder == folder.root_path()) return {};
  }
}

}  // namespace ovplat
