#include "toolkit/foundation/small_object_pool.h"

#include <cstdlib>

namespace tk {

SmallObjectPool::~SmallObjectPool() {
  for (void* c : _chunks) {
    TK_POOL_UNPOISON(c, kChunkBytes);
    std::free(c);
  }
}

void* SmallObjectPool::refill(std::size_t cls) {
  const std::size_t block = (cls + 1) * kGranule;
  void* chunk = std::aligned_alloc(kGranule, kChunkBytes);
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
