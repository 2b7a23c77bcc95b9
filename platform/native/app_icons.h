#pragma once

// Application icons from the desktop's own data: the desktop entry whose Exec starts the
// program names the icon, which is looked up as a PNG in the XDG icon theme "hicolor" and in
// pixmaps, and copied into the cache folder.

#include <optional>
#include <string>

#include "platform/native/desktop_paths.h"
#include "platform/os/error.h"

namespace ovplat::native {

// The cached icon file for the program at `programPath`, edge `size` pixels preferred; none
// when the desktop knows no icon for it.
Result<std::optional<std::string>> appIconFile(const DesktopPaths& paths, const std::string& programPath, uint32_t size,
                                               const std::string& cacheFolder);

}  // namespace ovplat::native
