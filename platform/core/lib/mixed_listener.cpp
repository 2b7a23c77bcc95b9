#include "platform/core/lib/mixed_listener.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <map>
#include <charconv>

#include "platform/core/lib/outbound.h"
#include "platform/core/lib/process.h"
#include "platform/core/lib/shadowsocks.h"
#include "platform/core/lib/udp_outbound.h"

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

std::string chainText(const std::vector<std::string>& chains) {
  std::string out = chains.empty() ? std::string() : chains.front();
  for (size_t i = 1; i < chains.size(); ++i) out += (i == 1 ? " chosen by " : " < ") + chains[i];
  return out;
}

// One destination of a UDP association: its own connection record and where its datagrams go.
struct UdpFlow {
  std::shared_ptr<Connection> record;  // null: its datagrams are dropped
  std::optional<udp::endpoint> direct;
  std::shared_ptr<UdpOutbound> upstream;  // when not direct
};

struct UdpAssociation {
  std::shared_ptr<udp::socket> relay, out4, out6;
  std::optional<udp::endpoint> client;  // the first sender from the control connection's host
  std::map<std::string, UdpFlow> flows;  // by destination "host:port" as the client named it
  std::map<std::string, std::shared_ptr<UdpOutbound>> upstreams;  // by proxy name
  std::map<UdpOutbound*, std::string> lastFlow;  // the flow each upstream last carried
};

struct Session : std::enable_shared_from_this<Session> {
  Router& router;
  Tracker& tracker;
  Resolver& resolver;
  const CoreLog& log;
  std::shared_ptr<Connection> conn;
  MitmEngine* mitm = nullptr;
  int halvesOpen = 2;
  // How the upstream socket was connected, for the interception's further connections.
  struct Dialled {
    std::optional<ProxyDef> proxy;
    std::string target;
    uint16_t port = 0;
  };
  std::optional<Dialled> dialled;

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

  // Routes host:port, resolving a name when an IP rule asks; records the route on `record` (the
  // session's connection, or a UDP flow of its association). Sets `resolved` to the addresses
  // when the name was resolved.
  asio::awaitable<Route> routeFor(const std::string& host, uint16_t port, std::optional<Resolution>& resolved, Connection& record) {
    boost::system::error_code ec;
    const auto literal = asio::ip::make_address(host, ec);
    const std::string name = ec ? lowerCopy(host) : std::string();
    MatchInput in;
    fillInput(in, name, port);
    if (&record != conn.get() && !record.sourcePort.empty()) in.srcPort = uint16_t(std::stoul(record.sourcePort));
    if (!ec) in.ip = literal;
    bool wantsIp = false;
    Route route = router.route(in, &wantsIp);
    if (wantsIp) {
      Resolution r = co_await resolver.resolve(host, "rule");
      record.dnsQueries.insert(record.dnsQueries.end(), r.queryIds.begin(), r.queryIds.end());
      if (!r.addresses.empty()) {
        in.ip = r.addresses.front();
        route = router.route(in);
      }
      resolved = std::move(r);
    }
    record.host = ec ? host : "";
    record.destinationIP = ec ? (in.ip ? in.ip->to_string() : "") : literal.to_string();
    record.destinationPort = std::to_string(port);
    record.chains = route.chains;
    record.rule = route.rule;
    record.rulePayload = route.rulePayload;
    record.ruleIndex = route.ruleIndex;
    record.proxied = route.proxy != nullptr;
    tracker.announce(record);
    co_return route;
  }

  // An upstream named by host is dialled at the address the proxy-server nameservers give (TLS
  // still checks the name). False, with a warning, when they give none.
  asio::awaitable<bool> resolveServer(ProxyDef& upstream, Connection& record, const std::string& host, uint16_t port) {
    boost::system::error_code notAddress;
    asio::ip::make_address(upstream.server, notAddress);
    if (!notAddress || !resolver.resolvesProxyServer(upstream.server)) co_return true;
    Resolution r = co_await resolver.resolve(upstream.server, "proxy");
    record.dnsQueries.insert(record.dnsQueries.end(), r.queryIds.begin(), r.queryIds.end());
    if (r.addresses.empty()) {
      log.warning(describe(host, port) + " via " + upstream.name + " failed: its server " + upstream.server +
                  " cannot be resolved: " + r.error);
      co_return false;
    }
    if (upstream.sni.empty()) upstream.sni = upstream.server;
    upstream.server = r.addresses.front().to_string();
    co_return true;
  }

  std::string ruleText(const Connection& c) const {
    if (c.rule.empty()) return router.config().mode == "rule" ? "no rule" : router.config().mode + " mode";
    return c.rulePayload.empty() ? c.rule : c.rule + "(" + c.rulePayload + ")";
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
    const Route route = co_await routeFor(host, port, resolved, *conn);
    if (route.reject) {
      if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " rejected by " + chainText(conn->chains) + " (" + ruleText(*conn) + ")");
      co_return false;
    }
    // A copy: a new configuration may replace the one the route points into while dialling.
    std::optional<ProxyDef> upstream;
    if (route.proxy) upstream = *route.proxy;
    if (upstream) {
      const bool found = co_await resolveServer(*upstream, *conn, host, port);
      if (!found) co_return false;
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
    if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " via " + chainText(conn->chains) + " (" + ruleText(*conn) + ")");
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
      if (failure.empty()) {
        dialled = Dialled{upstream, target, port};
        break;
      }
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

  // Another socket to where the connection was dialled, the same way (no tunnel stream: only
  // those are decrypted).
  asio::awaitable<void> redial(tcp::socket& socket) {
    if (!dialled) throw DialError("the connection was not dialled");
    const Dialled to = *dialled;
    auto tunnel = co_await dial(socket, to.proxy ? &*to.proxy : nullptr, to.target, to.port);
    if (tunnel) throw DialError("the route transforms the bytes");
  }

  // A tunnel to host:port: decrypted when the interception names it (and the upstream socket
  // carries the bytes as they are), relayed as it is otherwise.
  asio::awaitable<void> tunnelTo(const std::string& host, uint16_t port, std::string early) {
    const bool decrypt = mitm && early.empty() && !conn->tunnel && mitm->intercepts(host, port);
    if (!decrypt) {
      co_await relay(std::move(early));
      co_return;
    }
    auto self = shared_from_this();
    // Named: a temporary in the awaited call would be destroyed twice by GCC 12.
    MitmEngine::Redial again = [self](tcp::socket& socket) { return self->redial(socket); };
    co_await mitm->intercept(conn, tracker, host, port, std::move(again));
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
    if (request[0] == 0x05 && request[1] == 0x02) {
      co_await bind(host, port);
      co_return;
    }
    if (request[0] != 0x05 || request[1] != 0x01) {
      co_await reply(0x07);  // command not supported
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

  // SOCKS5 BIND: a port that takes one connection from the destination (the client names the
  // host it expects). DIRECT listens where the client reached the core; a SOCKS5 upstream
  // binds in its place; other upstreams cannot, and are refused with "command not supported".
  // Two replies: the port to connect to, then who connected; then the bytes are relayed.
  asio::awaitable<void> bind(const std::string& asked, uint16_t port) {
    auto self = shared_from_this();
    const std::string host = unfake(asked);
    std::optional<Resolution> resolved;
    const Route route = co_await routeFor(host, port, resolved, *conn);
    if (route.reject) {
      if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " BIND rejected by " + chainText(conn->chains) + " (" + ruleText(*conn) + ")");
      co_await socksReply(0x02, {});
      co_return;
    }
    std::optional<ProxyDef> upstream;
    if (route.proxy) upstream = *route.proxy;
    if (upstream && upstream->type != "socks5") {
      log.warning(describe(host, port) + " BIND refused: " + upstream->name + " (" + upstream->type + ") cannot bind");
      co_await socksReply(0x07, {});
      co_return;
    }
    if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " BIND via " + chainText(conn->chains) + " (" + ruleText(*conn) + ")");
    // While the port waits, the client ending the control connection ends the wait.
    auto waiting = std::make_shared<bool>(true);
    auto acceptor = std::make_shared<tcp::acceptor>(conn->client.get_executor());
    asio::co_spawn(
        conn->client.get_executor(),
        [self, waiting, acceptor]() -> asio::awaitable<void> {
          char byte = 0;
          boost::system::error_code ended;
          co_await self->conn->client.async_receive(asio::buffer(&byte, 1), tcp::socket::message_peek,
                                                     asio::redirect_error(asio::use_awaitable, ended));
          if (!*waiting) co_return;
          boost::system::error_code ignored;
          acceptor->close(ignored);
          self->conn->remote.close(ignored);
        },
        asio::detached);
    std::string failure;
    std::string peer;
    if (upstream) {
      const bool found = co_await resolveServer(*upstream, *conn, host, port);
      if (!found) {
        co_await socksReply(0x04, {});
        co_return;
      }
      SocksEndpoint first, second;
      uint8_t code = 0x05;
      try {
        co_await connectTo(conn->remote, upstream->server, upstream->port);
        first = co_await socks5Request(conn->remote, *upstream, 0x02, host, port);
      } catch (const Socks5Refusal& e) {
        failure = e.what();
        code = e.code;
      } catch (const std::exception& e) {  // a failed dial, or the upstream gone
        failure = e.what();
      }
      if (!failure.empty()) {
        log.warning(describe(host, port) + " BIND via " + upstream->name + " failed: " + failure);
        co_await socksReply(code, {});
        co_return;
      }
      co_await socksReply(0x00, socksAddress(first.host, first.port));
      try {
        second = co_await socks5Reply(conn->remote, *upstream);
      } catch (const std::exception& e) {
        failure = e.what();
        code = 0x01;
      }
      *waiting = false;
      if (!failure.empty()) {
        log.warning(describe(host, port) + " BIND via " + upstream->name + " failed: " + failure);
        co_await socksReply(code, {});
        co_return;
      }
      peer = socksAddress(second.host, second.port);
      conn->destinationIP = second.host;
    } else {
      boost::system::error_code ec;
      const tcp::endpoint local = conn->client.local_endpoint(ec);
      if (!ec) acceptor->open(local.protocol(), ec);
      if (!ec) acceptor->bind(tcp::endpoint(local.address(), 0), ec);
      if (!ec) acceptor->listen(1, ec);
      if (ec) {
        log.warning(describe(host, port) + " BIND failed: " + ec.message());
        co_await socksReply(0x01, {});
        co_return;
      }
      co_await socksReply(0x00, socksEndpoint(acceptor->local_endpoint().address(), acceptor->local_endpoint().port()));
      // The host the client named, when it named an address, is the only one let in.
      const auto expected = asio::ip::make_address(host, ec);
      const bool anyone = ec || expected.is_unspecified();
      tcp::endpoint from;
      while (failure.empty()) {
        try {
          conn->remote = co_await acceptor->async_accept(asio::use_awaitable);
        } catch (const boost::system::system_error& e) {
          failure = e.code().message();
        }
        if (!failure.empty()) break;
        from = conn->remote.remote_endpoint(ec);
        if (!ec && (anyone || from.address() == expected)) break;
        conn->remote.close(ec);
      }
      *waiting = false;
      acceptor->close(ec);
      if (!failure.empty()) {
        co_await socksReply(0x01, {});
        co_return;
      }
      peer = socksEndpoint(from.address(), from.port());
      conn->destinationIP = from.address().to_string();
    }
    co_await socksReply(0x00, peer);
    co_await relay({});
  }

  // A SOCKS5 reply with the address given (0.0.0.0:0 when none).
  asio::awaitable<void> socksReply(uint8_t code, std::string address) {
    if (address.empty()) address = std::string("\x01\0\0\0\0\0\0", 7);
    std::string r = {'\x05', char(code), '\x00'};
    r += address;
    co_await asio::async_write(conn->client, asio::buffer(r), asio::use_awaitable);
  }

  // A SOCKS5 UDP association: datagrams from the client's address, each with its SOCKS5 header,
  // go where the rules send their destination (direct, or through an upstream that carries
  // UDP; dropped when refused or when the upstream cannot); answers come back with the sender's
  // address in the header. Each destination is a flow of its own in the connection list; the
  // control connection is not listed. Ends with the control connection.
  asio::awaitable<void> udpAssociate() {
    conn->network = "udp";
    auto self = shared_from_this();
    const auto executor = conn->client.get_executor();
    boost::system::error_code ec;
    const tcp::endpoint local = conn->client.local_endpoint(ec);
    const tcp::endpoint peer = conn->client.remote_endpoint(ec);
    if (ec) co_return;
    auto a = std::make_shared<UdpAssociation>();
    a->relay = std::make_shared<udp::socket>(executor, udp::endpoint(local.address(), 0));
    a->out4 = std::make_shared<udp::socket>(executor, udp::endpoint(udp::v4(), 0));
    a->out6 = std::make_shared<udp::socket>(executor);
    a->out6->open(udp::v6(), ec);
    if (!ec) a->out6->bind(udp::endpoint(udp::v6(), 0), ec);
    std::string bound("\x05\x00\x00", 3);
    bound += socksEndpoint(a->relay->local_endpoint().address(), a->relay->local_endpoint().port());
    co_await asio::async_write(conn->client, asio::buffer(bound), asio::use_awaitable);
    tracker.closed(conn->id);
    // Answers from direct destinations, back to the client.
    for (const auto& out : {a->out4, a->out6}) {
      if (!out->is_open()) continue;
      asio::co_spawn(
          executor,
          [self, out, a]() -> asio::awaitable<void> {
            std::vector<char> buffer(65535);
            udp::endpoint from;
            size_t n = 0;
            std::string datagram;
            try {
              while (true) {
                n = co_await out->async_receive_from(asio::buffer(buffer), from, asio::use_awaitable);
                if (!a->client) continue;
                datagram = std::string("\0\0\0", 3) + socksEndpoint(from.address(), from.port());
                datagram.append(buffer.data(), n);
                co_await a->relay->async_send_to(asio::buffer(datagram), *a->client, asio::use_awaitable);
                for (const auto& [key, flow] : a->flows)
                  if (flow.record && flow.direct == from) self->tracker.countDown(*flow.record, n);
              }
            } catch (const boost::system::system_error&) {
            }
          },
          asio::detached);
    }
    // The control connection: when it ends, so does the association.
    asio::co_spawn(
        executor,
        [self, a]() -> asio::awaitable<void> {
          char sink[256];
          try {
            while (true) co_await self->conn->client.async_read_some(asio::buffer(sink), asio::use_awaitable);
          } catch (const boost::system::system_error&) {
          }
          boost::system::error_code ignored;
          a->relay->close(ignored);
        },
        asio::detached);
    std::vector<char> buffer(65535);
    udp::endpoint from;
    // Declared out here: GCC 12 mishandles locals of a try block that spans co_await.
    size_t n = 0, headerSize = 0, payload = 0;
    std::string host, key;
    uint16_t port = 0;
    UdpFlow flow;
    std::shared_ptr<udp::socket> out;
    bool failed = false;
    try {
      while (true) {
        n = co_await a->relay->async_receive_from(asio::buffer(buffer), from, asio::use_awaitable);
        // Only the host of the control connection may use the association.
        if (from.address() != peer.address() || (a->client && from != *a->client)) continue;
        a->client = from;
        if (n < 4 || buffer[0] != 0 || buffer[1] != 0 || buffer[2] != 0) continue;  // fragments are not reassembled
        if (!parseSocksAddress(std::string_view(buffer.data() + 3, n - 3), host, port, headerSize)) continue;
        key = authorityText(host, port);
        if (!a->flows.count(key)) co_await openFlow(a, host, port, key);
        flow = a->flows.count(key) ? a->flows[key] : UdpFlow{};
        if (!flow.record) continue;
        payload = n - 3 - headerSize;
        if (flow.direct) {
          out = flow.direct->address().is_v4() ? a->out4 : a->out6;
          if (!out->is_open()) continue;
          co_await out->async_send_to(asio::buffer(buffer.data() + 3 + headerSize, payload), *flow.direct, asio::use_awaitable);
        } else {
          a->lastFlow[flow.upstream.get()] = key;
          failed = false;
          try {
            co_await flow.upstream->send(host, port, asio::buffer(buffer.data() + 3 + headerSize, payload));
          } catch (const boost::system::system_error&) {
            failed = true;
          }
          // Its answers' loop ends the flows through it; the next datagram opens it again.
          if (failed) flow.upstream->close();
          if (failed) continue;
        }
        tracker.countUp(*flow.record, payload);
      }
    } catch (const boost::system::system_error&) {
    }
    boost::system::error_code ignored;
    a->relay->close(ignored);
    a->out4->close(ignored);
    a->out6->close(ignored);
    for (auto& [name, upstream] : a->upstreams) upstream->close();
    for (auto& [k, f] : a->flows)
      if (f.record) tracker.closed(f.record->id);
    a->flows.clear();
  }

  // Routes the datagrams for host:port and records where they go under `key` (dropped when
  // refused or when no way there opens); a flow that carries them is listed as a connection.
  asio::awaitable<void> openFlow(std::shared_ptr<UdpAssociation> a, const std::string& asked, uint16_t port, std::string key) {
    const std::string host = unfake(asked);
    const auto executor = conn->client.get_executor();
    std::shared_ptr<Connection> record = tracker.open(tcp::socket(executor));
    record->type = conn->type;
    record->network = "udp";
    record->user = conn->user;
    record->sourceIP = a->client->address().to_string();
    record->sourcePort = std::to_string(a->client->port());
    std::optional<Resolution> resolved;
    const Route route = co_await routeFor(host, port, resolved, *record);
    UdpFlow flow;
    std::string reason;
    std::optional<ProxyDef> upstream;
    if (route.reject) {
      if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " rejected by " + chainText(record->chains) + " (" + ruleText(*record) + ")");
    } else if (mitm && mitm->blocksQuic(host, port)) {
      if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " dropped: QUIC to a decrypted host goes over TCP");
    } else if (route.proxy && !carriesUdp(*route.proxy, &reason)) {
      log.warning(describe(host, port) + " dropped: " + reason);
    } else if (route.proxy) {
      // A copy: a new configuration may replace the one the route points into while opening.
      upstream = *route.proxy;
      if (const auto it = a->upstreams.find(upstream->name); it != a->upstreams.end()) flow.upstream = it->second;
      bool found = true;
      if (!flow.upstream) found = co_await resolveServer(*upstream, *record, host, port);
      if (found && !flow.upstream) {
        try {
          flow.upstream = co_await openUdp(executor, *upstream);
        } catch (const DialError& e) {
          reason = e.what();
        }
        if (flow.upstream) {
          a->upstreams[upstream->name] = flow.upstream;
          answerThrough(a, upstream->name, flow.upstream);
        } else {
          log.warning(describe(host, port) + " via " + record->chains.front() + " failed: " + reason);
        }
      }
    } else {
      if (!resolved) {
        Resolution r = co_await resolver.resolve(host, "direct");
        record->dnsQueries.insert(record->dnsQueries.end(), r.queryIds.begin(), r.queryIds.end());
        resolved = std::move(r);
      }
      if (resolved->addresses.empty()) {
        log.warning(describe(host, port) + " cannot be resolved: " + resolved->error);
      } else {
        record->destinationIP = resolved->addresses.front().to_string();
        flow.direct = udp::endpoint(resolved->addresses.front(), port);
      }
    }
    if (flow.direct || flow.upstream) {
      if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " via " + chainText(record->chains) + " (" + ruleText(*record) + ")");
      flow.record = record;
      // Closed from the program: the flow ends, and the next datagram routes again.
      std::weak_ptr<UdpAssociation> weak = a;
      Tracker* t = &tracker;
      record->onClose = [weak, key, t, id = record->id, executor] {
        asio::post(executor, [weak, key, t, id] {
          t->closed(id);
          const auto a = weak.lock();
          if (!a) return;
          const auto it = a->flows.find(key);
          if (it != a->flows.end() && it->second.record && it->second.record->id == id) a->flows.erase(it);
        });
      };
    } else {
      tracker.closed(record->id);
    }
    a->flows[key] = flow;
  }

  // Answers through `upstream`, back to the client, until that association ends; then the
  // flows through it end too.
  void answerThrough(std::shared_ptr<UdpAssociation> a, std::string name, std::shared_ptr<UdpOutbound> upstream) {
    auto self = shared_from_this();
    asio::co_spawn(
        conn->client.get_executor(),
        [self, a, name, upstream]() -> asio::awaitable<void> {
          std::vector<char> buffer(65535);
          std::string host, datagram;
          uint16_t port = 0;
          size_t n = 0;
          try {
            while (true) {
              n = co_await upstream->receive(asio::buffer(buffer), host, port);
              if (!a->client) continue;
              datagram = std::string("\0\0\0", 3) + socksAddress(host, port);
              datagram.append(buffer.data(), n);
              co_await a->relay->async_send_to(asio::buffer(datagram), *a->client, asio::use_awaitable);
              // The answer's sender names its flow, unless the upstream named it otherwise (an
              // address for a name): then the flow last sent through it.
              auto it = a->flows.find(authorityText(host, port));
              if (it == a->flows.end() || it->second.upstream != upstream) {
                const auto last = a->lastFlow.find(upstream.get());
                it = last == a->lastFlow.end() ? a->flows.end() : a->flows.find(last->second);
              }
              if (it != a->flows.end() && it->second.record) self->tracker.countDown(*it->second.record, n);
            }
          } catch (const boost::system::system_error&) {
          } catch (const std::invalid_argument&) {
          }
          upstream->close();
          if (const auto it = a->upstreams.find(name); it != a->upstreams.end() && it->second == upstream) a->upstreams.erase(it);
          a->lastFlow.erase(upstream.get());
          for (auto it = a->flows.begin(); it != a->flows.end();) {
            if (it->second.upstream != upstream) {
              ++it;
              continue;
            }
            if (it->second.record) self->tracker.closed(it->second.record->id);
            it = a->flows.erase(it);
          }
        },
        asio::detached);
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

namespace {

tcp::acceptor boundAcceptor(const asio::any_io_executor& executor, const tcp::endpoint& endpoint, boost::system::error_code& ec) {
  tcp::acceptor acceptor(executor);
  ec.clear();
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) return acceptor;
  boost::system::error_code ignored;
  acceptor.close(ignored);
  return acceptor;
}

}  // namespace

void MixedListener::start(const std::string& address, uint16_t port) {
  const tcp::endpoint endpoint(asio::ip::make_address(address), port);
  // Bound before the running acceptor is let go: when binding fails, that one goes on accepting.
  boost::system::error_code ec;
  tcp::acceptor acceptor = boundAcceptor(_acceptor.get_executor(), endpoint, ec);
  if (ec == asio::error::address_in_use && running() && port != 0 && port == this->port()) {
    // The port is the running acceptor's own (on this or another address): it has to go first,
    // and comes back when the new address cannot be bound either.
    const tcp::endpoint previous = _acceptor.local_endpoint(ec);
    stop();
    acceptor = boundAcceptor(_acceptor.get_executor(), endpoint, ec);
    if (ec) {
      boost::system::error_code again;
      tcp::acceptor back = boundAcceptor(_acceptor.get_executor(), previous, again);
      if (!again) serve(std::move(back));
      throw boost::system::system_error(ec);
    }
  } else if (ec) {
    throw boost::system::system_error(ec);
  }
  stop();
  serve(std::move(acceptor));
}

void MixedListener::serve(tcp::acceptor acceptor) {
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
