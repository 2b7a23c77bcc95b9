#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/error.h"

namespace ovhelper {

// What an ELF executable asks of the dynamic loader: the libraries it needs (DT_NEEDED) and
// the search paths it names (DT_RUNPATH and DT_RPATH entries, as written, in that order).
struct ElfDynamicInfo {
  std::vector<std::string> needed;
  std::vector<std::string> searchPaths;
};

// Reads them from the program headers of the ELF file in `fd` (by position; the offset is left
// as it was). A static executable has neither. Fails for a file that is not an ELF file of
// this machine's class and byte order, or whose dynamic section lies outside it.
ovplat::Result<ElfDynamicInfo> readElfDynamicInfo(int fd);

// The folders a search path stands for: "$ORIGIN" (or "${ORIGIN}") is `origin`, an empty or
// relative entry is taken from `origin` as well (the core's working folder). Fails for an
// entry naming another loader token ($LIB, $PLATFORM), whose folder cannot be known here.
ovplat::Result<std::filesystem::path> searchFolder(const std::string& entry, const std::filesystem::path& origin);

// Refuses an executable whose libraries could come from a folder an account other than root
// (or `trustedOwner`) can write: each search folder must be owned by them and writable by no
// one else, and so every folder above it (a sticky one excepted); for a folder that does not
// exist, the nearest one that does, which decides who could make it.
ovplat::Status checkLibrarySearchFolders(int fd, const std::filesystem::path& origin, uid_t trustedOwner = 0);

}  // namespace ovhelper
