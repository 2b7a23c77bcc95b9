#pragma once

// The frames the core has for the program, in the order they go out. A reader that stops
// reading must not make the core grow without end, nor lose what the program keeps:
// - replies to calls always wait their turn, whatever their number;
// - a "requestTraffic" event joins the one still waiting (its counts are totals: the newest of
//   each connection is kept, and a closed one's final record), which moves behind the events
//   queued since, so a connection's "request" still comes before its counts;
// - a "routeChanged" event replaces the one waiting (each is the whole route state), a "delay"
//   event the one waiting for the same name and URL;
// - "log" and "dns" events are left out once the waiting events hold kStreamBytes, and any
//   "request" event once they hold kEventBytes; each one left out is counted. Other events
//   (rare state changes such as a geodata update's) always wait their turn. The counts of a
//   connection whose "request" was left out are left out with it: the program never knew it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/core/lib/control/methods.h"

namespace ovplat::core {

// `body` behind its four length bytes (little-endian).
std::string framed(std::string_view body);

class Outbox final {
public:
  static constexpr size_t kStreamBytes = 256u * 1024;
  static constexpr size_t kEventBytes = 1024u * 1024;

  struct Dropped {
    uint64_t log = 0, dns = 0, other = 0;
    uint64_t total() const { return log + dns + other; }
    bool operator==(const Dropped&) const = default;
  };

  explicit Outbox(size_t streamBytes = kStreamBytes, size_t eventBytes = kEventBytes)
      : _streamBytes(streamBytes), _eventBytes(eventBytes) {}
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // A framed reply (or any frame that must arrive).
  void reply(std::string frame);
  // An event: the arguments of a "message" call, {"type", "data"}.
  void event(Json event);

  // The frame to write next, held as it is until popFront; none when nothing waits.
  const std::string* front();
  void popFront();
  bool empty() const { return _live == 0; }
  void clear();

  // The bytes waiting, the frame being written included.
  size_t bytes() const { return _bytes; }
  // The events left out since the last takeDropped, which starts the count again.
  Dropped takeDropped() { return std::exchange(_dropped, {}); }

private:
  enum class Kind { reply, event };
  struct Entry {
    std::string frame;  // empty once replaced by a later entry
    Kind kind = Kind::reply;
  };
  using Seq = uint64_t;  // an entry's place since the first, kept across pops

  Seq push(std::string frame, Kind kind);
  void drop(Seq seq);  // a waiting entry replaced by a later one
  Entry* at(Seq seq);
  void pushTraffic(Json items);
  // Whether `seq` still waits and can change: not yet handed out by front.
  bool waiting(std::optional<Seq> seq) const {
    return seq && *seq >= _first + (_writing ? 1 : 0) && *seq < _first + _queue.size();
  }

  size_t _streamBytes, _eventBytes;
  std::deque<Entry> _queue;
  Seq _first = 0;             // the place of _queue.front()
  bool _writing = false;      // _queue.front() was handed out
  size_t _live = 0;           // entries not replaced
  size_t _bytes = 0;          // their frames' bytes
  size_t _waitingEvents = 0;  // the bytes of the events among them
  Dropped _dropped;
  // The waiting "requestTraffic" event with its items by connection id (their order kept).
  std::optional<Seq> _traffic;
  Json _trafficItems = Json::array();
  std::optional<Seq> _routes;
  std::map<std::string, Seq> _delays;  // by name and URL
  std::unordered_set<std::string> _untold;  // open connections whose "request" was left out
};

}  // namespace ovplat::core
