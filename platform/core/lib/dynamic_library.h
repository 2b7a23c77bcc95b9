#pragma once

// A system library opened on first use rather than linked, so the core's start maps none of it:
// its functions bound by name.

#include <dlfcn.h>

#include <string>

namespace ovplat::core {

class DynamicLibrary {
public:
  explicit DynamicLibrary(const char* file) : _file(file), _handle(::dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
    if (!_handle) _failure = ::dlerror();
  }
  // `function` is the library's `name`; the first one missing is the failure.
  template <typename Function>
  void bind(Function& function, const char* name) {
    function = _handle ? reinterpret_cast<Function>(::dlsym(_handle, name)) : nullptr;
    if (!function && _failure.empty()) _failure = std::string(_file) + " has no " + name;
  }
  // Empty when it opened and every function bound was found. (It stays open for the process.)
  const std::string& failure() const { return _failure; }

private:
  const char* _file;
  void* _handle;
  std::string _failure;
};

}  // namespace ovplat::core
