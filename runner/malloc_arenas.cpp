#include "runner/malloc_arenas.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace ovrunner {

bool limitMallocArenas() {
  if (std::getenv("MALLOC_ARENA_MAX")) return false;
  if (const char* tunables = std::getenv("GLIBC_TUNABLES"); tunables && std::strstr(tunables, "glibc.malloc.arena_max"))
    return false;
  return ::mallopt(M_ARENA_MAX, kMallocArenas) == 1;
}

}  // namespace ovrunner
