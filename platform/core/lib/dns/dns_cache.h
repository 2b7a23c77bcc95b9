#pragma once

// The resolver's answers kept until their TTL ends, at most "cache-max-size" of them. When full,
// "cache-algorithm" says which goes: "lru" the one used longest ago; "arc" (adaptive replacement)
// keeps names asked more than once apart from those asked once and shifts room between the two
// by what was lately pushed out of each, so that one pass over many new names does not push out
// the names asked again and again.

#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ovplat::core {

class DnsCache {
public:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    std::vector<boost::asio::ip::address> addresses;
    Clock::time_point expires;
  };

  // "lru" or "arc"; a size of 0 keeps nothing. Empties the cache.
  void configure(const std::string& algorithm, size_t maxSize);
  void clear();
  // The entry while it has not expired (counted as a use); an expired one is dropped.
  std::optional<Entry> get(const std::string& name, uint16_t type, Clock::time_point now = Clock::now());
  void put(const std::string& name, uint16_t type, Entry entry);
  size_t size() const { return _values.size(); }

private:
  enum class List : uint8_t { t1, t2, b1, b2 };  // lru uses t1 alone; b1, b2 hold keys without values
  struct Place {
    List list;
    std::list<std::string>::iterator at;
  };
  static std::string keyOf(const std::string& name, uint16_t type);
  std::list<std::string>& listOf(List l);
  void moveTo(Place& place, List to);  // to the most recent end of `to`
  void dropOldest(List l);                                     // forgets the key entirely
  void replace(bool inB2);                                     // arc: one resident entry to its ghost list
  void erase(const std::string& key);

  bool _arc = false;
  size_t _max = 4096;
  size_t _target = 0;  // arc: the room wanted for names asked once
  std::list<std::string> _t1, _t2, _b1, _b2;  // the oldest first
  std::unordered_map<std::string, Place> _places;
  std::unordered_map<std::string, Entry> _values;  // the resident ones (t1 and t2)
};

}  // namespace ovplat::core
