#include "platform/lazy/lazy_library.h"

#include <dlfcn.h>

#include <string>

namespace ovplat::lazy {

void* resolve(const char* soname, const char* name) {
  // A library already open is only counted once more; it is never closed, as its functions'
  // addresses stay in the slots.
  void* const library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) {
    const char* const why = ::dlerror();
    throw LazyLibraryError("Cannot load " + std::string(soname) + " for " + name + ": " + (why ? why : "unknown error"));
  }
  ::dlerror();
  void* const fn = ::dlsym(library, name);
  if (!fn) {
    const char* const why = ::dlerror();
    throw LazyLibraryError(std::string(soname) + " has no function " + name + (why ? std::string(": ") + why : ""));
  }
  return fn;
}

}  // namespace ovplat::lazy
