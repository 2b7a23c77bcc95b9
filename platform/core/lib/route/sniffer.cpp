/*
 * Turns the "sniffer" section into settings and answers the questions asked of them for each
 * connection. Reading is strict about damaged values, which throw, and lenient about unknown keys
 * and protocols, which are noted in `refused` and left out. The questions follow a connection's
 * course: whether to read its first bytes for a protocol, whether to take the name found, and
 * whether that name replaces the destination. They only read the settings and keep no state of
 * their own.
 */
#include "platform/core/lib/route/sniffer.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/core/lib/ascii_text.h"
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/dns/dns_config.h"

namespace ovplat::core {

using yaml_read::at;
using yaml_read::scalar;

namespace {

// A missing or null list reads as empty, while a single value where a list belongs is an error.
std::vector<std::string> texts(const YAML::Node& node, const std::string& key) {
  std::vector<std::string> out;
  if (!node || node.IsNull()) return out;
  if (!node.IsSequence()) throw ConfigError(key + " must be a list" + at(node));
  for (const auto& item : node) out.push_back(scalar<std::string>(item, key));
  return out;
}

// "443" gives {443, 443} and "8000-8080" gives both ends, which are included.
std::pair<uint16_t, uint16_t> portRange(const std::string& text, const std::string& key, const YAML::Node& node) {
  const size_t dash = text.find('-');
  auto number = [&](std::string_view part) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The whole part must be digits, so "80-", "-80" and "1-2-3" all throw. The limit is checked
    // before the cast, which would otherwise turn 65536 into 0.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() || value > 65535)
      throw ConfigError(key + ": \"" + text + "\" is not a port or a range of ports" + at(node));
    return uint16_t(value);
  };
  const std::string_view all(text);
  const uint16_t low = number(all.substr(0, dash));
  const uint16_t high = dash == std::string::npos ? low : number(all.substr(dash + 1));
  if (high < low) throw ConfigError(key + ": \"" + text + "\" runs backwards" + at(node));
  return {low, high};
}

std::vector<std::pair<uint16_t, uint16_t>> portRanges(const YAML::Node& node, const std::string& key) {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  if (!node || node.IsNull()) return out;
  if (!node.IsSequence()) throw ConfigError(key + " must be a list" + at(node));
  for (const auto& item : node) out.push_back(portRange(scalar<std::string>(item, key), key, item));
  return out;
}

std::vector<std::pair<boost::asio::ip::address, unsigned>> networks(const YAML::Node& node, const std::string& key) {
  std::vector<std::pair<boost::asio::ip::address, unsigned>> out;
  for (const auto& text : texts(node, key)) {
    const size_t slash = text.find('/');
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(text.substr(0, slash), ec);
    unsigned bits = address.is_v4() ? 32 : 128;
    if (!ec && slash != std::string::npos) {
      const auto [end, bad] = std::from_chars(text.data() + slash + 1, text.data() + text.size(), bits);
      // A bad prefix, such as "/33" on an IPv4 address or nothing after the slash, is folded into
      // the address error so that both are reported below. Host bits past the prefix are kept as
      // written, as within() does not look at them.
      if (bad != std::errc() || end != text.data() + text.size() || bits > (address.is_v4() ? 32u : 128u)) ec = boost::asio::error::invalid_argument;
    }
    if (ec) throw ConfigError(key + ": \"" + text + "\" is not an address or a network" + at(node));
    out.emplace_back(address, bits);
  }
  return out;
}

// The address's bytes, 4 or 16.
std::vector<uint8_t> bytesOf(const boost::asio::ip::address& a) {
  if (a.is_v4()) {
    const auto b = a.to_v4().to_bytes();
    return {b.begin(), b.end()};
  }
  const auto b = a.to_v6().to_bytes();
  return {b.begin(), b.end()};
}

bool within(const boost::asio::ip::address& a, const std::pair<boost::asio::ip::address, unsigned>& net) {
  // Without this check the byte arrays could differ in length and the loop could read past the
  // shorter one.
  if (a.is_v4() != net.first.is_v4()) return false;
  const auto x = bytesOf(a), y = bytesOf(net.first);
  for (unsigned bit = 0; bit < net.second; ++bit)
    if (((x[bit / 8] ^ y[bit / 8]) >> (7 - bit % 8)) & 1) return false;
  return true;
}

bool anyMatches(const std::vector<std::string>& patterns, std::string_view host) {
  for (const auto& p : patterns)
    if (dnsPatternMatches(p, host)) return true;
  return false;
}

}  // namespace

// A missing section gives the defaults, with sniffing off. Each protocol must also be listed under
// "sniff", or wants() refuses it even when "enable" is true.
SnifferSettings readSniffer(const YAML::Node& root) {
  SnifferSettings s;
  const YAML::Node section = root["sniffer"];
  if (!section || section.IsNull()) return s;
  if (!section.IsMap()) throw ConfigError("sniffer must be a mapping" + at(section));
  for (const auto& entry : section) {
    const std::string key = scalar<std::string>(entry.first, "a sniffer key");
    const YAML::Node& v = entry.second;
    const std::string named = "sniffer " + key;
    if (key == "enable") s.enable = scalar<bool>(v, named);
    else if (key == "override-destination") s.overrideDestination = scalar<bool>(v, named);
    else if (key == "force-dns-mapping") s.forceDnsMapping = scalar<bool>(v, named);
    else if (key == "parse-pure-ip") s.parsePureIp = scalar<bool>(v, named);
    else if (key == "force-domain") s.forceDomain = texts(v, named);
    else if (key == "skip-domain") s.skipDomain = texts(v, named);
    else if (key == "skip-src-address") s.skipSrc = networks(v, named);
    else if (key == "skip-dst-address") s.skipDst = networks(v, named);
    else if (key == "port-whitelist" || key == "sniff") continue;  // below, once the rest is known
    else s.refused.push_back(named + " is not a sniffer key the core knows: left out");
  }
  // Read after the loop and before the protocols, so it can fill in their ports wherever it stands
  // in the section.
  const auto whitelist = portRanges(section["port-whitelist"], "sniffer port-whitelist");
  if (const YAML::Node sniff = section["sniff"]; sniff && !sniff.IsNull()) {
    if (!sniff.IsMap()) throw ConfigError("sniffer sniff must be a mapping" + at(sniff));
    for (const auto& entry : sniff) {
      const std::string name = scalar<std::string>(entry.first, "a sniffer sniff protocol");
      const std::string upper = [&] {
        std::string u = name;
        // The cast matters: toupper is undefined for a negative char other than EOF.
        for (char& c : u) c = char(std::toupper(uint8_t(c)));
        return u;
      }();
      const int protocol = upper == "HTTP" ? SnifferSettings::http : upper == "TLS" ? SnifferSettings::tls : upper == "QUIC" ? SnifferSettings::quic : -1;
      if (protocol < 0) {
        s.refused.push_back("sniffer sniff \"" + name + "\": no such protocol is sniffed (HTTP, TLS and QUIC are)");
        continue;
      }
      SnifferSettings::Sniff one;
      const YAML::Node& body = entry.second;
      if (body && !body.IsNull()) {
        if (!body.IsMap()) throw ConfigError("sniffer sniff " + name + " must be a mapping" + at(body));
        one.ports = portRanges(body["ports"], "sniffer sniff " + name + " ports");
        if (body["override-destination"] && !body["override-destination"].IsNull())
          one.overrideDestination = scalar<bool>(body["override-destination"], "sniffer sniff " + name + " override-destination");
      }
      // An absent or empty list falls back to the whitelist; if that is empty too, every port is
      // accepted.
      if (one.ports.empty()) one.ports = whitelist;
      // Names are compared in upper case, so "tls" and "TLS" share a slot and the later one
      // replaces the earlier.
      s.sniff[protocol] = std::move(one);
    }
  }
  return s;
}

// The port and the skip lists are checked before the host, so a skipped address wins over
// force-domain. An absent source or destination passes its skip list.
bool SnifferSettings::wants(Protocol protocol, std::string_view host, bool mapped, const std::optional<boost::asio::ip::address>& destination,
                            const std::optional<boost::asio::ip::address>& source, uint16_t port) const {
  if (!enable || !sniff[protocol]) return false;
  const auto& ports = sniff[protocol]->ports;
  if (!ports.empty() && std::none_of(ports.begin(), ports.end(), [&](const auto& r) { return port >= r.first && port <= r.second; }))
    return false;
  if (source && std::any_of(skipSrc.begin(), skipSrc.end(), [&](const auto& n) { return within(*source, n); })) return false;
  if (destination && std::any_of(skipDst.begin(), skipDst.end(), [&](const auto& n) { return within(*destination, n); })) return false;
  boost::system::error_code notAddress;
  boost::asio::ip::make_address(std::string(host), notAddress);
  // No error means the host is a literal address, for which parse-pure-ip alone decides.
  if (!notAddress) return parsePureIp;
  // With the default settings a mapped name is sniffed, while a name the client gave itself is
  // sniffed only if force-domain lists it.
  if (mapped) return forceDnsMapping || anyMatches(forceDomain, lowerCopy(host));
  return anyMatches(forceDomain, lowerCopy(host));
}

// The name is matched as it comes, without lower-casing; names from the sniff functions already
// are lower case.
bool SnifferSettings::takes(std::string_view name) const { return !anyMatches(skipDomain, name); }

bool SnifferSettings::overrides(Protocol protocol) const {
  // The test is whether the protocol has a value, not whether it is true, so an explicit false
  // there still wins over a true for the section.
  return sniff[protocol] && sniff[protocol]->overrideDestination ? *sniff[protocol]->overrideDestination : overrideDestination;
}

}  // namespace ovplat::core
