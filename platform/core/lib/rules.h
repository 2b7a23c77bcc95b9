#pragma once

// Rules and the matcher. Domain rules live in hash tables keyed by the domain or suffix, so a
// lookup costs one probe per label of the host whatever the number of rules; the first rule in
// configuration order that matches wins.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace ovplat::core {

enum class RuleKind { domain, domainSuffix, domainKeyword, ipCidr, ipCidr6, dstPort, geoip, geosite, match };

struct Rule {
  RuleKind kind = RuleKind::match;
  std::string type;     // as written: "DOMAIN-SUFFIX"
  std::string payload;  // empty for MATCH
  std::string target;   // proxy or group name
  // IP-CIDR: the network, prefix length; DST-PORT: the range.
  boost::asio::ip::address network;
  unsigned prefix = 0;
  uint16_t portLow = 0, portHigh = 0;
};

// Reads "TYPE,PAYLOAD,TARGET[,option]" or "MATCH,TARGET"; throws std::invalid_argument.
Rule parseRule(std::string_view text);

// What a connection is matched on: the host as asked (a name or an address literal).
struct MatchInput {
  std::string_view host;  // lower case
  std::optional<boost::asio::ip::address> ip;
  uint16_t port = 0;
};

class RuleMatcher {
public:
  RuleMatcher() = default;
  explicit RuleMatcher(const std::vector<Rule>& rules);
  // The index of the first matching rule, none when nothing matches.
  std::optional<size_t> match(const MatchInput& input) const;

private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Table = std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>>;
  Table _exact;
  Table _suffix;
  std::vector<std::pair<std::string, uint32_t>> _keywords;
  std::vector<std::pair<uint32_t, Rule>> _others;  // non-domain rules with their index, in order
};

bool inCidr(const boost::asio::ip::address& ip, const boost::asio::ip::address& network, unsigned prefix);

}  // namespace ovplat::core
