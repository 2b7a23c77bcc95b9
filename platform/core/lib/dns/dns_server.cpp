/*
 * Runs the core's own DNS listener over UDP and TCP and decides what each query gets back.
 * DnsServer::apply opens both sockets on one port and starts a receive loop and an accept loop;
 * each query goes through answer, which parses it with readQuestion, asks the resolver for a fake
 * or a real address, and builds the message with reply. FakeIpPool ties names to addresses of a
 * reserved range in both directions, and FakeIpFilter tells which names get one. The loops share a
 * flag with stop, which ends them by clearing it and closing the sockets.
 */
#include "platform/core/lib/dns/dns_server.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include "platform/core/lib/ascii_text.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cctype>

#include "platform/core/lib/config/config_geodata.h"
#include "platform/core/lib/dns/dns.h"
#include "platform/core/lib/dns/dns_wire.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::address;
using asio::ip::tcp;
using asio::ip::udp;

namespace {

using dnswire::be16;
using dnswire::kTypeA;
using dnswire::kTypeAAAA;

// DNS numbers go high byte first: 0x1234 is written as 0x12, 0x34.
void put16(std::string& m, uint16_t v) {
  m += char(v >> 8);
  m += char(v & 0xff);
}

void put32(std::string& m, uint32_t v) {
  put16(m, uint16_t(v >> 16));
  put16(m, uint16_t(v & 0xffff));
}

// `end` lets reply copy the header and question and leave behind whatever the query carried after
// them.
struct Question {
  uint16_t id = 0;
  std::string name;  // lower case, no final dot
  uint16_t type = 0;
  size_t end = 0;    // where the question ends in the message
};

// The one question of a query; false when the message is not a plain query.
bool readQuestion(const std::string& m, Question& q) {
  // The header takes 12 bytes. Bit 0x80 of byte 2 marks an answer, 0x78 holds the kind of query (0
  // is the plain one), and bytes 4 and 5 count the questions. Refusing answers keeps the server
  // from replying to a reply.
  if (m.size() < 12 || (uint8_t(m[2]) & 0x80) || (uint8_t(m[2]) & 0x78) || be16(m, 4) != 1) return false;
  q.id = be16(m, 0);
  size_t at = 12;
  while (true) {
    if (at >= m.size()) return false;
    const uint8_t len = uint8_t(m[at]);
    if (len == 0) break;
    // Must come before the copy: it bounds the reads that follow to the message.
    if (len > 63 || at + 1 + len > m.size()) return false;  // no compression in a question
    if (!q.name.empty()) q.name += '.';
    for (size_t i = 0; i < len; ++i) q.name += char(std::tolower(static_cast<unsigned char>(m[at + 1 + i])));
    at += 1 + len;
  }
  // Five bytes close the question: the name's 0, two of type and two of class. The class is not
  // looked at.
  if (at + 5 > m.size() || q.name.size() > 253) return false;
  q.type = be16(m, at + 1);
  q.end = at + 5;
  return true;
}

// The answer message: the question again, then one record per address.
std::string reply(const std::string& query, const Question& q, int rcode, const std::vector<address>& addresses, uint32_t ttl) {
  // The query's id comes along with its first bytes, which is how the client pairs the answer. `q`
  // must come from readQuestion on this same query, so that `end` covers at least the header.
  std::string out = query.substr(0, q.end);
  out[2] = char(0x80 | (uint8_t(query[2]) & 0x01));  // an answer; recursion desired as asked
  // The low four bits are the result: 0 for success, 2 for a server failure, 3 for a name that
  // does not exist.
  out[3] = char(0x80 | rcode);                        // recursion available
  uint16_t count = 0;
  std::string records;
  for (const auto& a : addresses) {
    // Addresses of the other family are left out, so an AAAA query for a name with IPv4 addresses
    // alone gets success with no records, not an error.
    if ((q.type == kTypeA) != a.is_v4()) continue;
    // A compressed name: the two top bits mark a pointer and the rest is the offset, 12, right
    // behind the header.
    records += "\xc0\x0c";  // the question's name
    put16(records, q.type);
    put16(records, 1);
    put32(records, ttl);
    if (a.is_v4()) {
      put16(records, 4);
      for (const auto b : a.to_v4().to_bytes()) records += char(b);
    } else {
      put16(records, 16);
      for (const auto b : a.to_v6().to_bytes()) records += char(b);
    }
    ++count;
  }
  out[6] = char(count >> 8);
  out[7] = char(count & 0xff);
  // The query may have announced additional records; they were cut off with substr, so a count
  // left standing would promise records that are not there.
  for (size_t i = 8; i < 12; ++i) out[i] = 0;  // no authority or additional records
  return out + records;
}

bool isLoopback(const address& a) { return a.is_loopback() || (a.is_v6() && a.to_v6().is_v4_mapped() && a.to_v6().to_string() == "::ffff:127.0.0.1"); }

}  // namespace

void FakeIpPool::configure(const std::string& range, const std::string& key) {
  // Applying the same range again keeps the names, so addresses clients already hold still lead
  // back to them. `_size` above 0 tells that a range was set before.
  if (range == _range && _size > 0) return;
  const size_t slash = range.find('/');
  boost::system::error_code ec;
  const address base = asio::ip::make_address(range.substr(0, slash), ec);
  const bool v6 = !ec && base.is_v6();
  if (ec || slash == std::string::npos || (key == "fake-ip-range") == v6)
    throw ConfigError("dns " + key + " \"" + range + "\" is not an " + (key == "fake-ip-range" ? "IPv4" : "IPv6") + " range");
  // Text that is no number leaves -1, which the range check below refuses with the same message as
  // a prefix out of bounds. Every check comes before clear(), so a refused range leaves the pool
  // as it was.
  int prefix = -1;
  try {
    prefix = std::stoi(range.substr(slash + 1));
  } catch (const std::exception&) {
  }
  const int low = 8, high = v6 ? 120 : 30;
  if (prefix < low || prefix > high || std::to_string(prefix) != range.substr(slash + 1))
    throw ConfigError("dns " + key + " \"" + range + "\" needs a prefix from " + std::to_string(low) + " to " + std::to_string(high));
  if (v6) {
    clear();
    _range = range;
    _v6 = true;
    _network6 = base.to_v6().to_bytes();
    // Clears the bits after the prefix. With a prefix of 20 the first is bit 20: byte 2, mask
    // 0x08. Later steps rely on these bits being 0.
    for (int bit = prefix; bit < 128; ++bit) _network6[size_t(bit / 8)] &= uint8_t(~(0x80u >> (bit % 8)));
    const int hostBits = 128 - prefix;
    // A /120 has 8 host bits: room 256, size 254, host parts 2 to 255. A /64 is held to 2^32 here,
    // which also keeps the shift below the type's width, and then to 1048576 names by the next
    // cap.
    const uint64_t room = hostBits >= 32 ? (uint64_t(1) << 32) : (uint64_t(1) << hostBits);
    _first = 2;
    _size = uint32_t(std::min<uint64_t>(room - 2, uint64_t(1) << 20));
    return;
  }
  const uint32_t mask = ~uint32_t(0) << (32 - prefix);
  const uint32_t network = base.to_v4().to_uint() & mask;
  const uint32_t broadcast = network | ~mask;
  // The range's own address (the one written, at least the network's first) is never handed out.
  const uint32_t own = std::max(base.to_v4().to_uint(), network + 1);
  if (own + 1 >= broadcast) throw ConfigError("dns " + key + " \"" + range + "\" leaves no address to hand out");
  clear();
  _range = range;
  _v6 = false;
  _first = own + 1;
  _size = broadcast - _first;
}

// Forgets the names and starts again at the first address; the range itself stays.
void FakeIpPool::clear() {
  _byName.clear();
  _byOffset.clear();
  _next = 0;
}

address FakeIpPool::at(uint32_t offset) const {
  if (!_v6) return asio::ip::address_v4(_first + offset);
  auto bytes = _network6;
  const uint32_t low = _first + offset;  // below 2^(host bits): never reaches the network's bits
  // Writes `low` from the last byte backwards: 256 puts 1 in byte 14 and 0 in byte 15. Or-ing is
  // enough because configure left the host bits at 0.
  for (int i = 0; i < 4; ++i) bytes[size_t(15 - i)] |= uint8_t(low >> (8 * i));
  return asio::ip::address_v6(bytes);
}

// A ring: with three addresses, names a, b, c take offsets 0, 1, 2, then d takes 0 and a is
// forgotten. Asking a known name again does not renew its turn. A range must have been configured,
// as the step divides by `_size`.
address FakeIpPool::addressFor(const std::string& name) {
  if (const auto it = _byName.find(name); it != _byName.end()) return at(it->second);
  const uint32_t offset = _next;
  _next = (_next + 1) % _size;
  if (const auto old = _byOffset.find(offset); old != _byOffset.end()) {
    // The name is read out of `old`, so this has to come before `old` is erased. Dropping both
    // directions keeps the two maps each other's inverse.
    _byName.erase(old->second);
    _byOffset.erase(old);
  }
  _byName[name] = offset;
  _byOffset[offset] = name;
  return at(offset);
}

// Gives nothing for an address outside the range, one not handed out yet, or one whose name has
// been pushed out.
std::optional<std::string> FakeIpPool::nameOf(const address& a) const {
  if (_size == 0) return std::nullopt;
  address plain = a;
  // An IPv4 address may arrive in its IPv6 form, ::ffff:a.b.c.d, and is unwrapped before it is
  // compared.
  if (plain.is_v6() && plain.to_v6().is_v4_mapped()) plain = asio::ip::make_address_v4(asio::ip::v4_mapped, plain.to_v6());
  uint32_t value = 0;
  if (_v6) {
    if (!plain.is_v6()) return std::nullopt;
    const auto bytes = plain.to_v6().to_bytes();
    if (!std::equal(bytes.begin(), bytes.begin() + 12, _network6.begin())) return std::nullopt;
    uint32_t networkLow = 0;
    for (size_t i = 12; i < 16; ++i) {
      value = value << 8 | bytes[i];
      networkLow = networkLow << 8 | _network6[i];
    }
    // With a prefix beyond 96 some network bits lie in the last four bytes; taking them off leaves
    // the host part that at() had put in.
    value -= networkLow;
  } else {
    if (!plain.is_v4()) return std::nullopt;
    value = plain.to_v4().to_uint();
  }
  // The first test guards the subtraction in the second, which would wrap for a smaller value.
  if (value < _first || value - _first >= _size) return std::nullopt;
  const auto it = _byOffset.find(value - _first);
  if (it == _byOffset.end()) return std::nullopt;
  return it->second;
}

// The mode decides which of the two lists is filled: `_rules` for "rule", `_patterns` for the
// others. Both are emptied first, so nothing of an earlier configuration stays.
void FakeIpFilter::configure(const DnsConfig& dns) {
  _mode = dns.fakeIpFilterMode;
  _geo = dns.geo;
  _patterns.clear();
  _rules.clear();
  for (const auto& entry : dns.fakeIpFilter) {
    if (_mode != "rule") {
      _patterns.push_back(entry);
      continue;
    }
    // "DOMAIN-SUFFIX,example.com,real-ip", "MATCH,fake-ip".
    Rule rule;
    try {
      rule = parseRule(entry);
    } catch (const std::invalid_argument& e) {
      // parseRule reports through std::invalid_argument; it is turned into ConfigError, naming the
      // entry, like the other refusals here.
      throw ConfigError("dns fake-ip-filter rule \"" + entry + "\": " + e.what());
    }
    if (dns.geo) attachGeodata(rule, *dns.geo);
    const std::string target = lowerCopy(rule.target);
    if (target != "fake-ip" && target != "real-ip")
      throw ConfigError("dns fake-ip-filter rule \"" + entry + "\" must end in fake-ip or real-ip");
    _rules.emplace_back(std::move(rule), target == "fake-ip");
  }
}

// In "rule" mode the first matching rule decides and a name no rule matches gets a fake address.
// Otherwise "whitelist" gives fake addresses to listed names alone, and "blacklist" to all but the
// listed.
bool FakeIpFilter::wantsFake(const std::string& name) const {
  if (_mode == "rule") {
    // Just the name is filled in, as there is no connection yet to take anything else from.
    MatchInput in;
    in.host = name;
    for (const auto& [rule, fake] : _rules)
      if (matchesRule(rule, in)) return fake;
    return true;
  }
  const bool listed = std::any_of(_patterns.begin(), _patterns.end(), [&](const std::string& p) { return dnsPatternMatches(p, name, _geo.get()); });
  return _mode == "whitelist" ? listed : !listed;
}

DnsServer::DnsServer(asio::any_io_executor executor, Resolver& resolver, const CoreLog& log)
    : _executor(std::move(executor)), _resolver(resolver), _log(log) {}

DnsServer::~DnsServer() { stop(); }

// The flag goes down before the sockets close, so a loop woken by the close finds it false and
// ends. The loops hold their own shared pointers to flag and sockets, so the resets here do not
// pull them away. Clearing `_where` makes the next apply open anew. Calling it twice does no more
// than once.
void DnsServer::stop() {
  if (_alive) *_alive = false;
  boost::system::error_code ignored;
  if (_udp) _udp->close(ignored);
  if (_tcp) _tcp->close(ignored);
  _udp.reset();
  _tcp.reset();
  _where.clear();
}

// Asks the socket rather than the configuration, so a configured port of 0 gives the one really
// bound. 0 means not listening.
uint16_t DnsServer::port() const {
  boost::system::error_code ec;
  if (!_udp) return 0;
  const auto endpoint = _udp->local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

std::optional<udp::endpoint> parseDnsListen(const std::string& listen) {
  std::string host, portText;
  if (!listen.empty() && listen.front() == '[') {
    const size_t close = listen.find(']');
    if (close != std::string::npos) host = listen.substr(1, close - 1);
    if (close != std::string::npos && close + 1 < listen.size() && listen[close + 1] == ':') portText = listen.substr(close + 2);
  } else if (const size_t colon = listen.rfind(':'); colon != std::string::npos) {
    host = listen.substr(0, colon);
    portText = listen.substr(colon + 1);
  }
  int port = -1;
  try {
    port = std::stoi(portText);
  } catch (const std::exception&) {
  }
  boost::system::error_code ec;
  const address bindTo = host.empty() ? address(asio::ip::address_v4::any()) : asio::ip::make_address(host, ec);
  if (ec || port < 0 || port > 65535 || std::to_string(port) != portText) return std::nullopt;
  return udp::endpoint(bindTo, uint16_t(port));
}

std::optional<udp::endpoint> dnsListenEndpoint(const Config& config) {
  if (!config.dns.enable || config.dns.listen.empty()) return std::nullopt;
  auto endpoint = parseDnsListen(config.dns.listen);
  // A profile cannot open a server beyond this machine unless the user allows LAN access.
  if (endpoint && !config.allowLan && !isLoopback(endpoint->address())) endpoint->address(asio::ip::address_v4::loopback());
  return endpoint;
}

void DnsServer::apply(const Config& config) {
  const DnsConfig& dns = config.dns;
  if (!dns.enable || dns.listen.empty()) {
    stop();
    return;
  }
  const std::string& listen = dns.listen;
  const auto endpoint = dnsListenEndpoint(config);
  if (!endpoint) {
    _log.error("[DNS] cannot listen on \"" + listen + "\": not an address and port");
    stop();
    return;
  }
  const address bindTo = endpoint->address();
  const uint16_t port = endpoint->port();
  // The text parsed once already inside dnsListenEndpoint, so the second parse has a value to look
  // at.
  if (bindTo != parseDnsListen(listen)->address()) _log.warning("[DNS] listening on 127.0.0.1 instead of " + listen + ": LAN access is off");
  const std::string where = (bindTo.is_v6() ? "[" + bindTo.to_string() + "]" : bindTo.to_string()) + ":" + std::to_string(port) +
                            (dns.listenRoutingMark ? " mark " + std::to_string(dns.listenRoutingMark) : "");
  // Address, port and mark together name the listener. When none has changed the sockets stay
  // open, and queries under way are not cut off by an unrelated change of configuration.
  if (where == _where && _udp) return;
  // The old sockets must be closed before binding: when just the mark changed they still hold the
  // same port.
  stop();
  auto udpSocket = std::make_shared<udp::socket>(_executor);
  auto acceptor = std::make_shared<tcp::acceptor>(_executor);
  // The members are set after both sockets are ready. If either fails, the local pointers close
  // what was opened and the server is left not listening.
  try {
    udpSocket->open(bindTo.is_v4() ? udp::v4() : udp::v6());
    udpSocket->bind(udp::endpoint(bindTo, uint16_t(port)));
    // TCP on the same port as UDP, so a port of 0 picks one free for both.
    const uint16_t bound = udpSocket->local_endpoint().port();
    const tcp::endpoint endpoint(bindTo, bound);
    acceptor->open(endpoint.protocol());
    acceptor->set_option(tcp::acceptor::reuse_address(true));
    acceptor->bind(endpoint);
    acceptor->listen();
  } catch (const boost::system::system_error& e) {
    _log.error("[DNS] cannot listen on " + where + ": " + e.code().message());
    return;
  }
  // The answers carry "listen-routing-mark" (TCP's accepted sockets take the listener's).
  if (const uint32_t mark = dns.listenRoutingMark) {
    // A refused mark is a warning and the server still listens. The second call is not made once
    // the first has failed.
    const bool marked = ::setsockopt(udpSocket->native_handle(), SOL_SOCKET, SO_MARK, &mark, sizeof mark) == 0 &&
                        ::setsockopt(acceptor->native_handle(), SOL_SOCKET, SO_MARK, &mark, sizeof mark) == 0;
    if (!marked)
      _log.warning("[DNS] listen-routing-mark " + std::to_string(mark) + " is left out: " + std::strerror(errno) +
                   " (marking needs CAP_NET_ADMIN)");
  }
  _udp = udpSocket;
  _tcp = acceptor;
  _where = where;
  // A new flag for each start. Loops of an earlier start keep the old one, which stays false, so
  // they cannot come back to life.
  _alive = std::make_shared<bool>(true);
  _log.info("[DNS] listening on " + bindTo.to_string() + ":" + std::to_string(this->port()));
  auto alive = _alive;
  asio::co_spawn(
      _executor,
      [this, alive, udpSocket]() -> asio::awaitable<void> {
        std::vector<char> buffer(65535);
        udp::endpoint from;
        size_t n = 0;
        while (*alive) {
          try {
            n = co_await udpSocket->async_receive_from(asio::buffer(buffer), from, asio::use_awaitable);
          } catch (const boost::system::system_error& e) {
            // A closed socket ends the loop; any other error costs that one receive and the loop
            // goes on.
            if (!*alive || e.code() == asio::error::operation_aborted || e.code() == asio::error::bad_descriptor) co_return;
            continue;
          }
          // Each query answers on its own: a slow name does not hold up the others.
          asio::co_spawn(
              _executor,
              [this, alive, udpSocket, from, query = std::string(buffer.data(), n)]() -> asio::awaitable<void> {
                // The lambda owns copies of the query and of the sender, because the next receive
                // overwrites `buffer` and `from` while this one may still be waiting.
                const std::string message = co_await answer(query);
                // The server may have been stopped during the wait, so the flag is looked at again
                // before sending. An empty message means the query was not a plain one and gets no
                // reply.
                if (!*alive || message.empty()) co_return;
                boost::system::error_code ignored;
                udpSocket->send_to(asio::buffer(message), from, 0, ignored);
              },
              asio::detached);
        }
      },
      asio::detached);
  asio::co_spawn(
      _executor,
      [this, alive, acceptor]() -> asio::awaitable<void> {
        while (*alive) {
          tcp::socket client(_executor);
          try {
            client = co_await acceptor->async_accept(asio::use_awaitable);
          } catch (const boost::system::system_error& e) {
            if (!*alive || e.code() == asio::error::operation_aborted || e.code() == asio::error::bad_descriptor) co_return;
            continue;
          }
          // The connection's coroutine shares ownership of the socket, which closes when that
          // coroutine ends.
          auto socket = std::make_shared<tcp::socket>(std::move(client));
          asio::co_spawn(
              _executor,
              [this, alive, socket]() -> asio::awaitable<void> {
                uint8_t length[2];
                std::string query;
                try {
                  while (*alive) {
                    // Over TCP each message is led by its length in two bytes, high byte first:
                    // 0x01, 0x02 means 258. Queries on one connection are answered one after
                    // another, until the client closes or one cannot be read.
                    co_await asio::async_read(*socket, asio::buffer(length), asio::use_awaitable);
                    query.assign(size_t(length[0]) << 8 | length[1], '\0');
                    co_await asio::async_read(*socket, asio::buffer(query), asio::use_awaitable);
                    std::string message = co_await answer(query);
                    if (message.empty()) break;
                    // The length is worked out before the insert takes place, so it does not count
                    // its own two bytes.
                    message.insert(0, std::string{char(message.size() >> 8), char(message.size() & 0xff)});
                    co_await asio::async_write(*socket, asio::buffer(message), asio::use_awaitable);
                  }
                } catch (const boost::system::system_error&) {
                }
              },
              asio::detached);
        }
      },
      asio::detached);
}

// The order of the checks is the policy: unreadable queries get silence, other types an empty
// success, and fake addresses come before the resolver is asked, so such a name is answered
// without a lookup.
asio::awaitable<std::string> DnsServer::answer(std::string query) {
  Question q;
  if (!readQuestion(query, q)) co_return std::string();
  if (q.type != kTypeA && q.type != kTypeAAAA) co_return reply(query, q, 0, {}, 0);  // nothing of other types
  // The root has an empty name and no address to look up, so it is answered as not existing.
  if (q.name.empty()) co_return reply(query, q, 3, {}, 0);
  if (_resolver.fakeIpMode() && _resolver.wantsFake(q.name)) {
    // Without an IPv6 range (or with IPv6 off) an AAAA query gets none, so the client takes the IPv4 one.
    if (q.type == kTypeAAAA && !_resolver.fakeIp6()) co_return reply(query, q, 0, {}, 0);
    const address fake = q.type == kTypeAAAA ? _resolver.fakeAddress6For(q.name) : _resolver.fakeAddressFor(q.name);
    co_return reply(query, q, 0, {fake}, _resolver.fakeIpTtl());
  }
  if (q.type == kTypeAAAA && !_resolver.ipv6Allowed()) co_return reply(query, q, 0, {}, 0);  // "ipv6: false"
  const Resolution r = co_await _resolver.resolve(q.name, "app");
  if (r.addresses.empty()) {
    // The resolver tells a name that does not exist by "NXDOMAIN" in its error text. Anything else
    // is reported as a server failure, which does not tell the client that the name is absent.
    const bool missing = r.error.find("NXDOMAIN") != std::string::npos;
    co_return reply(query, q, missing ? 3 : 2, {}, 0);
  }
  // A TTL of 0 is raised to 1.
  co_return reply(query, q, 0, r.addresses, std::max<uint32_t>(r.ttl, 1));
}

}  // namespace ovplat::core
