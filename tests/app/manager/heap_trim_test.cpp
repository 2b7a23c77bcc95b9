#include "app/manager/heap_trim.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace ov {
namespace {

// Runs the event loop until `done` holds or a generous bound passed (a stuck timer fails the
// test, it does not hang it).
template <typename Done>
void runEventsUntil(Done done) {
  QDeadlineTimer bound(10000);
  while (!done() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A trim that only counts its calls.
struct CountedTrim {
  explicit CountedTrim(std::chrono::milliseconds delay) : trim(delay, [this] {
    ++calls;
    return std::size_t(0);
  }) {}
  int calls = 0;
  HeapTrim trim;
};

TEST(HeapTrim, TrimsOnceAfterTheStartSettled) {
  CountedTrim counted(std::chrono::milliseconds(0));
  int& calls = counted.calls;
  HeapTrim& trim = counted.trim;
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0) << "no trim before the start settled";
  trim.startSettled();
  trim.startSettled();
  runEventsUntil([&] { return calls > 0; });
  // A later settle (a second attach) asks for nothing more.
  trim.startSettled();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(trim.trims(), 1);
}

// A large free trims once after its delay, a run of them once; before the start has settled the
// start's own trim covers it.
TEST(HeapTrim, ALargeFreeAfterTheStartTrimsOnceItSettled) {
  CountedTrim counted(std::chrono::milliseconds(50));
  int& calls = counted.calls;
  HeapTrim& trim = counted.trim;
  trim.largeFree();
  trim.startSettled();
  runEventsUntil([&] { return calls > 0; });
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(calls, 1) << "a free before the start settled asks nothing of its own";
  EXPECT_EQ(trim.releases(), 0);
  trim.largeFree();
  trim.largeFree();
  runEventsUntil([&] { return trim.releases() > 0; });
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(trim.releases(), 1);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(trim.trims(), 1);
}

TEST(HeapTrim, NothingRunsOnceGoneBeforeItsTime) {
  int calls = 0;
  {
    HeapTrim trim(std::chrono::milliseconds(0), [&] {
      ++calls;
      return std::size_t(0);
    });
    trim.startSettled();
  }
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

TEST(HeapTrim, FreedPagesBelowTheHeapsTopGoBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
#else
  // 32 MiB in blocks under the allocator's mmap threshold, written so they are resident; all
  // freed but the last, which holds the heap's top where the allocator would trim by itself.
  constexpr std::size_t kBlock = 16 * 1024, kBlocks = 2048;
  std::vector<char*> blocks;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
    ASSERT_NE(blocks.back(), nullptr);
    std::memset(blocks.back(), 1, kBlock);
  }
  for (std::size_t i = 0; i + 1 < kBlocks; ++i) std::free(blocks[i]);
  EXPECT_GE(trimHeap(), std::size_t(16 * 1024)) << "KiB given back";
  std::free(blocks.back());
#endif
}

}  // namespace
}  // namespace ov
