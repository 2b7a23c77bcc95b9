/*
 * Turns names into addresses, trying literals, the configured hosts, the system hosts and then
 * nameservers or the system resolver. resolve() lets serversFor() choose the servers and a cache
 * name, then runs lookup() for A and, with IPv6 on, for AAAA beside it. lookup() tries the cache,
 * walks the servers through askInOrder() and may replace a polluted answer with the fallback
 * servers' one. ask() carries a single query over the server's transport. report() numbers each
 * outcome and emits an event, and those numbers travel back in the Resolution.
 */
#include "platform/core/lib/dns/dns.h"
#include "platform/core/lib/ascii_text.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>

#include "platform/core/lib/dns/dns_config.h"
#include "platform/core/lib/dns/dns_transport.h"
#include "platform/core/lib/dns/dns_wire.h"
#include "platform/core/lib/route/rules.h"
#include "platform/core/lib/relay/socket_mark.h"
#include "platform/core/lib/control/tracker.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::address;
using asio::ip::tcp;
using asio::ip::udp;

namespace {

using dnswire::be16;
using dnswire::kTypeA;
using dnswire::kTypeAAAA;

const char* typeName(uint16_t type) { return type == kTypeAAAA ? "AAAA" : "A"; }

std::string rcodeName(int rcode) {
  static const char* const names[] = {"NOERROR", "FORMERR", "SERVFAIL", "NXDOMAIN", "NOTIMP", "REFUSED"};
  return rcode >= 0 && rcode < 6 ? names[rcode] : "RCODE" + std::to_string(rcode);
}

uint16_t randomId() {
  static std::mt19937 random{std::random_device{}()};
  return uint16_t(random());
}

// Moves `at` past a (possibly compressed) name; false when it runs off the message.
bool skipName(const std::string& m, size_t& at) {
  while (at < m.size()) {
    const uint8_t len = uint8_t(m[at]);
    if (len == 0) {
      ++at;
      return true;
    }
    // Two set top bits mark a two-byte pointer to an earlier name, which also ends this one. The
    // target is not followed, since only the position after the name matters here.
    if ((len & 0xc0) == 0xc0) {
      at += 2;
      return at <= m.size();
    }
    at += 1 + len;
  }
  return false;
}

}  // namespace

// Writes each label behind its length: "ab.com" becomes 2 a b 3 c o m 0. One trailing dot is
// accepted, because the loop ends when start reaches the end of the name.
std::string dnsQueryMessage(uint16_t id, const std::string& name, uint16_t type) {
  std::string m = {char(id >> 8), char(id & 0xff), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};  // RD, one question
  size_t start = 0;
  while (start < name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    const size_t len = dot - start;
    // An empty label, as in "a..b", would write a zero length and end the name early; above 63 the
    // length would run into the bits that mark a pointer.
    if (len == 0 || len > 63) throw std::invalid_argument("bad host name \"" + name + "\"");
    m += char(len);
    m.append(name, start, len);
    start = dot + 1;
  }
  m += '\0';
  // The question ends with the type and class 1, the Internet class.
  m += {char(type >> 8), char(type & 0xff), 0, 1};
  return m;
}

bool parseDnsAnswer(const std::string& m, uint16_t id, uint16_t type, DnsAnswer& out) {
  // Needs a full 12-byte header, the id that was asked and the response bit; out is left untouched
  // otherwise.
  if (m.size() < 12 || be16(m, 0) != id || !(uint8_t(m[2]) & 0x80)) return false;
  out = {};
  out.truncated = uint8_t(m[2]) & 0x02;
  out.rcode = uint8_t(m[3]) & 0x0f;
  const uint16_t questions = be16(m, 4), answers = be16(m, 6);
  size_t at = 12;
  for (uint16_t i = 0; i < questions; ++i) {
    // The 4 bytes after a question's name are its type and class.
    if (!skipName(m, at) || at + 4 > m.size()) return false;
    at += 4;
  }
  bool first = true;
  for (uint16_t i = 0; i < answers; ++i) {
    // A record's name is followed by 10 fixed bytes: type, class, a 4-byte TTL and the data
    // length.
    if (!skipName(m, at) || at + 10 > m.size()) return false;
    const uint16_t rtype = be16(m, at);
    const uint32_t ttl = uint32_t(be16(m, at + 4)) << 16 | be16(m, at + 6);
    const uint16_t length = be16(m, at + 8);
    at += 10;
    if (at + length > m.size()) return false;
    // Records of other types, such as the CNAMEs leading to an address, are stepped over by their
    // length.
    if (rtype == type && (length == 4 || length == 16)) {
      if (length == 4) {
        asio::ip::address_v4::bytes_type b;
        std::copy_n(m.begin() + long(at), 4, b.begin());
        out.addresses.push_back(asio::ip::address_v4(b));
      } else {
        asio::ip::address_v6::bytes_type b;
        std::copy_n(m.begin() + long(at), 16, b.begin());
        out.addresses.push_back(asio::ip::address_v6(b));
      }
      // TTLs of 300 and 60 give 60. The first match sets the value outright, since the minimum
      // with the initial 0 would stay 0.
      out.ttl = first ? ttl : std::min(out.ttl, ttl);
      first = false;
    }
    at += length;
  }
  return true;
}

Resolver::Resolver(asio::any_io_executor executor, const CoreLog& log) : _executor(std::move(executor)), _log(log) {}

void Resolver::configure(const Config& config) {
  _dns = config.dns;
  _listener = dnsListenEndpoint(config);
  _hosts = config.hosts;
  _ipv6 = config.general.ipv6;
  // Answers of other servers do not carry over.
  _cache.configure(_dns.cacheAlgorithm, _dns.cacheMaxSize);
  if (fakeIpMode()) {
    _fakeIps.configure(_dns.fakeIpRange);  // checked when the configuration was read
    if (!_dns.fakeIpRange6.empty()) _fakeIps6.configure(_dns.fakeIpRange6, "fake-ip-range6");
    else _fakeIps6 = FakeIpPool();
    _fakeFilter.configure(_dns);
  } else {
    _fakeIps.clear();
    _fakeIps6 = FakeIpPool();
  }
  for (const auto& why : _dns.skipped) _log.warning("[DNS] " + why + "; left out");
  // resolve() goes to the system resolver when the section is on but the list is empty.
  if (_dns.enable && _dns.nameservers.empty()) _log.warning("[DNS] no nameserver that can be spoken: the system resolver answers");
}

// Logs one outcome, sends it as a "dns" event and returns its number. The number is used up even
// with no sink set, so ids in a Resolution stay unique within this resolver.
int64_t Resolver::report(const std::string& name, uint16_t type, const std::string& initiator, const std::string& upstream,
                         bool cached, const std::vector<address>& answers, const std::string& rcode,
                         const std::string& error, int64_t delayMs) {
  const int64_t id = _nextQueryId++;
  Json list = Json::array();
  for (const auto& a : answers) list.push_back(a.to_string());
  // The text is built only when debug output is on. It has to come before the event, which moves
  // the list away.
  if (_log.enabled(LogLevel::debug)) {
    std::string text = "[DNS] " + name + " " + typeName(type) + " from " + upstream + (cached ? " (cached)" : "") + ": ";
    text += error.empty() ? (answers.empty() ? rcode : list.dump()) : error;
    _log.debug(text);
  }
  if (_events)
    _events({{"type", "dns"},
             {"data",
              {{"id", id}, {"domain", name}, {"type", typeName(type)}, {"initiator", initiator}, {"upstream", upstream},
               {"cached", cached}, {"answers", std::move(list)}, {"rcode", rcode}, {"error", error},
               {"delay", delayMs}, {"time", nowIso8601()}}}});
  return id;
}

// Sends one query to one server. None means no usable answer, with the reason in error; an answer
// with a failing response code is still an answer.
asio::awaitable<std::optional<DnsAnswer>> Resolver::ask(NameServer server, std::string name, uint16_t type,
                                                       std::string& error) {
  const uint16_t id = randomId();
  std::string query;
  try {
    // The query is built before the transport is chosen, so a bad name fails without touching the
    // network.
    query = dnsQueryMessage(id, name, type);
  } catch (const std::invalid_argument& e) {
    error = e.what();
    co_return std::nullopt;
  }
  // This comes back into ask() with plain "udp" servers, so the recursion goes one level deep.
  if (server.scheme == "system") co_return co_await askSystemServers(name, type, error);
  if (server.scheme == "https" || server.scheme == "tls") {
    std::string message, failure;
    const std::vector<address> at = co_await serverAddresses(server);
    const std::string connectHost = at.empty() ? std::string() : at.front().to_string();
    try {
      if (server.scheme == "https") message = co_await exchangeOverHttps(_executor, server, query, kQueryTimeoutMs, connectHost);
      else message = co_await exchangeOverTls(_executor, server, query, kQueryTimeoutMs, connectHost);
    } catch (const DnsTransportError& e) {
      failure = e.what();
    }
    DnsAnswer answer;
    if (failure.empty() && !parseDnsAnswer(message, id, type, answer)) failure = "a malformed answer";
    if (!failure.empty()) {
      error = failure;
      co_return std::nullopt;
    }
    co_return answer;
  }
  // This form throws when the host is not an IP literal, and it stands outside the try block
  // below.
  const address ip = asio::ip::make_address(server.host);
  // Shared with the deadline's handler, which can run after this coroutine has ended.
  auto udpSocket = std::make_shared<udp::socket>(_executor);
  auto tcpSocket = std::make_shared<tcp::socket>(_executor);
  // The deadline closes the sockets, which ends whatever step is waiting.
  asio::steady_timer deadline(_executor, std::chrono::milliseconds(kQueryTimeoutMs));
  deadline.async_wait([udpSocket, tcpSocket](const boost::system::error_code& ec) {
    if (ec) return;
    boost::system::error_code ignored;
    udpSocket->close(ignored);
    tcpSocket->close(ignored);
  });
  DnsAnswer answer;
  bool useTcp = server.scheme == "tcp";
  // Large enough for the longest message a UDP datagram can carry.
  std::string message(65535, '\0');
  // Declared out here: GCC 12 mishandles locals of a try block that spans co_await.
  const udp::endpoint to(ip, server.port);
  const std::vector<tcp::endpoint> tcpServer = {tcp::endpoint(ip, server.port)};
  udp::endpoint from;
  size_t n = 0;
  uint8_t length[2] = {0, 0};
  // Over TCP a message follows its length in two bytes, high byte first: 300 bytes are announced
  // as 1, 44.
  std::string framed = {char(query.size() >> 8), char(query.size() & 0xff)};
  framed += query;
  try {
    if (!useTcp) {
      udpSocket->open(to.protocol());
      markOpened(*udpSocket);
      co_await udpSocket->async_send_to(asio::buffer(query), to, asio::use_awaitable);
      // Stray datagrams do not extend the wait, since the deadline runs on across the loop.
      while (true) {
        n = co_await udpSocket->async_receive_from(asio::buffer(message), from, asio::use_awaitable);
        // Only the server's answer to this query counts: anything else is ignored.
        if (from == to && parseDnsAnswer(message.substr(0, n), id, type, answer)) break;
      }
      // A truncated answer is asked for again over TCP, with the same query and id and within the
      // same deadline.
      useTcp = answer.truncated;
    }
    if (useTcp) {
      co_await connectMarked(*tcpSocket, tcpServer);
      co_await asio::async_write(*tcpSocket, asio::buffer(framed), asio::use_awaitable);
      co_await asio::async_read(*tcpSocket, asio::buffer(length), asio::use_awaitable);
      message.resize(size_t(length[0]) << 8 | length[1]);
      co_await asio::async_read(*tcpSocket, asio::buffer(message), asio::use_awaitable);
      if (!parseDnsAnswer(message, id, type, answer)) {
        error = "a malformed answer";
        co_return std::nullopt;
      }
    }
  } catch (const boost::system::system_error& e) {
    // Closing the sockets aborts a waiting step, or makes the next one fail on a closed
    // descriptor; both are reported as the timeout.
    error = e.code() == asio::error::operation_aborted || e.code() == asio::error::bad_descriptor
                ? "no answer within " + std::to_string(kQueryTimeoutMs) + " ms"
                : e.code().message();
    co_return std::nullopt;
  }
  deadline.cancel();
  co_return answer;
}

// Tells whether a system nameserver is this core itself. Asking it would send the query back into
// this resolver and round again.
bool Resolver::reachesThisCore(const address& server) const {
  // Listening on every address covers this machine's own; of them loopback is known without asking.
  const auto own = [&](const address& at) { return at.is_unspecified() ? server.is_loopback() : at == server; };
  if (_listener && _listener->port() == 53 && own(_listener->address())) return true;
  if (!fakeIpMode()) return false;
  // An address inside a fake range is one this core hands out, so it cannot be an outside server.
  for (const std::string& range : {_dns.fakeIpRange, _dns.fakeIpRange6}) {
    const size_t slash = range.find('/');
    boost::system::error_code ec;
    const address network = asio::ip::make_address(range.substr(0, slash), ec);
    if (ec || slash == std::string::npos) continue;
    if (inCidr(server, network, unsigned(std::atoi(range.c_str() + slash + 1)))) return true;
  }
  return false;
}

// Reads the file again for each query, so a change of network is picked up without a new
// configuration.
asio::awaitable<std::optional<DnsAnswer>> Resolver::askSystemServers(std::string name, uint16_t type, std::string& error) {
  const std::string path = resolvConfPath();
  std::vector<address> servers = readResolvConf(path);
  std::erase_if(servers, [this](const address& a) { return reachesThisCore(a); });
  if (servers.empty()) {
    error = "no nameserver in " + path + " but the core's own";
    co_return std::nullopt;
  }
  for (const address& a : servers) {
    NameServer plain;
    plain.scheme = "udp";
    plain.host = a.to_string();
    plain.text = "system://";
    // Each failure overwrites error, so after the last server it holds that server's reason.
    std::optional<DnsAnswer> answer = co_await ask(plain, name, type, error);
    if (answer) co_return answer;
  }
  co_return std::nullopt;
}

// One call covers both address families, but it is reported as a single A query.
asio::awaitable<Resolution> Resolver::system(std::string name, std::string initiator) {
  Resolution out;
  tcp::resolver resolver(_executor);
  const auto start = std::chrono::steady_clock::now();
  boost::system::error_code ec;
  tcp::resolver::results_type results;
  try {
    results = co_await resolver.async_resolve(name, "0", asio::use_awaitable);
  } catch (const boost::system::system_error& e) {
    ec = e.code();
  }
  for (const auto& entry : results) {
    const address a = entry.endpoint().address();
    // The system may list an address more than once; the first place in its order is kept.
    if (std::find(out.addresses.begin(), out.addresses.end(), a) == out.addresses.end()) out.addresses.push_back(a);
  }
  if (ec) out.error = ec.message();
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  out.queryIds.push_back(report(name, kTypeA, initiator, "system", false, out.addresses, ec ? "" : "NOERROR", out.error, ms));
  co_return out;
}

// Each source that knows the name ends the search. Errors come back in the Resolution, and
// queryIds lists the events behind the result.
asio::awaitable<Resolution> Resolver::resolve(std::string name, std::string initiator) {
  Resolution out;
  boost::system::error_code ec;
  // An IP literal is returned at once, with no event and no IPv6 filtering.
  const address literal = asio::ip::make_address(name, ec);
  if (!ec) {
    out.addresses.push_back(literal);
    co_return out;
  }
  name = lowerCopy(name);
  // "Example.COM." and "example.com" have to meet the same hosts entries, policies and cache
  // entries.
  if (!name.empty() && name.back() == '.') name.pop_back();
  // A hosts alias stands for its name: that name is looked up in turn, the hosts first. With
  // the DNS section on, "use-hosts: false" leaves the hosts to the nameservers.
  const std::string asked = name;
  for (int step = 0; !_dns.enable || _dns.useHosts; ++step) {
    const auto it = _hosts.find(name);
    if (it == _hosts.end()) break;
    if (it->second.alias.empty()) {
      for (const auto& a : it->second.addresses) out.addresses.push_back(asio::ip::make_address(a));  // checked when read
      // An entry without an alias has to hold at least one address, since the first one decides
      // the reported type.
      out.queryIds.push_back(report(name, out.addresses[0].is_v6() ? kTypeAAAA : kTypeA, initiator, "hosts", false,
                                    out.addresses, "NOERROR", "", 0));
      co_return out;
    }
    // The limit ends chains that loop, such as a to b and back to a.
    if (step == kMaxHostsAliases) {
      out.error = "the hosts aliases of " + asked + " go on past " + std::to_string(kMaxHostsAliases) + " names";
      co_return out;
    }
    name = it->second.alias;
  }
  if (_dns.enable && _dns.useSystemHosts)
    if (const auto it = _dns.systemHosts.find(name); it != _dns.systemHosts.end()) {
      out.addresses.push_back(asio::ip::make_address(it->second));
      out.queryIds.push_back(report(name, out.addresses[0].is_v6() ? kTypeAAAA : kTypeA, initiator, "system hosts", false,
                                    out.addresses, "NOERROR", "", 0));
      co_return out;
    }
  if (!_dns.enable || _dns.nameservers.empty()) {
    Resolution viaSystem = co_await system(name, initiator);
    // With IPv6 off, addresses that merely wrap an IPv4 one are kept.
    if (!_ipv6) std::erase_if(viaSystem.addresses, [](const address& a) { return a.is_v6() && !a.to_v6().is_v4_mapped(); });
    co_return viaSystem;
  }
  bool checkFallback = false;
  std::string cacheName;
  // Chosen once, so that both address families use the same servers and cache name.
  const std::vector<NameServer> servers = serversFor(name, initiator, checkFallback, cacheName);
  if (!ipv6()) {
    Resolution four = co_await lookup(name, kTypeA, initiator, servers, checkFallback, cacheName);
    co_return finished(std::move(four), name);
  }
  // AAAA beside A; once A has addresses, AAAA is given "ipv6-timeout" more and then left to
  // finish (and be cached) on its own.
  struct Six {
    // The timer serves as a signal: it is set never to expire by itself, and cancelling it wakes
    // the waiter.
    explicit Six(const asio::any_io_executor& e) : done(e, asio::steady_timer::time_point::max()) {}
    std::optional<Resolution> result;
    asio::steady_timer done;
  };
  auto six = std::make_shared<Six>(_executor);
  // The task may outlive this call, so it copies its arguments and shares six. It holds the
  // resolver by plain pointer, which therefore has to outlive it.
  asio::co_spawn(
      _executor,
      [this, six, name, initiator, servers, checkFallback, cacheName]() -> asio::awaitable<void> {
        six->result = co_await lookup(name, kTypeAAAA, initiator, servers, checkFallback, cacheName);
        six->done.cancel();
      },
      asio::detached);
  Resolution four = co_await lookup(name, kTypeA, initiator, servers, checkFallback, cacheName);
  // A cancel wakes only a wait that has already begun, so a result that is already there must not
  // be waited for.
  if (!six->result) {
    // Without A addresses there is nothing to return early, so the wait lasts until the AAAA
    // lookup ends.
    if (!four.addresses.empty()) six->done.expires_after(std::chrono::milliseconds(_dns.ipv6TimeoutMs));
    boost::system::error_code ec;
    // The error code is not needed: whether result is set tells a finished lookup from an expired
    // timer.
    co_await six->done.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  if (six->result) {
    out = std::move(four);
    Resolution& v6 = *six->result;
    out.queryIds.insert(out.queryIds.end(), v6.queryIds.begin(), v6.queryIds.end());
    // A addresses stay in front of AAAA ones.
    out.addresses.insert(out.addresses.end(), v6.addresses.begin(), v6.addresses.end());
    // A TTL of 0 means none is known, so it must not win the minimum: 0 and 60 give 60, 300 and 60
    // give 60.
    if (v6.ttl > 0) out.ttl = out.ttl == 0 ? v6.ttl : std::min(out.ttl, v6.ttl);
    if (out.error.empty()) out.error = v6.error;
    co_return finished(std::move(out), name);
  }
  // The AAAA lookup was too slow; its addresses are left out here and serve later calls from the
  // cache.
  co_return finished(std::move(four), name);
}

// Any address makes the lookup a success, so errors of single servers or of one address family are
// dropped. Without an address there is always an error text.
Resolution Resolver::finished(Resolution out, const std::string& name) {
  if (!out.addresses.empty()) out.error.clear();
  else if (out.error.empty()) out.error = name + ": no address";
  return out;
}

asio::awaitable<Resolution> Resolver::lookup(std::string name, uint16_t type, std::string initiator, std::vector<NameServer> servers,
                                             bool checkFallback, std::string cacheName) {
  Resolution out;
  if (auto cached = _cache.get(cacheName, type)) {
    // Less than a second left truncates to 0, which would read as no TTL, so at least 1 is
    // reported.
    const auto left = uint32_t(std::max<int64_t>(
        1, std::chrono::duration_cast<std::chrono::seconds>(cached->expires - std::chrono::steady_clock::now()).count()));
    out.ttl = left;
    out.addresses = cached->addresses;
    out.queryIds.push_back(report(name, type, initiator, "cache", true, cached->addresses, "NOERROR", "", 0));
    co_return out;
  }
  // With "fallback-lazy-query: false" the fallback servers are asked beside the nameservers, so a
  // polluted answer costs no second round trip.
  struct Early {
    // Signals its end the way Six does, with a timer that only a cancel ends.
    explicit Early(const asio::any_io_executor& e) : done(e, asio::steady_timer::time_point::max()) {}
    bool finished = false;
    std::optional<DnsAnswer> answer;
    Resolution record;
    asio::steady_timer done;
  };
  std::shared_ptr<Early> early;
  if (checkFallback && !_dns.fallbackLazyQuery && !_dns.fallback.empty()) {
    early = std::make_shared<Early>(_executor);
    asio::co_spawn(
        _executor,
        [this, early, name, type, initiator]() -> asio::awaitable<void> {
          // The early query keeps a record of its own, so its events and error reach the result
          // only if the fallback is consulted.
          early->answer = co_await askInOrder(_dns.fallback, name, type, initiator, early->record);
          early->finished = true;
          early->done.cancel();
        },
        asio::detached);
  }
  std::optional<DnsAnswer> answer = co_await askInOrder(servers, name, type, initiator, out);
  if (answer && checkFallback && polluted(answer->addresses)) {
    // The fallback servers' answer stands in for a polluted one, when they give one.
    Resolution again;
    std::optional<DnsAnswer> fallback;
    if (early) {
      // The flag is checked first, as a cancel sent before the wait began would go unnoticed.
      if (!early->finished) {
        boost::system::error_code ec;
        co_await early->done.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      }
      again = std::move(early->record);
      fallback = early->answer;
    } else {
      fallback = co_await askInOrder(_dns.fallback, name, type, initiator, again);
    }
    out.queryIds.insert(out.queryIds.end(), again.queryIds.begin(), again.queryIds.end());
    // If the fallback servers give nothing, the polluted answer stays in use.
    if (fallback) {
      answer = fallback;
      out.error = again.error;
    }
  }
  // askInOrder() has already left the last server's error in out.
  if (!answer) co_return out;
  if (answer->rcode != 0) out.error = name + ": " + rcodeName(answer->rcode);
  out.addresses.insert(out.addresses.end(), answer->addresses.begin(), answer->addresses.end());
  if (!answer->addresses.empty()) out.ttl = answer->ttl;
  // Failures, empty answers and a TTL of 0 are not stored, so the next lookup asks the servers
  // again.
  if (answer->rcode == 0 && !answer->addresses.empty() && answer->ttl > 0)
    _cache.put(cacheName, type, {answer->addresses, std::chrono::steady_clock::now() + std::chrono::seconds(answer->ttl)});
  co_return out;
}

// A response code such as NXDOMAIN counts as an answer and ends the walk; timeouts, transport
// errors and malformed messages move on to the next server. Each attempt gets its own event.
asio::awaitable<std::optional<DnsAnswer>> Resolver::askInOrder(std::vector<NameServer> servers, std::string name,
                                                              uint16_t type, std::string initiator, Resolution& out) {
  // The servers in order: the next is asked only when one gives no answer at all.
  for (const auto& server : servers) {
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const std::optional<DnsAnswer> answer = co_await ask(server, name, type, error);
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (!answer) {
      out.queryIds.push_back(report(name, type, initiator, server.text, false, {}, "", error, ms));
      out.error = server.text + ": " + error;
      continue;
    }
    out.queryIds.push_back(report(name, type, initiator, server.text, false, answer->addresses, rcodeName(answer->rcode), "", ms));
    co_return answer;
  }
  co_return std::nullopt;
}

// Finds where to connect for an encrypted server that is given by name. The result is empty when
// the host is already a literal, when no default nameservers are set or when they give no address.
asio::awaitable<std::vector<address>> Resolver::serverAddresses(const NameServer& server) {
  boost::system::error_code ec;
  asio::ip::make_address(server.host, ec);
  if (!ec || _dns.defaultNameservers.empty()) co_return std::vector<address>{};
  // The prefix keeps these entries apart from ordinary lookups of the same name, which may be
  // answered by other servers.
  const std::string key = "server:" + server.host;
  std::vector<address> known;
  if (const auto cached = _cache.get(key, kTypeA)) known = cached->addresses;
  if (!known.empty()) co_return known;
  Resolution found;
  const std::optional<DnsAnswer> answer = co_await askInOrder(_dns.defaultNameservers, server.host, kTypeA, "other", found);
  if (!answer || answer->addresses.empty()) co_return std::vector<address>{};
  known = answer->addresses;
  if (answer->ttl > 0) _cache.put(key, kTypeA, {known, std::chrono::steady_clock::now() + std::chrono::seconds(answer->ttl)});
  co_return known;
}

// Says whether the DNS section has servers for a proxy's own host name: general or proxy-specific
// ones, or a proxy policy that matches it.
bool Resolver::resolvesProxyServer(const std::string& name) const {
  if (!_dns.enable) return false;
  if (!_dns.proxyServerNameservers.empty() || !_dns.nameservers.empty()) return true;
  const std::string lower = lowerCopy(name);
  for (const auto& policy : _dns.proxyServerPolicy)
    for (const auto& pattern : policy.patterns)
      if (dnsPatternMatches(pattern, lower, _dns.geo.get())) return true;
  return false;
}

// The first match wins: proxy policy, proxy servers, direct servers that ignore the policy,
// general policy, direct servers that follow it, then the general list. Patterns are compared with
// the name as given, which resolve() has already lowercased.
std::vector<NameServer> Resolver::serversFor(const std::string& name, const std::string& initiator, bool& checkFallback,
                                             std::string& cacheName) const {
  checkFallback = false;
  cacheName = name;
  const bool direct = initiator == "direct" && !_dns.directNameservers.empty();
  if (initiator == "proxy") {
    for (const auto& policy : _dns.proxyServerPolicy)
      for (const auto& pattern : policy.patterns)
        if (dnsPatternMatches(pattern, name, _dns.geo.get())) {
          // The prefix keeps proxy answers, which come from other servers, from being served to
          // ordinary lookups.
          cacheName = "proxy:" + name;
          return policy.servers;
        }
  }
  if (initiator == "proxy" && !_dns.proxyServerNameservers.empty()) {
    cacheName = "proxy:" + name;
    return _dns.proxyServerNameservers;
  }
  if (direct && !_dns.directFollowPolicy) {
    cacheName = "direct:" + name;
    return _dns.directNameservers;
  }
  for (const auto& policy : _dns.policy)
    for (const auto& pattern : policy.patterns)
      if (dnsPatternMatches(pattern, name, _dns.geo.get())) return policy.servers;
  if (direct) {
    cacheName = "direct:" + name;
    return _dns.directNameservers;
  }
  if (_dns.fallback.empty()) return _dns.nameservers;
  const auto& domains = _dns.fallbackFilter.domain;
  // Names listed in the filter go straight to the fallback servers, so their answers need no
  // pollution check.
  if (std::any_of(domains.begin(), domains.end(), [&](const std::string& p) { return dnsPatternMatches(p, name); }))
    return _dns.fallback;
  if (_dns.geo)
    for (const auto& category : _dns.fallbackFilter.geosite)
      if (const auto site = _dns.geo->site(category); site && site->contains(name)) return _dns.fallback;
  // Only this path leaves the verdict to the answer itself, which lookup() then tests with
  // polluted().
  checkFallback = true;
  return _dns.nameservers;
}

// One bad address condemns the whole answer: with one address inside a listed range and one
// outside, the result is true. An empty answer is never polluted.
bool Resolver::polluted(const std::vector<address>& addresses) const {
  for (const auto& a : addresses)
    for (const auto& [network, prefix] : _dns.fallbackFilter.ipcidr)
      if (inCidr(a, network, prefix)) return true;
  if (_dns.geo)
    for (const auto& code : _dns.fallbackFilter.ipcidrCountries)
      if (const auto country = _dns.geo->country(code))
        for (const auto& a : addresses)
          if (country->contains(a)) return true;
  // "geoip": an answer outside the filter's country is taken as polluted; private addresses
  // (a local resolver's own answers) never are.
  if (_dns.fallbackFilter.geoip && _dns.geo)
    if (const auto country = _dns.geo->country(_dns.fallbackFilter.geoipCode))
      for (const auto& a : addresses)
        if (!privateRanges().contains(a) && !country->contains(a)) return true;
  return false;
}

bool Resolver::wantsFake(const std::string& name) const {
  // A name in the hosts keeps its configured address, unless the hosts are switched off.
  if (!fakeIpMode() || (_dns.useHosts && _hosts.count(name))) return false;
  return _fakeFilter.wantsFake(name);
}

std::optional<std::string> Resolver::fakeName(const address& a) const {
  if (!fakeIpMode()) return std::nullopt;
  // The IPv4 pool is asked first, and its miss leads to the IPv6 pool.
  if (auto name = _fakeIps.nameOf(a)) return name;
  return _fakeIps6.nameOf(a);
}

}  // namespace ovplat::core
