/*
 * Turns the YAML "dns" and "hosts" mappings, and the system's resolver and hosts files, into the
 * plain structures the core works from. readDnsSection is the centre: it pulls text out through
 * dnsScalar and texts, passes server texts through addServers to parseNameServer, and ends by
 * trying the fake-ip settings on throwaway objects. Trouble takes one of two ways: a malformed
 * value throws ConfigError, while a well-formed one the core cannot act on is named in `skipped`
 * and reading goes on. Patterns are put in lower case while reading because dnsPatternMatches,
 * used later on names, compares letter by letter.
 */
#include "platform/core/lib/dns/dns_config.h"
#include "platform/core/lib/ascii_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/core/lib/dns/dns_server.h"
#include "platform/core/lib/route/rules.h"

namespace ovplat::core {

namespace {

using yaml_read::at;

// Puts "dns " before the label, so callers pass the bare key and an error still tells which
// section it came from.
template <typename T>
T dnsScalar(const YAML::Node& node, const std::string& what) {
  return yaml_read::scalar<T>(node, "dns " + what);
}

// A missing or null key gives an empty list and a single scalar a list of one, so `nameserver: x`
// reads the same as `nameserver: [x]`. A mapping is refused.
std::vector<std::string> texts(const YAML::Node& node, const std::string& what) {
  std::vector<std::string> out;
  if (!node || node.IsNull()) return out;
  if (node.IsScalar()) {
    out.push_back(dnsScalar<std::string>(node, what));
    return out;
  }
  if (!node.IsSequence()) throw ConfigError("dns " + what + " must be a list" + at(node));
  for (const auto& item : node) out.push_back(dnsScalar<std::string>(item, what));
  return out;
}

// A policy value: a list, or one text naming several servers apart by commas, spaces or
// semicolons.
std::vector<std::string> serverTexts(const YAML::Node& node, const std::string& what) {
  std::vector<std::string> out;
  for (const auto& text : texts(node, what)) {
    size_t start = 0;
    // With "a, b": the comma at 1 yields "a", the space at 2 equals `start` and yields nothing,
    // and from 3 no separator is left, so "b" is taken and the loop breaks. Runs of separators
    // therefore make no empty servers, and neither does one at the end.
    while (start < text.size()) {
      const size_t end = text.find_first_of(", ;", start);
      if (end != start) out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return out;
}

// Appends in the order written. Just ConfigError is caught, and its text becomes the note in
// `skipped`, so the messages of parseNameServer must make sense on their own.
void addServers(const std::vector<std::string>& list, std::vector<NameServer>& into, DnsConfig& d) {
  for (const auto& text : list) {
    // A server of a kind not spoken is left out, not the whole configuration: the core logs it.
    try {
      into.push_back(parseNameServer(text));
    } catch (const ConfigError& e) {
      d.skipped.push_back(e.what());
    }
  }
}

uint16_t portOf(const std::string& text, const std::string& whole) {
  try {
    const int value = std::stoi(text);
    // std::stoi takes a leading blank, sign or zero and stops at the first non-digit, so "53x" and
    // "053" would both read as 53. Comparing the number's own text with the input refuses them.
    // The throw lands in the catch below, which gives every bad port the same message.
    if (value <= 0 || value > 65535 || std::to_string(value) != text) throw std::out_of_range("port");
    return uint16_t(value);
  } catch (const std::exception&) {
    throw ConfigError("nameserver \"" + whole + "\" has a bad port");
  }
}

// The prefix counts in any letter case, and "geoip:" with nothing after it counts too.
bool isGeoIpPattern(std::string_view pattern) { return pattern.size() >= 6 && lowerCopy(pattern.substr(0, 6)) == "geoip:"; }

// Why a "geoip:" pattern is refused where a name is matched before it is resolved.
constexpr const char* kNoAddressYet = "a name is matched here before it has an address, so an address category cannot match it";

// A policy map: each key's patterns ("a.com,b.com" shares the servers) to its servers.
void readPolicies(const YAML::Node& node, const std::string& name, std::vector<DnsPolicy>& into, DnsConfig& d) {
  const YAML::Node policy = node[name];
  if (!policy || policy.IsNull()) return;
  if (!policy.IsMap()) throw ConfigError("dns " + name + " must be a mapping" + at(policy));
  for (const auto& entry : policy) {
    DnsPolicy p;
    const std::string key = dnsScalar<std::string>(entry.first, name + " key");
    // "a.com,b.com": several patterns share the servers.
    bool refused = false;  // a "geoip:" pattern, named in `skipped`
    size_t start = 0;
    // `end` is the next comma or the key's length. For "a.com,b.com" (11 characters) the pieces
    // are 0 to 5 and 6 to 11, then `start` is 12 and the loop ends. The `<=` lets an empty key run
    // once; empty pieces are passed over.
    while (start <= key.size()) {
      const size_t end = std::min(key.find(',', start), key.size());
      std::string pattern = lowerCopy(std::string_view(key).substr(start, end - start));
      if (isGeoIpPattern(pattern)) {
        d.skipped.push_back(name + " \"" + pattern + "\": " + kNoAddressYet);
        refused = true;
      } else if (!pattern.empty()) p.patterns.push_back(std::move(pattern));
      start = end + 1;
    }
    // Read before the patterns are checked, so servers that cannot be spoken are noted even when
    // the policy itself is then dropped.
    addServers(serverTexts(entry.second, name + " \"" + key + "\""), p.servers, d);
    // Two ways to end up without patterns: all that was there were "geoip:" ones, already noted,
    // so the policy is passed over; or the key held nothing, as "" or ",", which is malformed and
    // throws.
    if (p.patterns.empty()) {
      if (refused) continue;
      throw ConfigError("dns " + name + " has an empty pattern" + at(entry.first));
    }
    // Together with the check above this keeps a rule for `into`: a policy stored there has at
    // least one pattern and at least one server.
    if (p.servers.empty()) {
      d.skipped.push_back(name + " \"" + key + "\" has no server that can be spoken");
      continue;
    }
    into.push_back(std::move(p));
  }
}

// The keys beside the servers: the listener's mark, the system's hosts, AAAA's wait, the
// cache, the IPv6 fake range, the fallback's timing; and the two read and not carried out.
void readCacheAndTimings(const YAML::Node& node, DnsConfig& d) {
  // Returns nothing for a missing or null key, so each caller below leaves the default of
  // DnsConfig in place. Both bounds are allowed values. Reading as 64-bit signed lets a negative
  // or too large number be seen and refused before it is cast to a narrower type.
  auto number = [&](const char* key, int64_t low, int64_t high) -> std::optional<int64_t> {
    const YAML::Node v = node[key];
    if (!v || v.IsNull()) return std::nullopt;
    const int64_t n = dnsScalar<int64_t>(v, key);
    if (n < low || n > high)
      throw ConfigError("dns " + std::string(key) + " must be " + std::to_string(low) + " to " + std::to_string(high) + at(v));
    return n;
  };
  if (const auto mark = number("listen-routing-mark", 0, 0xffffffffLL)) d.listenRoutingMark = uint32_t(*mark);
  if (node["use-system-hosts"] && !node["use-system-hosts"].IsNull()) d.useSystemHosts = dnsScalar<bool>(node["use-system-hosts"], "use-system-hosts");
  // The file is read here, once, as the section is read; a later change to it does not alter this
  // DnsConfig.
  if (d.useSystemHosts) d.systemHosts = readSystemHosts(kSystemHostsPath);
  if (const auto ms = number("ipv6-timeout", 0, 60000)) d.ipv6TimeoutMs = *ms;
  if (const YAML::Node v = node["cache-algorithm"]; v && !v.IsNull()) {
    d.cacheAlgorithm = dnsScalar<std::string>(v, "cache-algorithm");
    if (d.cacheAlgorithm != "lru" && d.cacheAlgorithm != "arc")
      throw ConfigError("dns cache-algorithm \"" + d.cacheAlgorithm + "\" is not lru or arc" + at(v));
  }
  // 0 is allowed and means a cache that keeps nothing; the top is 16777216 entries.
  if (const auto n = number("cache-max-size", 0, 1 << 24)) d.cacheMaxSize = size_t(*n);
  if (const YAML::Node v = node["fake-ip-range6"]; v && !v.IsNull()) d.fakeIpRange6 = dnsScalar<std::string>(v, "fake-ip-range6");
  if (node["fallback-lazy-query"] && !node["fallback-lazy-query"].IsNull())
    d.fallbackLazyQuery = dnsScalar<bool>(node["fallback-lazy-query"], "fallback-lazy-query");
  // A note is left just for true: false asks for what the core does anyway.
  if (const YAML::Node v = node["respect-rules"]; v && !v.IsNull() && dnsScalar<bool>(v, "respect-rules"))
    d.skipped.push_back("respect-rules is not carried out: the nameservers are always asked directly, never through the rules' proxies");
  if (const YAML::Node v = node["prefer-h3"]; v && !v.IsNull() && dnsScalar<bool>(v, "prefer-h3"))
    d.skipped.push_back("prefer-h3 is not carried out: DNS over HTTPS is asked over HTTP/1.1, the core has no HTTP/3 client");
}

// Each line of a system file, its comment (from any of `comment` on) cut off, as words.
template <typename Take>
void eachLineOfWords(const std::string& path, const char* comment, Take take) {
  // Opening is not checked: on a file that cannot be read the first getline fails, `take` is not
  // called, and the callers return empty results.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (const size_t at = line.find_first_of(comment); at != std::string::npos) line.resize(at);
    // A new stream for each line, so a line with too few words fails by itself and does not draw
    // words from the next one or leave a failed state behind.
    std::istringstream words(line);
    take(words);
  }
}

}  // namespace

// Looks at the environment at each call; a variable set to the empty string counts as not set.
std::string resolvConfPath() {
  const char* path = std::getenv("OV_RESOLV_CONF");
  return path && *path ? path : kResolvConfPath;
}

std::vector<boost::asio::ip::address> readResolvConf(const std::string& path) {
  std::vector<boost::asio::ip::address> out;
  eachLineOfWords(path, "#;", [&](std::istringstream& words) {
    std::string key, value;
    // A line with fewer than two words, or another key, is passed over, and words after the
    // address are not looked at. An address that does not parse drops that line alone.
    if (!(words >> key >> value) || key != "nameserver") return;
    boost::system::error_code ec;
    const auto a = boost::asio::ip::make_address(value, ec);
    if (!ec) out.push_back(a);
  });
  return out;
}

std::map<std::string, std::string> readSystemHosts(const std::string& path) {
  std::map<std::string, std::string> names;
  eachLineOfWords(path, "#", [&](std::istringstream& words) {
    std::string address, name;
    if (!(words >> address)) return;
    boost::system::error_code ec;
    boost::asio::ip::make_address(address, ec);
    if (ec) return;
    // The first line naming a name answers it, as the system's own lookup takes it.
    while (words >> name) names.emplace(lowerCopy(name), address);
  });
  return names;
}

namespace {

// A name a DNS query can carry: dot-separated labels of 1 to 63 letters, digits, '-' or '_',
// 253 bytes at most (a final dot aside).
bool isDomainName(std::string_view name) {
  // One final dot is taken off. In "a.." the second remains, and the check after the loop refuses
  // it because the last label is empty.
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (name.empty() || name.size() > 253) return false;
  size_t label = 0;
  for (const char c : name) {
    if (c == '.') {
      // `label` counts the characters since the last dot, so 0 here means a leading dot or two in
      // a row, as in "a..b".
      if (label == 0) return false;
      label = 0;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
      if (++label > 63) return false;
    } else {
      return false;
    }
  }
  // Labels of digits pass, so text shaped like an IPv4 address would count as a name. A caller
  // that tells the two apart has to try make_address first, as readHosts does.
  return label > 0;
}

}  // namespace

// An entry ends up with addresses or with an alias, not both: a list must hold addresses alone,
// and a single text is tried as an address before it is taken as a name.
std::map<std::string, HostsEntry> readHosts(const YAML::Node& node) {
  if (!node.IsMap()) throw ConfigError("hosts must be a mapping" + at(node));
  std::map<std::string, HostsEntry> hosts;
  for (const auto& entry : node) {
    const std::string name = lowerCopy(yaml_read::scalar<std::string>(entry.first, "hosts name"));
    const std::string who = "hosts entry \"" + name + "\"";
    HostsEntry out;
    const YAML::Node value = entry.second;
    if (value.IsSequence()) {
      // Refused because an entry with neither addresses nor alias would have nothing to answer
      // with.
      if (value.size() == 0) throw ConfigError(who + " lists no address" + at(value));
      for (const auto& item : value) {
        const std::string address = yaml_read::scalar<std::string>(item, who);
        boost::system::error_code ec;
        boost::asio::ip::make_address(address, ec);
        if (ec) throw ConfigError(who + ": \"" + address + "\" in its list is not an address" + at(item));
        out.addresses.push_back(address);
      }
    } else {
      const std::string text = yaml_read::scalar<std::string>(value, who);
      boost::system::error_code ec;
      boost::asio::ip::make_address(text, ec);
      if (!ec) {
        out.addresses.push_back(text);
      } else if (isDomainName(text)) {
        // Lower case and without the final dot, so "Example.COM." is stored as "example.com".
        // back() has a character to look at because isDomainName refuses empty text.
        out.alias = lowerCopy(text);
        if (out.alias.back() == '.') out.alias.pop_back();
      } else {
        throw ConfigError(who + ": \"" + text + "\" is neither an address nor a domain name" + at(value));
      }
    }
    // Keys are in lower case by now, so two that differ in letter case alone are one entry and the
    // later replaces the earlier.
    hosts[name] = std::move(out);
  }
  return hosts;
}

// Cuts `rest` down step by step: scheme, then "#" options, then path, then host and port. The
// order matters. Options left on would become part of the path, and a colon in a path left on
// would be counted as the one before a port.
NameServer parseNameServer(const std::string& text) {
  NameServer n;
  n.text = text;
  std::string rest = text;
  n.scheme = "udp";
  if (const size_t sep = rest.find("://"); sep != std::string::npos) {
    n.scheme = rest.substr(0, sep);
    rest = rest.substr(sep + 3);
  }
  // The system's own resolvers, found when asked.
  if (n.scheme == "system") {
    // Returns early with an empty host and port 0, since the address check at the end would refuse
    // an empty host.
    if (!rest.empty()) throw ConfigError("nameserver \"" + text + "\": system:// names no address");
    n.port = 0;
    return n;
  }
  if (n.scheme != "udp" && n.scheme != "tcp" && n.scheme != "https" && n.scheme != "tls")
    throw ConfigError("nameserver \"" + text + "\": only DNS over udp, tcp, https and tls, and system://, is spoken");
  // The scheme's usual port, replaced below when the text carries its own.
  n.port = n.scheme == "https" ? 443 : n.scheme == "tls" ? 853 : 53;
  // "#…": dial options; of them the core acts on skip-cert-verify only.
  if (const size_t hash = rest.find('#'); hash != std::string::npos) {
    const std::string options = rest.substr(hash + 1);
    rest.resize(hash);
    size_t start = 0;
    // Options stand apart by "&" and are compared whole, so "skip-cert-verify=false" changes
    // nothing and unknown options are dropped without a note. The `<=` allows an empty last piece,
    // where `start` equals the size, which compare accepts.
    while (start <= options.size()) {
      const size_t end = std::min(options.find('&', start), options.size());
      if (options.compare(start, end - start, "skip-cert-verify=true") == 0) n.skipCertVerify = true;
      start = end + 1;
    }
  }
  if (n.scheme == "https") {
    const size_t slash = rest.find('/');
    // The path keeps its leading slash; "dns.example/q" gives host "dns.example" and path "/q".
    // For the other schemes a slash is an error.
    n.path = slash == std::string::npos ? "/dns-query" : rest.substr(slash);
    if (slash != std::string::npos) rest.resize(slash);
  } else if (rest.find('/') != std::string::npos) {
    throw ConfigError("nameserver \"" + text + "\" has a bad address");
  }
  // Brackets are what lets an IPv6 address carry a port: "[::1]:5353" gives host "::1" and port
  // 5353, and "[::1]" keeps the scheme's port. After the bracket nothing but a colon and a port
  // may follow.
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) throw ConfigError("nameserver \"" + text + "\" has a bad address");
    n.host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') throw ConfigError("nameserver \"" + text + "\" has a bad address");
      n.port = portOf(rest.substr(close + 2), text);
    }
  } else if (std::count(rest.begin(), rest.end(), ':') == 1) {
    // Exactly one colon means host and port. Two or more, as in "::1", can be a bare IPv6 address,
    // which falls to the branch below and keeps the scheme's port.
    n.host = rest.substr(0, rest.find(':'));
    n.port = portOf(rest.substr(rest.find(':') + 1), text);
  } else {
    n.host = rest;  // a bare IPv4 or IPv6 address, or a name
  }
  boost::system::error_code ec;
  boost::asio::ip::make_address(n.host, ec);
  const bool encrypted = n.scheme == "https" || n.scheme == "tls";
  // Plain servers must be addresses: naming them would need a resolver to find the resolver.
  // Encrypted ones may carry a name, which their certificate is checked against.
  if (ec && (!encrypted || n.host.empty() || n.host.find_first_of(" \t") != std::string::npos))
    throw ConfigError("nameserver \"" + text + "\" must name an address");
  return n;
}

// Without geodata, or when the category is not found, a "geosite:" pattern matches nothing. The
// prefix counts in any letter case; the other forms go to the overload below.
bool dnsPatternMatches(std::string_view pattern, std::string_view host, const GeoData* geo) {
  if (pattern.size() > 8 && lowerCopy(pattern.substr(0, 8)) == "geosite:") {
    if (!geo) return false;
    const auto site = geo->site(pattern.substr(8));
    return site && site->contains(host);
  }
  return dnsPatternMatches(pattern, host);
}

// "+.a.com" takes a.com and every name under it, ".a.com" those under it alone, "*.a.com" those
// exactly one label under it. Other patterns with "*" or "?" go to wildcardMatch and the rest must
// be equal. Nothing here changes letter case, so both sides should come in lower case.
bool dnsPatternMatches(std::string_view pattern, std::string_view host) {
  auto below = [&](std::string_view parent) {
    // For parent "a.com" (5), host "x.a.com" (7) is longer than 6, ends in the parent and has a
    // dot at index 1. "xa.com" fails the length test. That test comes first because the
    // subtractions after it would wrap on a shorter host.
    return host.size() > parent.size() + 1 && host.substr(host.size() - parent.size()) == parent &&
           host[host.size() - parent.size() - 1] == '.';
  };
  if (pattern.substr(0, 2) == "+.") {
    const std::string_view parent = pattern.substr(2);
    return host == parent || below(parent);
  }
  // Further wildcards, as in "*.a.*", rule this form out, since the parent is compared as plain
  // text.
  if (pattern.substr(0, 2) == "*." && pattern.find_first_of("*?", 2) == std::string_view::npos) {
    const std::string_view parent = pattern.substr(2);
    // What stands before the parent and its dot must hold no dot itself: "x" passes, "y.x" does
    // not. below() must come first, as it proves the host long enough for the subtraction.
    return below(parent) && host.substr(0, host.size() - parent.size() - 1).find('.') == std::string_view::npos;
  }
  if (!pattern.empty() && pattern.front() == '.') return below(pattern.substr(1));
  if (pattern.find_first_of("*?") != std::string_view::npos) return wildcardMatch(pattern, host);
  return pattern == host;
}

// Starts from the defaults of DnsConfig and overwrites what the section names. Some steps lean on
// earlier ones: the filter mode is read before "geoip:" entries are sorted out, and the fake-ip
// trial comes last because it needs the ranges, filter and mode.
DnsConfig readDnsSection(const YAML::Node& node) {
  DnsConfig d;
  if (!node.IsMap()) throw ConfigError("dns must be a mapping" + at(node));
  if (node["enable"]) d.enable = dnsScalar<bool>(node["enable"], "enable");
  if (node["ipv6"]) d.ipv6 = dnsScalar<bool>(node["ipv6"], "ipv6");
  if (node["use-hosts"]) d.useHosts = dnsScalar<bool>(node["use-hosts"], "use-hosts");
  if (node["listen"] && !node["listen"].IsNull()) d.listen = dnsScalar<std::string>(node["listen"], "listen");
  if (node["enhanced-mode"]) {
    d.enhancedMode = dnsScalar<std::string>(node["enhanced-mode"], "enhanced-mode");
    if (d.enhancedMode != "normal" && d.enhancedMode != "redir-host" && d.enhancedMode != "fake-ip" && d.enhancedMode != "hosts")
      throw ConfigError("dns enhanced-mode \"" + d.enhancedMode + "\" is not normal, redir-host, fake-ip or hosts" +
                        at(node["enhanced-mode"]));
  }
  if (node["fake-ip-range"]) d.fakeIpRange = dnsScalar<std::string>(node["fake-ip-range"], "fake-ip-range");
  d.fakeIpFilter = texts(node["fake-ip-filter"], "fake-ip-filter");
  // Patterns go to lower case for the later comparison. An entry with a comma may be a rule,
  // "TYPE,value,target", and keeps its letters for parseRule.
  for (auto& pattern : d.fakeIpFilter)
    if (pattern.find(',') == std::string::npos)
      pattern = lowerCopy(pattern);
  if (node["fake-ip-filter-mode"]) {
    d.fakeIpFilterMode = dnsScalar<std::string>(node["fake-ip-filter-mode"], "fake-ip-filter-mode");
    if (d.fakeIpFilterMode != "blacklist" && d.fakeIpFilterMode != "whitelist" && d.fakeIpFilterMode != "rule")
      throw ConfigError("dns fake-ip-filter-mode \"" + d.fakeIpFilterMode + "\" is not blacklist, whitelist or rule" +
                        at(node["fake-ip-filter-mode"]));
  }
  // In "rule" mode the entries are rule texts, not name patterns, so this sorting out does not
  // apply to them. The predicate also writes the note for each entry it drops.
  if (d.fakeIpFilterMode != "rule")
    std::erase_if(d.fakeIpFilter, [&](const std::string& pattern) {
      if (!isGeoIpPattern(pattern)) return false;
      d.skipped.push_back("fake-ip-filter \"" + pattern + "\": " + kNoAddressYet);
      return true;
    });
  if (node["fake-ip-ttl"]) {
    // Read as a signed 64-bit number so that -1 is refused here instead of turning into a huge TTL
    // in the cast.
    const int64_t ttl = dnsScalar<int64_t>(node["fake-ip-ttl"], "fake-ip-ttl");
    if (ttl < 0 || ttl > INT32_MAX) throw ConfigError("dns fake-ip-ttl is out of range" + at(node["fake-ip-ttl"]));
    d.fakeIpTtl = uint32_t(ttl);
  }
  addServers(texts(node["nameserver"], "nameserver"), d.nameservers, d);
  addServers(texts(node["fallback"], "fallback"), d.fallback, d);
  addServers(texts(node["proxy-server-nameserver"], "proxy-server-nameserver"), d.proxyServerNameservers, d);
  addServers(texts(node["direct-nameserver"], "direct-nameserver"), d.directNameservers, d);
  if (node["direct-nameserver-follow-policy"])
    d.directFollowPolicy = dnsScalar<bool>(node["direct-nameserver-follow-policy"], "direct-nameserver-follow-policy");
  // Collected apart from `d.defaultNameservers`, since parsing is not enough for these: each must
  // still pass the stricter check below.
  std::vector<NameServer> defaults;
  addServers(texts(node["default-nameserver"], "default-nameserver"), defaults, d);
  for (auto& server : defaults) {
    // They are asked for the names of the other servers, so they cannot need one themselves.
    boost::system::error_code ec;
    boost::asio::ip::make_address(server.host, ec);
    if (ec || (server.scheme != "udp" && server.scheme != "tcp"))
      d.skipped.push_back("default-nameserver \"" + server.text + "\" must be a plain address");
    else d.defaultNameservers.push_back(std::move(server));
  }
  readPolicies(node, "nameserver-policy", d.policy, d);
  readPolicies(node, "proxy-server-nameserver-policy", d.proxyServerPolicy, d);
  if (const YAML::Node filter = node["fallback-filter"]; filter && !filter.IsNull()) {
    if (!filter.IsMap()) throw ConfigError("dns fallback-filter must be a mapping" + at(filter));
    FallbackFilter& f = d.fallbackFilter;
    if (filter["geoip"]) f.geoip = dnsScalar<bool>(filter["geoip"], "fallback-filter geoip");
    if (filter["geoip-code"] && !filter["geoip-code"].IsNull()) {
      f.geoipCode = dnsScalar<std::string>(filter["geoip-code"], "fallback-filter geoip-code");
      f.geoipCode = upperCopy(f.geoipCode);
    }
    f.geosite = texts(filter["geosite"], "fallback-filter geosite");
    f.domain = texts(filter["domain"], "fallback-filter domain");
    for (const auto& cidr : texts(filter["ipcidr"], "fallback-filter ipcidr")) {
      if (isGeoIpPattern(cidr)) {
        // "geoip:" is taken here, unlike in the name patterns: "geoip:cn" is stored as the country
        // "CN", apart from the ranges.
        std::string code = upperCopy(std::string_view(cidr).substr(6));
        if (code.empty()) throw ConfigError("dns fallback-filter ipcidr \"" + cidr + "\" names no country" + at(filter["ipcidr"]));
        f.ipcidrCountries.push_back(std::move(code));
        continue;
      }
      const size_t slash = cidr.find('/');
      boost::system::error_code ec;
      // Without a slash the whole text is the address, and `prefix` stays at its maximum, 32 or
      // 128, so the range is that one address.
      const auto network = boost::asio::ip::make_address(cidr.substr(0, slash), ec);
      if (ec) throw ConfigError("dns fallback-filter ipcidr \"" + cidr + "\" is not a range" + at(filter["ipcidr"]));
      const unsigned max = network.is_v4() ? 32 : 128;
      unsigned prefix = max;
      if (slash != std::string::npos) {
        try {
          const int value = std::stoi(cidr.substr(slash + 1));
          // The same round trip as for ports: "08" and "8x" are refused because their number
          // prints as "8". The test for a negative value comes before the cast to unsigned, which
          // would hide it.
          if (value < 0 || unsigned(value) > max || std::to_string(value) != cidr.substr(slash + 1)) throw std::out_of_range("prefix");
          prefix = unsigned(value);
        } catch (const std::exception&) {
          throw ConfigError("dns fallback-filter ipcidr \"" + cidr + "\" has a bad prefix" + at(filter["ipcidr"]));
        }
      }
      f.ipcidr.emplace_back(network, prefix);
    }
  }
  readCacheAndTimings(node, d);
  if (d.enhancedMode == "fake-ip") {  // refused now rather than when applied
    // The objects are thrown away at once; what counts is that configure throws ConfigError on a
    // bad range or rule. An empty "fake-ip-range6" means no IPv6 range and is not tried.
    FakeIpPool().configure(d.fakeIpRange);
    if (!d.fakeIpRange6.empty()) FakeIpPool().configure(d.fakeIpRange6, "fake-ip-range6");
    FakeIpFilter().configure(d);
  }
  return d;
}

}  // namespace ovplat::core
