#pragma once

// One relay direction's buffer: none while its source is idle, small at first, doubling while
// reads fill it and halving when they use little of it. Large ones are mapped from the system
// and unmapped when given back, so a burst's memory leaves the process when the burst ends.

#include <boost/asio/buffer.hpp>

#include <cstddef>

namespace ovplat::core {

class RelayBuffer {
public:
  static constexpr size_t kMinSize = 16 * 1024;
  static constexpr size_t kMaxSize = 256 * 1024;
  // From this size on a buffer is mapped on its own pages rather than taken from the heap.
  static constexpr size_t kMappedFrom = 64 * 1024;

  RelayBuffer() = default;
  ~RelayBuffer() { release(); }
  RelayBuffer(const RelayBuffer&) = delete;
  RelayBuffer& operator=(const RelayBuffer&) = delete;

  // The buffer to read into, made at the current size when none is held.
  boost::asio::mutable_buffer get();
  // A read put n bytes into it: the size for the next one follows.
  void used(size_t n);
  // Gives the memory back (the size is kept for the next get).
  void release();
  bool holding() const { return _data != nullptr; }
  size_t size() const { return _size; }

private:
  char* _data = nullptr;
  size_t _capacity = 0;  // of _data
  size_t _size = kMinSize;  // for the next get
};

}  // namespace ovplat::core
