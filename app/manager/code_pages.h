#pragma once

// What the program gives back once its start (or a large free) has settled: the heap's free
// pages (heap_trim.h), then the read-only pages the start mapped (platform/os/code_pages.h).

#include <cstddef>

namespace ov {

// The resident KiB given back.
std::size_t releaseSettledMemory();

}  // namespace ov
