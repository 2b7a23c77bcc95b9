/*
 * Parses rule lines and finds the first rule, in configuration order, that matches a connection.
 * parseRule validates a line and fills in the fields its kind needs; RuleMatcher then sorts the
 * rules into an exact table, a suffix table, a keyword list and a list of the remaining kinds,
 * storing with each its position in the configuration. match searches these one after another and
 * keeps the lowest position found. Domain payloads are lowered while parsing because MatchInput
 * carries its host in lower case and match compares bytes.
 */
#include "platform/core/lib/rules.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace ovplat::core {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, so bytes are taken as unsigned char.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads prefix lengths as well as ports. The whole text has to be digits: an empty string, "80x"
// and "-1" all throw, and so does a number too large for `unsigned`.
uint16_t parsePort(std::string_view s) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || value > 65535)
    throw std::invalid_argument("bad port \"" + std::string(s) + "\"");
  return uint16_t(value);
}

}  // namespace

bool inCidr(const boost::asio::ip::address& ip, const boost::asio::ip::address& network, unsigned prefix) {
  boost::asio::ip::address a = ip;
  if (a.is_v6() && a.to_v6().is_v4_mapped() && network.is_v4()) a = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6());
  if (a.is_v4() != network.is_v4()) return false;
  if (a.is_v4()) {
    // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. Prefix 24
    // shifts by 8 and gives 0xffffff00.
    const uint32_t mask = prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix);
    return (a.to_v4().to_uint() & mask) == (network.to_v4().to_uint() & mask);
  }
  const auto x = a.to_v6().to_bytes(), y = network.to_v6().to_bytes();
  unsigned bits = prefix;
  // Compares byte by byte until the prefix is used up: a /20 checks two bytes under 0xff, then the
  // high four bits of the third under 0xf0.
  for (size_t i = 0; i < 16 && bits > 0; ++i, bits = bits >= 8 ? bits - 8 : 0) {
    const uint8_t mask = bits >= 8 ? 0xff : uint8_t(0xff << (8 - bits));
    if ((x[i] & mask) != (y[i] & mask)) return false;
  }
  return true;
}

Rule parseRule(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // An empty field is kept as an empty part, so the checks below can refuse "DOMAIN,,Proxy".
    // Parts after the third are ignored.
    parts.push_back(trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  Rule rule;
  rule.type = std::string(parts[0]);
  if (rule.type == "MATCH") {
    if (parts.size() < 2 || parts[1].empty()) throw std::invalid_argument("MATCH needs a target");
    rule.target = std::string(parts[1]);
    // The kind is already RuleKind::match by default, and the payload stays empty.
    return rule;
  }
  if (parts.size() < 3 || parts[1].empty() || parts[2].empty())
    throw std::invalid_argument("expected TYPE,PAYLOAD,TARGET");
  rule.payload = std::string(parts[1]);
  rule.target = std::string(parts[2]);
  const std::string& t = rule.type;
  if (t == "DOMAIN") {
    rule.kind = RuleKind::domain;
    rule.payload = lower(rule.payload);
  } else if (t == "DOMAIN-SUFFIX") {
    rule.kind = RuleKind::domainSuffix;
    rule.payload = lower(rule.payload);
  } else if (t == "DOMAIN-KEYWORD") {
    rule.kind = RuleKind::domainKeyword;
    rule.payload = lower(rule.payload);
  } else if (t == "IP-CIDR" || t == "IP-CIDR6") {
    // The address as written decides the family and the largest prefix; the two type names are
    // otherwise read alike.
    rule.kind = t == "IP-CIDR" ? RuleKind::ipCidr : RuleKind::ipCidr6;
    const size_t slash = rule.payload.find('/');
    boost::system::error_code ec;
    rule.network = boost::asio::ip::make_address(rule.payload.substr(0, slash), ec);
    if (ec) throw std::invalid_argument("bad address in \"" + rule.payload + "\"");
    const unsigned max = rule.network.is_v4() ? 32 : 128;
    // No slash means a single host: 32 bits for IPv4, 128 for IPv6.
    rule.prefix = slash == std::string::npos ? max : parsePort(std::string_view(rule.payload).substr(slash + 1));
    if (rule.prefix > max) throw std::invalid_argument("bad prefix length in \"" + rule.payload + "\"");
  } else if (t == "DST-PORT") {
    rule.kind = RuleKind::dstPort;
    const std::string_view p = rule.payload;
    const size_t dash = p.find('-');
    rule.portLow = parsePort(p.substr(0, dash));
    // A single port becomes a range of one: "443" gives 443 to 443, "1000-2000" gives both ends,
    // which are inclusive.
    rule.portHigh = dash == std::string_view::npos ? rule.portLow : parsePort(p.substr(dash + 1));
    if (rule.portHigh < rule.portLow) throw std::invalid_argument("bad port range \"" + rule.payload + "\"");
  } else if (t == "GEOIP") {
    rule.kind = RuleKind::geoip;
  } else if (t == "GEOSITE") {
    rule.kind = RuleKind::geosite;
  } else {
    throw std::invalid_argument("rule type \"" + t + "\" is not supported yet");
  }
  return rule;
}

// Walks the rules in order. try_emplace keeps the first index when a domain repeats, and the two
// lists end up in rising index order, which match relies on to stop early.
RuleMatcher::RuleMatcher(const std::vector<Rule>& rules) {
  for (uint32_t i = 0; i < rules.size(); ++i) {
    const Rule& r = rules[i];
    switch (r.kind) {
      case RuleKind::domain: _exact.try_emplace(r.payload, i); break;
      case RuleKind::domainSuffix: _suffix.try_emplace(r.payload, i); break;
      case RuleKind::domainKeyword: _keywords.emplace_back(r.payload, i); break;
      default: _others.emplace_back(i, r); break;
    }
  }
}

std::optional<size_t> RuleMatcher::match(const MatchInput& in) const {
  uint32_t best = UINT32_MAX;
  // A host given as an address skips the domain rules.
  if (!in.ip && !in.host.empty()) {
    if (auto it = _exact.find(in.host); it != _exact.end()) best = it->second;
    // The host itself, then each parent domain: "a.b.c", "b.c", "c".
    std::string_view rest = in.host;
    while (!rest.empty()) {
      // Parents are still probed after a hit because a shorter suffix may come earlier in the
      // configuration: with "b.c" as rule 5 and "c" as rule 2, the host "a.b.c" gets 2.
      if (auto it = _suffix.find(rest); it != _suffix.end()) best = std::min(best, it->second);
      const size_t dot = rest.find('.');
      if (dot == std::string_view::npos) break;
      rest.remove_prefix(dot + 1);
    }
    for (const auto& [keyword, index] : _keywords) {
      if (index >= best) break;
      if (in.host.find(keyword) != std::string_view::npos) best = index;
    }
  }
  for (const auto& [index, r] : _others) {
    // Only a rule ahead of the best domain hit can still win. If a suffix rule at 4 matched and a
    // DST-PORT rule at 1 also fits, the result is 1; a port rule at 6 is not tried.
    if (index >= best) break;
    bool hit = false;
    switch (r.kind) {
      case RuleKind::ipCidr:
      case RuleKind::ipCidr6: hit = in.ip && inCidr(*in.ip, r.network, r.prefix); break;
      case RuleKind::dstPort: hit = in.port >= r.portLow && in.port <= r.portHigh; break;
      case RuleKind::match: hit = true; break;
      default: break;  // geodata is not loaded: GEOIP and GEOSITE never match
    }
    if (hit) {
      best = index;
      break;
    }
  }
  if (best == UINT32_MAX) return std::nullopt;
  return best;
}

}  // namespace ovplat::core
