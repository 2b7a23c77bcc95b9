#pragma once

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

// A core address: "\\.\pipe\HarbexCore_" and 32 characters of 0-9 a-f.
bool isValidCoreAddress(std::string_view address);
// A session id: 32 characters of 0-9 a-f.
bool isValidSessionId(std::string_view sessionId);

// "exit code: N" for a process that exited, "signal: N" for one a signal ended.
std::string exitStatusText(const ovplat::ExitStatus& status);

}  // namespace ovhelper
