#pragma once

// The event loops that carry established tunnels' bytes, each on its own thread, so parallel
// transfers use more than one core. Requests, routing and dialling stay on the core's loop;
// a tunnel's sockets move to one of these once it relays.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ovplat::core {

class RelayPool {
public:
  // At most `loops` threads, each started when a tunnel first needs it (an idle core holds
  // none); 0: none, and tunnels relay on the core's own loop.
  explicit RelayPool(size_t loops) : _size(loops) {}
  // Stops the loops and joins their threads; the tunnels still open are dropped when the pool
  // is destroyed (so what they refer to may go first, once the pool is stopped). A loop asked
  // for afterwards never runs what is posted to it.
  void stop();
  ~RelayPool();
  RelayPool(const RelayPool&) = delete;
  RelayPool& operator=(const RelayPool&) = delete;

  bool empty() const { return _size == 0; }
  // The loop for the next tunnel, in turn; not to be called on an empty pool.
  boost::asio::any_io_executor next();
  // The loops started so far.
  size_t started() const;
  // One loop for each processor, at least 1 and at most 16: parallel transfers each get a core.
  static size_t defaultSize();

private:
  struct Loop {
    boost::asio::io_context io{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work = boost::asio::make_work_guard(io);
    std::thread thread;
  };
  const size_t _size;
  mutable std::mutex _mutex;  // guards what follows
  std::vector<std::unique_ptr<Loop>> _loops;
  size_t _turn = 0;
  bool _stopped = false;
};

}  // namespace ovplat::core
