#pragma once

// The core's own DNS server ("dns" "listen"): answers A and AAAA queries over UDP and TCP
// through the core's resolver, or in fake-ip mode with addresses of the fake range that stand
// for the names, so connections to them are routed by name.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/log.h"
#include "platform/core/lib/route/rules.h"

namespace ovplat::core {

class Resolver;

// Fake addresses of a range handed out to names, one per name; when the range is used up the
// address handed out longest ago is taken back. An IPv4 range ("fake-ip-range") or an IPv6 one
// ("fake-ip-range6", of which at most 2^20 addresses are handed out).
class FakeIpPool {
public:
  // "198.18.0.1/16": the first address is the range's own, the others are handed out;
  // "fdfe:dcba:9876::1/64": the network's first two are kept back. Keeps what was handed out
  // when the range stays the same. Throws ConfigError naming `key`.
  void configure(const std::string& range, const std::string& key = "fake-ip-range");
  void clear();
  bool enabled() const { return _size > 0; }
  boost::asio::ip::address addressFor(const std::string& name);
  // The name an address of the range stands for; none when it stands for none (any more).
  std::optional<std::string> nameOf(const boost::asio::ip::address& address) const;

private:
  boost::asio::ip::address at(uint32_t offset) const;
  std::string _range;
  bool _v6 = false;
  boost::asio::ip::address_v6::bytes_type _network6{};  // IPv6: the network, host bits zero
  uint32_t _first = 0;  // the first address handed out (IPv6: its low 32 bits)
  uint32_t _size = 0;   // how many can be
  uint32_t _next = 0;   // offset of the next one
  std::unordered_map<std::string, uint32_t> _byName;
  std::unordered_map<uint32_t, std::string> _byOffset;
};

// Which names get fake addresses: "fake-ip-filter" in its mode.
class FakeIpFilter {
public:
  // Throws ConfigError on a rule of "rule" mode that cannot be read.
  void configure(const DnsConfig& dns);
  bool wantsFake(const std::string& name) const;

private:
  std::string _mode = "blacklist";
  std::vector<std::string> _patterns;
  std::vector<std::pair<Rule, bool>> _rules;  // rule mode: each rule with whether it means fake-ip
  std::shared_ptr<const GeoData> _geo;        // for "geosite:" patterns
};

// Where "dns" "listen" says to listen ("host:port", "[v6]:port", ":port" for every address);
// none when it is not that.
std::optional<boost::asio::ip::udp::endpoint> parseDnsListen(const std::string& listen);
// Where the core's DNS server listens: the configured place, on loopback unless LAN access is
// allowed; none when DNS is off or the place cannot be read.
std::optional<boost::asio::ip::udp::endpoint> dnsListenEndpoint(const Config& config);

class DnsServer {
public:
  DnsServer(boost::asio::any_io_executor executor, Resolver& resolver, const CoreLog& log);
  ~DnsServer();

  // Listens where the configuration's "dns" "listen" says (on loopback unless LAN access is
  // allowed), or stops when DNS is off or listens nowhere. A failure to bind is logged.
  void apply(const Config& config);
  void stop();
  uint16_t port() const;  // 0 when not listening

  // The answer to one query message; empty when `query` is no query to answer.
  boost::asio::awaitable<std::string> answer(std::string query);

private:
  boost::asio::any_io_executor _executor;
  Resolver& _resolver;
  const CoreLog& _log;
  std::string _where;  // the bound "host:port"
  std::shared_ptr<boost::asio::ip::udp::socket> _udp;
  std::shared_ptr<boost::asio::ip::tcp::acceptor> _tcp;
  std::shared_ptr<bool> _alive;
};

}  // namespace ovplat::core
