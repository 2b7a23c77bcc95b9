#include "toolkit/foundation/small_object_pool.h"

#include <cstdlib>
#include <sys/mman.h>

namespace tk {

namespace {
// The first chunks of a pool are allocated one by one, so a thread that pools a few objects
// holds no more than it uses. Later chunks are carved in order from 2 MiB regions aligned to
// their size, which the kernel may back with one huge page each: a new view's first frame
// fills tens of megabytes of blocks, and a page fault per 4 KiB took a large share of it.
// Chunk k (k >= kLoneChunks) lies in region (k - kLoneChunks) / kChunksPerRegion, and a
// region's first chunk is the region's own allocation.
constexpr std::size_t kLoneChunks = 16;
constexpr std::size_t kRegionBytes = 2 * 1024 * 1024;
constexpr std::size_t kChunksPerRegion = kRegionBytes / SmallObjectPool::kChunkBytes;
static_assert(kRegionBytes % SmallObjectPool::kChunkBytes == 0);

bool ownsAllocation(std::size_t chunkIndex) {
  return chunkIndex < kLoneChunks || (chunkIndex - kLoneChunks) % kChunksPerRegion == 0;
}
}  // namespace

SmallObjectPool::~SmallObjectPool() {
  for (void* c : _chunks) TK_POOL_UNPOISON(c, kChunkBytes);
  for (std::size_t i = 0; i < _chunks.size(); ++i)
    if (ownsAllocation(i)) std::free(_chunks[i]);
}

void* SmallObjectPool::refill(std::size_t cls) {
  const std::size_t block = (cls + 1) * kGranule;
  const std::size_t index = _chunks.size();
  void* chunk = nullptr;
  if (index < kLoneChunks) {
    chunk = std::aligned_alloc(kGranule, kChunkBytes);
  } else if (ownsAllocation(index)) {
    chunk = std::aligned_alloc(kRegionBytes, kRegionBytes);
#ifdef MADV_HUGEPAGE
    if (chunk) (void)madvise(chunk, kRegionBytes, MADV_HUGEPAGE);  // advice only: small pages work too
#endif
  } else {
    chunk = static_cast<char*>(_chunks.back()) + kChunkBytes;
  }
  if (!chunk) throw std::bad_alloc();
  _chunks.push_back(chunk);
  // Thread the chunk's blocks into the free list in address order; the first is returned.
  auto* base = static_cast<char*>(chunk);
  const std::size_t count = kChunkBytes / block;
  FreeBlock* head = nullptr;
  for (std::size_t i = count; i-- > 1;) {
    auto* b = reinterpret_cast<FreeBlock*>(base + i * block);
    b->next = head;
    head = b;
    TK_POOL_POISON(b, block);
  }
  _free[cls] = head;
  return base;
}

namespace detail {
// Never destroyed: blocks may be freed after the thread's other thread-locals are gone (by
// static objects holding widgets), and a block freed on another thread joins that thread's
// lists, so chunks live as long as the process.
thread_local constinit SmallObjectPool* threadPool = nullptr;

SmallObjectPool& makeThreadPool() {
  threadPool = new SmallObjectPool;
  return *threadPool;
}
}  // namespace detail

}  // namespace tk
