#include "app/manager/heap_trim.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "app/common/print.h"
#include "platform/os/code_pages.h"

namespace ov {

std::size_t residentKiB() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long size = 0, resident = 0;
  const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
  std::fclose(statm);
  return read ? resident * std::size_t(::sysconf(_SC_PAGESIZE)) / 1024 : 0;
}

std::size_t trimHeap() {
  const std::size_t before = residentKiB();
  // Pad 0: nothing kept above the heaps' tops; free pages inside them are released too.
  ::malloc_trim(0);
  ovplat::releaseCodePages();
  const std::size_t after = residentKiB();
  return before > after ? before - after : 0;
}

HeapTrim::HeapTrim(std::chrono::milliseconds delay, Trim trim) : _delay(delay), _trim(std::move(trim)) {}

void HeapTrim::startSettled() {
  if (std::exchange(_asked, true)) return;
  // Cancelled by the destructor, so the callback never outlives this object.
  _timer = appClock().startTimer(_delay, [this] {
    ++_trims;
    const std::size_t returned = _trim();
    commonPrint().log(QStringLiteral("The start settled; %1 KiB of freed memory returned").arg(returned));
  });
}

void HeapTrim::largeFree() {
  // Before the start has settled its own trim covers it.
  if (!_asked || _trims == 0) return;
  _releaseTimer.cancel();
  _releaseTimer = appClock().startTimer(_delay, [this] {
    ++_releases;
    const std::size_t returned = _trim();
    commonPrint().log(QStringLiteral("%1 KiB of freed memory returned").arg(returned), LogLevel::debug);
  });
}

}  // namespace ov
