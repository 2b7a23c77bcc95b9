#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace ovhelper {

// A one-shot flag with one sender and one receiver. Sending sets it, advances its version and
// wakes the waiter; a wait that starts after the send returns at once. Once the receiver is
// gone, sending does nothing.
class ShutdownSignal final {
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool fired = false;
    std::uint64_t version = 0;
  };

public:
  class Sender {
  public:
    void send() const;

  private:
    friend class ShutdownSignal;
    std::weak_ptr<State> _state;
  };

  class Receiver {
  public:
    bool fired() const;
    void wait() const;

  private:
    friend class ShutdownSignal;
    std::shared_ptr<State> _state;
  };

  static std::pair<Sender, Receiver> create();
};

}  // namespace ovhelper
