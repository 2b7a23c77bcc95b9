/*
 * Finds a PNG icon for a program and copies it into a cache folder. appIconFile turns the program
 * path into an icon name through the desktop entries, turns that name into a source file, then
 * writes the copy and returns its path. Finding nothing is a success with an empty optional; an
 * Error means the folder, the read or the write failed.
 */
#include "platform/native/app_icons.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/os/atomic_file.h"

namespace ovplat::native {

namespace fs = std::filesystem;

namespace {

// The order sets precedence: dataHome is searched before the dataDirs, so a match in dataHome's
// entries wins.
std::vector<fs::path> dataRoots(const DesktopPaths& paths) {
  std::vector<fs::path> roots{paths.dataHome};
  for (const auto& d : paths.dataDirs) roots.emplace_back(d);
  return roots;
}

// The Icon of the first desktop entry whose Exec (or TryExec) names the program.
std::string iconNameFor(const DesktopPaths& paths, const fs::path& program) {
  for (const auto& root : dataRoots(paths)) {
    std::error_code ec;
    for (fs::directory_iterator it(root / "applications", ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".desktop") continue;
      auto text = readWholeFile(it->path());
      if (!text) continue;
      for (const char* key : {"Exec", "TryExec"}) {
        const std::string first = firstExecArgument(desktopEntryValue(*text, key));
        if (first.empty()) continue;
        // A bare command is compared with the file name alone, a path with the whole program path:
        // for /usr/bin/foo, "foo" matches and "/opt/foo" does not.
        const bool matches = first.find('/') == std::string::npos ? first == program.filename().string() : fs::path(first) == program;
        if (matches) {
          const std::string icon = desktopEntryValue(*text, "Icon");
          if (!icon.empty()) return icon;
        }
      }
    }
  }
  return program.stem().string();
}

// The PNG of the icon, the smallest hicolor size at least `size`, else the largest.
std::optional<fs::path> findIcon(const DesktopPaths& paths, const std::string& name, uint32_t size) {
  // front() needs a non-empty name, which the caller checks.
  if (name.front() == '/') {
    if (fs::path(name).extension() == ".png" && fs::exists(name)) return fs::path(name);
    return std::nullopt;
  }
  std::optional<fs::path> best;
  long bestSize = 0;
  for (const auto& root : dataRoots(paths)) {
    std::error_code ec;
    for (fs::directory_iterator it(root / "icons" / "hicolor", ec), end; !ec && it != end; it.increment(ec)) {
      const std::string dir = it->path().filename().string();
      // "48x48" parses as 48; "scalable" gives 0 and is skipped.
      const long edge = std::strtol(dir.c_str(), nullptr, 10);
      const fs::path candidate = it->path() / "apps" / (name + ".png");
      if (edge <= 0 || !fs::exists(candidate)) continue;
      // For size 48 and folders met as 32, 128, 64, best goes 32, 128, 64. Equal edges keep the
      // earlier root's file.
      const bool better = !best || (bestSize < long(size) ? edge > bestSize : (edge >= long(size) && edge < bestSize));
      if (better) best = candidate, bestSize = edge;
    }
  }
  if (best) return best;
  for (const auto& root : dataRoots(paths))
    if (fs::exists(root / "pixmaps" / (name + ".png"))) return root / "pixmaps" / (name + ".png");
  return std::nullopt;
}

}  // namespace

Result<std::optional<std::string>> appIconFile(const DesktopPaths& paths, const std::string& programPath, uint32_t size,
                                               const std::string& cacheFolder) {
  const fs::path program(programPath);
  if (program.filename().empty()) return std::optional<std::string>();
  const std::string name = iconNameFor(paths, program);
  if (name.empty()) return std::optional<std::string>();
  const auto source = findIcon(paths, name, size);
  if (!source) return std::optional<std::string>();
  std::error_code ec;
  fs::create_directories(cacheFolder, ec);
  if (ec) return Error("cannot create the icon cache folder " + cacheFolder + ": " + ec.message());
  std::string leaf = fs::path(name).stem().string();
  for (char& c : leaf)
    if (c == '/' || c == '\\') c = '_';
  // The requested size is in the name, not the source's edge, so copies for different sizes
  // coexist.
  const fs::path target = fs::path(cacheFolder) / (leaf + "_" + std::to_string(size) + ".png");
  auto bytes = readWholeFile(*source);
  if (!bytes) return bytes.error().context("cannot read the icon " + source->string());
  if (auto written = writeFileAtomically(target, *bytes, 0644); !written)
    return written.error().context("cannot write the icon " + target.string());
  return std::optional<std::string>(target.string());
}

}  // namespace ovplat::native
