#pragma once

// The C library's allocator gives each thread that allocates while another holds an arena a new
// arena, up to eight per core; each keeps its own free pages and never shrinks below its last
// block in use. The program's threads are a few workers that wait most of their lives, so they
// share a small number of arenas: less memory held while idle for no measurable cost at start.

namespace ovrunner {

inline constexpr int kMallocArenas = 2;

// Limits the arenas to kMallocArenas, unless the environment gives the allocator a limit of its
// own (MALLOC_ARENA_MAX, or glibc.malloc.arena_max in GLIBC_TUNABLES), which is kept. Call it
// before the first thread starts. True when this set the limit.
bool limitMallocArenas();

}  // namespace ovrunner
