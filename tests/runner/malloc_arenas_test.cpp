#include "runner/malloc_arenas.h"

#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace ovrunner {
namespace {

// The allocator's arenas (heaps) as malloc_info lists them.
int arenaCount() {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&text, &size);
  if (!out) return -1;
  ::malloc_info(0, out);
  std::fclose(out);
  const std::string xml(text, size);
  std::free(text);
  int count = 0;
  for (std::size_t at = xml.find("<heap nr="); at != std::string::npos; at = xml.find("<heap nr=", at + 1)) ++count;
  return count;
}

// In a child of its own: the arenas the process made before the limit would stay.
[[noreturn]] void allocateOnEightThreadsAtOnceAndExitWithTheArenaCount() {
  std::barrier all(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&all] {
      all.arrive_and_wait();
      void* held = std::malloc(64);
      all.arrive_and_wait();  // every thread holds a block while the others allocate
      std::free(held);
    });
  }
  for (auto& t : threads) t.join();
  std::_Exit(arenaCount());
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OV_SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer's allocator replaces the C library's"
#else
#define OV_SKIP_UNDER_SANITIZER() (void)0
#endif

TEST(MallocArenas, ThreadsShareTheLimitedArenas) {
  OV_SKIP_UNDER_SANITIZER();
  EXPECT_EXIT(
      {
        ::unsetenv("MALLOC_ARENA_MAX");
        ::unsetenv("GLIBC_TUNABLES");
        if (!limitMallocArenas()) std::_Exit(100);
        allocateOnEightThreadsAtOnceAndExitWithTheArenaCount();
      },
      testing::ExitedWithCode(kMallocArenas), "");
}

TEST(MallocArenas, TheUsersOwnLimitIsKept) {
  OV_SKIP_UNDER_SANITIZER();
  struct Case {
    const char* arenaMax;
    const char* tunables;
    bool limited;
  };
  const std::vector<Case> cases = {
      {"8", nullptr, false},
      {nullptr, "glibc.malloc.check=0:glibc.malloc.arena_max=6", false},
      // Other tunables leave the arenas to this program.
      {nullptr, "glibc.malloc.tcache_count=0", true},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          c.arenaMax ? ::setenv("MALLOC_ARENA_MAX", c.arenaMax, 1) : ::unsetenv("MALLOC_ARENA_MAX");
          c.tunables ? ::setenv("GLIBC_TUNABLES", c.tunables, 1) : ::unsetenv("GLIBC_TUNABLES");
          std::_Exit(limitMallocArenas() ? 1 : 0);
        },
        testing::ExitedWithCode(c.limited ? 1 : 0), "")
        << (c.arenaMax ? c.arenaMax : "") << " " << (c.tunables ? c.tunables : "");
  }
}

}  // namespace
}  // namespace ovrunner
