#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TK_POOL_SANITIZED 1
#define TK_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TK_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TK_POOL_SANITIZED 0
#define TK_POOL_POISON(p, n) ((void)(p), (void)(n))
#define TK_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tk {

// Free lists of small blocks by size class, carved from large chunks. A frame builds and
// drops tens of thousands of elements, render objects, layers and widgets of a few sizes;
// taking them from a free list costs a fraction of the general allocator's bookkeeping.
// Not thread-safe: one pool per thread (see poolAllocate). Chunks are kept until the pool
// is destroyed; freed blocks are reused last-in first-out.
class SmallObjectPool final {
 public:
  // Blocks are multiples of kGranule bytes, up to kMaxBlock; larger requests are not pooled.
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kMaxBlock = 4096;
  static constexpr std::size_t kChunkBytes = 64 * 1024;

  SmallObjectPool() = default;
  SmallObjectPool(const SmallObjectPool&) = delete;
  SmallObjectPool& operator=(const SmallObjectPool&) = delete;
  ~SmallObjectPool();

  static constexpr bool pools(std::size_t bytes) { return bytes != 0 && bytes <= kMaxBlock; }
  // `bytes` must satisfy pools(); the block is aligned to kGranule.
  void* allocate(std::size_t bytes) {
    const std::size_t cls = classOf(bytes);
    ++_live;
    FreeBlock* b = _free[cls];
    if (!b) return refill(cls);
    TK_POOL_UNPOISON(b, (cls + 1) * kGranule);
    _free[cls] = b->next;
    // The next block of this class is usually cold (freed a frame ago): start loading it now,
    // so that the next allocation does not wait for its link.
    if (!TK_POOL_SANITIZED && b->next) __builtin_prefetch(b->next, 1);
    return b;
  }
  // `bytes` is the size passed to allocate.
  void deallocate(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    const std::size_t cls = classOf(bytes);
    --_live;
    auto* b = static_cast<FreeBlock*>(p);
    b->next = _free[cls];
    _free[cls] = b;
    TK_POOL_POISON(b, (cls + 1) * kGranule);
  }
  // Blocks handed out and not yet returned.
  std::size_t liveBlocks() const { return _live; }
  std::size_t chunkCount() const { return _chunks.size(); }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr std::size_t kClasses = kMaxBlock / kGranule;
  static constexpr std::size_t classOf(std::size_t bytes) { return (bytes - 1) / kGranule; }
  void* refill(std::size_t cls);

  FreeBlock* _free[kClasses] = {};
  std::vector<void*> _chunks;
  std::size_t _live = 0;
};

namespace detail {
extern thread_local constinit SmallObjectPool* threadPool;
SmallObjectPool& makeThreadPool();
inline SmallObjectPool& pool() { return threadPool ? *threadPool : makeThreadPool(); }
}  // namespace detail

// The calling thread's pool for toolkit objects. In sanitized builds these go straight to the
// global allocator, so use-after-free and overflows of pooled types are still caught.
inline void* poolAllocate(std::size_t bytes) {
  if (TK_POOL_SANITIZED || !SmallObjectPool::pools(bytes)) return ::operator new(bytes);
  return detail::pool().allocate(bytes);
}
inline void poolDeallocate(void* p, std::size_t bytes) noexcept {
  if (TK_POOL_SANITIZED || !SmallObjectPool::pools(bytes)) {
    ::operator delete(p, bytes);
    return;
  }
  detail::pool().deallocate(p, bytes);
}

// Gives a class (and its subclasses) pooled storage. Deletion through a base pointer needs a
// virtual destructor, so that the dynamic size reaches operator delete.
#define TK_POOL_ALLOCATED                                                                    \
  static void* operator new(std::size_t bytes) { return ::tk::poolAllocate(bytes); }      \
  static void operator delete(void* p, std::size_t bytes) noexcept { ::tk::poolDeallocate(p, bytes); }

// An allocator over the thread's pool, for allocate_shared and containers of small nodes.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(poolAllocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { poolDeallocate(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept { return true; }
};

template <class T, class... A>
std::shared_ptr<T> makePooledShared(A&&... args) {
  return std::allocate_shared<T>(PoolAllocator<T>{}, std::forward<A>(args)...);
}

}  // namespace tk
