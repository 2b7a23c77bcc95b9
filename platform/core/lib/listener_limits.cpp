#include "platform/core/lib/listener_limits.h"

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
  if (const auto n = positive(options, "listener-max-connections-per-source")) limits.maxPerSource = size_t(*n);
  return limits;
}

ConnectionCounter::Slot::Slot(std::shared_ptr<ConnectionCounter> counter, std::string source)
    : _counter(std::move(counter)), _source(std::move(source)) {}

ConnectionCounter::Slot::~Slot() { _counter->give(_source); }

std::unique_ptr<ConnectionCounter::Slot> ConnectionCounter::take(const std::shared_ptr<ConnectionCounter>& counter,
                                                                 const std::string& source, const ListenerLimits& limits) {
  {
    std::lock_guard lock(counter->_mutex);
    if (counter->_total >= limits.maxConnections) return nullptr;
    size_t& mine = counter->_bySource[source];
    if (mine >= limits.maxPerSource) return nullptr;
    ++mine;
    ++counter->_total;
  }
  return std::make_unique<Slot>(counter, source);
}

size_t ConnectionCounter::total() const {
  std::lock_guard lock(_mutex);
  return _total;
}

void ConnectionCounter::give(const std::string& source) {
  std::lock_guard lock(_mutex);
  --_total;
  const auto it = _bySource.find(source);
  if (it != _bySource.end() && --it->second == 0) _bySource.erase(it);
}

}  // namespace ovplat::core
