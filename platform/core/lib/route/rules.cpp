/*
 * Turns routing rule lines into Rule objects and finds the first one that fits a connection.
 * parseRule splits a line, and compile fills in the kind and the parsed form of the payload that
 * matching uses. Once the lines are parsed, linkSubRules must connect SUB-RULE rules to their
 * lists; until then they match nothing. RuleMatcher looks up exact names and suffixes in maps,
 * scans keywords, and hands the other rules to matchesRule in order. A rule that lacks a
 * destination address reports it through wantsIp, and the caller can call match again with the
 * address filled in.
 */
#include "platform/core/lib/route/rules.h"
#include "platform/core/lib/ascii_text.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace ovplat::core {

namespace {

// The result has at least one part, even for an empty text, so callers can use parts[0] unchecked.
// Empty fields keep their place: "a,,b" gives three parts. The parts are views into `text`.
std::vector<std::string_view> splitTrimmed(std::string_view text, char by) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(by, start);
    parts.push_back(trimBlanks(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

uint32_t parseNumber(std::string_view s, uint32_t max) {
  s = trimBlanks(s);
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text has to be a number: from_chars takes no sign here, stops at the first character
  // that is no digit and reports a value beyond 32 bits.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value > max)
    throw std::invalid_argument("bad number \"" + std::string(s) + "\"");
  return value;
}

// "80", "8000-9000", several joined by "/".
std::vector<std::pair<uint32_t, uint32_t>> parseRanges(std::string_view text, uint32_t max) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const std::string_view part : splitTrimmed(text, '/')) {
    if (part.empty()) continue;
    const size_t dash = part.find('-');
    // A single number is kept as an equal pair: "80/8000-9000" gives {80, 80} and {8000, 9000}. In
    // "-5" the low end is empty, which parseNumber refuses.
    const uint32_t low = parseNumber(part.substr(0, dash), max);
    const uint32_t high = dash == std::string_view::npos ? low : parseNumber(part.substr(dash + 1), max);
    if (high < low) throw std::invalid_argument("bad range \"" + std::string(part) + "\"");
    out.emplace_back(low, high);
  }
  if (out.empty()) throw std::invalid_argument("no number in \"" + std::string(text) + "\"");
  return out;
}

bool inRanges(const std::vector<std::pair<uint32_t, uint32_t>>& ranges, uint32_t value) {
  for (const auto& [low, high] : ranges)
    if (value >= low && value <= high) return true;
  return false;
}

// The types whose payload may itself hold commas: the target is the last field.
bool commaPayload(const std::string& type) {
  return type == "AND" || type == "OR" || type == "NOT" || type == "SUB-RULE" || type == "DOMAIN-REGEX" || type == "PROCESS-NAME-REGEX" ||
         type == "PROCESS-PATH-REGEX";
}

std::string join(const std::vector<std::string_view>& parts, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += ',';
    out += parts[i];
  }
  return out;
}

// Declared ahead because the calls form a ring: compile calls parseConditions for a logic rule,
// which calls parseCondition, which compiles each condition.
void compile(Rule& rule);

// One condition of a logic rule: "TYPE,PAYLOAD[,option…]", no target.
Rule parseCondition(std::string_view text) {
  const auto parts = splitTrimmed(text, ',');
  Rule rule;
  rule.type = upperCopy(parts[0]);
  if (parts.size() < 2 || parts[1].empty()) throw std::invalid_argument("condition \"" + std::string(text) + "\" has no payload");
  if (commaPayload(rule.type)) {
    rule.payload = join(parts, 1, parts.size());
  } else {
    rule.payload = std::string(parts[1]);
    for (size_t i = 2; i < parts.size(); ++i) {
      rule.noResolve |= parts[i] == "no-resolve";
      rule.src |= parts[i] == "src";
    }
  }
  compile(rule);
  return rule;
}

// "((A,x),(B,y))": the conditions in the outer parentheses, each in its own.
std::vector<Rule> parseConditions(std::string_view payload) {
  payload = trimBlanks(payload);
  if (payload.size() < 2 || payload.front() != '(' || payload.back() != ')')
    throw std::invalid_argument("a logic payload is a parenthesised list of (TYPE,PAYLOAD)");
  const std::string_view inner = payload.substr(1, payload.size() - 2);
  std::vector<Rule> out;
  int depth = 0;
  size_t open = 0;
  for (size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '(') {
      // Only the outermost pair marks a condition; deeper parentheses stay in its text for a
      // nested logic rule.
      if (depth++ == 0) open = i;
    } else if (c == ')') {
      if (--depth < 0) throw std::invalid_argument("unbalanced parentheses");
      // For "((A,x),(B,y))" inner is "(A,x),(B,y)": open is 0, the first closing parenthesis is at
      // 4, and the three characters from 1 on give "A,x".
      if (depth == 0) out.push_back(parseCondition(inner.substr(open + 1, i - open - 1)));
    } else if (depth == 0 && c != ',' && c != ' ' && c != '\t') {
      throw std::invalid_argument("text outside the parentheses of a logic payload");
    }
  }
  if (depth != 0) throw std::invalid_argument("unbalanced parentheses");
  if (out.empty()) throw std::invalid_argument("a logic rule needs a condition");
  return out;
}

Pattern makeRegex(const std::string& pattern) {
  try {
    return Pattern::compile(pattern);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument("bad regular expression \"" + pattern + "\": " + e.what());
  }
}

std::vector<std::string> names(std::string_view payload, bool upperCase) {
  std::vector<std::string> out;
  for (const std::string_view part : splitTrimmed(payload, '/'))
    if (!part.empty()) out.push_back(upperCase ? upperCopy(part) : std::string(part));
  return out;
}

// An "address[/bits]" payload: the address, and the bits (all of the address's without them).
void readAddressAndBits(Rule& rule) {
  const size_t slash = rule.payload.find('/');
  boost::system::error_code ec;
  rule.network = boost::asio::ip::make_address(rule.payload.substr(0, slash), ec);
  if (ec) throw std::invalid_argument("bad address in \"" + rule.payload + "\"");
  const unsigned max = rule.network.is_v4() ? 32 : 128;
  // prefix serves two meanings: leading bits for inCidr, trailing bits for inSuffix. The address
  // is stored with its other bits as written, since both functions mask them.
  rule.prefix = slash == std::string::npos ? max : parseNumber(std::string_view(rule.payload).substr(slash + 1), max);
}

// Chooses the kind from the type name and turns the payload into what matchesRule compares. A type
// outside this chain throws std::invalid_argument. MATCH is one of those, as parseRule returns
// before calling this, so MATCH cannot be a condition of a logic rule.
void compile(Rule& rule) {
  const std::string& t = rule.type;
  if (t == "DOMAIN" || t == "DOMAIN-SUFFIX" || t == "DOMAIN-KEYWORD" || t == "DOMAIN-WILDCARD") {
    rule.kind = t == "DOMAIN" ? RuleKind::domain
                : t == "DOMAIN-SUFFIX" ? RuleKind::domainSuffix
                : t == "DOMAIN-KEYWORD" ? RuleKind::domainKeyword
                                        : RuleKind::domainWildcard;
    // matchesRule compares these with the host as it stands, so a match relies on in.host being in
    // lower case too.
    rule.payload = lowerCopy(rule.payload);
  } else if (t == "DOMAIN-REGEX") {
    rule.kind = RuleKind::domainRegex;
    // The pattern keeps its case, since lowering it would turn an escape such as \D into \d.
    rule.regex = makeRegex(rule.payload);
  } else if (t == "IP-CIDR" || t == "IP-CIDR6" || t == "SRC-IP-CIDR") {
    rule.kind = t == "IP-CIDR" ? RuleKind::ipCidr : t == "IP-CIDR6" ? RuleKind::ipCidr6 : RuleKind::srcIpCidr;
    readAddressAndBits(rule);
  } else if (t == "IP-SUFFIX" || t == "SRC-IP-SUFFIX") {
    // The address's last bits: "0.0.0.8/8" matches every address ending in the byte 8.
    rule.kind = t == "IP-SUFFIX" ? RuleKind::ipSuffix : RuleKind::srcIpSuffix;
    readAddressAndBits(rule);
  } else if (t == "DSCP") {
    rule.kind = RuleKind::dscp;
    try {
      rule.ranges = parseRanges(rule.payload, 63);
    } catch (const std::invalid_argument&) {
      throw std::invalid_argument("a DSCP mark is a number or range from 0 to 63");
    }
  } else if (t == "IN-NAME" || t == "REMATCH-NAME") {
    rule.kind = t == "IN-NAME" ? RuleKind::inName : RuleKind::rematchName;
    rule.names = names(rule.payload, false);
  } else if (t == "SUB-RULE") {
    // "(TYPE,PAYLOAD)": one condition in one pair of parentheses.
    rule.kind = RuleKind::subRule;
    const std::string_view p = trimBlanks(rule.payload);
    // Parentheses inside the condition are refused, so a logic rule cannot be the condition here.
    // matchesRule relies on there being one child.
    if (p.size() < 2 || p.front() != '(' || p.back() != ')' || p.substr(1, p.size() - 2).find_first_of("()") != std::string_view::npos)
      throw std::invalid_argument("SUB-RULE takes one condition: (TYPE,PAYLOAD)");
    rule.children = {parseCondition(p.substr(1, p.size() - 2))};
  } else if (t == "DST-PORT" || t == "SRC-PORT" || t == "IN-PORT") {
    rule.kind = t == "DST-PORT" ? RuleKind::dstPort : t == "SRC-PORT" ? RuleKind::srcPort : RuleKind::inPort;
    rule.ranges = parseRanges(rule.payload, 65535);
  } else if (t == "UID") {
    rule.kind = RuleKind::uid;
    rule.ranges = parseRanges(rule.payload, UINT32_MAX);
  } else if (t == "NETWORK") {
    rule.kind = RuleKind::network;
    rule.payload = lowerCopy(rule.payload);
    if (rule.payload != "tcp" && rule.payload != "udp") throw std::invalid_argument("NETWORK is tcp or udp");
  } else if (t == "IN-TYPE" || t == "IN-USER") {
    rule.kind = t == "IN-TYPE" ? RuleKind::inType : RuleKind::inUser;
    // IN-TYPE names are put in upper case because matchesRule does the same to in.inType; user
    // names are compared exactly.
    rule.names = names(rule.payload, t == "IN-TYPE");
  } else if (t == "PROCESS-NAME" || t == "PROCESS-PATH") {
    rule.kind = t == "PROCESS-NAME" ? RuleKind::processName : RuleKind::processPath;
  } else if (t == "PROCESS-NAME-WILDCARD" || t == "PROCESS-PATH-WILDCARD") {
    rule.kind = t == "PROCESS-NAME-WILDCARD" ? RuleKind::processNameWildcard : RuleKind::processPathWildcard;
  } else if (t == "PROCESS-NAME-REGEX" || t == "PROCESS-PATH-REGEX") {
    rule.kind = t == "PROCESS-NAME-REGEX" ? RuleKind::processNameRegex : RuleKind::processPathRegex;
    rule.regex = makeRegex(rule.payload);
  } else if (t == "AND" || t == "OR" || t == "NOT") {
    rule.kind = t == "AND" ? RuleKind::logicAnd : t == "OR" ? RuleKind::logicOr : RuleKind::logicNot;
    rule.children = parseConditions(rule.payload);
    // matchesRule looks only at the first child of NOT, so a second condition would have no
    // effect.
    if (rule.kind == RuleKind::logicNot && rule.children.size() != 1) throw std::invalid_argument("NOT takes one condition");
  } else if (t == "GEOIP" || t == "SRC-GEOIP") {
    rule.kind = t == "GEOIP" ? RuleKind::geoIp : RuleKind::srcGeoIp;
    if (rule.payload.find_first_of("@:") != std::string::npos) throw std::invalid_argument("bad country code \"" + rule.payload + "\"");
  } else if (t == "GEOSITE") {
    rule.kind = RuleKind::geoSite;
  } else if (t == "IP-ASN" || t == "SRC-IP-ASN") {
    rule.kind = t == "IP-ASN" ? RuleKind::ipAsn : RuleKind::srcIpAsn;
    std::string_view number = rule.payload;
    if (number.size() > 2 && (number[0] == 'A' || number[0] == 'a') && (number[1] == 'S' || number[1] == 's')) number.remove_prefix(2);
    try {
      rule.asn = uint32_t(parseNumber(number, UINT32_MAX));
    } catch (const std::invalid_argument&) {
      throw std::invalid_argument("an ASN is a number: \"" + rule.payload + "\"");
    }
  } else if (t == "RULE-SET") {
    rule.kind = RuleKind::ruleSet;
  } else {
    throw std::invalid_argument("rule type \"" + t + "\" is not supported yet");
  }
}

}  // namespace

// Looks through conditions and linked sub-rule lists as well. Those lists are seen only once
// linkSubRules has run, so ask after that.
bool Rule::needsProcess() const {
  switch (kind) {
    case RuleKind::processName:
    case RuleKind::processNameRegex:
    case RuleKind::processNameWildcard:
    case RuleKind::processPath:
    case RuleKind::processPathRegex:
    case RuleKind::processPathWildcard:
    case RuleKind::uid: return true;
    default:
      return std::any_of(children.begin(), children.end(), [](const Rule& c) { return c.needsProcess(); }) ||
             (subRules && std::any_of(subRules->begin(), subRules->end(), [](const Rule& c) { return c.needsProcess(); }));
  }
}

// The whole text has to fit, and case counts. Only the latest star is remembered: when a later
// part fails, that star takes one more character and matching resumes behind it. With "*.b" and
// "a.b.b", a star that takes "a" leaves text over, so it grows to "a.b", which fits.
bool wildcardMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool inCidr(const boost::asio::ip::address& ip, const boost::asio::ip::address& network, unsigned prefix) {
  boost::asio::ip::address a = ip;
  if (a.is_v6() && a.to_v6().is_v4_mapped() && network.is_v4()) a = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6());
  if (a.is_v4() != network.is_v4()) return false;
  if (a.is_v4()) {
    // Shifting a 32-bit value by 32 is undefined, so prefix 0 has its own case. For /8 the shift
    // is 24 and the mask 0xff000000.
    const uint32_t mask = prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix);
    return (a.to_v4().to_uint() & mask) == (network.to_v4().to_uint() & mask);
  }
  const auto x = a.to_v6().to_bytes(), y = network.to_v6().to_bytes();
  unsigned bits = prefix;
  // A prefix of 20 compares two bytes in full and the third under the mask 0xf0.
  for (size_t i = 0; i < 16 && bits > 0; ++i, bits = bits >= 8 ? bits - 8 : 0) {
    const uint8_t mask = bits >= 8 ? 0xff : uint8_t(0xff << (8 - bits));
    if ((x[i] & mask) != (y[i] & mask)) return false;
  }
  return true;
}

bool inSuffix(const boost::asio::ip::address& ip, const boost::asio::ip::address& suffix, unsigned bits) {
  boost::asio::ip::address a = ip;
  if (a.is_v6() && a.to_v6().is_v4_mapped() && suffix.is_v4()) a = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6());
  if (a.is_v4() != suffix.is_v4()) return false;
  if (a.is_v4()) {
    const uint32_t mask = bits == 0 ? 0 : bits >= 32 ? ~uint32_t(0) : (uint32_t(1) << bits) - 1;
    return (a.to_v4().to_uint() & mask) == (suffix.to_v4().to_uint() & mask);
  }
  const auto x = a.to_v6().to_bytes(), y = suffix.to_v6().to_bytes();
  unsigned left = bits;
  // Goes from the last byte towards the first. With 12 bits, byte 15 is compared in full and byte
  // 14 under the mask 0x0f.
  for (size_t i = 16; i-- > 0 && left > 0; left = left >= 8 ? left - 8 : 0) {
    const uint8_t mask = left >= 8 ? 0xff : uint8_t((1u << left) - 1);
    if ((x[i] & mask) != (y[i] & mask)) return false;
  }
  return true;
}

namespace {

void link(Rule& rule, std::map<std::string, std::vector<Rule>>& lists,
          std::map<std::string, std::shared_ptr<const std::vector<Rule>>>& done, std::vector<std::string>& path);

// Links one named list depth first and puts a finished copy in `done`. `path` holds the names
// still being worked on. If list a leads to b and b back to a, path is [a, b] when a comes up
// again; without that check the recursion would not end.
void linkList(const std::string& name, std::map<std::string, std::vector<Rule>>& lists,
              std::map<std::string, std::shared_ptr<const std::vector<Rule>>>& done, std::vector<std::string>& path) {
  if (done.count(name)) return;
  if (std::find(path.begin(), path.end(), name) != path.end())
    throw std::invalid_argument("sub-rules \"" + name + "\" reach themselves through SUB-RULE");
  const auto it = lists.find(name);
  if (it == lists.end()) throw std::invalid_argument("no sub-rules named \"" + name + "\"");
  path.push_back(name);
  for (auto& r : it->second) link(r, lists, done, path);
  path.pop_back();
  // The copy has to come after the loop, so that the shared list already holds the links of its
  // own SUB-RULE entries.
  done[name] = std::make_shared<const std::vector<Rule>>(it->second);
}

void link(Rule& rule, std::map<std::string, std::vector<Rule>>& lists,
          std::map<std::string, std::shared_ptr<const std::vector<Rule>>>& done, std::vector<std::string>& path) {
  if (rule.kind != RuleKind::subRule) return;
  linkList(rule.target, lists, done, path);
  rule.subRules = done[rule.target];
}

}  // namespace

// Every list is linked, also one that no rule uses, so a loop or an unknown name in it is reported
// too.
void linkSubRules(std::vector<Rule>& rules, std::map<std::string, std::vector<Rule>>& lists) {
  std::map<std::string, std::shared_ptr<const std::vector<Rule>>> done;
  std::vector<std::string> path;
  for (const auto& [name, list] : lists) linkList(name, lists, done, path);
  for (auto& r : rules) link(r, lists, done, path);
}

// Meant for a rule that matched: follows SUB-RULE down to the entry that decided, whose target is
// then the one to use. If nothing in the list fits, the rule itself comes back. The reference
// points to the argument or into its linked lists, so it must not outlive them.
const Rule& ruleTaken(const Rule& rule, const MatchInput& input) {
  if (rule.kind != RuleKind::subRule || !rule.subRules) return rule;
  for (const auto& r : *rule.subRules)
    if (matchesRule(r, input)) return ruleTaken(r, input);
  return rule;
}

Rule parseRule(std::string_view text) {
  const auto parts = splitTrimmed(text, ',');
  Rule rule;
  rule.type = upperCopy(parts[0]);
  if (rule.type == "MATCH") {
    if (parts.size() < 2 || parts[1].empty()) throw std::invalid_argument("MATCH needs a target");
    rule.target = std::string(parts[1]);
    return rule;
  }
  if (parts.size() < 3) throw std::invalid_argument("expected TYPE,PAYLOAD,TARGET");
  if (commaPayload(rule.type)) {
    // "AND,((NETWORK,udp),(DST-PORT,443)),Proxy" splits into six parts; parts 1 to 4 are joined
    // again as the payload and the last is the target.
    rule.payload = join(parts, 1, parts.size() - 1);
    rule.target = std::string(parts.back());
  } else {
    rule.payload = std::string(parts[1]);
    rule.target = std::string(parts[2]);
    for (size_t i = 3; i < parts.size(); ++i) {
      rule.noResolve |= parts[i] == "no-resolve";
      rule.src |= parts[i] == "src";
    }
  }
  if (rule.payload.empty() || rule.target.empty()) throw std::invalid_argument("expected TYPE,PAYLOAD,TARGET");
  compile(rule);
  return rule;
}

// Tests one rule against one connection. A condition on an address, process or database that is
// not there counts as false. If resolving the host could supply a missing destination address,
// *wantsIp is set as well. It is not cleared here, so the caller starts it as false.
bool matchesRule(const Rule& r, const MatchInput& in, bool* wantsIp) {
  auto process = [&]() -> const ProcessInfo* { return in.process ? in.process() : nullptr; };
  switch (r.kind) {
    case RuleKind::domain: return in.host == r.payload;
    case RuleKind::domainSuffix: {
      if (in.host.size() < r.payload.size()) return false;
      // For the payload "b.c" and the host "a.b.c" cut is 2 and host[1] is a dot, so it fits; in
      // "ab.c" the suffix follows an "a". The length test above keeps the subtraction from
      // wrapping.
      const size_t cut = in.host.size() - r.payload.size();
      return in.host.substr(cut) == r.payload && (cut == 0 || in.host[cut - 1] == '.');
    }
    case RuleKind::domainKeyword: return !in.host.empty() && in.host.find(r.payload) != std::string_view::npos;
    case RuleKind::domainWildcard: return !in.host.empty() && wildcardMatch(r.payload, in.host);
    case RuleKind::domainRegex:
      return !in.host.empty() && r.regex.search(in.host);
    case RuleKind::ipCidr:
    case RuleKind::ipCidr6: {
      if (r.src) return in.srcIp && inCidr(*in.srcIp, r.network, r.prefix);
      if (!in.ip && !r.noResolve && !in.host.empty() && wantsIp) *wantsIp = true;
      return in.ip && inCidr(*in.ip, r.network, r.prefix);
    }
    case RuleKind::srcIpCidr: return in.srcIp && inCidr(*in.srcIp, r.network, r.prefix);
    case RuleKind::ipSuffix: {
      if (r.src) return in.srcIp && inSuffix(*in.srcIp, r.network, r.prefix);
      if (!in.ip && !r.noResolve && !in.host.empty() && wantsIp) *wantsIp = true;
      return in.ip && inSuffix(*in.ip, r.network, r.prefix);
    }
    case RuleKind::srcIpSuffix: return in.srcIp && inSuffix(*in.srcIp, r.network, r.prefix);
    case RuleKind::dscp: return in.dscp && inRanges(r.ranges, *in.dscp);
    case RuleKind::inName:
      return !in.inName.empty() && std::find(r.names.begin(), r.names.end(), in.inName) != r.names.end();
    case RuleKind::rematchName:
      return !in.rematchName.empty() && std::find(r.names.begin(), r.names.end(), in.rematchName) != r.names.end();
    case RuleKind::subRule: {
      // The condition comes first, so a failed one leaves the list untested. If it holds but no
      // entry fits, the whole rule does not match and the search goes on behind it.
      if (!r.subRules || !matchesRule(r.children.front(), in, wantsIp)) return false;
      return std::any_of(r.subRules->begin(), r.subRules->end(), [&](const Rule& c) { return matchesRule(c, in, wantsIp); });
    }
    case RuleKind::dstPort: return inRanges(r.ranges, in.port);
    case RuleKind::srcPort: return inRanges(r.ranges, in.srcPort);
    case RuleKind::inPort: return inRanges(r.ranges, in.inPort);
    case RuleKind::network: return in.network == r.payload;
    case RuleKind::inType: return std::find(r.names.begin(), r.names.end(), upperCopy(in.inType)) != r.names.end();
    case RuleKind::inUser:
      return !in.inUser.empty() && std::find(r.names.begin(), r.names.end(), in.inUser) != r.names.end();
    case RuleKind::processName: {
      const ProcessInfo* p = process();
      return p && p->name == r.payload;
    }
    case RuleKind::processPath: {
      const ProcessInfo* p = process();
      return p && p->path == r.payload;
    }
    case RuleKind::processNameWildcard: {
      const ProcessInfo* p = process();
      return p && wildcardMatch(r.payload, p->name);
    }
    case RuleKind::processPathWildcard: {
      const ProcessInfo* p = process();
      return p && wildcardMatch(r.payload, p->path);
    }
    case RuleKind::processNameRegex: {
      const ProcessInfo* p = process();
      return p && r.regex.search(p->name);
    }
    case RuleKind::processPathRegex: {
      const ProcessInfo* p = process();
      return p && r.regex.search(p->path);
    }
    case RuleKind::uid: {
      const ProcessInfo* p = process();
      return p && p->uid && inRanges(r.ranges, *p->uid);
    }
    case RuleKind::logicAnd:
      // Stops at the first condition that fails, so order matters: with NETWORK,udp ahead of an
      // IP-CIDR, a tcp connection does not ask for an address here.
      return std::all_of(r.children.begin(), r.children.end(), [&](const Rule& c) { return matchesRule(c, in, wantsIp); });
    case RuleKind::logicOr:
      return std::any_of(r.children.begin(), r.children.end(), [&](const Rule& c) { return matchesRule(c, in, wantsIp); });
    // A missing address makes an inner IP-CIDR false and so this true, while wantsIp is set; the
    // caller has to look at both.
    case RuleKind::logicNot: return !matchesRule(r.children.front(), in, wantsIp);
    case RuleKind::geoIp: {
      if (!in.ip && !r.noResolve && !in.host.empty() && wantsIp) *wantsIp = true;
      return in.ip && r.geoIp && r.geoIp->contains(*in.ip);
    }
    case RuleKind::srcGeoIp: return in.srcIp && r.geoIp && r.geoIp->contains(*in.srcIp);
    case RuleKind::geoSite: return !in.host.empty() && r.geoSite && r.geoSite->contains(in.host);
    case RuleKind::ipAsn: {
      if (!in.ip && !r.noResolve && !in.host.empty() && wantsIp) *wantsIp = true;
      return in.ip && r.asnDatabase && r.asnDatabase->asn(*in.ip) == r.asn;
    }
    case RuleKind::srcIpAsn: return in.srcIp && r.asnDatabase && r.asnDatabase->asn(*in.srcIp) == r.asn;
    case RuleKind::ruleSet: return false;  // expanded into its entries when loaded
    case RuleKind::match: return true;
  }
  return false;
}

// Keeps a pointer to `rules`, so the vector must outlive the matcher and stay unchanged. Visiting
// the rules in order leaves _keywords and _others sorted by index, which matchFrom needs to stop
// early. For a repeated payload try_emplace keeps the first index, as the earlier rule wins.
RuleMatcher::RuleMatcher(const std::vector<Rule>& rules) : _rules(&rules) {
  for (uint32_t i = 0; i < rules.size(); ++i) {
    const Rule& r = rules[i];
    switch (r.kind) {
      case RuleKind::domain: _exact.try_emplace(r.payload, i); break;
      case RuleKind::domainSuffix: _suffix.try_emplace(r.payload, i); break;
      case RuleKind::domainKeyword: _keywords.emplace_back(r.payload, i); break;
      default: _others.push_back(i); break;
    }
  }
  _others.shrink_to_fit();
}

// Gives the result as if the address had been resolved only when a rule first asked for it. With
// an IP-CIDR with no-resolve as rule 0 and a GEOIP as rule 1, a host with an address is tested
// against rule 0 without the address and against rule 1 with it.
std::optional<size_t> RuleMatcher::match(const MatchInput& in, bool* wantsIp) const {
  std::optional<uint32_t> askedAt;
  if (in.host.empty() || !in.ip) {
    const auto found = matchFrom(in, 0, askedAt);
    if (wantsIp && askedAt) *wantsIp = true;
    return found;
  }
  // The address was resolved for the name: find where it was first needed, and go on from there.
  MatchInput named = in;
  named.ip.reset();
  const auto found = matchFrom(named, 0, askedAt);
  if (!askedAt) return found;
  std::optional<uint32_t> ignored;
  return matchFrom(in, *askedAt, ignored);
}

// best is the lowest matching index so far, with UINT32_MAX for none. The name lookups run first,
// and their hits lower the bound below which the other rules still have to be tested.
std::optional<size_t> RuleMatcher::matchFrom(const MatchInput& in, uint32_t from, std::optional<uint32_t>& askedAt) const {
  uint32_t best = UINT32_MAX;
  auto take = [&](uint32_t index) {
    // The maps hold only the first index of a repeated payload. That is enough: had that rule
    // fitted below `from`, the first pass would have stopped before reaching the rule that asked.
    if (index >= from) best = std::min(best, index);
  };
  if (!in.host.empty()) {
    if (auto it = _exact.find(in.host); it != _exact.end()) take(it->second);
    // The host itself, then each parent domain: "a.b.c", "b.c", "c".
    std::string_view rest = in.host;
    while (!rest.empty()) {
      // A hit does not end the walk, because a shorter suffix may belong to an earlier rule: with
      // "c" at 1 and "b.c" at 4, the host "a.b.c" gives 1.
      if (auto it = _suffix.find(rest); it != _suffix.end()) take(it->second);
      const size_t dot = rest.find('.');
      if (dot == std::string_view::npos) break;
      rest.remove_prefix(dot + 1);
    }
    for (const auto& [keyword, index] : _keywords) {
      if (index >= best) break;
      if (index >= from && in.host.find(keyword) != std::string_view::npos) best = index;
    }
  }
  for (const uint32_t index : _others) {
    // Rules behind the best match cannot win, so process lookups and address requests on their
    // account are avoided.
    if (index >= best) break;
    if (index < from) continue;
    bool wanted = false;
    const bool hit = matchesRule((*_rules)[index], in, &wanted);
    if (wanted && !askedAt) askedAt = index;
    if (hit) {
      best = index;
      break;
    }
  }
  if (best == UINT32_MAX) return std::nullopt;
  return best;
}

}  // namespace ovplat::core
