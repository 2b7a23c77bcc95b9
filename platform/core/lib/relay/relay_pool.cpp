/*
 * Hands out event loops in rotation, starting a thread when a slot's turn first comes. The list,
 * the turn counter and the stop flag share one mutex.
 */
#include "platform/core/lib/relay/relay_pool.h"

#include <algorithm>

namespace ovplat::core {

void RelayPool::stop() {
  std::vector<Loop*> loops;
  {
    std::lock_guard lock(_mutex);
    _stopped = true;
    for (auto& loop : _loops) loops.push_back(loop.get());
  }
  // Stopped and joined outside the lock, so a loop thread waiting for the mutex in next() can
  // still finish.
  for (Loop* loop : loops) loop->io.stop();
  for (Loop* loop : loops)
    if (loop->thread.joinable()) loop->thread.join();
}

RelayPool::~RelayPool() { stop(); }

boost::asio::any_io_executor RelayPool::next() {
  std::lock_guard lock(_mutex);
  const size_t turn = _turn++ % _size;
  // Slots fill in order: with _size 2, turns 0 and 1 each add a loop, turn 2 reuses the first.
  if (turn == _loops.size()) {
    auto loop = std::make_unique<Loop>();
    if (_stopped)
      loop->io.stop();
    else
      loop->thread = std::thread([io = &loop->io] { io->run(); });
    _loops.push_back(std::move(loop));
  }
  return _loops[turn]->io.get_executor();
}

size_t RelayPool::started() const {
  std::lock_guard lock(_mutex);
  return _loops.size();
}

size_t RelayPool::defaultSize() {
  const size_t processors = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<size_t>(processors, 1, 16);
}

}  // namespace ovplat::core
