#include "platform/core/lib/mixed_listener.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include <unistd.h>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <map>
#include <charconv>

#include "platform/core/lib/auth_guard.h"
#include "platform/core/lib/http_head.h"
#include "platform/core/lib/outbound.h"
#include "platform/core/lib/process.h"
#include "platform/core/lib/relay_buffer.h"
#include "platform/core/lib/socket_pump.h"
#include "platform/core/lib/shadowsocks.h"
#include "platform/core/lib/udp_outbound.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;

namespace {

constexpr size_t kMaxHeader = 64 * 1024;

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
  RelayPool* pool = nullptr;
  std::shared_ptr<AuthThrottle> throttle;
  std::unique_ptr<ConnectionCounter::Slot> slot;  // its place among the listener's connections
  asio::steady_timer handshakeTimer;  // closes a client that has not finished its request in time
  std::optional<asio::steady_timer> authWait;  // an attempt waiting for its turn after wrong credentials
  int halvesOpen = 2;
  bool relayed = false;  // both directions handed to their pumps
  // What the request asked to relay, once answered: run() relays it after the request's
  // coroutine has ended, so a tunnel holds none of the request's frames while it lasts.
  struct Plan {
    std::string host;
    uint16_t port = 0;
    std::string early;  // client bytes to send first
    bool answerHead = false;  // a plain HTTP request: its answer head is rewritten
    bool mayDecrypt = false;  // the interception may take it
  };
  std::optional<Plan> plan;
  // How the upstream socket was connected, for the interception's further connections.
  struct Dialled {
    std::optional<ProxyDef> proxy;
    std::string target;
    uint16_t port = 0;
  };
  std::optional<Dialled> dialled;

  Session(Router& r, Tracker& t, Resolver& d, const CoreLog& l, std::shared_ptr<Connection> c)
      : router(r), tracker(t), resolver(d), log(l), conn(std::move(c)), handshakeTimer(conn->client.get_executor()) {}

  // The request is read: the time-out no longer applies.
  void handshakeDone() { handshakeTimer.cancel(); }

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

  // Checks credentials in the source's turn: after wrong ones from the same address each
  // attempt waits longer, and one whose turn is too far off is refused unchecked.
  asio::awaitable<bool> authorized(const std::string& user, const std::string& password) {
    const auto wait = throttle->admit(conn->sourceIP, AuthThrottle::Clock::now());
    if (!wait) co_return false;
    if (*wait > AuthThrottle::Clock::duration::zero()) {
      authWait.emplace(conn->client.get_executor(), *wait);
      boost::system::error_code cancelled;
      co_await authWait->async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
      authWait.reset();
      if (cancelled) co_return false;
    }
    const bool ok = credentialsMatch(router.config().authentication, user, password);
    if (ok) throttle->succeeded(conn->sourceIP);
    else throttle->failed(conn->sourceIP, AuthThrottle::Clock::now());
    co_return ok;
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

  // One direction of the relay where a stream carries it or an answer head is rewritten first
  // (a plain HTTP request's); SocketPump carries the rest. A socket source is waited on with no
  // buffer held, so an idle tunnel holds none; a stream (which reads into the buffer it is
  // given) keeps a small one.
  asio::awaitable<void> pump(bool up, bool answerHead = false) {
    auto self = shared_from_this();
    RelayBuffer buffer;
    const bool bare = up || !conn->tunnel;
    tcp::socket& source = up ? conn->client : conn->remote;
    // Declared out here: GCC 12 mishandles locals of a try block that spans co_await.
    asio::mutable_buffer into;
    size_t n = 0;
    boost::system::error_code ec;
    try {
      if (answerHead) co_await forwardAnswerHead();
      while (true) {
        if (bare && !buffer.holding()) co_await source.async_wait(tcp::socket::wait_read, asio::use_awaitable);
        into = buffer.get();
        if (up) {
          n = co_await conn->client.async_read_some(into, asio::use_awaitable);
          tracker.countUp(*conn, n);  // counted as read, as SocketPump does
          co_await writeRemote(asio::buffer(into.data(), n));
        } else {
          n = co_await readRemote(into);
          tracker.countDown(*conn, n);
          co_await asio::async_write(conn->client, asio::buffer(into.data(), n), asio::use_awaitable);
        }
        buffer.used(n);
        // Drained: nothing is held while waiting for more.
        if (bare && n < into.size() && source.available(ec) == 0) buffer.release();
      }
    } catch (const boost::system::system_error& e) {
      ec = e.code();
    }
    halfEnded(up, ec);
  }

  // One direction ended: at its source's end the other side hears it, on a failure the whole
  // connection ends; with both, the connection is over.
  void halfEnded(bool up, const boost::system::error_code& code) {
    boost::system::error_code ignored;
    if (code != asio::error::eof) conn->close();
    else if (!up) conn->client.shutdown(tcp::socket::shutdown_send, ignored);
    else if (conn->tunnel) conn->tunnel->shutdownSend();
    else conn->remote.shutdown(tcp::socket::shutdown_send, ignored);
    if (--halvesOpen == 0) {
      conn->close();
      // The tracker's loop, which may be another than the one relaying.
      asio::post(tracker.executor(), [self = shared_from_this()] { self->tracker.closed(self->conn->id); });
    }
  }

  // Relays both ways, each on its own coroutine; returns once they run. `early` holds client
  // bytes that arrived with the request. `answerHead`: a plain HTTP request's, whose answer
  // says the connection closes after it.
  asio::awaitable<void> relay(std::string early, bool answerHead = false) {
    if (!early.empty()) {
      co_await writeRemote(asio::buffer(early));
      tracker.countUp(*conn, early.size());
    }
    relayed = true;
    auto self = shared_from_this();
    // On a loop of the pool when the sockets can move there (the tracker, counters and router
    // are not touched from there but through atomics and posts).
    if (pool && !pool->empty() && (!conn->tunnel || conn->tunnel->portable())) {
      const asio::any_io_executor loop = pool->next();
      const bool moved = conn->client.is_open() && conn->remote.is_open() && moveSocket(conn->client, loop) &&
                         moveSocket(conn->remote, loop);
      if (!moved) {
        // Ended already, or its sockets could not move together (so no pumps on two loops):
        // over without relaying.
        conn->close();
        halvesOpen = 0;
        tracker.closed(conn->id);
        co_return;
      }
      asio::post(loop, [self, answerHead] { self->startPumps(answerHead); });
      co_return;
    }
    startPumps(answerHead);
  }

  // The socket, served from now on by `loop` (the same descriptor). False when it cannot move.
  static bool moveSocket(tcp::socket& socket, const asio::any_io_executor& loop) {
    if (!socket.is_open()) return true;
    boost::system::error_code ec;
    const tcp::endpoint local = socket.local_endpoint(ec);
    if (ec) return false;
    const int fd = socket.release(ec);
    if (ec) return false;
    tcp::socket moved(loop);
    moved.assign(local.protocol(), fd, ec);
    if (ec) {
      ::close(fd);
      return false;
    }
    socket = std::move(moved);
    return true;
  }

  // Both directions, on the loop that serves the sockets.
  void startPumps(bool answerHead) {
    auto self = shared_from_this();
    // Socket to socket on completion handlers; through a stream, or past an answer head, as
    // coroutines.
    if (!conn->tunnel) {
      SocketPump::start(
          conn->client, conn->remote, [self](size_t n) { self->tracker.countUp(*self->conn, n); },
          [self](const boost::system::error_code& ec) { self->halfEnded(true, ec); });
    } else {
      asio::co_spawn(conn->client.get_executor(), [self] { return self->pump(true); }, asio::detached);
    }
    if (!conn->tunnel && !answerHead) {
      SocketPump::start(
          conn->remote, conn->client, [self](size_t n) { self->tracker.countDown(*self->conn, n); },
          [self](const boost::system::error_code& ec) { self->halfEnded(false, ec); });
    } else {
      asio::co_spawn(conn->client.get_executor(), [self, answerHead] { return self->pump(false, answerHead); }, asio::detached);
    }
  }

  // The origin's answer to a plain request, up to its final head (interim 1xx heads pass as
  // they are): its own connection headers give way to "Connection: close", since the client
  // connection ends after this one answer. What follows the head goes on as it comes.
  asio::awaitable<void> forwardAnswerHead() {
    std::string data, out;
    size_t end = 0, at = 0, n = 0;
    bool interim = true;
    while (interim) {
      while ((end = data.find("\r\n\r\n", at > 3 ? at - 3 : 0)) == std::string::npos) {
        if (data.size() > kMaxHeader) {  // not an answer head: passed on as it is
          co_await asio::async_write(conn->client, asio::buffer(data), asio::use_awaitable);
          tracker.countDown(*conn, data.size());
          co_return;
        }
        at = data.size();
        data.resize(at + 4096);
        n = co_await readRemote(asio::buffer(data.data() + at, 4096));
        data.resize(at + n);
      }
      const std::string_view head = std::string_view(data).substr(0, end + 2);
      if (head.substr(0, 5) != "HTTP/") break;
      const size_t sp = head.find(' ');
      interim = sp != std::string_view::npos && head.substr(sp + 1, 1) == "1" && head.substr(sp + 1, 3) != "101";
      out.clear();
      if (interim) {
        out = data.substr(0, end + 4);
      } else {
        for (size_t pos = 0; pos < head.size();) {
          const size_t next = head.find("\r\n", pos);
          const std::string_view line = head.substr(pos, next - pos);
          const std::string name = pos == 0 ? std::string() : lowerCopy(line.substr(0, line.find(':')));
          pos = next + 2;
          if (name == "connection" || name == "keep-alive" || name == "proxy-connection") continue;
          out.append(line).append("\r\n");
        }
        out += "Connection: close\r\n\r\n";
      }
      co_await asio::async_write(conn->client, asio::buffer(out), asio::use_awaitable);
      tracker.countDown(*conn, end + 4);
      data.erase(0, end + 4);
      at = 0;
    }
    if (!data.empty()) {
      co_await asio::async_write(conn->client, asio::buffer(data), asio::use_awaitable);
      tracker.countDown(*conn, data.size());
    }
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
  asio::awaitable<void> tunnelTo(const Plan& to) {
    const bool decrypt = to.mayDecrypt && mitm && to.early.empty() && !conn->tunnel && mitm->intercepts(to.host, to.port);
    if (!decrypt) {
      co_await relay(to.early, to.answerHead);
      co_return;
    }
    const std::string host = to.host;
    const uint16_t port = to.port;
    auto self = shared_from_this();
    // Named: a temporary in the awaited call would be destroyed twice by GCC 12.
    MitmEngine::Redial again = [self](tcp::socket& socket) { return self->redial(socket); };
    co_await mitm->intercept(conn, tracker, host, port, std::move(again));
  }

  asio::awaitable<void> run(std::chrono::milliseconds handshakeTimeout) {
    auto self = shared_from_this();
    handshakeTimer.expires_after(handshakeTimeout);
    handshakeTimer.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
      const auto self = weak.lock();
      if (ec || !self) return;
      if (self->log.enabled(LogLevel::info))
        self->log.info("[TCP] " + self->conn->sourceIP + ":" + self->conn->sourcePort + " closed: no whole request in time");
      if (self->authWait) self->authWait->cancel();
      self->conn->close();
    });
    // Declared out here: GCC 12 mishandles locals of a try block that spans co_await.
    Plan to;
    try {
      std::array<uint8_t, 1> first{};
      co_await asio::async_read(conn->client, asio::buffer(first), asio::use_awaitable);
      if (first[0] == 0x05) co_await socks5();
      else if (first[0] == 0x04) co_await socks4();
      else co_await http(char(first[0]));
      if (plan) {
        to = std::move(*plan);
        plan.reset();
        co_await tunnelTo(to);
      }
    } catch (const boost::system::system_error&) {
    }
    if (!relayed) {
      conn->close();
      tracker.closed(conn->id);
    }
  }

  // A NUL-terminated field of a SOCKS4 request; none when it runs past 255 bytes (the rest is
  // not read).
  asio::awaitable<std::optional<std::string>> readField() {
    std::string out;
    char c = 0;
    while (true) {
      co_await asio::async_read(conn->client, asio::buffer(&c, 1), asio::use_awaitable);
      if (c == '\0') co_return out;
      if (out.size() == 255) co_return std::nullopt;
      out += c;
    }
  }

  asio::awaitable<void> socks4() {
    conn->type = "Socks4";
    std::array<uint8_t, 7> head{};  // command, port, address
    co_await asio::async_read(conn->client, asio::buffer(head), asio::use_awaitable);
    auto reply = [&](uint8_t code) -> asio::awaitable<void> {
      const std::array<uint8_t, 8> r = {0x00, code, head[1], head[2], head[3], head[4], head[5], head[6]};
      co_await asio::async_write(conn->client, asio::buffer(r), asio::use_awaitable);
    };
    const std::optional<std::string> user = co_await readField();
    const uint16_t port = uint16_t(head[1] << 8 | head[2]);
    std::optional<std::string> host = asio::ip::address_v4({head[3], head[4], head[5], head[6]}).to_string();
    // 0.0.0.x with x > 0: the name follows (the 4a form).
    if (user && head[3] == 0 && head[4] == 0 && head[5] == 0 && head[6] != 0) host = co_await readField();
    handshakeDone();
    // An empty, NUL-holding or over-long name (or user) is refused before routing.
    if (!user || !host || !validHostName(*host)) {
      log.info("[TCP] " + conn->sourceIP + ":" + conn->sourcePort + " refused: a malformed SOCKS4 request");
      co_await reply(0x5b);
      co_return;
    }
    // SOCKS4 carries no password: with credentials configured it is refused.
    if (head[0] != 0x01 || !router.config().authentication.empty()) {
      if (head[0] == 0x01) log.info("[TCP] " + conn->sourceIP + ":" + conn->sourcePort + " refused: SOCKS4 carries no password");
      co_await reply(0x5b);
      co_return;
    }
    conn->user = *user;
    const bool opened = co_await open(*host, port);
    co_await reply(opened ? 0x5a : 0x5b);
    if (opened) plan = Plan{*host, port, {}, false, false};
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
      bool ok = false;
      if (head[0] == 0x01) ok = co_await authorized(user, password);
      if (ok) conn->user = user;
      else log.info("[TCP] " + conn->sourceIP + ":" + conn->sourcePort + " gave no valid SOCKS5 credentials");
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
    handshakeDone();
    // An empty, NUL-holding or over-long name is refused before routing: host unreachable.
    if (request[3] == 0x03 && !validHostName(host)) {
      log.info("[TCP] " + conn->sourceIP + ":" + conn->sourcePort + " refused: a malformed SOCKS5 host name");
      co_await reply(0x04);
      co_return;
    }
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
    plan = Plan{host, port, {}, false, true};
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
        if (!validHostName(host)) continue;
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

  // What a client's HTTP head asks for, read and checked off the coroutine so none of it
  // stays in the session's frame while it relays.
  struct HttpAsk {
    std::string refusal;  // the status to answer when not empty
    std::string method, host, request;  // request: the head sent on for a plain request
    uint16_t port = 0;
    bool hasCredentials = false;
    std::string user, password;
  };

  HttpAsk readAsk(std::string_view head) const {
    HttpAsk ask;
    std::string error;
    const std::optional<RequestHead> parsed = parseRequestHead(head, error);
    if (!parsed) {
      if (log.enabled(LogLevel::info)) log.info("[TCP] " + conn->sourceIP + ":" + conn->sourcePort + " sent a malformed request: " + error);
      ask.refusal = "400 Bad Request";
      return ask;
    }
    ask.method = parsed->method;
    if (const auto value = parsed->header("proxy-authorization")) {
      if (lowerCopy(std::string_view(*value).substr(0, 6)) == "basic ") {
        const std::string credentials = base64Decode(std::string_view(*value).substr(6));
        const size_t colon = credentials.find(':');
        if (colon != std::string::npos) {
          ask.hasCredentials = true;
          ask.user = credentials.substr(0, colon);
          ask.password = credentials.substr(colon + 1);
        }
      }
    }
    const std::string_view target = parsed->target;
    if (ask.method == "CONNECT") {
      if (!splitAuthority(target, 443, ask.host, ask.port) || !validHostName(ask.host)) ask.refusal = "400 Bad Request";
      return ask;
    }
    constexpr std::string_view scheme = "http://";
    if (lowerCopy(target.substr(0, scheme.size())) != scheme) {
      ask.refusal = "400 Bad Request";
      return ask;
    }
    const std::string_view rest = target.substr(scheme.size());
    const size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (!splitAuthority(authority, 80, ask.host, ask.port) || !validHostName(ask.host)) {
      ask.refusal = "400 Bad Request";
      return ask;
    }
    // One request per connection: the origin sees origin-form and closes after answering, so a
    // later request on this connection can never reach a host the rules did not choose.
    ask.request = ask.method + " " + path + " " + parsed->version + "\r\n";
    for (const auto& [name, value] : parsed->headers) {
      const std::string lower = lowerCopy(name);
      if (lower == "proxy-authorization" || lower == "proxy-connection" || lower == "connection" || lower == "keep-alive") continue;
      ask.request.append(name).append(": ").append(value).append("\r\n");
    }
    ask.request += "Connection: close\r\n\r\n";
    return ask;
  }

  asio::awaitable<void> http(char first) {
    std::string data(1, first);
    size_t end = 0, at = 0, n = 0;
    // Searched from where the last read began: a client sending a byte at a time costs no more.
    while ((end = data.find("\r\n\r\n", at > 3 ? at - 3 : 0)) == std::string::npos) {
      if (data.size() > kMaxHeader) {
        handshakeDone();
        co_await respond("431 Request Header Fields Too Large");
        co_return;
      }
      at = data.size();
      data.resize(at + 4096);
      n = co_await conn->client.async_read_some(asio::buffer(data.data() + at, 4096), asio::use_awaitable);
      data.resize(at + n);
    }
    handshakeDone();
    std::string early = data.substr(end + 4);
    HttpAsk ask = readAsk(std::string_view(data).substr(0, end + 2));
    std::string().swap(data);
    if (!ask.refusal.empty()) {
      co_await respond(ask.refusal);
      co_return;
    }
    if (!router.config().authentication.empty()) {
      bool ok = false;
      if (ask.hasCredentials) ok = co_await authorized(ask.user, ask.password);
      if (!ok) {
        log.info("[TCP] " + conn->sourceIP + ":" + conn->sourcePort + " gave no valid proxy credentials");
        co_await respond("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"proxy\"\r\n");
        co_return;
      }
    }
    ask.password.clear();
    const std::string host = std::move(ask.host);
    const uint16_t port = ask.port;
    if (ask.method == "CONNECT") {
      conn->type = "HTTPS";
      const bool opened = co_await openForHttp(host, port);
      if (!opened) co_return;
      const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
      co_await asio::async_write(conn->client, asio::buffer(ok), asio::use_awaitable);
      plan = Plan{host, port, std::move(early), false, true};
      co_return;
    }
    conn->type = "HTTP";
    const bool opened = co_await openForHttp(host, port);
    if (!opened) co_return;
    plan = Plan{host, port, std::move(ask.request) + early, true, false};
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
        // Each told once until the listener is back to normal.
        bool toldOutOfDescriptors = false, toldFull = false;
        asio::steady_timer pause(_acceptor.get_executor());
        while (*alive) {
          tcp::socket client(_acceptor.get_executor());
          boost::system::error_code ec;
          co_await _acceptor.async_accept(client, asio::redirect_error(asio::use_awaitable, ec));
          if (!*alive || ec == asio::error::operation_aborted) co_return;
          if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
              ec.value() == ENFILE) {
            // The client stays in the backlog, so accepting again at once would only spin:
            // wait for descriptors to come free.
            if (!toldOutOfDescriptors) _log.error("The mixed port cannot accept: " + ec.message() + "; it waits for connections to end");
            toldOutOfDescriptors = true;
            pause.expires_after(std::chrono::milliseconds(100));
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            continue;
          }
          if (ec) continue;  // that client gave up before it was taken
          toldOutOfDescriptors = false;
          const auto peer = client.remote_endpoint(ec);
          const std::string source = ec ? std::string() : peer.address().to_string();
          auto slot = ConnectionCounter::take(_counter, source, _limits);
          if (!slot) {
            if (!toldFull)
              _log.warning("The mixed port refuses connections from " + source + ": at most " + std::to_string(_limits.maxPerSource) +
                           " per source and " + std::to_string(_limits.maxConnections) + " in all are held");
            toldFull = true;
            client.close(ec);
            continue;
          }
          toldFull = false;
          client.set_option(tcp::no_delay(true), ec);
          auto session = std::make_shared<Session>(_router, _tracker, _resolver, _log, _tracker.open(std::move(client)));
          session->mitm = _mitm;
          session->pool = _pool;
          session->throttle = _throttle;
          session->slot = std::move(slot);
          asio::co_spawn(_acceptor.get_executor(), [session, timeout = _limits.handshakeTimeout] { return session->run(timeout); },
                         asio::detached);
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
