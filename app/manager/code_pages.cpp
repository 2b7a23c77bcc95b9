/*
 * Trims the heap, releases the code pages and reports how far resident memory fell.
 */
#include "app/manager/code_pages.h"

#include "app/manager/heap_trim.h"
#include "platform/os/code_pages.h"

namespace ov {

std::size_t releaseSettledMemory() {
  const std::size_t before = residentKiB();
  trimHeap();
  ovplat::releaseCodePages();
  const std::size_t after = residentKiB();
  // Growth in between, say 100 to 120, gives 0 instead of an unsigned wrap.
  return before > after ? before - after : 0;
}

}  // namespace ov
