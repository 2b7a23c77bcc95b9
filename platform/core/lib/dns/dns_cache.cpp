/*
 * Keeps DNS answers by name and record type, evicting by LRU or, when configured, by ARC. _values
 * holds the answers, the lists hold keys with the oldest in front, and _places ties each key to
 * its list node, so all three must change together. LRU uses only _t1; ARC keeps new keys in _t1,
 * reused ones in _t2, and evicted keys without their answers as ghosts in _b1 and _b2. Nothing
 * here locks, so callers must serialise access.
 */
#include "platform/core/lib/dns/dns_cache.h"

#include <algorithm>

namespace ovplat::core {

std::string DnsCache::keyOf(const std::string& name, uint16_t type) {
  std::string key = name;
  key += '\0';
  key += char(type >> 8);
  key += char(type & 0xff);
  return key;
}

void DnsCache::configure(const std::string& algorithm, size_t maxSize) {
  _arc = algorithm == "arc";
  _max = maxSize;
  clear();
}

void DnsCache::clear() {
  _t1.clear();
  _t2.clear();
  _b1.clear();
  _b2.clear();
  _places.clear();
  _values.clear();
  _target = 0;
}

std::list<std::string>& DnsCache::listOf(List l) {
  switch (l) {
    case List::t1: return _t1;
    case List::t2: return _t2;
    case List::b1: return _b1;
    case List::b2: return _b2;
  }
  return _t1;
}

void DnsCache::moveTo(Place& place, List to) {
  std::list<std::string>& into = listOf(to);
  // Splicing relinks the node without copying the key, and also works when both lists are the
  // same: the entry just becomes the newest.
  into.splice(into.end(), listOf(place.list), place.at);
  place.list = to;
  place.at = std::prev(into.end());
}

void DnsCache::dropOldest(List l) {
  std::list<std::string>& from = listOf(l);
  if (from.empty()) return;
  // Copied because erase() destroys the list node that front() refers to.
  const std::string key = from.front();
  erase(key);
}

void DnsCache::erase(const std::string& key) {
  const auto it = _places.find(key);
  if (it == _places.end()) return;
  listOf(it->second.list).erase(it->second.at);
  _places.erase(it);
  _values.erase(key);
}

void DnsCache::replace(bool inB2) {
  // A resident entry leaves its value and becomes a ghost of the list it came from.
  const bool fromT1 = !_t1.empty() && (_t1.size() > _target || (inB2 && _t1.size() == _target));
  std::list<std::string>& from = fromT1 || _t2.empty() ? _t1 : _t2;
  if (from.empty()) return;
  const std::string key = from.front();
  _values.erase(key);
  moveTo(_places[key], &from == &_t1 ? List::b1 : List::b2);
}

std::optional<DnsCache::Entry> DnsCache::get(const std::string& name, uint16_t type, Clock::time_point now) {
  const std::string key = keyOf(name, type);
  const auto value = _values.find(key);
  if (value == _values.end()) return std::nullopt;
  // Expiry is noticed only on lookup; an expired key is forgotten entirely and leaves no ghost.
  if (value->second.expires <= now) {
    erase(key);
    return std::nullopt;
  }
  Place& place = _places[key];
  moveTo(place, _arc ? List::t2 : List::t1);
  return value->second;
}

void DnsCache::put(const std::string& name, uint16_t type, Entry entry) {
  if (_max == 0) return;
  const std::string key = keyOf(name, type);
  const auto known = _places.find(key);
  if (!_arc) {
    if (known != _places.end()) {
      moveTo(known->second, List::t1);
    } else {
      if (_values.size() >= _max) dropOldest(List::t1);
      _t1.push_back(key);
      _places[key] = Place{List::t1, std::prev(_t1.end())};
    }
    _values[key] = std::move(entry);
    return;
  }
  if (known != _places.end() && (known->second.list == List::t1 || known->second.list == List::t2)) {
    moveTo(known->second, List::t2);
    _values[key] = std::move(entry);
    return;
  }
  if (known != _places.end()) {
    // A ghost: the list it was pushed out of wanted more room.
    const bool inB1 = known->second.list == List::b1;
    // _target is the size wanted for _t1. With 2 keys in _b1 and 6 in _b2, a _b1 hit raises it by
    // 3, at most to _max.
    if (inB1) _target = std::min(_max, _target + std::max<size_t>(_b2.size() / std::max<size_t>(_b1.size(), 1), 1));
    else _target -= std::min(_target, std::max<size_t>(_b1.size() / std::max<size_t>(_b2.size(), 1), 1));
    if (_values.size() >= _max) replace(!inB1);
    moveTo(known->second, List::t2);
    _values[key] = std::move(entry);
    return;
  }
  const size_t l1 = _t1.size() + _b1.size();
  if (l1 >= _max) {
    if (_t1.size() < _max) {
      dropOldest(List::b1);
      replace(false);
    } else {
      // _t1 alone fills the cache, so its oldest key goes without becoming a ghost.
      dropOldest(List::t1);
    }
  } else if (l1 + _t2.size() + _b2.size() >= _max) {
    // Residents and ghosts together stay within twice _max: with _max 100, the 201st key first
    // pushes out the oldest _b2 ghost.
    if (l1 + _t2.size() + _b2.size() >= 2 * _max) dropOldest(List::b2);
    if (_values.size() >= _max) replace(false);
  }
  _t1.push_back(key);
  _places[key] = Place{List::t1, std::prev(_t1.end())};
  _values[key] = std::move(entry);
}

}  // namespace ovplat::core
