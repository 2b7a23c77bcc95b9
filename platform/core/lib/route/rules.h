#pragma once

// Rules and the matcher. Domain rules live in hash tables keyed by the domain or suffix, so a
// lookup costs one probe per label of the host whatever the number of rules; the first rule in
// configuration order that matches wins.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "platform/core/lib/geodata/geodata.h"
#include "platform/core/lib/route/pattern.h"

namespace ovplat::core {

enum class RuleKind {
  domain, domainSuffix, domainKeyword, domainRegex, domainWildcard,
  ipCidr, ipCidr6, srcIpCidr, ipSuffix, srcIpSuffix,
  dstPort, srcPort, inPort, dscp,
  inType, inUser, inName, rematchName, network,
  processName, processNameRegex, processNameWildcard,
  processPath, processPathRegex, processPathWildcard, uid,
  logicAnd, logicOr, logicNot,
  subRule,  // SUB-RULE: its condition, then the first of the named sub-rules that matches
  // GEOIP, SRC-GEOIP, GEOSITE, IP-ASN, SRC-IP-ASN: match through the geodata attached when the
  // configuration is compiled (attachGeodata); before that they match nothing.
  geoIp, srcGeoIp, geoSite, ipAsn, srcIpAsn,
  ruleSet,  // RULE-SET: replaced by its provider's entries before routing; matches nothing itself
  match
};

struct Rule {
  RuleKind kind = RuleKind::match;
  std::string type;     // as written, upper case: "DOMAIN-SUFFIX"
  std::string payload;  // empty for MATCH
  std::string target;   // proxy or group name (SUB-RULE: the sub-rules' name); empty inside a logic rule
  bool noResolve = false;  // IP rules: never resolve a host name to match
  bool src = false;        // IP-CIDR with "src": match the client's address
  // IP-CIDR: the network and prefix length.
  boost::asio::ip::address network;
  unsigned prefix = 0;
  // Port and UID rules: the ranges, both ends included.
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  // IN-TYPE, IN-USER, IN-NAME, REMATCH-NAME: the names, any of which matches.
  std::vector<std::string> names;
  Pattern regex;  // the -REGEX rules
  // The geodata rules: the country or category named (GEOIP, SRC-GEOIP, GEOSITE), or the ASN
  // database with the number (IP-ASN, SRC-IP-ASN).
  std::shared_ptr<const GeoIpCategory> geoIp;
  std::shared_ptr<const DomainSet> geoSite;
  std::shared_ptr<const MmdbFile> asnDatabase;
  uint32_t asn = 0;
  std::vector<Rule> children;  // AND, OR, NOT; SUB-RULE: its one condition
  std::shared_ptr<const std::vector<Rule>> subRules;  // SUB-RULE: the list it names, once linked
  // Once RULE-SET rules are replaced by their entries: the provider an entry comes from (empty
  // for a rule written as it is), and the index of the rule as written, which reports give.
  std::string fromRuleSet;
  std::optional<uint32_t> writtenIndex;

  // Whether the rule reads the client process, its address or the destination's address.
  bool needsProcess() const;
};

// Reads "TYPE,PAYLOAD,TARGET[,option…]" or "MATCH,TARGET"; throws std::invalid_argument.
Rule parseRule(std::string_view text);

// Gives each SUB-RULE in `rules` (and in the lists themselves) the list it names. Throws
// std::invalid_argument on a name with no list or lists that name each other in a ring.
void linkSubRules(std::vector<Rule>& rules, std::map<std::string, std::vector<Rule>>& lists);

// The program behind a connection, from the socket tables of /proc.
struct ProcessInfo {
  std::string name;  // the executable's file name
  std::string path;  // the executable's full path
  std::optional<uint32_t> uid;
};

// What a connection is matched on.
struct MatchInput {
  std::string_view host;  // the name asked for, lower case; empty when the client gave an address
  std::optional<boost::asio::ip::address> ip;  // the destination's address: given, or resolved from the name
  uint16_t port = 0;
  std::optional<boost::asio::ip::address> srcIp;
  uint16_t srcPort = 0;
  uint16_t inPort = 0;             // the local port the client reached
  std::string_view network = "tcp";  // "tcp" or "udp"
  std::string_view inType;         // the inbound kind: "HTTP", "HTTPS", "SOCKS4", "SOCKS5"
  std::string_view inUser;         // the user the client authenticated as
  std::string_view inName;         // the inbound's name: "DEFAULT-MIXED" for the mixed port
  std::string_view rematchName;    // the rematch proxy that sent the connection through the rules again
  std::optional<uint8_t> dscp;     // the packets' DSCP mark, where the inbound sees it
  // Looks the client process up on first use; null when it cannot be found or lookups are off.
  std::function<const ProcessInfo*()> process;
};

class RuleMatcher {
public:
  RuleMatcher() = default;
  // Refers to `rules`, which stay where they are while the matcher is used (a configuration's
  // rules do: their buffer never changes once shared).
  explicit RuleMatcher(const std::vector<Rule>& rules);
  // The index of the first matching rule, none when nothing matches. `wantsIp` is set when a
  // rule before the outcome needed the destination's address and the input had only a name:
  // the caller resolves the name and matches again with the address. An input with a name and
  // an address is such a second match: it goes on from the rule that needed the address, so
  // that the rules before it (no-resolve IP rules among them) never see the resolved address.
  std::optional<size_t> match(const MatchInput& input, bool* wantsIp = nullptr) const;

private:
  // The first matching rule at `from` or later; `askedAt` gets the first rule evaluated that
  // needed the address.
  std::optional<size_t> matchFrom(const MatchInput& input, uint32_t from, std::optional<uint32_t>& askedAt) const;

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Table = std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>>;
  Table _exact;
  Table _suffix;
  std::vector<std::pair<std::string, uint32_t>> _keywords;
  const std::vector<Rule>* _rules = nullptr;
  std::vector<uint32_t> _others;  // the indexes of the non-domain rules, in order
};

bool matchesRule(const Rule& rule, const MatchInput& input, bool* wantsIp = nullptr);
// The rule whose target a matching rule sends the connection to: the rule itself, or for a
// SUB-RULE the first rule of its list that matches (followed down nested SUB-RULEs).
const Rule& ruleTaken(const Rule& rule, const MatchInput& input);
bool inCidr(const boost::asio::ip::address& ip, const boost::asio::ip::address& network, unsigned prefix);
// Whether the last `bits` bits of `ip` equal those of `suffix`.
bool inSuffix(const boost::asio::ip::address& ip, const boost::asio::ip::address& suffix, unsigned bits);
// "*" matches any run of characters, "?" any one.
bool wildcardMatch(std::string_view pattern, std::string_view text);

}  // namespace ovplat::core
