#pragma once

// The start runs much code that an idle window never runs again (parsing, the first layout,
// every library's initialisers), and the kernel maps each page it touched, with its neighbours,
// into the process for good. Once the start has settled, the mappings of the loaded objects'
// read-only segments (code and constant data) are dropped from the process; the pages stay in
// the page cache, and whatever runs next maps again, with a minor fault, only what it touches.
// Written data is never dropped: only segments that are not writable, of objects the loader has
// finished, and none of an object with text relocations.

#include <cstddef>

namespace ovplat {

struct CodePagesReleased {
  std::size_t segments = 0;  // read-only segments released
  std::size_t kib = 0;       // their length, KiB (mapped or not)
};

// Drops this process's mappings of every loaded object's read-only segments (see above).
// Safe from any thread: the loader's list is held while it runs, so no object is unloaded under it.
CodePagesReleased releaseCodePages();

}  // namespace ovplat
