#pragma once

// Memory the start used and freed, given back to the system once the start has settled. The
// start fills the heap (the profile parsed and applied, the first frame built, the workers'
// arenas), and frees most of it again; the allocator keeps what it freed below its top for
// reuse, so an idle program would hold it for good. One trim after the start returns those
// pages (of every arena), and the start's code pages with them (platform/os/code_pages.h); later
// work takes pages again as it needs them. A large free later (a profile of many proxies left for
// another) is trimmed the same way once it has settled.

#include "app/common/clock.h"

#include <chrono>
#include <cstddef>
#include <functional>

namespace ov {

// Resident KiB of this process (statm's second field, in pages); 0 when unreadable.
std::size_t residentKiB();

// Returns the free pages of every malloc arena to the system, then drops the mappings of the loaded
// objects' read-only pages (platform/os/code_pages.h); the resident KiB given back.
std::size_t trimHeap();

class HeapTrim final {
 public:
  // Long enough for the work the start's last step leaves queued (replies, debounced saves) and
  // for the shown window's first frames, whose scratch images and layouts are freed by then.
  static constexpr std::chrono::milliseconds kSettleDelay{2000};
  using Trim = std::function<std::size_t()>;

  explicit HeapTrim(std::chrono::milliseconds delay = kSettleDelay, Trim trim = trimHeap);
  ~HeapTrim() {
    _timer.cancel();
    _releaseTimer.cancel();
  }
  HeapTrim(const HeapTrim&) = delete;
  HeapTrim& operator=(const HeapTrim&) = delete;

  // The start's work is done: the heap is trimmed `delay` later on this thread's event loop,
  // once for the program's life; later calls change nothing.
  void startSettled();
  // How many trims ran after the start (0 or 1).
  int trims() const { return _trims; }
  // Much memory was freed (or is being freed: the work it belongs to may still run): a trim
  // follows `delay` after the last such call, once the start has settled. Later calls within
  // the delay push it back, so a run of changes costs one trim.
  void largeFree();
  // How many trims ran after large frees.
  int releases() const { return _releases; }

 private:
  std::chrono::milliseconds _delay;
  TimerHandle _timer, _releaseTimer;
  Trim _trim;
  bool _asked = false;
  int _trims = 0, _releases = 0;
};

}  // namespace ov
