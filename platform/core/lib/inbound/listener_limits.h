#pragma once

// What the mixed port allows its clients: a time for the request (an HTTP head or a SOCKS
// handshake) and how many connections it holds at once. Every local program reaches the port
// from one address, so nothing is refused by source: past the caps, the connection that has
// been quiet longest (a client still in its request, or a tunnel carrying nothing) is closed to
// make room, and only a port full of tunnels that all carry bytes refuses a new client.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/core/lib/control/methods.h"

namespace ovplat::core {

struct Connection;

struct ListenerLimits {
  std::chrono::milliseconds handshakeTimeout{15000};
  size_t maxConnections = 8192;  // in all
  size_t maxQuiet = 2048;        // clients in their request and tunnels carrying nothing
};

// The defaults, with what the configuration options "listener-handshake-timeout-ms",
// "listener-max-connections" and "listener-max-quiet-connections" change (positive integers;
// others are ignored). The program sends none of them: they let tests use small ones.
ListenerLimits listenerLimits(const Json& options);

// The connections the listener holds. Taken on the accept loop; places are given back from any
// relaying thread.
class ConnectionCounter {
public:
  using Clock = std::chrono::steady_clock;
  // A tunnel whose byte counts moved within this time carries bytes: it is never closed for room.
  static constexpr std::chrono::milliseconds kBusy{1000};

  // Held by a session; gives its place back when destroyed.
  class Slot {
  public:
    Slot(std::shared_ptr<ConnectionCounter> counter, uint64_t id);
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

  private:
    std::shared_ptr<ConnectionCounter> _counter;
    uint64_t _id;
  };

  // A place for `connection`; `close` ends it (on the accept loop) when its place is wanted.
  // Past a cap, the quietest connection is closed first; none when every one is busy.
  static std::unique_ptr<Slot> take(const std::shared_ptr<ConnectionCounter>& counter, const std::shared_ptr<Connection>& connection,
                                    std::function<void()> close, const ListenerLimits& limits, Clock::time_point now = Clock::now());
  size_t total() const;

private:
  struct Entry {
    std::weak_ptr<Connection> connection;
    std::function<void()> close;
    uint64_t lastBytes = 0;
    Clock::time_point lastMoved;  // when the byte counts last moved, or the connection came
  };
  void give(uint64_t id);
  mutable std::mutex _mutex;
  uint64_t _next = 0;
  std::unordered_map<uint64_t, Entry> _entries;  // those that count: a connection closed for room no longer does
};

}  // namespace ovplat::core
