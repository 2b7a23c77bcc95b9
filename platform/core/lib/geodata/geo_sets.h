#pragma once

// The compiled forms of geodata categories. IpRanges: a category's networks as sorted, merged
// ranges, found by binary search. DomainSet: a category's domain entries, full names and root
// domains in hash sets (one probe per label of the name), keywords and regexes beside them.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "platform/core/lib/geodata/dat_file.h"
#include "platform/core/lib/pattern.h"

namespace ovplat::core {

class IpRanges {
public:
  // `ip` in network order, 4 or 16 bytes.
  void add(std::string_view ip, unsigned prefix);
  void add(const boost::asio::ip::address& network, unsigned prefix);
  // Sorts and merges; call once after the last add.
  void seal();
  // An IPv4-mapped IPv6 address is taken as its IPv4 address.
  bool contains(const boost::asio::ip::address& ip) const;
  size_t size() const { return _v4.size() + _v6.size(); }
  size_t bytes() const { return _v4.capacity() * sizeof(_v4[0]) + _v6.capacity() * sizeof(_v6[0]); }

private:
  using V6 = std::pair<uint64_t, uint64_t>;  // high, low
  std::vector<std::pair<uint32_t, uint32_t>> _v4;  // first, last
  std::vector<std::pair<V6, V6>> _v6;
};

// The networks of the built-in "private" (also "lan") category: loopback, private, link-local,
// shared, documentation, multicast and reserved ranges of both families.
const IpRanges& privateRanges();

class DomainSet {
public:
  // `attributes`: only entries carrying every one are taken (keys compared in lower case).
  // Throws GeoDataError on a regex entry that does not compile.
  void add(const DatGeoSite& site, const std::vector<std::string>& attributes = {});
  // `host` in lower case without a trailing dot.
  bool contains(std::string_view host) const;
  size_t size() const { return _full.size() + _roots.size() + _keywords.size() + _regexes.size(); }

private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Names = std::unordered_set<std::string, Hash, std::equal_to<>>;
  Names _full;
  Names _roots;
  std::vector<std::string> _keywords;
  std::vector<Pattern> _regexes;
  std::vector<std::string> _regexTexts;  // the expressions of _regexes
};

}  // namespace ovplat::core
