#include "toolkit/foundation/small_object_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace tk {
namespace {

TEST(SmallObjectPool, NeverHandsOutALiveBlockAndReusesFreedOnes) {
  SmallObjectPool pool;
  // Sizes across several classes, more blocks than one chunk holds of the smallest.
  const std::vector<std::size_t> sizes = {1, 16, 17, 40, 96, 200, 512};
  std::vector<std::pair<void*, std::size_t>> live;
  std::set<std::uintptr_t> addresses;
  for (int round = 0; round < 6000; ++round) {
    const std::size_t n = sizes[size_t(round) % sizes.size()];
    void* p = pool.allocate(n);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % SmallObjectPool::kGranule, 0u);
    ASSERT_TRUE(addresses.insert(reinterpret_cast<std::uintptr_t>(p)).second) << "block handed out twice";
    std::memset(p, 0xab, n);  // the whole requested size is usable
    live.emplace_back(p, n);
  }
  EXPECT_EQ(pool.liveBlocks(), live.size());
  const std::size_t chunks = pool.chunkCount();

  // Free every other block; the same sizes come back from the freed ones, not new chunks.
  std::set<std::uintptr_t> freed;
  for (size_t i = 0; i < live.size(); i += 2) {
    pool.deallocate(live[i].first, live[i].second);
    freed.insert(reinterpret_cast<std::uintptr_t>(live[i].first));
  }
  for (size_t i = 0; i < live.size(); i += 2) {
    void* p = pool.allocate(live[i].second);
    EXPECT_TRUE(freed.erase(reinterpret_cast<std::uintptr_t>(p)) == 1) << "not a freed block";
  }
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(pool.chunkCount(), chunks);
}

TEST(SmallObjectPool, AFrameSizedFillKeepsEveryBlockApartAndFreesCleanly) {
  // Enough of the largest class for the pool to go past its lone chunks into several
  // regions, with small blocks mixed in; every block must be whole and apart from every other
  // (their ends are checked after all are written), and the destructor must return exactly
  // what was allocated (the sanitizer build catches a free of a pointer inside a region).
  SmallObjectPool pool;
  std::vector<std::pair<unsigned char*, std::size_t>> live;
  const std::size_t perChunk = SmallObjectPool::kChunkBytes / SmallObjectPool::kMaxBlock;
  for (std::size_t i = 0; i < perChunk * 100; ++i) {
    for (std::size_t n : {SmallObjectPool::kMaxBlock, std::size_t(24)}) {
      auto* p = static_cast<unsigned char*>(pool.allocate(n));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % SmallObjectPool::kGranule, 0u);
      std::memset(p, int(live.size() % 251), n);
      live.emplace_back(p, n);
    }
  }
  EXPECT_GT(pool.chunkCount(), 100u);
  for (size_t i = 0; i < live.size(); ++i) {
    const auto [p, n] = live[i];
    ASSERT_EQ(p[0], i % 251) << "block " << i << " overwritten";
    ASSERT_EQ(p[n - 1], i % 251) << "block " << i << " overwritten";
  }
}

TEST(SmallObjectPool, SizeClassesDoNotShareBlocks) {
  SmallObjectPool pool;
  void* small = pool.allocate(16);
  pool.deallocate(small, 16);
  // A larger request must not get the 16-byte block just freed.
  void* large = pool.allocate(32);
  EXPECT_NE(large, small);
  EXPECT_EQ(pool.allocate(16), small);
}

struct Pooled {
  TK_POOL_ALLOCATED
  virtual ~Pooled() = default;
  int a = 1;
};
struct BiggerPooled : Pooled {
  char payload[300] = {};
};

TEST(SmallObjectPool, PooledClassesAndSharedObjectsRoundTrip) {
  // Deleting through the base returns the block with the derived size.
  std::vector<std::unique_ptr<Pooled>> objects;
  for (int i = 0; i < 1000; ++i) {
    if (i % 2) objects.push_back(std::make_unique<BiggerPooled>());
    else objects.push_back(std::make_unique<Pooled>());
  }
  for (auto& o : objects) EXPECT_EQ(o->a, 1);
  objects.clear();
  auto shared = makePooledShared<BiggerPooled>();
  std::weak_ptr<BiggerPooled> weak = shared;
  EXPECT_EQ(shared->a, 1);
  shared.reset();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace tk
