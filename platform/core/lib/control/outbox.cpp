/*
 * Queues framed calls for a single writer and limits what waits by merging, replacing or leaving
 * out events. An entry is addressed by a sequence number that survives pops: the number minus
 * _first is its index in _queue, so a replaced entry is emptied in place instead of erased, which
 * would shift the rest. front lends out the head frame and popFront removes it; between the two,
 * waiting keeps later events from replacing it. push, drop and popFront must keep _bytes,
 * _waitingEvents and _live in step.
 */
#include "platform/core/lib/control/outbox.h"

#include <unordered_map>

namespace ovplat::core {

namespace {

std::string messageFrame(Json event) {
  const Json call = {{"method", "message"}, {"arguments", std::move(event)}};
  // The replace handler turns invalid UTF-8 into a substitute character, where a plain dump would
  // throw.
  return framed(call.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

std::string framed(std::string_view body) {
  const uint32_t n = uint32_t(body.size());
  std::string frame;
  frame.reserve(4 + body.size());
  // A body of 300 bytes starts with 2c 01 00 00; the length does not count these four bytes.
  frame = {char(n & 0xff), char(n >> 8 & 0xff), char(n >> 16 & 0xff), char(n >> 24 & 0xff)};
  frame += body;
  return frame;
}

void Outbox::reply(std::string frame) { push(std::move(frame), Kind::reply); }

void Outbox::event(Json event) {
  const std::string type = event.value("type", "");
  if (type == "requestTraffic") {
    auto it = event.find("data");
    if (it != event.end() && it->is_array()) {
      pushTraffic(std::move(*it));
      return;
    }
  }
  if (type == "routeChanged") {
    if (waiting(_routes)) drop(*_routes);
    _routes = push(messageFrame(std::move(event)), Kind::event);
    return;
  }
  if (type == "delay") {
    const Json& data = event.value("data", Json::object());
    std::string key = data.value("name", "") + '\n' + data.value("url", "");
    const auto it = _delays.find(key);
    // _delays may still name an entry already sent; its number is below _first, so waiting refuses
    // it.
    if (it != _delays.end() && waiting(it->second)) drop(it->second);
    const Seq seq = push(messageFrame(std::move(event)), Kind::event);
    _delays.insert_or_assign(std::move(key), seq);
    return;
  }
  // The state events (a geodata update's progress and the like) are rare and the program keeps
  // them: only the streams are left out.
  const bool stream = type == "log" || type == "dns";
  // The limit is compared before the frame is added, so the waiting bytes can pass it by one
  // frame.
  if ((stream || type == "request") && _waitingEvents >= (stream ? _streamBytes : _eventBytes)) {
    ++(type == "log" ? _dropped.log : type == "dns" ? _dropped.dns : _dropped.other);
    if (type == "request") _untold.insert(event.value("data", Json::object()).value("id", ""));
    return;
  }
  push(messageFrame(std::move(event)), Kind::event);
}

void Outbox::pushTraffic(Json items) {
  if (!_untold.empty()) {
    Json told = Json::array();
    for (auto& item : items) {
      const auto it = _untold.find(item.value("id", ""));
      if (it == _untold.end()) {
        told.push_back(std::move(item));
      } else if (item.value("closed", false)) {
        // The closing record is the connection's last, so forgetting the id here keeps _untold
        // from growing.
        _untold.erase(it);
        ++_dropped.other;
      }
    }
    items = std::move(told);
    if (items.empty()) return;
  }
  if (waiting(_traffic)) {
    // Totals: a later item of a connection stands for the earlier one. No connection is counted
    // after its close, so a closed item is never replaced.
    std::unordered_map<std::string, size_t> byId;
    for (size_t i = 0; i < _trafficItems.size(); ++i) byId.emplace(_trafficItems[i].value("id", ""), i);
    for (auto& item : items) {
      const auto it = byId.find(item.value("id", ""));
      if (it == byId.end()) _trafficItems.push_back(std::move(item));
      else if (!_trafficItems[it->second].value("closed", false)) _trafficItems[it->second] = std::move(item);
    }
    drop(*_traffic);
  } else {
    _trafficItems = std::move(items);
  }
  // The items are copied into the frame, and _trafficItems stays behind for the next merge.
  _traffic = push(messageFrame({{"type", "requestTraffic"}, {"data", _trafficItems}}), Kind::event);
}

Outbox::Seq Outbox::push(std::string frame, Kind kind) {
  _bytes += frame.size();
  if (kind != Kind::reply) _waitingEvents += frame.size();
  ++_live;
  _queue.push_back({std::move(frame), kind});
  return _first + _queue.size() - 1;
}

Outbox::Entry* Outbox::at(Seq seq) { return &_queue[size_t(seq - _first)]; }

// Takes the bytes off _waitingEvents without looking at the kind, so it is for events alone. The
// empty frame marks the entry as replaced, and the swap frees its memory at once.
void Outbox::drop(Seq seq) {
  Entry& e = *at(seq);
  _bytes -= e.frame.size();
  _waitingEvents -= e.frame.size();
  --_live;
  std::string().swap(e.frame);
}

const std::string* Outbox::front() {
  if (!_writing) {
    // Replaced entries ahead are passed over.
    while (!_queue.empty() && _queue.front().frame.empty()) {
      _queue.pop_front();
      ++_first;
    }
    if (_queue.empty()) return nullptr;
    _writing = true;
    // From here the frame goes out as it is: later events wait behind it.
    if (_traffic == _first) {
      _traffic.reset();
      _trafficItems = Json::array();
    }
    if (_routes == _first) _routes.reset();
  }
  return &_queue.front().frame;
}

void Outbox::popFront() {
  if (!_writing) return;
  Entry& e = _queue.front();
  _bytes -= e.frame.size();
  if (e.kind != Kind::reply) _waitingEvents -= e.frame.size();
  --_live;
  _queue.pop_front();
  ++_first;
  _writing = false;
  // Until this point the map also holds numbers of delays already sent; with nothing live, none of
  // them matters.
  if (_live == 0) _delays.clear();
}

void Outbox::clear() {
  // Moving _first past the old entries keeps their numbers from matching new ones.
  _first += _queue.size();
  _queue.clear();
  _writing = false;
  _live = _bytes = _waitingEvents = 0;
  _traffic.reset();
  _trafficItems = Json::array();
  _routes.reset();
  _delays.clear();
  _untold.clear();
}

}  // namespace ovplat::core
