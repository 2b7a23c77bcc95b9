#include "toolkit/foundation/small_object_pool.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TK_POOL_SANITIZED 1
#define TK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TK_POOL_SANITIZED 0
#define TK_POISON(p, n) ((void)(p), (void)(n))
#define TK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tk {

SmallObjectPool::~SmallObjectPool() {
  for (void* c : _chunks) {
    TK_UNPOISON(c, kChunkBytes);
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
    TK_POISON(b, block);
  }
  _free[cls] = head;
  return base;
}

void* SmallObjectPool::allocate(std::size_t bytes) {
  const std::size_t cls = classOf(bytes);
  ++_live;
  FreeBlock* b = _free[cls];
  if (!b) return refill(cls);
  TK_UNPOISON(b, (cls + 1) * kGranule);
  _free[cls] = b->next;
  return b;
}

void SmallObjectPool::deallocate(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  const std::size_t cls = classOf(bytes);
  --_live;
  auto* b = static_cast<FreeBlock*>(p);
  b->next = _free[cls];
  _free[cls] = b;
  TK_POISON(b, (cls + 1) * kGranule);
}

namespace {
// Never destroyed: blocks may be freed after the thread's other thread-locals are gone (by
// static objects holding widgets), and a block freed on another thread joins that thread's
// lists, so chunks live as long as the process.
SmallObjectPool& threadPool() {
  thread_local SmallObjectPool* pool = new SmallObjectPool;
  return *pool;
}
}  // namespace

void* poolAllocate(std::size_t bytes) {
  if (TK_POOL_SANITIZED || !SmallObjectPool::pools(bytes)) return ::operator new(bytes);
  return threadPool().allocate(bytes);
}

void poolDeallocate(void* p, std::size_t bytes) noexcept {
  if (TK_POOL_SANITIZED || !SmallObjectPool::pools(bytes)) {
    ::operator delete(p, bytes);
    return;
  }
  threadPool().deallocate(p, bytes);
}

}  // namespace tk
