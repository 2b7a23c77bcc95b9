#pragma once

// The stream sinks of one native stream: every item goes to each of them; a sink whose host
// channel refuses a message (closed, or the host gone) is dropped. Thread-safe.

#include <cstdint>
#include <mutex>
#include <vector>

namespace ovplat::native::gui {

class SinkSet final {
public:
  void add(int64_t channel);
  void post(const std::vector<uint8_t>& message);
  bool empty() const;

private:
  mutable std::mutex _mutex;
  std::vector<int64_t> _channels;
};

}  // namespace ovplat::native::gui
