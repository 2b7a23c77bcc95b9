#pragma once

// The compiled forms of geodata categories. IpRanges: a category's networks as sorted, merged
// ranges, found by binary search. DomainSet: one domain category of the index that holds all
// categories of a load (site_index.h).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "platform/core/lib/geodata/dat_file.h"
#include "platform/core/lib/geodata/site_index.h"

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

// One category of a SiteIndex.
class DomainSet {
public:
  DomainSet(std::shared_ptr<const SiteIndex> index, uint32_t id) : _index(std::move(index)), _id(id) {}
  // `host` in lower case without a trailing dot.
  bool contains(std::string_view host) const { return _index->contains(host, _id); }
  size_t size() const { return _index->entries(_id); }

private:
  std::shared_ptr<const SiteIndex> _index;
  uint32_t _id;
};

}  // namespace ovplat::core
