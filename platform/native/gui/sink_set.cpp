/*
 * Sends one message to each channel in a guarded list and forgets the channels that refuse it.
 */
#include "platform/native/gui/sink_set.h"

#include <algorithm>

#include "platform/native/runtime.h"

namespace ovplat::native::gui {

void SinkSet::add(int64_t channel) {
  std::lock_guard lock(_mutex);
  _channels.push_back(channel);
}

void SinkSet::post(const std::vector<uint8_t>& message) {
  std::vector<int64_t> channels;
  {
    // Posting works on a copy, so the mutex is free while Poster::post runs; a channel added
    // meanwhile first gets the next message.
    std::lock_guard lock(_mutex);
    channels = _channels;
  }
  std::vector<int64_t> gone;
  for (int64_t c : channels)
    if (!Poster::post(c, message)) gone.push_back(c);
  if (gone.empty()) return;
  std::lock_guard lock(_mutex);
  std::erase_if(_channels, [&](int64_t c) { return std::find(gone.begin(), gone.end(), c) != gone.end(); });
}

bool SinkSet::empty() const {
  std::lock_guard lock(_mutex);
  return _channels.empty();
}

}  // namespace ovplat::native::gui
