#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os/error.h"
#include "platform/os/process_launcher.h"

namespace ovhelper {

// The core executable's file name; it lies in the helper's own folder.
inline constexpr std::string_view kCoreFileName = "HarbexCore";

// The helper's folder joined with kCoreFileName.
ovplat::Result<std::filesystem::path> helperCorePath(const std::filesystem::path& helperExecutable);

// SHA-256 of everything readable from `fd`, in reads of at most 4096 bytes, as 64 lower-case
// hexadecimal digits.
ovplat::Result<std::string> sha256OfFile(int fd);

// Refuses a core file that an account other than root could change: the file and every
// folder above it (symbolic links resolved) must be owned by root or `trustedOwner` and carry
// no group or other write bit. `trustedOwner` is root in the service; tests name their own.
ovplat::Status checkOnlyRootCanWrite(const std::filesystem::path& file, uid_t trustedOwner = 0);

// A copy of everything readable from `fd` in a memory file sealed against every change
// (write, grow, shrink, and further seals), close-on-exec. What is hashed from it is what
// runs from it.
ovplat::Result<ovplat::UniqueFd> sealedCopyOf(int fd, const char* name);

// A core address: "\\.\pipe\HarbexCore_" and 32 characters of 0-9 a-f.
bool isValidCoreAddress(std::string_view address);
// A session id: 32 characters of 0-9 a-f.
bool isValidSessionId(std::string_view sessionId);

// "exit code: N" for a process that exited, "signal: N" for one a signal ended.
std::string exitStatusText(const ovplat::ExitStatus& status);

}  // namespace ovhelper
