#pragma once

// Where a named pipe lives on this system: an AF_UNIX socket in a folder only its user may
// enter. The pipe name "\\.\pipe\HarbexCore_<hex>" becomes "<folder>/HarbexCore_<hex>.sock";
// the folder is "ostrel-veltra" under $XDG_RUNTIME_DIR, else the private temporary folder
// "/tmp/ostrel-veltra-<uid>". Server and client derive the same path from the same name.

#include <string>
#include <string_view>

#include "platform/os/error.h"

namespace ovplat::native {

// The folder for this user's pipes, from the runtime folder (empty: none).
std::string pipeFolder(std::string_view runtimeDir, unsigned uid);
// The same, from $XDG_RUNTIME_DIR and the effective uid.
std::string pipeFolderFromEnvironment();

// The socket path of a pipe name: its last backslash-separated part, of letters, digits,
// '_', '-' and '.', at most 64 of them.
Result<std::string> pipeSocketPath(std::string_view pipeName, const std::string& folder);

// Creates the folder with mode 0700, or checks an existing one: a real folder (no link),
// owned by the effective uid; a looser mode is tightened.
Status ensurePrivateFolder(const std::string& folder);

}  // namespace ovplat::native
