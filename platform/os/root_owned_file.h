#pragma once

#include <filesystem>

#include "platform/os/error.h"

namespace ovplat {

// Succeeds when `program` is a regular file owned by root that neither its group nor others can
// write, and every folder above it is owned by root and writable by nobody else (a world-writable
// folder only with its sticky bit, where no one else can rename what root owns). Else an error
// that names the first file or folder that fails and says what to do.
Status requireRootOwnedProgram(const std::filesystem::path& program);

}  // namespace ovplat
