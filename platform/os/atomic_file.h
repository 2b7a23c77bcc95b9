#pragma once

#include <filesystem>
#include <string_view>

#include "platform/os/error.h"

namespace ovplat {

// Writes a file that other processes read: a sibling temporary file ("<target>.<pid>.<n>.tmp"),
// flushed to disk, then renamed over the target, so a reader sees the old or the new content,
// never a mix. Each write first removes the temporaries of the target whose writers no longer
// run (killed mid-write); a running writer's file is kept.
Status writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                           unsigned mode = 0644);

// The whole content of a file.
Result<std::string> readWholeFile(const std::filesystem::path& path);

// The path of the running executable.
Result<std::filesystem::path> currentExecutablePath();

}  // namespace ovplat
