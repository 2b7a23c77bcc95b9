#include "runner/native_library.h"

#include <dlfcn.h>

#include "platform/os/atomic_file.h"

namespace ovrunner {

std::filesystem::path executableFolder() {
  auto exe = ovplat::currentExecutablePath();
  if (!exe) return {};
  return exe->parent_path();
}

NativeLibrary& NativeLibrary::instance() {
  // A function-local static: its initialisation runs once, even under concurrent first use.
  static NativeLibrary library([] {
    const auto folder = executableFolder();
    return folder.empty() ? std::filesystem::path() : folder / kNativeLibraryFile;
  }());
  return library;
}

NativeLibrary::NativeLibrary(const std::filesystem::path& path) {
  // An absolute path: the loader opens that file and searches nowhere else.
  if (path.empty() || !path.is_absolute()) return;
  _handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

void* NativeLibrary::symbol(const char* name) const {
  return _handle ? ::dlsym(_handle, name) : nullptr;
}

int clearStaleProxy(const NativeLibrary& library) {
  using Clear = bool (*)();
  const auto clear = reinterpret_cast<Clear>(library.symbol(kClearStaleProxyExport));
  if (!clear) return 1;
  return clear() ? 0 : 1;
}

}  // namespace ovrunner
