// The relay loops: started one by one as tunnels need them, taken in turn, and after the pool
// stops never running what is handed to them.

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/core/lib/relay/relay_pool.h"

namespace ovcoretest {
namespace {

using ovplat::core::RelayPool;

TEST(RelayPoolTest, LoopsStartAsTunnelsNeedThemAndAreTakenInTurn) {
  for (const size_t size : {size_t(1), size_t(3)}) {
    SCOPED_TRACE(size);
    RelayPool pool(size);
    EXPECT_FALSE(pool.empty());
    EXPECT_EQ(pool.started(), 0u);  // an idle core holds no relay thread
    std::vector<boost::asio::any_io_executor> turns;
    for (size_t i = 0; i < 2 * size + 1; ++i) {
      turns.push_back(pool.next());
      EXPECT_EQ(pool.started(), std::min(i + 1, size));
    }
    // Each loop once, then the same ones again in the same order.
    for (size_t i = 0; i < size; ++i)
      for (size_t j = i + 1; j < size; ++j) EXPECT_NE(turns[i], turns[j]) << i << " " << j;
    for (size_t i = size; i < turns.size(); ++i) EXPECT_EQ(turns[i], turns[i % size]) << i;
    // A loop runs work on its own thread.
    for (size_t i = 0; i < size; ++i) {
      std::promise<std::thread::id> ran;
      boost::asio::post(turns[i], [&] { ran.set_value(std::this_thread::get_id()); });
      auto got = ran.get_future();
      ASSERT_EQ(got.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      EXPECT_NE(got.get(), std::this_thread::get_id());
    }
  }
  EXPECT_TRUE(RelayPool(0).empty());
}

TEST(RelayPoolTest, AStoppedPoolRunsNothingMore) {
  std::atomic<int> ran{0};
  {
    RelayPool pool(2);
    const auto first = pool.next();
    pool.stop();
    // Both the loop started before the stop and one first asked for after it.
    boost::asio::post(first, [&] { ++ran; });
    boost::asio::post(pool.next(), [&] { ++ran; });
    EXPECT_EQ(pool.started(), 2u);
  }  // the threads were joined at the stop: what was posted is dropped with the loops
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace ovcoretest
