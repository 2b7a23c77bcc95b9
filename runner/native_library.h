#pragma once

// The runner's binding of the native library liborvane_api.so: opened once per process, only
// from the executable's own folder (never the working folder or a search path), never unloaded.
// Every export is optional and looked up by name when it is needed.

#include <filesystem>
#include <string>

namespace ovrunner {

inline constexpr char kNativeLibraryFile[] = "liborvane_api.so";

// Exports the runner calls.
inline constexpr char kClearStaleProxyExport[] = "harbex_clear_stale_proxy";

// The folder of the running executable; empty when it cannot be read.
std::filesystem::path executableFolder();

class NativeLibrary final {
public:
  // The process-wide binding of executableFolder()/kNativeLibraryFile, loaded on first use
  // (safe when two threads ask first at once).
  static NativeLibrary& instance();
  // A binding of the library at `path` (tests).
  explicit NativeLibrary(const std::filesystem::path& path);
  NativeLibrary(const NativeLibrary&) = delete;
  NativeLibrary& operator=(const NativeLibrary&) = delete;

  bool loaded() const { return _handle != nullptr; }
  // The export's address; null when the library or the export is missing.
  void* symbol(const char* name) const;

private:
  void* _handle = nullptr;
};

// The stale-proxy path: 0 when the export exists and reports success, else 1.
int clearStaleProxy(const NativeLibrary& library);

}  // namespace ovrunner
