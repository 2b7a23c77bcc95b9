#pragma once

// The event loops that carry established tunnels' bytes, each on its own thread, so parallel
// transfers use more than one core. Requests, routing and dialling stay on the core's loop;
// a tunnel's sockets move to one of these once it relays.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace ovplat::core {

class RelayPool {
public:
  // `loops` threads; 0: none, and tunnels relay on the core's own loop.
  explicit RelayPool(size_t loops);
  // Stops the loops and joins their threads; the tunnels still open are dropped when the pool
  // is destroyed (so what they refer to may go first, once the pool is stopped).
  void stop();
  ~RelayPool();
  RelayPool(const RelayPool&) = delete;
  RelayPool& operator=(const RelayPool&) = delete;

  bool empty() const { return _loops.empty(); }
  // The loop for the next tunnel, in turn.
  boost::asio::any_io_executor next();
  // One loop for each processor, at least 1 and at most 16: parallel transfers each get a core.
  static size_t defaultSize();

private:
  struct Loop {
    boost::asio::io_context io{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work = boost::asio::make_work_guard(io);
    std::thread thread;
  };
  std::vector<std::unique_ptr<Loop>> _loops;
  std::atomic<size_t> _turn{0};
};

}  // namespace ovplat::core
