/*
 * Turns networks into inclusive first-to-last address ranges, IPv4 as 32-bit numbers and IPv6 as
 * pairs of 64-bit halves. The add() calls only append; seal() then sorts and merges, and
 * contains() relies on that order for its binary search, so a lookup before seal() can miss.
 * IPv4-mapped IPv6 addresses go to the IPv4 ranges both when added and when looked up.
 */
#include "platform/core/lib/geodata/geo_sets.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>

namespace ovplat::core {

namespace {

using V6 = std::pair<uint64_t, uint64_t>;

// Reads 16 big-endian bytes as two numbers, so comparing the pairs orders addresses as their bytes
// do.
V6 v6Of(const unsigned char* b) {
  uint64_t hi = 0, lo = 0;
  for (int i = 0; i < 8; ++i) hi = hi << 8 | b[i];
  for (int i = 8; i < 16; ++i) lo = lo << 8 | b[i];
  return {hi, lo};
}

template <typename T>
void mergeSorted(std::vector<std::pair<T, T>>& ranges, auto next) {
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<T, T>> merged;
  for (const auto& r : ranges) {
    // Adjacent ranges join too: the last value's successor is the next range's first.
    if (!merged.empty() && (r.first <= merged.back().second || (merged.back().second != std::numeric_limits<T>::max() && r.first == next(merged.back().second)))) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  merged.shrink_to_fit();
  ranges = std::move(merged);
}

}  // namespace

// An `ip` of any size other than 4 or 16 bytes adds nothing.
void IpRanges::add(std::string_view ip, unsigned prefix) {
  const auto* b = reinterpret_cast<const unsigned char*>(ip.data());
  if (ip.size() == 4) {
    const uint32_t a = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    const uint32_t host = prefix >= 32 ? 0 : prefix == 0 ? ~uint32_t(0) : ~uint32_t(0) >> prefix;
    _v4.emplace_back(a & ~host, a | host);
  } else if (ip.size() == 16) {
    // An IPv4-mapped network is stored as IPv4, where lookups of mapped addresses go.
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (prefix >= 96 && std::equal(b, b + 12, mapped)) return add(ip.substr(12), prefix - 96);
    const V6 a = v6Of(b);
    // The prefix is spread over both halves. For /32 the low 32 bits of the high half and the
    // whole low half are host bits; for /96 only the low 32 bits of the low half are.
    const uint64_t hiHost = prefix >= 64 ? 0 : prefix == 0 ? ~uint64_t(0) : ~uint64_t(0) >> prefix;
    const uint64_t loHost = prefix >= 128 ? 0 : prefix <= 64 ? ~uint64_t(0) : ~uint64_t(0) >> (prefix - 64);
    _v6.push_back({{a.first & ~hiHost, a.second & ~loHost}, {a.first | hiHost, a.second | loHost}});
  }
}

void IpRanges::add(const boost::asio::ip::address& network, unsigned prefix) {
  if (network.is_v4()) {
    const auto b = network.to_v4().to_bytes();
    add(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), prefix);
  } else {
    const auto b = network.to_v6().to_bytes();
    add(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), prefix);
  }
}

void IpRanges::seal() {
  mergeSorted(_v4, [](uint32_t v) { return v + 1; });
  mergeSorted(_v6, [](V6 v) { return v.second == ~uint64_t(0) ? V6{v.first + 1, 0} : V6{v.first, v.second + 1}; });
}

bool IpRanges::contains(const boost::asio::ip::address& ip) const {
  auto find = [](const auto& ranges, const auto& value) {
    // The last range starting at or before the value.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), value,
                               [](const auto& v, const auto& r) { return v < r.first; });
    // Checking this one range is enough, because sealed ranges do not overlap. When the search
    // stops at the beginning, every range starts after the value.
    return it != ranges.begin() && value <= std::prev(it)->second;
  };
  if (ip.is_v4()) return find(_v4, ip.to_v4().to_uint());
  const auto v6 = ip.to_v6();
  if (v6.is_v4_mapped()) return find(_v4, boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_uint());
  const auto b = v6.to_bytes();
  return find(_v6, v6Of(b.data()));
}

// Built and sealed on the first call, then shared by all callers for the rest of the program.
const IpRanges& privateRanges() {
  static const IpRanges ranges = [] {
    IpRanges r;
    for (const char* cidr : {"0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16",
                             "172.16.0.0/12", "192.0.0.0/24", "192.0.2.0/24", "192.88.99.0/24", "192.168.0.0/16",
                             "198.18.0.0/15", "198.51.100.0/24", "203.0.113.0/24", "224.0.0.0/3", "::/127",
                             "fc00::/7", "fe80::/10", "ff00::/8", "2001:db8::/32", "64:ff9b::/96", "100::/64"}) {
      const std::string_view text(cidr);
      const size_t slash = text.find('/');
      r.add(boost::asio::ip::make_address(std::string(text.substr(0, slash))), unsigned(std::stoul(std::string(text.substr(slash + 1)))));
    }
    r.seal();
    return r;
  }();
  return ranges;
}

}  // namespace ovplat::core
