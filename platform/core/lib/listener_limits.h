#pragma once

// What the mixed port allows its clients: a time for the request (an HTTP head or a SOCKS
// handshake) and how many connections it holds at once, per source address and in all.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/core/lib/methods.h"

namespace ovplat::core {

struct ListenerLimits {
  std::chrono::milliseconds handshakeTimeout{15000};
  size_t maxConnections = 8192;
  size_t maxPerSource = 2048;
};

// The defaults, with what the configuration options "listener-handshake-timeout-ms",
// "listener-max-connections" and "listener-max-connections-per-source" change (positive
// integers; others are ignored). The program sends none of them: they let tests use small ones.
ListenerLimits listenerLimits(const Json& options);

// The connections the listener holds, by source address. Shared by every session, which may
// end on any relaying thread.
class ConnectionCounter {
public:
  // Held by a session; gives its place back when destroyed.
  class Slot {
  public:
    Slot(std::shared_ptr<ConnectionCounter> counter, std::string source);
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

  private:
    std::shared_ptr<ConnectionCounter> _counter;
    std::string _source;
  };

  // A slot for one more connection from `source`; none past either limit.
  static std::unique_ptr<Slot> take(const std::shared_ptr<ConnectionCounter>& counter, const std::string& source,
                                    const ListenerLimits& limits);
  size_t total() const;

private:
  void give(const std::string& source);
  mutable std::mutex _mutex;
  size_t _total = 0;
  std::unordered_map<std::string, size_t> _bySource;
};

}  // namespace ovplat::core
