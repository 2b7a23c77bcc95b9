#include "platform/core/lib/inbound/mixed_listener.h"

#include "platform/core/lib/outbound/chain.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/steady_timer.hpp>

#include <unistd.h>

#include <cstdlib>

#include "platform/core/lib/inbound/auth_guard.h"
#include "platform/core/lib/inbound/http_handshake.h"
#include "platform/core/lib/inbound/mixed_session.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/route/process.h"
#include "platform/core/lib/relay/relay_buffer.h"
#include "platform/core/lib/outbound/destination_address.h"
#include "platform/core/lib/route/sniff_parse.h"
#include "platform/core/lib/relay/socket_pump.h"

namespace ovplat::core::mixed {

std::string chainText(const std::vector<std::string>& chains) {
  std::string out = chains.empty() ? std::string() : chains.front();
  for (size_t i = 1; i < chains.size(); ++i) out += (i == 1 ? " chosen by " : " < ") + chains[i];
  return out;
}

const ProcessInfo* Session::process() {
  if (!conn->processLooked) {
    conn->processLooked = true;
    boost::system::error_code ec1, ec2;
    const auto peer = origin ? origin->source : conn->client.remote_endpoint(ec1);
    const auto local = origin ? origin->destination : conn->client.local_endpoint(ec2);
    if (!ec1 && !ec2) conn->process = findProcess(peer, local);
  }
  return conn->process ? &*conn->process : nullptr;
}

void Session::fillInput(MatchInput& in, const std::string& name, uint16_t port) {
  in.host = name;
  in.port = port;
  boost::system::error_code ec;
  const auto peer = origin ? origin->source : conn->client.remote_endpoint(ec);
  if (!ec) {
    in.srcIp = peer.address();
    in.srcPort = peer.port();
  }
  const auto local = origin ? origin->destination : conn->client.local_endpoint(ec);
  if (!ec && !origin) in.inPort = local.port();
  in.network = conn->network;
  in.inType = conn->type;
  in.inUser = conn->user;
  in.inName = origin ? origin->inbound : inName;
  const std::string& mode = router.config().findProcessMode;
  if (mode != "off") in.process = [this] { return process(); };
  if (mode == "always") process();
}

std::string Session::describe(const std::string& host, uint16_t port) const {
  const uint16_t sourcePort = uint16_t(std::strtoul(conn->sourcePort.c_str(), nullptr, 10));
  return "[" + std::string(conn->network == "udp" ? "UDP" : "TCP") + "] " + authorityText(conn->sourceIP, sourcePort) + " --> " +
         authorityText(host, port);
}

asio::awaitable<bool> Session::authorized(const std::string& user, const std::string& password) {
  // The right credentials are never held: the wait is for wrong ones only, so guessers sharing
  // the user's address (every local program's) slow themselves and not the user. For the same
  // reason a success forgets nobody's failures.
  if (credentialsMatch(router.config().authentication, user, password)) co_return true;
  const auto wait = throttle->admit(conn->sourceIP, AuthThrottle::Clock::now());
  // A turn too far off is answered at the longest wait, never sooner.
  const auto held = wait.value_or(AuthThrottle::kMaxDelay);
  if (held > AuthThrottle::Clock::duration::zero()) {
    authWait.emplace(conn->client.get_executor(), held);
    boost::system::error_code cancelled;
    co_await authWait->async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
    authWait.reset();
  }
  if (wait) throttle->failed(conn->sourceIP, AuthThrottle::Clock::now());
  co_return false;
}

namespace {

// Why the core cannot carry `route` (a hop's kind, a hop it cannot lay over another, UDP over
// them); none when it can.
std::optional<std::string> carryRefusal(const Route& route, bool udp) {
  if (udp && !route.reject && !route.udpDisabledBy.empty()) return "group " + route.udpDisabledBy + " carries no UDP (disable-udp)";
  if (route.reject || !route.proxy) return std::nullopt;
  std::vector<const ProxyDef*> hops = route.via;
  hops.push_back(route.proxy);
  std::string reason;
  if (!dialable(*hops.front(), &reason)) return reason;
  for (size_t i = 1; i < hops.size(); ++i)
    if (!chainable(*hops[i], &reason)) return reason;
  if (!udp) return std::nullopt;
  if (!carriesUdp(*route.proxy, &reason)) return reason;
  if (std::string refusal = udpChainRefusal(*route.proxy, !route.via.empty()); !refusal.empty()) return refusal;
  return std::nullopt;
}

}  // namespace

asio::awaitable<Route> Session::routeFor(const std::string& host, uint16_t port, std::optional<Resolution>& resolved, Connection& record) {
  boost::system::error_code ec;
  const auto literal = asio::ip::make_address(host, ec);
  std::string name = ec ? lowerCopy(host) : std::string();
  // A name the sniffer read routes in place of what the client named (which is still dialled).
  const bool sniffedOnly = !record.sniffedHost.empty();
  if (sniffedOnly) name = record.sniffedHost;
  MatchInput in;
  fillInput(in, name, port);
  if (&record != conn.get() && !record.sourcePort.empty()) in.srcPort = uint16_t(std::stoul(record.sourcePort));
  if (!ec) in.ip = literal;
  bool wantsIp = false;
  Route route = router.route(in, &wantsIp);
  if (wantsIp) {
    record.dnsStarted();
    Resolution r = co_await resolver.resolve(host, "rule");
    record.dnsEnded();
    record.dnsQueries.insert(record.dnsQueries.end(), r.queryIds.begin(), r.queryIds.end());
    if (!r.addresses.empty()) {
      in.ip = r.addresses.front();
      route = router.route(in);
    }
    resolved = std::move(r);
  }
  record.host = sniffedOnly ? name : ec ? host : "";
  record.destinationIP = ec ? (in.ip ? in.ip->to_string() : "") : literal.to_string();
  record.destinationPort = std::to_string(port);
  record.chains = route.chains;
  record.rule = route.rule;
  record.rulePayload = route.rulePayload;
  record.ruleIndex = route.ruleIndex;
  record.proxied = route.proxy != nullptr;
  record.failure.reset();
  record.mark(record.timing.routed);
  if (auto why = carryRefusal(route, record.network == "udp")) record.failure = ConnectionFailure{"other", std::move(*why)};
  else if (!route.reject && !ec && literal.is_v6() && !literal.to_v6().is_v4_mapped() && !router.config().general.ipv6)
    record.failure = ConnectionFailure{"unreachable", "an IPv6 destination, and ipv6 is off"};
  tracker.announce(record);
  co_return route;
}

asio::awaitable<std::optional<Route>> Session::routeUdp(const std::string& host, uint16_t port, std::optional<Resolution>& resolved,
                                                        Connection& record) {
  Route route = co_await routeFor(host, port, resolved, record);
  if (route.reject) {
    if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " rejected by " + chainText(record.chains) + " (" + ruleText(record) + ")");
    co_return std::nullopt;
  }
  if (mitm && mitm->blocksQuic(host, port)) {
    if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " dropped: QUIC to a decrypted host goes over TCP");
    co_return std::nullopt;
  }
  if (record.failure) {
    log.warning(describe(host, port) + " dropped: " + record.failure->message);
    co_return std::nullopt;
  }
  co_return route;
}

asio::awaitable<bool> Session::resolveServer(ProxyDef& upstream, Connection& record, const std::string& host, uint16_t port) {
  boost::system::error_code notAddress;
  asio::ip::make_address(upstream.server, notAddress);
  if (!notAddress || !resolver.resolvesProxyServer(upstream.server)) co_return true;
  record.dnsStarted();
  Resolution r = co_await resolver.resolve(upstream.server, "proxy");
  record.dnsEnded();
  record.dnsQueries.insert(record.dnsQueries.end(), r.queryIds.begin(), r.queryIds.end());
  if (r.addresses.empty()) {
    tracker.fail(record, {wireKind(DialCause::dns), "the server " + upstream.server + " of " + upstream.name + " cannot be resolved: " + r.error});
    log.warning(describe(host, port) + " via " + upstream.name + " failed: its server " + upstream.server +
                " cannot be resolved: " + r.error);
    co_return false;
  }
  if (upstream.sni.empty()) upstream.sni = upstream.server;
  upstream.server = r.addresses.front().to_string();
  co_return true;
}

std::string Session::ruleText(const Connection& c) const {
  if (c.rule.empty()) return router.config().mode == "rule" ? "no rule" : router.config().mode + " mode";
  return c.rulePayload.empty() ? c.rule : c.rule + "(" + c.rulePayload + ")";
}

std::string Session::unfake(const std::string& host) const {
  boost::system::error_code ec;
  const auto literal = asio::ip::make_address(host, ec);
  const auto name = ec ? std::nullopt : resolver.fakeName(literal);
  return name ? *name : host;
}

asio::awaitable<bool> Session::open(const std::string& asked, uint16_t port) {
  const std::string host = unfake(asked);
  std::optional<Resolution> resolved;
  const Route route = co_await routeFor(host, port, resolved, *conn);
  if (route.reject) {
    if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " rejected by " + chainText(conn->chains) + " (" + ruleText(*conn) + ")");
    co_return false;
  }
  if (conn->failure) {
    log.warning(describe(host, port) + " via " + conn->chains.front() + " failed: " + conn->failure->message);
    co_return false;
  }
  // A chain's hops, the first first and the upstream last; only the first server is resolved
  // here (the later ones are named to the hop before them).
  std::vector<ProxyDef> hops = hopsOf(route);
  const bool upstream = !hops.empty();
  if (upstream) {
    const bool found = co_await resolveServer(hops.front(), *conn, host, port);
    if (!found) co_return false;
  }
  // DIRECT: the core's resolver gives the addresses, unless the rules already asked it.
  if (!upstream && !co_await resolveDirect(host, port, resolved, *conn)) co_return false;
  if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " via " + chainText(conn->chains) + " (" + ruleText(*conn) + ")");
  std::string failure, kind;
  conn->mark(conn->timing.dialStart);
  try {
    if (upstream) {
      conn->tunnel = co_await dialChain(conn->remote, hops, host, port);
      dialled = Dialled{hops.back(), host, port};
    } else {
      // Each address in turn until one answers, as the system's own connect would, or all at
      // once with tcp-concurrent.
      conn->destinationIP = resolved->addresses.front().to_string();
      co_await connectToAny(conn->remote, resolved->addresses, port);
      boost::system::error_code ignored;
      conn->destinationIP = conn->remote.remote_endpoint(ignored).address().to_string();
      dialled = Dialled{std::nullopt, conn->destinationIP, port};
    }
  } catch (const DialError& e) {
    failure = e.what();
    kind = e.kind;
    boost::system::error_code ignored;
    conn->remote.close(ignored);
  }
  conn->mark(conn->timing.dialEnd);
  // Straight to the destination the connect is the whole dial; through a proxy the moment its
  // server accepted is not seen here.
  if (failure.empty() && !upstream) conn->timing.connected = conn->timing.dialEnd;
  if (!failure.empty()) {
    tracker.fail(*conn, {kind, failure});
    log.warning(describe(host, port) + " via " + conn->chains.front() + " failed: " + failure);
    co_return false;
  }
  co_return true;
}

asio::awaitable<void> Session::carryCaptured(std::string host, uint16_t port) {
  auto self = shared_from_this();
  bool opened = false;
  try {
    std::string early;
    const std::string to = co_await sniffed(host, port, early);
    opened = co_await open(to, port);
    if (opened) co_await relay(std::move(early));
  } catch (const boost::system::system_error&) {
  }
  if (!opened) {
    boost::system::error_code ignored;
    conn->client.set_option(asio::socket_base::linger(true, 0), ignored);
  }
  if (!relayed) {
    conn->close();
    tracker.closed(conn->id);
  }
}

bool Session::sniffWants(SnifferSettings::Protocol protocol, const std::string& host, uint16_t port, const Connection& record) {
  const SnifferSettings& s = router.config().sniffer;
  if (!s.enable) return false;
  const std::string named = unfake(host);
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  const std::optional<asio::ip::address> destination = ec ? std::nullopt : std::optional(address);
  std::optional<asio::ip::address> source;
  if (origin) source = origin->source.address();
  else if (const auto from = asio::ip::make_address(record.sourceIP, ec); !ec) source = from;
  return s.wants(protocol, named, named != host, destination, source, port);
}

bool Session::sniffing(const std::string& host, uint16_t port) {
  return sniffWants(SnifferSettings::http, host, port, *conn) || sniffWants(SnifferSettings::tls, host, port, *conn);
}

asio::awaitable<std::string> Session::sniffed(const std::string& host, uint16_t port, std::string& early) {
  const bool http = sniffWants(SnifferSettings::http, host, port, *conn);
  const bool tls = sniffWants(SnifferSettings::tls, host, port, *conn);
  if (!http && !tls) co_return host;
  const SnifferSettings& s = router.config().sniffer;
  boost::system::error_code ec;
  // The client speaks first in these protocols; one that does not is carried unsniffed after
  // a short wait.
  asio::steady_timer wait(conn->client.get_executor(), std::chrono::milliseconds(300));
  // 0 reading, 1 the wait is over (the read was cancelled), 2 done reading.
  auto stage = std::make_shared<int>(0);
  wait.async_wait([stage, self = shared_from_this()](const boost::system::error_code& e) {
    if (e || *stage != 0) return;
    *stage = 1;
    boost::system::error_code ignored;
    self->conn->client.cancel(ignored);
  });
  Sniffed found;
  SnifferSettings::Protocol protocol = SnifferSettings::tls;
  char piece[4096];
  while (*stage == 0 && early.size() < 16 * 1024) {
    const size_t n = co_await conn->client.async_read_some(asio::buffer(piece), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) break;
    early.append(piece, n);
    const Sniffed byTls = tls ? sniffTls(early) : Sniffed{};
    const Sniffed byHttp = http ? sniffHttp(early) : Sniffed{};
    found = byTls.state == Sniffed::found ? byTls : byHttp;
    protocol = byTls.state == Sniffed::found ? SnifferSettings::tls : SnifferSettings::http;
    if (found.state == Sniffed::found || (byTls.state == Sniffed::none && byHttp.state == Sniffed::none)) break;
  }
  *stage = 2;
  wait.cancel();
  if (found.state != Sniffed::found || !s.takes(found.name)) co_return host;
  if (log.enabled(LogLevel::debug)) log.debug(describe(host, port) + " sniffed " + found.name);
  if (s.overrides(protocol)) co_return found.name;
  conn->sniffedHost = found.name;
  co_return host;
}

std::string Session::sniffedDatagram(const std::string& host, uint16_t port, std::string_view first, Connection& record) {
  if (!sniffWants(SnifferSettings::quic, host, port, record)) return host;
  const SnifferSettings& s = router.config().sniffer;
  const Sniffed found = sniffQuic(first);
  if (found.state != Sniffed::found || !s.takes(found.name)) return host;
  if (log.enabled(LogLevel::debug)) log.debug(describe(host, port) + " sniffed " + found.name);
  if (s.overrides(SnifferSettings::quic)) return found.name;
  record.sniffedHost = found.name;
  return host;
}

asio::awaitable<std::shared_ptr<UdpOutbound>> Session::openUdpUpstream(const Route& route, Connection& record, const std::string& host,
                                                                         uint16_t port) {
  std::vector<ProxyDef> before = hopsOf(route);
  if (!co_await resolveServer(before.front(), record, host, port)) co_return nullptr;
  ProxyDef upstream = std::move(before.back());
  before.pop_back();
  std::shared_ptr<UdpOutbound> out;
  std::string reason, kind = wireKind(DialCause::other);
  try {
    out = co_await openUdp(conn->client.get_executor(), std::move(upstream), std::move(before));
  } catch (const DialError& e) {
    reason = e.what();
    kind = e.kind;
  }
  if (!out) {
    tracker.fail(record, {kind, reason});
    log.warning(describe(host, port) + " via " + record.chains.front() + " failed: " + reason);
  }
  co_return out;
}

asio::awaitable<bool> Session::resolveDirect(const std::string& host, uint16_t port, std::optional<Resolution>& resolved,
                                             Connection& record) {
  if (!resolved) {
    record.dnsStarted();
    Resolution r = co_await resolver.resolve(host, "direct");
    record.dnsEnded();
    record.dnsQueries.insert(record.dnsQueries.end(), r.queryIds.begin(), r.queryIds.end());
    resolved = std::move(r);
  }
  if (!resolved->addresses.empty()) co_return true;
  tracker.fail(record, {wireKind(DialCause::dns), host + " cannot be resolved: " + resolved->error});
  log.warning(describe(host, port) + " cannot be resolved: " + resolved->error);
  co_return false;
}

asio::awaitable<size_t> Session::readRemote(asio::mutable_buffer into) {
  if (conn->tunnel) co_return co_await conn->tunnel->readSome(into);
  co_return co_await conn->remote.async_read_some(into, asio::use_awaitable);
}

asio::awaitable<void> Session::writeRemote(asio::const_buffer bytes) {
  if (conn->tunnel) co_await conn->tunnel->writeAll(bytes);
  else co_await asio::async_write(conn->remote, bytes, asio::use_awaitable);
}

asio::awaitable<void> Session::pump(bool up, bool answerHead) {
  auto self = shared_from_this();
  RelayBuffer buffer;
  const bool bare = up || !conn->tunnel;
  tcp::socket& source = up ? conn->client : conn->remote;
  // Declared out here: GCC 12 mishandles locals of a try block that spans co_await.
  asio::mutable_buffer into;
  size_t n = 0;
  bool atRemote = false;  // the step under way reads or writes the upstream
  boost::system::error_code ec;
  try {
    if (answerHead) co_await forwardAnswerHead();
    while (true) {
      // The buffer is taken only once bytes are there to read.
      if (bare && !buffer.holding()) co_await source.async_wait(tcp::socket::wait_read, asio::use_awaitable);
      if (!bare && !buffer.holding()) {
        atRemote = true;
        co_await conn->tunnel->waitReadable();
        atRemote = false;
      }
      into = buffer.get();
      if (up) {
        n = co_await conn->client.async_read_some(into, asio::use_awaitable);
        tracker.countUp(*conn, n);  // counted as read, as SocketPump does
        atRemote = true;
        co_await writeRemote(asio::buffer(into.data(), n));
        atRemote = false;
      } else {
        atRemote = true;
        n = co_await readRemote(into);
        atRemote = false;
        tracker.countDown(*conn, n);
        co_await asio::async_write(conn->client, asio::buffer(into.data(), n), asio::use_awaitable);
      }
      buffer.used(n);
      // Drained: nothing is held while waiting for more.
      if (n < into.size() && (bare ? source.available(ec) == 0 : !conn->tunnel->readable())) buffer.release();
    }
  } catch (const boost::system::system_error& e) {
    ec = e.code();
    // A VMess or VLESS server that does not know the user answers nothing and closes (or
    // resets): an end on the upstream's side before it answered the stream's opening.
    const bool ours = ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor;
    if (atRemote && !ours && conn->tunnel && conn->tunnel->awaitingAnswer() && !refusalTold.exchange(true)) {
      // A bare socket error (no layer's own words before it) is explained by the kind's hint.
      const bool bare = std::string(e.what()) == ec.message();
      handshakeRefused(e.what(), bare ? conn->tunnel->refusalHint() : std::string());
    }
  }
  halfEnded(up, ec);
}

void Session::handshakeRefused(const std::string& why, const std::string& hint) {
  // The record and the log belong to the tracker's loop; this may be a relaying one.
  asio::post(tracker.executor(), [self = shared_from_this(), why, hint] {
    Connection& c = *self->conn;
    const std::string proxy = c.chains.empty() ? std::string() : c.chains.front();
    self->tracker.fail(c, {wireKind(DialCause::badId),
                           proxy + " refused the handshake: " + (hint.empty() ? why : hint + " (" + why + ")")});
    const std::string host = c.host.empty() ? c.destinationIP : c.host;
    self->log.warning(self->describe(host, uint16_t(std::strtoul(c.destinationPort.c_str(), nullptr, 10))) + " via " + proxy +
                      " failed: " + c.failure->message);
  });
}

void Session::halfEnded(bool up, const boost::system::error_code& code) {
  // The first half to end tells how the connection ended (the other ends because of it).
  if (!ending) {
    if (code == asio::error::eof) ending = ConnectionEnd{up ? "local" : "remote", ""};
    else if (code == asio::error::connection_reset) ending = ConnectionEnd{"reset", code.message()};
    else if (code == asio::error::timed_out) ending = ConnectionEnd{"timeout", code.message()};
    else ending = ConnectionEnd{"error", code.message()};
  }
  boost::system::error_code ignored;
  if (code != asio::error::eof) conn->close();
  else if (!up) conn->client.shutdown(tcp::socket::shutdown_send, ignored);
  else if (conn->tunnel) conn->tunnel->shutdownSend();
  else conn->remote.shutdown(tcp::socket::shutdown_send, ignored);
  if (--halvesOpen == 0) {
    conn->close();
    // The tracker's loop, which may be another than the one relaying.
    asio::post(tracker.executor(), [self = shared_from_this(), end = ending] { self->tracker.closed(self->conn->id, end); });
  }
}

asio::awaitable<void> Session::relay(std::string early, bool answerHead) {
  if (!early.empty()) {
    co_await writeRemote(asio::buffer(early));
    tracker.countUp(*conn, early.size());
  }
  relayed = true;
  conn->carried = true;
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

bool Session::moveSocket(tcp::socket& socket, const asio::any_io_executor& loop) {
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

void Session::startPumps(bool answerHead) {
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

asio::awaitable<void> Session::redial(tcp::socket& socket) {
  if (!dialled) throw DialError("the connection was not dialled");
  const Dialled to = *dialled;
  auto tunnel = co_await dial(socket, to.proxy ? &*to.proxy : nullptr, to.target, to.port);
  if (tunnel) throw DialError("the route transforms the bytes");
}

asio::awaitable<void> Session::tunnelTo(const Plan& to) {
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

asio::awaitable<void> Session::run(std::chrono::milliseconds handshakeTimeout) {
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
    const bool socks = first[0] == 0x05 || first[0] == 0x04;
    if (!(kinds & (socks ? kSocksInbound : kHttpInbound))) {
      // Not this port's protocol: closed before a byte is answered.
    } else if (first[0] == 0x05) co_await socks5();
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
}  // namespace ovplat::core::mixed

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;
using mixed::Session;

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
          client.set_option(tcp::no_delay(true), ec);
          auto conn = _tracker.open(std::move(client));
          auto slot = ConnectionCounter::take(_counter, conn, [&tracker = _tracker, id = conn->id] { tracker.close(id); }, _limits);
          if (!slot) {
            if (!toldFull)
              _log.warning("The mixed port refuses a connection from " + conn->sourceIP + ": all " + std::to_string(_limits.maxConnections) +
                           " connections it holds are carrying bytes");
            toldFull = true;
            conn->close();
            _tracker.closed(conn->id);
            continue;
          }
          toldFull = false;
          auto session = std::make_shared<Session>(_router, _tracker, _resolver, _log, std::move(conn));
          session->mitm = _mitm;
          session->pool = _pool;
          session->throttle = _throttle;
          session->slot = std::move(slot);
          session->kinds = _kinds;
          session->inName = _inbound;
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
