#pragma once

// The core's resolver: the configuration's hosts, then its nameservers over UDP (TCP when the
// answer is cut or the server is configured so) with a cache kept by the answers' TTLs; the
// system resolver when the dns section is off. Each lookup is reported as a "dns" event.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/lib/config.h"
#include "platform/core/lib/log.h"

namespace ovplat::core {

struct Resolution {
  std::vector<boost::asio::ip::address> addresses;  // empty when the name did not resolve
  std::vector<int64_t> queryIds;                    // the "dns" events that answered it
  std::string error;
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

  // Milliseconds each server is given per query.
  static constexpr int kQueryTimeoutMs = 4000;

private:
  struct Cached {
    std::vector<boost::asio::ip::address> addresses;
    std::chrono::steady_clock::time_point expires;
  };
  boost::asio::awaitable<std::optional<DnsAnswer>> ask(NameServer server, std::string name, uint16_t type,
                                                      std::string& error);
  boost::asio::awaitable<Resolution> system(std::string name, std::string initiator);
  int64_t report(const std::string& name, uint16_t type, const std::string& initiator, const std::string& upstream,
                 bool cached, const std::vector<boost::asio::ip::address>& answers, const std::string& rcode,
                 const std::string& error, int64_t delayMs);

  boost::asio::any_io_executor _executor;
  const CoreLog& _log;
  EventSink _events;
  DnsConfig _dns;
  std::map<std::string, std::string> _hosts;
  std::map<std::pair<std::string, uint16_t>, Cached> _cache;
  int64_t _nextQueryId = 1;
};

}  // namespace ovplat::core
