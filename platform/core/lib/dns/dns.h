#pragma once

// The core's resolver: the configuration's hosts, then its nameservers over UDP (TCP when the
// answer is cut or the server is configured so) with a cache kept by the answers' TTLs; the
// system resolver when the dns section is off. Each lookup is reported as a "dns" event.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/dns/dns_cache.h"
#include "platform/core/lib/dns/dns_server.h"
#include "platform/core/lib/log.h"

namespace ovplat::core {

struct Resolution {
  std::vector<boost::asio::ip::address> addresses;  // empty when the name did not resolve
  std::vector<int64_t> queryIds;                    // the "dns" events that answered it
  std::string error;
  uint32_t ttl = 0;  // seconds the answer may be kept; 0 when unknown
};

// A DNS query for `name` and `type` (1: A, 28: AAAA) with the given id.
std::string dnsQueryMessage(uint16_t id, const std::string& name, uint16_t type);
// The answer to query `id`: its response code, addresses of `type` and the smallest TTL.
// False when the message is not an answer to that query.
struct DnsAnswer {
  int rcode = 0;
  bool truncated = false;
  std::vector<boost::asio::ip::address> addresses;
  uint32_t ttl = 0;
};
bool parseDnsAnswer(const std::string& message, uint16_t id, uint16_t type, DnsAnswer& out);

class Resolver {
public:
  using EventSink = std::function<void(Json event)>;
  Resolver(boost::asio::any_io_executor executor, const CoreLog& log);

  void setEventSink(EventSink sink) { _events = std::move(sink); }
  void configure(const Config& config);
  // `initiator` is how the query is reported: "rule", "direct" or "proxy".
  boost::asio::awaitable<Resolution> resolve(std::string name, std::string initiator);
  void clearCache() { _cache.clear(); }
  // AAAA asked and answered: the dns section's "ipv6", unless the top-level "ipv6" is off.
  bool ipv6() const { return _ipv6 && _dns.ipv6; }
  bool ipv6Allowed() const { return _ipv6; }
  // Whether the core resolves this upstream server name itself: with the dns section on, by
  // "proxy-server-nameserver-policy", "proxy-server-nameserver", else as other names
  // ("nameserver-policy", "nameserver"); without servers the system resolver does.
  bool resolvesProxyServer(const std::string& name) const;

  // fake-ip: whether the core's DNS server answers `name` with a fake address (never for a
  // name of the hosts); the address; the name an address stands for.
  bool fakeIpMode() const { return _dns.enable && _dns.enhancedMode == "fake-ip"; }
  bool wantsFake(const std::string& name) const;
  boost::asio::ip::address fakeAddressFor(const std::string& name) { return _fakeIps.addressFor(name); }
  // "fake-ip-range6" given and IPv6 on: AAAA queries get fake IPv6 addresses.
  bool fakeIp6() const { return _fakeIps6.enabled() && _ipv6; }
  boost::asio::ip::address fakeAddress6For(const std::string& name) { return _fakeIps6.addressFor(name); }
  uint32_t fakeIpTtl() const { return _dns.fakeIpTtl; }
  std::optional<std::string> fakeName(const boost::asio::ip::address& address) const;

  // Milliseconds each server is given per query.
  static constexpr int kQueryTimeoutMs = 4000;

private:
  boost::asio::awaitable<std::optional<DnsAnswer>> ask(NameServer server, std::string name, uint16_t type,
                                                      std::string& error);
  boost::asio::awaitable<Resolution> system(std::string name, std::string initiator);
  // "system://": the system's resolvers in turn, those of the core's own making left out.
  boost::asio::awaitable<std::optional<DnsAnswer>> askSystemServers(std::string name, uint16_t type, std::string& error);
  // Whether a query sent to `server` (port 53) would come back to this core: its DNS listener,
  // or an address of its fake-ip ranges.
  bool reachesThisCore(const boost::asio::ip::address& server) const;
  // One record type of a name: the cache, else `servers` (and the fallback when the answer is
  // polluted and `checkFallback`).
  boost::asio::awaitable<Resolution> lookup(std::string name, uint16_t type, std::string initiator, std::vector<NameServer> servers,
                                            bool checkFallback, std::string cacheName);
  static Resolution finished(Resolution out, const std::string& name);
  // Asks `servers` in order for `type` until one answers; adds to `out`. None when none did.
  boost::asio::awaitable<std::optional<DnsAnswer>> askInOrder(std::vector<NameServer> servers, std::string name,
                                                             uint16_t type, std::string initiator, Resolution& out);
  // Where a name goes: a policy's servers, the fallback servers at once, or the nameservers
  // (with `checkFallback` set when a polluted answer is to be asked again of the fallback).
  // DIRECT dials ("direct") and upstream server names ("proxy") have servers of their own when
  // configured; `cacheName` is then what their answers are cached under, apart.
  std::vector<NameServer> serversFor(const std::string& name, const std::string& initiator, bool& checkFallback,
                                     std::string& cacheName) const;
  // An encrypted server named by host name: its addresses from the default nameservers (none:
  // the system resolver finds it while connecting).
  boost::asio::awaitable<std::vector<boost::asio::ip::address>> serverAddresses(const NameServer& server);
  bool polluted(const std::vector<boost::asio::ip::address>& addresses) const;
  int64_t report(const std::string& name, uint16_t type, const std::string& initiator, const std::string& upstream,
                 bool cached, const std::vector<boost::asio::ip::address>& answers, const std::string& rcode,
                 const std::string& error, int64_t delayMs);

  boost::asio::any_io_executor _executor;
  const CoreLog& _log;
  EventSink _events;
  DnsConfig _dns;
  std::optional<boost::asio::ip::udp::endpoint> _listener;  // the core's own DNS server
  std::map<std::string, HostsEntry> _hosts;
  // Aliases followed for one name at most: a longer chain (or one that comes back) answers nothing.
  static constexpr int kMaxHostsAliases = 8;
  bool _ipv6 = true;  // the top-level "ipv6"
  DnsCache _cache;
  int64_t _nextQueryId = 1;
  FakeIpPool _fakeIps, _fakeIps6;
  FakeIpFilter _fakeFilter;
};

}  // namespace ovplat::core
