#include "platform/core/lib/tun/tun_config.h"

#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>

#include <cmath>

#include "platform/core/lib/config/config.h"

namespace ovplat::core {

namespace {

ConfigError wrong(const std::string& key, const std::string& what) { return ConfigError("tun \"" + key + "\" " + what); }

bool flag(const Json& s, const char* key, bool fallback) {
  const auto it = s.find(key);
  if (it == s.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) throw wrong(key, "must be true or false");
  return it->get<bool>();
}

std::string text(const Json& s, const char* key, const std::string& fallback) {
  const auto it = s.find(key);
  if (it == s.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw wrong(key, "must be a text");
  return it->get<std::string>();
}

int64_t number(const Json& s, const char* key, int64_t fallback, int64_t low, int64_t high) {
  const auto it = s.find(key);
  if (it == s.end() || it->is_null()) return fallback;
  if (!it->is_number()) throw wrong(key, "must be a number");
  const double v = std::trunc(it->get<double>());
  if (v < double(low) || v > double(high))
    throw wrong(key, "must be from " + std::to_string(low) + " to " + std::to_string(high));
  return int64_t(v);
}

std::vector<std::string> texts(const Json& s, const char* key) {
  std::vector<std::string> out;
  const auto it = s.find(key);
  if (it == s.end() || it->is_null()) return out;
  if (!it->is_array()) throw wrong(key, "must be a list");
  for (const auto& e : *it) {
    if (!e.is_string()) throw wrong(key, "must list texts");
    out.push_back(e.get<std::string>());
  }
  return out;
}

template <typename T>
std::vector<T> numbers(const Json& s, const char* key, int64_t high) {
  std::vector<T> out;
  const auto it = s.find(key);
  if (it == s.end() || it->is_null()) return out;
  if (!it->is_array()) throw wrong(key, "must be a list");
  for (const auto& e : *it) {
    if (!e.is_number()) throw wrong(key, "must list numbers");
    const double v = std::trunc(e.get<double>());
    if (v < 0 || v > double(high)) throw wrong(key, "holds " + e.dump() + ", outside 0 to " + std::to_string(high));
    out.push_back(T(v));
  }
  return out;
}

void checkCidrs(const std::vector<std::string>& list, const char* key) {
  for (const auto& c : list) {
    boost::system::error_code ec4, ec6;
    boost::asio::ip::make_network_v4(c, ec4);
    if (ec4) boost::asio::ip::make_network_v6(c, ec6);
    if (ec4 && ec6) throw wrong(key, "holds \"" + c + "\", which is no address range (such as 10.0.0.0/8)");
  }
}

// An interface name: 1 to 15 bytes, none of them a slash, colon or space.
void checkDevice(const std::string& device) {
  if (device.empty() || device.size() > 15 || device.find_first_of("/ \t\n:") != std::string::npos)
    throw wrong("device", "\"" + device + "\" is no interface name (1 to 15 characters, no slash, colon or space)");
}

void checkStack(const std::string& stack) {
  if (stack != "gvisor" && stack != "system" && stack != "mixed" && stack != "mips")
    throw wrong("stack", "\"" + stack + "\" is not gvisor, system, mixed or mips");
}

}  // namespace

DnsHijack parseDnsHijack(const std::string& entry) {
  const auto bad = [&](const std::string& why) { return wrong("dns-hijack", "holds \"" + entry + "\", " + why); };
  DnsHijack h;
  std::string rest = entry;
  if (rest.rfind("udp://", 0) == 0) h.tcp = false, rest = rest.substr(6);
  else if (rest.rfind("tcp://", 0) == 0) h.udp = false, rest = rest.substr(6);
  std::string host = rest;
  std::optional<std::string> port;  // none: 53
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos || (close + 1 < rest.size() && rest[close + 1] != ':')) throw bad("which is no [address]:port");
    host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) port = rest.substr(close + 2);
  } else if (const size_t colon = rest.rfind(':'); colon != std::string::npos && rest.find(':') == colon) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }  // more than one colon: a bare IPv6 address
  if (port) {
    const bool digits = !port->empty() && port->size() <= 5 && port->find_first_not_of("0123456789") == std::string::npos;
    const unsigned long n = digits ? std::stoul(*port) : 0;
    if (n == 0 || n > 65535) throw bad("whose port is not 1 to 65535");
    h.port = uint16_t(n);
  }
  if (host == "any" || host == "0.0.0.0" || host == "::") return h;
  boost::system::error_code ec;
  h.address = boost::asio::ip::make_address(host, ec);
  if (ec) throw bad("which names no address (such as any:53 or 8.8.8.8:53)");
  return h;
}

TunConfig readTunConfig(const Json& s) {
  TunConfig c;
  if (s.is_null()) return c;
  if (!s.is_object()) throw ConfigError("tun must be a mapping");
  c.enable = flag(s, "enable", c.enable);
  c.device = text(s, "device", c.device);
  checkDevice(c.device);
  c.stack = text(s, "stack", c.stack);
  checkStack(c.stack);
  c.mtu = int(number(s, "mtu", c.mtu, 0, 65535));
  if (c.mtu == 0) c.mtu = 9000;
  if (c.mtu < 576) throw wrong("mtu", "must be at least 576");
  c.inet4Address = text(s, "inet4-address", c.inet4Address);
  boost::system::error_code ec;
  const auto net = boost::asio::ip::make_network_v4(c.inet4Address, ec);
  if (ec || net.prefix_length() > 30) throw wrong("inet4-address", "\"" + c.inet4Address + "\" is no IPv4 range of at least 4 addresses");
  // A text or, as profiles also write it, a list whose first entry is the device's address.
  if (const auto six = s.find("inet6-address"); six != s.end() && six->is_array()) {
    if (!six->empty() && !(*six)[0].is_string()) throw wrong("inet6-address", "must list texts");
    c.inet6Address = six->empty() ? std::string() : (*six)[0].get<std::string>();
  } else {
    c.inet6Address = text(s, "inet6-address", c.inet6Address);
  }
  if (!c.inet6Address.empty()) {
    const auto net6 = boost::asio::ip::make_network_v6(c.inet6Address, ec);
    if (ec || net6.prefix_length() > 126 || net6.address().is_v4_mapped())
      throw wrong("inet6-address", "\"" + c.inet6Address + "\" is no IPv6 range of at least 4 addresses");
    if (c.mtu < 1280) throw wrong("mtu", "must be at least 1280 to carry IPv6 (or inet6-address empty)");
  }
  c.autoRoute = flag(s, "auto-route", c.autoRoute);
  c.autoDetectInterface = flag(s, "auto-detect-interface", c.autoDetectInterface);
  c.strictRoute = flag(s, "strict-route", c.strictRoute);
  c.routeAddress = texts(s, "route-address");
  checkCidrs(c.routeAddress, "route-address");
  c.routeExcludeAddress = texts(s, "route-exclude-address");
  checkCidrs(c.routeExcludeAddress, "route-exclude-address");
  if (s.contains("dns-hijack") && !s["dns-hijack"].is_null()) {
    c.dnsHijack.clear();
    for (const auto& entry : texts(s, "dns-hijack")) c.dnsHijack.push_back(parseDnsHijack(entry));
  }
  c.udpTimeout = int(number(s, "udp-timeout", c.udpTimeout, 0, 86400));
  if (c.udpTimeout == 0) c.udpTimeout = 300;
  c.disableIcmpForwarding = flag(s, "disable-icmp-forwarding", c.disableIcmpForwarding);
  c.gso = flag(s, "gso", c.gso);
  c.gsoSet = s.contains("gso") && !s["gso"].is_null();
  c.includeInterface = texts(s, "include-interface");
  c.excludeInterface = texts(s, "exclude-interface");
  c.includeUid = numbers<uint32_t>(s, "include-uid", 0xfffffffeLL);
  c.excludeUid = numbers<uint32_t>(s, "exclude-uid", 0xfffffffeLL);
  c.excludeSrcPort = numbers<uint16_t>(s, "exclude-src-port", 65535);
  c.excludeDstPort = numbers<uint16_t>(s, "exclude-dst-port", 65535);
  c.routingMark = uint32_t(number(s, "routing-mark", c.routingMark, 1, 0xffffffffLL));
  c.table = uint32_t(number(s, "iproute2-table-index", c.table, 1, 0xfffffffeLL));
  if (c.table == 253 || c.table == 254 || c.table == 255) throw wrong("iproute2-table-index", "names a table of the system (253 to 255)");
  c.rulePriority = uint32_t(number(s, "iproute2-rule-index", c.rulePriority, 1, 0x7fffff00LL));
  return c;
}

void applyTunUpdate(TunConfig& c, const Json& u) {
  if (!u.is_object()) throw ConfigError("tun must be an object");
  // The rest of the section is read only by a new setup: never taken and passed over here.
  for (const auto& [key, value] : u.items())
    if (key != "enable" && key != "device" && key != "stack" && key != "auto-route")
      throw ConfigError("tun \"" + key + "\" is not taken by config.update: only a new config.setup changes it");
  c.enable = flag(u, "enable", c.enable);
  c.device = text(u, "device", c.device);
  checkDevice(c.device);
  c.stack = text(u, "stack", c.stack);
  checkStack(c.stack);
  c.autoRoute = flag(u, "auto-route", c.autoRoute);
}

}  // namespace ovplat::core
