/*
 * Starts a thread for each loop at construction and hands the loops out in rotation until stop()
 * joins them.
 */
#include "platform/core/lib/relay_pool.h"

#include <algorithm>

namespace ovplat::core {

RelayPool::RelayPool(size_t loops) {
  for (size_t i = 0; i < loops; ++i) {
    auto loop = std::make_unique<Loop>();
    loop->thread = std::thread([io = &loop->io] { io->run(); });
    _loops.push_back(std::move(loop));
  }
}

void RelayPool::stop() {
  // Every loop is told to stop before the first join, so they wind down in parallel.
  for (auto& loop : _loops) loop->io.stop();
  for (auto& loop : _loops)
    if (loop->thread.joinable()) loop->thread.join();
}

RelayPool::~RelayPool() { stop(); }

boost::asio::any_io_executor RelayPool::next() {
  // Needs at least one loop. Relaxed order is enough, as _loops no longer changes after
  // construction.
  return _loops[_turn.fetch_add(1, std::memory_order_relaxed) % _loops.size()]->io.get_executor();
}

size_t RelayPool::defaultSize() {
  const size_t processors = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<size_t>(processors, 1, 16);
}

}  // namespace ovplat::core
