#include "platform/core/lib/mixed_listener.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <map>
#include <charconv>

#include "platform/core/lib/outbound.h"
#include "platform/core/lib/process.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;

namespace {

constexpr size_t kMaxHeader = 64 * 1024;
constexpr size_t kRelayBuffer = 256 * 1024;  // per direction; larger reads cut system calls on fast links

// host:port, [v6]:port or a bare host with the default port. False when malformed.
bool splitAuthority(std::string_view authority, uint16_t defaultPort, std::string& host, uint16_t& port) {
  port = defaultPort;
  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = std::string(authority.substr(1, close - 1));
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      portText = authority.substr(close + 2);
    }
  } else {
    const size_t colon = authority.rfind(':');
    host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
  }
  if (!portText.empty()) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    if (ec != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535) return false;
    port = uint16_t(value);
  }
  return !host.empty();
}

std::string authorityText(const std::string& host, uint16_t port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// ATYP, address and port of a SOCKS5 header.
std::string socksEndpoint(const asio::ip::address& address, uint16_t port) {
  asio::ip::address a = address;
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  std::string out;
  if (a.is_v4()) {
    out += '\x01';
    for (const auto b : a.to_v4().to_bytes()) out += char(b);
  } else {
    out += '\x04';
    for (const auto b : a.to_v6().to_bytes()) out += char(b);
  }
  out += char(port >> 8);
  out += char(port & 0xff);
  return out;
}

// A SOCKS5 ATYP, address and port at the start of `bytes`; `size` is how many bytes they take.
bool parseSocksAddress(std::string_view bytes, std::string& host, uint16_t& port, size_t& size) {
  if (bytes.empty()) return false;
  const uint8_t type = uint8_t(bytes[0]);
  size_t length = 0;
  if (type == 0x01) length = 4;
  else if (type == 0x04) length = 16;
  else if (type == 0x03 && bytes.size() > 1) length = 1 + uint8_t(bytes[1]);
  else return false;
  if (bytes.size() < 1 + length + 2) return false;
  if (type == 0x01) {
    asio::ip::address_v4::bytes_type b;
    std::copy_n(bytes.begin() + 1, 4, b.begin());
    host = asio::ip::address_v4(b).to_string();
  } else if (type == 0x04) {
    asio::ip::address_v6::bytes_type b;
    std::copy_n(bytes.begin() + 1, 16, b.begin());
    host = asio::ip::address_v6(b).to_string();
  } else {
    host = std::string(bytes.substr(2, length - 1));
    if (host.empty()) return false;
  }
  port = uint16_t(uint8_t(bytes[1 + length]) << 8 | uint8_t(bytes[2 + length]));
  size = 1 + length + 2;
  return true;
}

std::string chainText(const std::vector<std::string>& chains) {
  std::string out = chains.empty() ? std::string() : chains.front();
  for (size_t i = 1; i < chains.size(); ++i) out += (i == 1 ? " chosen by " : " < ") + chains[i];
  return out;
}

struct Session : std::enable_shared_from_this<Session> {
  Router& router;
  Tracker& tracker;
  Resolver& resolver;
  const CoreLog& log;
  std::shared_ptr<Connection> conn;
  MitmEngine* mitm = nullptr;
  int halvesOpen = 2;

  Session(Router& r, Tracker& t, Resolver& d, const CoreLog& l, std::shared_ptr<Connection> c)
      : router(r), tracker(t), resolver(d), log(l), conn(std::move(c)) {}

  const ProcessInfo* process() {
    if (!conn->processLooked) {
      conn->processLooked = true;
      boost::system::error_code ec1, ec2;
      const auto peer = conn->client.remote_endpoint(ec1);
      const auto local = conn->client.local_endpoint(ec2);
      if (!ec1 && !ec2) conn->process = findProcess(peer, local);
    }
    return conn->process ? &*conn->process : nullptr;
  }

  // The route for host:port; `in` holds what the rules matched on.
  void fillInput(MatchInput& in, const std::string& name, uint16_t port) {
    in.host = name;
    in.port = port;
    boost::system::error_code ec;
    const auto peer = conn->client.remote_endpoint(ec);
    if (!ec) {
      in.srcIp = peer.address();
      in.srcPort = peer.port();
    }
    const auto local = conn->client.local_endpoint(ec);
    if (!ec) in.inPort = local.port();
    in.network = conn->network;
    in.inType = conn->type;
    in.inUser = conn->user;
    in.inName = "DEFAULT-MIXED";
    const std::string& mode = router.config().findProcessMode;
    if (mode != "off") in.process = [this] { return process(); };
    if (mode == "always") process();
  }

  std::string describe(const std::string& host, uint16_t port) const {
    return "[" + std::string(conn->network == "udp" ? "UDP" : "TCP") + "] " + conn->sourceIP + ":" + conn->sourcePort +
           " --> " + authorityText(host, port);
  }

  bool authorized(const std::string& user, const std::string& password) const {
    const auto& auth = router.config().authentication;
    const auto it = auth.find(user);
    return it != auth.end() && it->second == password;
  }

  // Routes host:port, resolving a name when an IP rule asks; records the route on the
  // connection. Sets `resolved` to the addresses when the name was resolved.
  asio::awaitable<Route> routeFor(const std::string& host, uint16_t port, std::optional<Resolution>& resolved) {
    boost::system::error_code ec;
    const auto literal = asio::ip::make_address(host, ec);
    const std::string name = ec ? lowerCopy(host) : std::string();
    MatchInput in;
    fillInput(in, name, port);
    if (!ec) in.ip = literal;
    bool wantsIp = false;
    Route route = router.route(in, &wantsIp);
    if (wantsIp) {
      Resolution r = co_await resolver.resolve(host, "rule");
      conn->dnsQueries.insert(conn->dnsQueries.end(), r.queryIds.begin(), r.queryIds.end());
      if (!r.addresses.empty()) {
        in.ip = r.addresses.front();
        route = router.route(in);
      }
      resolved = std::move(r);
    }
    conn->host = ec ? host : "";
    conn->destinationIP = ec ? (in.ip ? in.ip->to_string() : "") : literal.to_string();
    conn->destinationPort = std::to_string(port);
    conn->chains = route.chains;
    conn->rule = route.rule;
    conn->rulePayload = route.rulePayload;
    conn->ruleIndex = route.ruleIndex;
    conn->proxied = route.proxy != nullptr;
    tracker.announce(*conn);
    co_return route;
  }

  std::string ruleText() const {
    if (conn->rule.empty()) return router.config().mode == "rule" ? "no rule" : router.config().mode + " mode";
    return conn->rulePayload.empty() ? conn->rule : conn->rule + "(" + conn->rulePayload + ")";
  }

  // Routes and dials; records the route on the connection. False when refused or failed.
  // A fake address the core's DNS server handed out stands for its name.
  std::string unfake(const std::string& host) const {
    boost::system::error_code ec;
    const auto literal = asio::ip::make_address(host, ec);
    const auto name = ec ? std::nullopt : resolver.fakeName(literal);
    return name ? *name : host;
  }

  asio::awaitable<bool> open(const std::string& asked, uint16_t port) {
    const std::string host = unfake(asked);
    std::optional<Resolution> resolved;
    const Route route = co_await routeFor(host, port, resolved);
    if (route.reject) {
      if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " rejected by " + chainText(conn->chains) + " (" + ruleText() + ")");
      co_return false;
    }
    // A copy: a new configuration may replace the one the route points into while dialling.
    std::optional<ProxyDef> upstream;
    if (route.proxy) upstream = *route.proxy;
    if (upstream && resolver.resolvesProxyServers()) {
      boost::system::error_code notAddress;
      asio::ip::make_address(upstream->server, notAddress);
      if (notAddress) {
        Resolution r = co_await resolver.resolve(upstream->server, "proxy");
        conn->dnsQueries.insert(conn->dnsQueries.end(), r.queryIds.begin(), r.queryIds.end());
        if (r.addresses.empty()) {
          log.warning(describe(host, port) + " via " + upstream->name + " failed: its server " + upstream->server +
                      " cannot be resolved: " + r.error);
          co_return false;
        }
        // The name stays the one TLS checks.
        if (upstream->sni.empty()) upstream->sni = upstream->server;
        upstream->server = r.addresses.front().to_string();
      }
    }
    std::vector<std::string> targets = {host};
    if (!upstream) {
      // DIRECT: the core's resolver gives the address, unless the rules already asked it.
      if (!resolved) {
        Resolution r = co_await resolver.resolve(host, "direct");
        conn->dnsQueries.insert(conn->dnsQueries.end(), r.queryIds.begin(), r.queryIds.end());
        resolved = std::move(r);
      }
      if (resolved->addresses.empty()) {
        log.warning(describe(host, port) + " cannot be resolved: " + resolved->error);
        co_return false;
      }
      targets.clear();
      for (const auto& a : resolved->addresses) targets.push_back(a.to_string());
    }
    if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " via " + chainText(conn->chains) + " (" + ruleText() + ")");
    // Each address in turn until one answers, as the system's own connect would.
    std::string failure;
    for (const auto& target : targets) {
      failure.clear();
      if (!upstream) conn->destinationIP = target;
      try {
        conn->tunnel = co_await dial(conn->remote, upstream ? &*upstream : nullptr, target, port);
      } catch (const DialError& e) {
        failure = e.what();
      }
      if (failure.empty()) break;
      boost::system::error_code ignored;
      conn->remote.close(ignored);
    }
    if (!failure.empty()) {
      log.warning(describe(host, port) + " via " + conn->chains.front() + " failed: " + failure);
      co_return false;
    }
    co_return true;
  }

  // Upstream bytes as the client sees them: through the tunnel when there is one.
  asio::awaitable<size_t> readRemote(asio::mutable_buffer into) {
    if (conn->tunnel) co_return co_await conn->tunnel->readSome(into);
    co_return co_await conn->remote.async_read_some(into, asio::use_awaitable);
  }

  asio::awaitable<void> writeRemote(asio::const_buffer bytes) {
    if (conn->tunnel) co_await conn->tunnel->writeAll(bytes);
    else co_await asio::async_write(conn->remote, bytes, asio::use_awaitable);
  }

  asio::awaitable<void> pump(bool up) {
    auto self = shared_from_this();
    std::vector<char> buffer(kRelayBuffer);
    try {
      while (true) {
        size_t n = 0;
        if (up) {
          n = co_await conn->client.async_read_some(asio::buffer(buffer), asio::use_awaitable);
          co_await writeRemote(asio::buffer(buffer.data(), n));
          tracker.countUp(*conn, n);
        } else {
          n = co_await readRemote(asio::buffer(buffer));
          co_await asio::async_write(conn->client, asio::buffer(buffer.data(), n), asio::use_awaitable);
          tracker.countDown(*conn, n);
        }
      }
    } catch (const boost::system::system_error& e) {
      boost::system::error_code ignored;
      if (e.code() != asio::error::eof) conn->close();
      else if (!up) conn->client.shutdown(tcp::socket::shutdown_send, ignored);
      else if (conn->tunnel) conn->tunnel->shutdownSend();
      else conn->remote.shutdown(tcp::socket::shutdown_send, ignored);
    }
    if (--halvesOpen == 0) {
      conn->close();
      tracker.closed(conn->id);
    }
  }

  // Relays both ways; `early` holds client bytes that arrived with the request.
  asio::awaitable<void> relay(std::string early) {
    if (!early.empty()) {
      co_await writeRemote(asio::buffer(early));
      tracker.countUp(*conn, early.size());
    }
    auto self = shared_from_this();
    asio::co_spawn(conn->client.get_executor(), [self] { return self->pump(true); }, asio::detached);
    co_await pump(false);
  }

  // A tunnel to host:port: decrypted when the interception names it (and the upstream socket
  // carries the bytes as they are), relayed as it is otherwise.
  asio::awaitable<void> tunnelTo(const std::string& host, uint16_t port, std::string early) {
    const bool decrypt = mitm && early.empty() && !conn->tunnel && mitm->intercepts(host, port);
    if (decrypt) co_await mitm->intercept(conn, tracker, host, port);
    else co_await relay(std::move(early));
  }

  asio::awaitable<void> run() {
    auto self = shared_from_this();
    try {
      std::array<uint8_t, 1> first{};
      co_await asio::async_read(conn->client, asio::buffer(first), asio::use_awaitable);
      if (first[0] == 0x05) co_await socks5();
      else if (first[0] == 0x04) co_await socks4();
      else co_await http(char(first[0]));
    } catch (const boost::system::system_error&) {
    }
    if (halvesOpen == 2) {  // never relayed
      conn->close();
      tracker.closed(conn->id);
    }
  }

  // A NUL-terminated field of a SOCKS4 request, at most 255 bytes.
  asio::awaitable<std::string> readField() {
    std::string out;
    char c = 0;
    while (true) {
      co_await asio::async_read(conn->client, asio::buffer(&c, 1), asio::use_awaitable);
      if (c == '\0') co_return out;
      if (out.size() == 255) throw boost::system::system_error(asio::error::message_size);
      out += c;
    }
  }

  asio::awaitable<void> socks4() {
    conn->type = "Socks4";
    std::array<uint8_t, 7> head{};  // command, port, address
    co_await asio::async_read(conn->client, asio::buffer(head), asio::use_awaitable);
    const std::string user = co_await readField();
    const uint16_t port = uint16_t(head[1] << 8 | head[2]);
    std::string host = asio::ip::address_v4({head[3], head[4], head[5], head[6]}).to_string();
    // 0.0.0.x with x > 0: the name follows (the 4a form).
    if (head[3] == 0 && head[4] == 0 && head[5] == 0 && head[6] != 0) host = co_await readField();
    auto reply = [&](uint8_t code) -> asio::awaitable<void> {
      const std::array<uint8_t, 8> r = {0x00, code, head[1], head[2], head[3], head[4], head[5], head[6]};
      co_await asio::async_write(conn->client, asio::buffer(r), asio::use_awaitable);
    };
    // SOCKS4 carries no password: with credentials configured it is refused.
    if (head[0] != 0x01 || !router.config().authentication.empty()) {
      if (head[0] == 0x01) log.info("[TCP] " + conn->sourceIP + ":" + conn->sourcePort + " refused: SOCKS4 carries no password");
      co_await reply(0x5b);
      co_return;
    }
    conn->user = user;
    const bool opened = co_await open(host, port);
    co_await reply(opened ? 0x5a : 0x5b);
    if (opened) co_await relay({});
  }

  asio::awaitable<void> socks5() {
    conn->type = "Socks5";
    tcp::socket& s = conn->client;
    std::array<uint8_t, 255> methods{};
    std::array<uint8_t, 1> count{};
    co_await asio::async_read(s, asio::buffer(count), asio::use_awaitable);
    co_await asio::async_read(s, asio::buffer(methods.data(), count[0]), asio::use_awaitable);
    const bool needAuth = !router.config().authentication.empty();
    const uint8_t wanted = needAuth ? 0x02 : 0x00;
    const bool offered = std::find(methods.begin(), methods.begin() + count[0], wanted) != methods.begin() + count[0];
    const std::array<uint8_t, 2> choice = {0x05, offered ? wanted : uint8_t(0xff)};
    co_await asio::async_write(s, asio::buffer(choice), asio::use_awaitable);
    if (!offered) co_return;
    if (needAuth) {
      std::array<uint8_t, 2> head{};
      co_await asio::async_read(s, asio::buffer(head), asio::use_awaitable);
      std::string user(head[1], '\0');
      co_await asio::async_read(s, asio::buffer(user), asio::use_awaitable);
      std::array<uint8_t, 1> plen{};
      co_await asio::async_read(s, asio::buffer(plen), asio::use_awaitable);
      std::string password(plen[0], '\0');
      co_await asio::async_read(s, asio::buffer(password), asio::use_awaitable);
      const bool ok = head[0] == 0x01 && authorized(user, password);
      if (ok) conn->user = user;
      const std::array<uint8_t, 2> status = {0x01, ok ? uint8_t(0) : uint8_t(1)};
      co_await asio::async_write(s, asio::buffer(status), asio::use_awaitable);
      if (!ok) co_return;
    }
    std::array<uint8_t, 4> request{};
    co_await asio::async_read(s, asio::buffer(request), asio::use_awaitable);
    auto reply = [&](uint8_t code) -> asio::awaitable<void> {
      const std::array<uint8_t, 10> r = {0x05, code, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
      co_await asio::async_write(s, asio::buffer(r), asio::use_awaitable);
    };
    std::string host;
    if (request[3] == 0x01) {
      std::array<uint8_t, 4> b{};
      co_await asio::async_read(s, asio::buffer(b), asio::use_awaitable);
      host = asio::ip::address_v4(b).to_string();
    } else if (request[3] == 0x04) {
      std::array<uint8_t, 16> b{};
      co_await asio::async_read(s, asio::buffer(b), asio::use_awaitable);
      host = asio::ip::address_v6(b).to_string();
    } else if (request[3] == 0x03) {
      std::array<uint8_t, 1> n{};
      co_await asio::async_read(s, asio::buffer(n), asio::use_awaitable);
      host.resize(n[0]);
      co_await asio::async_read(s, asio::buffer(host), asio::use_awaitable);
    } else {
      co_await reply(0x08);  // address type not supported
      co_return;
    }
    std::array<uint8_t, 2> p{};
    co_await asio::async_read(s, asio::buffer(p), asio::use_awaitable);
    const uint16_t port = uint16_t(p[0] << 8 | p[1]);
    if (request[0] == 0x05 && request[1] == 0x03) {
      co_await udpAssociate();
      co_return;
    }
    if (request[0] != 0x05 || request[1] != 0x01) {
      co_await reply(0x07);  // BIND is not spoken
      co_return;
    }
    // Awaited into a variable, never inside a condition: GCC 12 miscompiles some co_await
    // expressions in conditions (the HTTP path crashed that way).
    const bool opened = co_await open(host, port);
    if (!opened) {
      co_await reply(conn->chains.front() == "REJECT" || conn->chains.front() == "REJECT-DROP" ? 0x02 : 0x05);
      co_return;
    }
    co_await reply(0x00);
    co_await tunnelTo(host, port, {});
  }

  // A SOCKS5 UDP association: datagrams from the client's address, each with its SOCKS5 header,
  // go out direct (or are dropped when the rules refuse them or choose an upstream); answers
  // come back with the sender's address in the header. Ends with the control connection.
  asio::awaitable<void> udpAssociate() {
    conn->network = "udp";
    auto self = shared_from_this();
    const auto executor = conn->client.get_executor();
    boost::system::error_code ec;
    const tcp::endpoint local = conn->client.local_endpoint(ec);
    const tcp::endpoint peer = conn->client.remote_endpoint(ec);
    if (ec) co_return;
    auto relay = std::make_shared<udp::socket>(executor, udp::endpoint(local.address(), 0));
    auto out4 = std::make_shared<udp::socket>(executor, udp::endpoint(udp::v4(), 0));
    auto out6 = std::make_shared<udp::socket>(executor);
    out6->open(udp::v6(), ec);
    if (!ec) out6->bind(udp::endpoint(udp::v6(), 0), ec);
    std::string bound("\x05\x00\x00", 3);
    bound += socksEndpoint(relay->local_endpoint().address(), relay->local_endpoint().port());
    co_await asio::async_write(conn->client, asio::buffer(bound), asio::use_awaitable);
    auto client = std::make_shared<std::optional<udp::endpoint>>();
    auto closeAll = [relay, out4, out6] {
      boost::system::error_code ignored;
      relay->close(ignored);
      out4->close(ignored);
      out6->close(ignored);
    };
    // Answers from the destinations, back to the client.
    for (const auto& out : {out4, out6}) {
      if (!out->is_open()) continue;
      asio::co_spawn(
          executor,
          [self, out, relay, client]() -> asio::awaitable<void> {
            std::vector<char> buffer(65535);
            udp::endpoint from;
            size_t n = 0;
            std::string datagram;
            try {
              while (true) {
                n = co_await out->async_receive_from(asio::buffer(buffer), from, asio::use_awaitable);
                if (!*client) continue;
                datagram = std::string("\0\0\0", 3) + socksEndpoint(from.address(), from.port());
                datagram.append(buffer.data(), n);
                co_await relay->async_send_to(asio::buffer(datagram), **client, asio::use_awaitable);
                self->tracker.countDown(*self->conn, n);
              }
            } catch (const boost::system::system_error&) {
            }
          },
          asio::detached);
    }
    // The control connection: when it ends, so does the association.
    asio::co_spawn(
        executor,
        [self, closeAll]() -> asio::awaitable<void> {
          char sink[256];
          try {
            while (true) co_await self->conn->client.async_read_some(asio::buffer(sink), asio::use_awaitable);
          } catch (const boost::system::system_error&) {
          }
          closeAll();
        },
        asio::detached);
    std::map<std::string, std::optional<udp::endpoint>> routes;  // destination to where it goes; none: dropped
    std::vector<char> buffer(65535);
    udp::endpoint from;
    // Declared out here: GCC 12 mishandles locals of a try block that spans co_await.
    size_t n = 0, headerSize = 0, payload = 0;
    std::string host, key;
    uint16_t port = 0;
    std::shared_ptr<udp::socket> out;
    std::optional<udp::endpoint> target;
    try {
      while (true) {
        n = co_await relay->async_receive_from(asio::buffer(buffer), from, asio::use_awaitable);
        // Only the host of the control connection may use the association.
        if (from.address() != peer.address() || (*client && from != **client)) continue;
        *client = from;
        if (n < 4 || buffer[0] != 0 || buffer[1] != 0 || buffer[2] != 0) continue;  // fragments are not reassembled
        if (!parseSocksAddress(std::string_view(buffer.data() + 3, n - 3), host, port, headerSize)) continue;
        key = authorityText(host, port);
        if (!routes.count(key)) {
          target.reset();
          co_await routeDatagram(host, port, target);
          routes[key] = target;
        }
        target = routes[key];
        if (!target) continue;
        out = target->address().is_v4() ? out4 : out6;
        if (!out->is_open()) continue;
        payload = n - 3 - headerSize;
        co_await out->async_send_to(asio::buffer(buffer.data() + 3 + headerSize, payload), *target, asio::use_awaitable);
        tracker.countUp(*conn, payload);
      }
    } catch (const boost::system::system_error&) {
    }
    closeAll();
  }

  // Where datagrams for host:port go: an address for DIRECT, none when they are dropped.
  asio::awaitable<void> routeDatagram(const std::string& asked, uint16_t port, std::optional<udp::endpoint>& target) {
    const std::string host = unfake(asked);
    std::optional<Resolution> resolved;
    const Route route = co_await routeFor(host, port, resolved);
    if (route.reject) {
      if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " rejected by " + chainText(conn->chains) + " (" + ruleText() + ")");
      co_return;
    }
    if (mitm && mitm->blocksQuic(host, port)) {
      if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " dropped: QUIC to a decrypted host goes over TCP");
      co_return;
    }
    if (route.proxy) {
      log.warning(describe(host, port) + " dropped: UDP through " + route.proxy->name + " is not supported yet");
      co_return;
    }
    if (!resolved) {
      Resolution r = co_await resolver.resolve(host, "direct");
      conn->dnsQueries.insert(conn->dnsQueries.end(), r.queryIds.begin(), r.queryIds.end());
      resolved = std::move(r);
    }
    if (resolved->addresses.empty()) {
      log.warning(describe(host, port) + " cannot be resolved: " + resolved->error);
      co_return;
    }
    conn->destinationIP = resolved->addresses.front().to_string();
    if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " via " + chainText(conn->chains) + " (" + ruleText() + ")");
    target = udp::endpoint(resolved->addresses.front(), port);
  }

  asio::awaitable<void> respond(std::string_view status, std::string_view extra = {}) {
    std::string text = "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(extra) + "Content-Length: 0\r\nConnection: close\r\n\r\n";
    co_await asio::async_write(conn->client, asio::buffer(text), asio::use_awaitable);
  }

  // Opens the upstream, or tells the client why not: 403 for the rules' refusal, 502 for a
  // failed dial.
  asio::awaitable<bool> openForHttp(const std::string& host, uint16_t port) {
    const bool opened = co_await open(host, port);
    if (opened) co_return true;
    co_await respond(conn->chains.front() == "DIRECT" || conn->proxied ? "502 Bad Gateway" : "403 Forbidden");
    co_return false;
  }

  asio::awaitable<void> http(char first) {
    std::string data(1, first);
    size_t end;
    std::vector<char> chunk(4096);
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
      if (data.size() > kMaxHeader) {
        co_await respond("431 Request Header Fields Too Large");
        co_return;
      }
      const size_t n = co_await conn->client.async_read_some(asio::buffer(chunk), asio::use_awaitable);
      data.append(chunk.data(), n);
    }
    std::string early = data.substr(end + 4);
    const std::string_view head = std::string_view(data).substr(0, end + 2);
    const size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) {
      co_await respond("400 Bad Request");
      co_return;
    }
    const std::string method(line.substr(0, sp1));
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);

    // Headers, keeping all but those meant for this proxy.
    std::string forwarded;
    std::string credentials;
    for (size_t pos = lineEnd + 2; pos < head.size();) {
      const size_t next = head.find("\r\n", pos);
      const std::string_view header = head.substr(pos, next - pos);
      pos = next + 2;
      const std::string name = lowerCopy(header.substr(0, header.find(':')));
      if (name == "proxy-authorization") {
        std::string_view value = header.substr(header.find(':') + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (lowerCopy(value.substr(0, 6)) == "basic ") credentials = base64Decode(value.substr(6));
        continue;
      }
      if (name == "proxy-connection") continue;
      forwarded.append(header).append("\r\n");
    }
    if (!router.config().authentication.empty()) {
      const size_t colon = credentials.find(':');
      if (colon == std::string::npos || !authorized(credentials.substr(0, colon), credentials.substr(colon + 1))) {
        log.info("[TCP] " + conn->sourceIP + ":" + conn->sourcePort + " gave no valid proxy credentials");
        co_await respond("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"proxy\"\r\n");
        co_return;
      }
    }

    std::string host;
    uint16_t port = 0;
    if (method == "CONNECT") {
      conn->type = "HTTPS";
      if (!splitAuthority(target, 443, host, port)) {
        co_await respond("400 Bad Request");
        co_return;
      }
      const bool opened = co_await openForHttp(host, port);
      if (!opened) co_return;
      const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
      co_await asio::async_write(conn->client, asio::buffer(ok), asio::use_awaitable);
      co_await tunnelTo(host, port, std::move(early));
      co_return;
    }
    conn->type = "HTTP";
    constexpr std::string_view scheme = "http://";
    if (lowerCopy(target.substr(0, scheme.size())) != scheme) {
      co_await respond("400 Bad Request");
      co_return;
    }
    const std::string_view rest = target.substr(scheme.size());
    const size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (!splitAuthority(authority, 80, host, port)) {
      co_await respond("400 Bad Request");
      co_return;
    }
    const bool opened = co_await openForHttp(host, port);
    if (!opened) co_return;
    // One request per connection: the origin sees origin-form and closes after answering, so a
    // later request on this connection can never reach a host the rules did not choose.
    std::string request = method + " " + path + " " + std::string(version) + "\r\n";
    for (size_t pos = 0; pos < forwarded.size();) {
      const size_t next = forwarded.find("\r\n", pos);
      const std::string_view header = std::string_view(forwarded).substr(pos, next - pos);
      pos = next + 2;
      if (lowerCopy(header.substr(0, header.find(':'))) == "connection") continue;
      request.append(header).append("\r\n");
    }
    request += "Connection: close\r\n\r\n";
    co_await relay(request + early);
  }
};

}  // namespace

MixedListener::MixedListener(asio::any_io_executor executor, Router& router, Tracker& tracker, Resolver& resolver,
                             const CoreLog& log)
    : _acceptor(executor), _router(router), _tracker(tracker), _resolver(resolver), _log(log) {}

MixedListener::~MixedListener() { stop(); }

void MixedListener::start(const std::string& address, uint16_t port) {
  stop();
  const tcp::endpoint endpoint(asio::ip::make_address(address), port);
  tcp::acceptor acceptor(_acceptor.get_executor());
  acceptor.open(endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  _acceptor = std::move(acceptor);
  _alive = std::make_shared<bool>(true);
  auto alive = _alive;
  asio::co_spawn(
      _acceptor.get_executor(),
      [this, alive]() -> asio::awaitable<void> {
        while (*alive) {
          tcp::socket client(_acceptor.get_executor());
          boost::system::error_code ec;
          try {
            client = co_await _acceptor.async_accept(asio::use_awaitable);
          } catch (const boost::system::system_error& e) {
            if (!*alive || e.code() == asio::error::operation_aborted) co_return;
            continue;  // a failed accept (out of descriptors) drops that one client only
          }
          client.set_option(tcp::no_delay(true), ec);
          auto session = std::make_shared<Session>(_router, _tracker, _resolver, _log, _tracker.open(std::move(client)));
          session->mitm = _mitm;
          asio::co_spawn(_acceptor.get_executor(), [session] { return session->run(); }, asio::detached);
        }
      },
      asio::detached);
}

void MixedListener::stop() {
  if (_alive) *_alive = false;
  boost::system::error_code ignored;
  _acceptor.close(ignored);
}

uint16_t MixedListener::port() const {
  boost::system::error_code ec;
  const auto endpoint = _acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

}  // namespace ovplat::core
