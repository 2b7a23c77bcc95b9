#pragma once

// The library's runtime: the host's message posting, the worker threads that run
// asynchronous operations, and the reference-counted objects behind handles.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/native/orvane_api.h"

namespace ovplat::native {

// Where replies and stream items go: the host's posting function, installed once at init.
class Poster final {
public:
  static void install(OrvanePostMessage post);
  // False when no host is installed or the host refused the message.
  static bool post(int64_t channel, const std::vector<uint8_t>& message);
};

// Runs asynchronous operations, in parallel, off the caller's thread. Shut down joins the
// threads after the queued jobs ran; jobs queued after that are dropped.
class Workers final {
public:
  explicit Workers(unsigned count);
  ~Workers();
  void run(std::function<void()> job);
  void shutdown();
  static Workers& shared();

private:
  void loop();
  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::function<void()>> _jobs;
  std::vector<std::thread> _threads;
  bool _stopping = false;
};

// Base of the objects the library hands out as handles. Created with one reference, the
// reply's; freed when the last one is dropped.
class Counted {
public:
  virtual ~Counted() = default;
  void retain() { _refs.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

private:
  std::atomic<int> _refs{1};
};

// A stream's channel, parsed from its decimal text.
int64_t parseSinkChannel(const std::string& text);

}  // namespace ovplat::native
