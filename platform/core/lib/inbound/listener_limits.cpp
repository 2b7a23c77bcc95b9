#include "platform/core/lib/inbound/listener_limits.h"

#include <optional>

#include "platform/core/lib/control/tracker.h"

namespace ovplat::core {

namespace {

std::optional<int64_t> positive(const Json& options, const char* key) {
  if (!options.is_object()) return std::nullopt;
  const auto it = options.find(key);
  if (it == options.end() || !it->is_number_integer() || it->get<int64_t>() <= 0) return std::nullopt;
  return it->get<int64_t>();
}

}  // namespace

ListenerLimits listenerLimits(const Json& options) {
  ListenerLimits limits;
  if (const auto ms = positive(options, "listener-handshake-timeout-ms"))
    limits.handshakeTimeout = std::chrono::milliseconds(std::min<int64_t>(*ms, 3'600'000));
  if (const auto n = positive(options, "listener-max-connections")) limits.maxConnections = size_t(*n);
  if (const auto n = positive(options, "listener-max-quiet-connections")) limits.maxQuiet = size_t(*n);
  return limits;
}

ConnectionCounter::Slot::Slot(std::shared_ptr<ConnectionCounter> counter, uint64_t id) : _counter(std::move(counter)), _id(id) {}

ConnectionCounter::Slot::~Slot() { _counter->give(_id); }

std::unique_ptr<ConnectionCounter::Slot> ConnectionCounter::take(const std::shared_ptr<ConnectionCounter>& counter,
                                                                 const std::shared_ptr<Connection>& connection,
                                                                 std::function<void()> close, const ListenerLimits& limits,
                                                                 Clock::time_point now) {
  std::function<void()> evict;
  uint64_t id = 0;
  {
    std::lock_guard lock(counter->_mutex);
    auto& entries = counter->_entries;
    // Below the quiet cap no count needs to be looked at.
    if (entries.size() >= limits.maxQuiet || entries.size() >= limits.maxConnections) {
      size_t quiet = 0;
      Entry* quietest = nullptr;
      uint64_t quietestId = 0;
      for (auto& [key, e] : entries) {
        const auto c = e.connection.lock();
        const uint64_t bytes = c ? c->upload.load(std::memory_order_relaxed) + c->download.load(std::memory_order_relaxed) : 0;
        if (bytes != e.lastBytes) {
          e.lastBytes = bytes;
          e.lastMoved = now;
        }
        // A client still in its request has carried nothing yet: quiet however young.
        if (bytes != 0 && now - e.lastMoved < kBusy) continue;
        ++quiet;
        if (!quietest || e.lastMoved < quietest->lastMoved || (e.lastMoved == quietest->lastMoved && key < quietestId)) {
          quietest = &e;
          quietestId = key;
        }
      }
      const bool full = entries.size() >= limits.maxConnections;
      if (quietest && (full || quiet >= limits.maxQuiet)) {
        evict = std::move(quietest->close);
        entries.erase(quietestId);
      } else if (full) {
        return nullptr;
      }
    }
    id = ++counter->_next;
    counter->_entries.emplace(id, Entry{connection, std::move(close), 0, now});
  }
  if (evict) evict();
  return std::make_unique<Slot>(counter, id);
}

size_t ConnectionCounter::total() const {
  std::lock_guard lock(_mutex);
  return _entries.size();
}

void ConnectionCounter::give(uint64_t id) {
  std::function<void()> dropped;  // let go outside the lock
  std::lock_guard lock(_mutex);
  if (const auto it = _entries.find(id); it != _entries.end()) {
    dropped = std::move(it->second.close);
    _entries.erase(it);
  }
}

}  // namespace ovplat::core
