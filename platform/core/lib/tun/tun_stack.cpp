/*
 * Carries what the device reads: readPackets hands each packet to handle, which sorts it to TCP,
 * UDP or ICMP. TCP packets are rewritten and sent straight back, and come up again as sockets in
 * accept, which passes them to carryTcp or answerDnsTcp. UDP datagrams find or open a flow and
 * queue while routeFlow looks up its route; answersOf then brings the replies back. Handlers that
 * use the tables after a wait hold a copy of `_alive` and test it first, since stop can come in
 * between. The tables have no lock, so all this has to run on one thread.
 */
#include "platform/core/lib/tun/tun_stack.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/lib/inbound/mixed_session.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/relay/socket_mark.h"
#include "platform/core/lib/tun/tun_device.h"
#include "platform/core/lib/outbound/udp_outbound.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using tun::FourTuple;

namespace {

constexpr size_t kMaxPending = 64;          // datagrams a flow holds while its route is found
constexpr auto kSweepEvery = std::chrono::seconds(10);
constexpr auto kEndedKept = std::chrono::seconds(30);     // a closed connection's late packets still translate
constexpr auto kUnacceptedKept = std::chrono::seconds(60);  // a handshake the listener never completed

// The address after `a` in its network of `prefix` bits; none when the network has no room.
std::optional<tun::Address> peerOf(const asio::ip::address& a, unsigned prefix) {
  if (a.is_v4()) {
    const auto net = asio::ip::make_network_v4(a.to_v4(), prefix);
    const uint32_t peer = a.to_v4().to_uint() + 1;
    if (((peer ^ a.to_v4().to_uint()) >> (32 - prefix)) != 0 || peer == net.broadcast().to_uint()) return std::nullopt;
    return tun::v4Address(peer);
  }
  auto bytes = a.to_v6().to_bytes();
  for (int i = 15; i >= 0 && ++bytes[size_t(i)] == 0; --i) {
  }
  const asio::ip::address_v6 peer(bytes);
  if (asio::ip::make_network_v6(peer, prefix).network() != asio::ip::make_network_v6(a.to_v6(), prefix).network()) return std::nullopt;
  return bytes;
}

tcp::endpoint endpointOf(const tun::Address& a, uint16_t port) { return {tun::toAsio(a), port}; }

}  // namespace

// One UDP source and destination pair. Until `ready`, datagrams wait in `pending`; from then on
// just one of `direct` and `upstream` is set and carries them. `ended` is set by endFlow alone and
// is what suspended coroutines test before using the flow again. `_flows` and the running
// coroutines share ownership, so a flow removed from the table lives until the last of them
// returns.
struct TunStack::UdpFlow {
  FourTuple tuple;
  std::shared_ptr<mixed::Session> session;  // its connection is the flow's record
  std::optional<udp::socket> direct;
  std::shared_ptr<UdpOutbound> upstream;
  asio::steady_timer idle;
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  std::string host;  // where its datagrams go: the name a fake address stands for, once routed
  std::vector<std::string> pending;
  bool ready = false, ended = false;
  explicit UdpFlow(const asio::any_io_executor& e) : idle(e) {}
};

TunStack::TunStack(asio::any_io_executor executor, Router& router, Tracker& tracker, Resolver& resolver, DnsServer& dns,
                   const CoreLog& log)
    : _executor(std::move(executor)),
      _router(router),
      _tracker(tracker),
      _resolver(resolver),
      _dns(dns),
      _log(log),
      _icmp(_executor, router, log, [this](const std::string& packet) {
        if (!running()) return;
        // The offload header (none asked for this packet), then the packet.
        static const std::array<char, tun::kVnetHeader> none{};
        const iovec parts[2] = {{const_cast<char*>(none.data()), _header}, {const_cast<char*>(packet.data()), packet.size()}};
        while (::writev(_fd, parts, 2) < 0 && errno == EINTR) {
        }
      }) {}

TunStack::~TunStack() { stop(); }

// start stores `_config` before it can fail, but a failed start leaves running() false, so
// applying the same configuration again makes a new attempt. A changed one tears everything down
// and builds it anew: open flows end and the translation table empties.
void TunStack::apply(const TunConfig& config, const std::string& stateDir) {
  if (!config.enable) {
    if (running()) _log.info("TUN mode stopped");
    stop();
    _config = config;
    return;
  }
  if (running() && config == _config) return;
  stop();
  try {
    start(config, stateDir);
  } catch (...) {
    stop();
    throw;
  }
}

// Checks the addresses before it opens the device, so a bad one fails with nothing to undo. After
// that the order matters: the addresses go on the link before the listeners bind to them, the
// listeners exist before routes lead traffic in, and reading starts after all of these.
void TunStack::start(const TunConfig& config, const std::string& stateDir) {
  _config = config;
  const auto net = asio::ip::make_network_v4(config.inet4Address);
  const auto peer = peerOf(net.address(), net.prefix_length());
  if (!peer) throw tun::TunError("tun inet4-address " + config.inet4Address + " leaves no address for the device's peers");
  _v4.address = tun::v4Address(net.address().to_uint());
  _v4.peer = *peer;
  std::optional<asio::ip::network_v6> net6;
  if (!config.inet6Address.empty()) {
    net6 = asio::ip::make_network_v6(config.inet6Address);
    const auto peer6 = peerOf(net6->address(), net6->prefix_length());
    if (!peer6) throw tun::TunError("tun inet6-address " + config.inet6Address + " leaves no address for the device's peers");
    _v6.address = net6->address().to_bytes();
    _v6.peer = *peer6;
  }
  _hijack.clear();
  for (const DnsHijack& h : config.dnsHijack) {
    // Without an IPv6 address the device carries no IPv6: such an entry has nothing to answer.
    if (h.address && !h.address->is_v4() && !net6) continue;
    _hijack.push_back(Hijack{h.address ? std::optional(tun::addressOf(*h.address)) : std::nullopt, h.port, h.udp, h.tcp});
  }

  bool offloading = false;
  const auto offload = !config.gsoSet ? tun::Offload::ifOffered : config.gso ? tun::Offload::on : tun::Offload::off;
  _fd = tun::openTunDevice(config.device, offload, &offloading);
  if (!offloading && offload == tun::Offload::ifOffered)
    _log.info("the TUN device " + config.device + " carries packets one by one: the kernel offers it no offloads (gso)");
  tun::Netlink nl;
  const int index = nl.linkIndex(config.device);
  if (index == 0) throw tun::TunError("the TUN device " + config.device + " has no interface");
  nl.addAddress4(index, net.address().to_uint(), net.prefix_length());
  nl.setLink(index, true, unsigned(config.mtu));
  // An IPv6 address goes on once the link is up with its MTU (below 1280 IPv6 leaves a link).
  if (net6) nl.addAddress6(index, _v6.address, net6->prefix_length());

  for (Listener* l : {&_v4, &_v6}) {
    if (l == &_v6 && !net6) continue;
    // Port 0 lets the kernel choose a free port; it is read back because handleTcp needs it to
    // tell the listener's packets from a client's.
    l->acceptor = std::make_unique<tcp::acceptor>(_executor, endpointOf(l->address, 0));
    l->port = l->acceptor->local_endpoint().port();
    // Captured connections are accepted here and take the listener's controller; checked when read.
    if (!config.congestion.empty())
      (void)::setsockopt(l->acceptor->native_handle(), IPPROTO_TCP, TCP_CONGESTION, config.congestion.c_str(),
                         socklen_t(config.congestion.size()));
  }
  _byPort.assign(65536, nullptr);
  _header = offloading ? tun::kVnetHeader : 0;
  // Offloaded, a packet may be a whole 64 KiB segment train.
  _buffer.resize(offloading ? 65536 + _header : size_t(config.mtu) + 64);
  // From here the descriptor belongs to `_device`; `_fd` stays as a plain copy for the direct
  // reads and writes, and stop closes it itself only when `_device` was never made.
  _device = std::make_unique<asio::posix::stream_descriptor>(_executor, _fd);

  if (config.autoRoute) {
    std::string stateFile;
    if (!stateDir.empty() && tun::trustedStateDir(stateDir, ::geteuid(), true))
      stateFile = stateDir + "/tun-routes-" + config.device + ".json";
    else if (!stateDir.empty())
      _log.warning("TUN mode keeps no record of its routes: " + stateDir + " is not a folder only this account can change");
    // What an earlier run of the core left (it ended without removing them) goes first.
    if (!stateFile.empty()) {
      const int left = tun::removeLeftovers(stateFile);
      if (left > 0) _log.info("TUN mode removed " + std::to_string(left) + " routes and rules an earlier run left");
    }
    // Set before the routes go in, so the core's sockets are not led into its own device.
    setOutboundMark(config.routingMark);
    _routes = std::make_unique<tun::AutoRoute>(stateFile);
    _routes->install(tun::planRoutes(config, index));
  }
  // A new flag, not the old one set back to true: handlers left from an earlier run still hold
  // theirs, which stays false.
  _alive = std::make_shared<bool>(true);
  readPackets();
  for (Listener* l : {&_v4, &_v6})
    if (l->acceptor) accept(*l->acceptor, l->peer);
  _sweeper = std::make_unique<asio::steady_timer>(_executor);
  sweep();
  _log.info("TUN mode on: device " + config.device + " (" + config.inet4Address +
            (net6 ? ", " + config.inet6Address : std::string()) + ", MTU " + std::to_string(config.mtu) + ")" +
            (config.autoRoute ? ", routes installed" : ""));
}

// Works on a stack that is running, half started or already stopped. The flag goes false first, so
// a handler that wakes later returns; the routes go while the device is still there; the flows end
// before the tables are emptied.
void TunStack::stop() {
  *_alive = false;
  if (_routes) {
    _routes->remove();
    _routes.reset();
    setOutboundMark(0);
  }
  // Walks a copy, since endFlow erases from `_flows`.
  for (auto& [tuple, flow] : std::unordered_map(_flows)) endFlow(flow);
  _flows.clear();
  _byTuple.clear();
  _byPort.clear();
  boost::system::error_code ignored;
  if (_sweeper) _sweeper->cancel();
  _sweeper.reset();
  for (Listener* l : {&_v4, &_v6}) {
    if (l->acceptor) l->acceptor->close(ignored);
    *l = Listener{};
  }
  if (_device) {
    _device->close(ignored);  // closes the descriptor: the device goes with it
    _device.reset();
  } else if (_fd >= 0) {
    ::close(_fd);
  }
  _fd = -1;
}

// Takes only packets that lie in `_buffer` behind their offload header, as handle gets them: the
// header read with the packet goes back in front of it and keeps its checksum and segmentation
// fields.
void TunStack::forward(const tun::IpView& packet) { write(packet.data - _header, packet.size + _header); }

void TunStack::writeUdp(const FourTuple& tuple, std::string_view payload) {
  // The offload header (none asked for this packet), the headers and the payload, in one write.
  static const std::array<char, tun::kVnetHeader> none{};
  std::array<uint8_t, tun::kUdpHeadersMax> headers;
  // The length differs between IPv4 and IPv6 headers. The parts must go in a single call because
  // the device takes each write as one packet.
  const size_t length = tun::udpHeaders(tuple, payload, headers.data());
  const iovec parts[3] = {{const_cast<char*>(none.data()), _header},
                          {headers.data(), length},
                          {const_cast<char*>(payload.data()), payload.size()}};
  // A full device queue drops the packet, as a link would.
  while (::writev(_fd, parts, 3) < 0 && errno == EINTR) {
  }
}

void TunStack::write(const void* data, size_t size) {
  // A full device queue drops the packet, as a link would: TCP sends it again.
  while (::write(_fd, data, size) < 0 && errno == EINTR) {
  }
}

void TunStack::readPackets() {
  _device->async_wait(asio::posix::descriptor::wait_read, [this, alive = _alive](const boost::system::error_code& ec) {
    if (!*alive || ec) return;
    // A batch at a time, so other work on the loop goes on between.
    for (int i = 0; i < 256 && *alive; ++i) {
      const ssize_t n = ::read(_fd, _buffer.data(), _buffer.size());
      // Also ends the batch when read gives -1, as it does on an empty queue; the cast keeps the
      // comparison signed. With a 10-byte header, a read of 10 bytes holds no packet.
      if (n <= ssize_t(_header)) break;
      // VIRTIO_NET_HDR_F_NEEDS_CSUM: the transport checksum is left to the device.
      _partial = _header > 0 && (_buffer[0] & 1);
      handle(_buffer.data() + _header, size_t(n) - _header);
    }
    if (*alive) readPackets();
  });
}

void TunStack::handle(uint8_t* data, size_t size) {
  auto packet = tun::parsePacket(data, size);
  if (!packet) return;  // unreadable packets are not carried
  if (packet->fragment) return;
  // IPv6 only when the device has an IPv6 address.
  if (packet->v6 && !_v6.acceptor) return;
  switch (packet->protocol) {
    case tun::kTcp:
      handleTcp(*packet);
      break;
    case tun::kUdp:
      handleUdp(*packet);
      break;
    case tun::kIcmp:
    case tun::kIcmp6:
      if (!_config.disableIcmpForwarding) _icmp.handle(*packet);
      break;
    default:
      break;
  }
}

const TunStack::Listener* TunStack::listenerOf(const tun::Address& address) const {
  return tun::isV4(address) ? &_v4 : &_v6;
}

void TunStack::handleTcp(tun::IpView& p) {
  const FourTuple& t = p.tuple;
  const Listener& listener = *listenerOf(t.src);
  if (t.src == listener.address && t.sport == listener.port) {
    // The listener's side of a translated connection: back as the destination's.
    if (t.dst != listener.peer) return;
    const FourTuple* original = _byPort[t.dport];
    if (!original) return;
    const FourTuple back{original->dst, original->src, original->dport, original->sport};
    tun::rewrite(p, back, _partial);
    forward(p);
    return;
  }
  auto it = _byTuple.find(t);
  if (it == _byTuple.end()) {
    // Only a connection's first packet opens an entry.
    if (!(p.tcpFlags & tun::kTcpSyn) || (p.tcpFlags & tun::kTcpAck)) return;
    uint16_t port = 0;
    // Tries each port from 1024 to 65535 once, 64512 in all, going on from the last one given out,
    // so a port just freed usually waits its turn. 0 is never a candidate and can mean that none
    // was found.
    for (int tries = 0; tries < 65536 - 1024; ++tries) {
      const uint16_t candidate = _nextPort;
      _nextPort = _nextPort == 65535 ? 1024 : uint16_t(_nextPort + 1);
      if (!_byPort[candidate]) {
        port = candidate;
        break;
      }
    }
    if (port == 0) return;  // every port stands for a connection already
    it = _byTuple.emplace(t, TcpEntry{t, port, {}, false, false}).first;
    // Rehashing an unordered_map leaves its elements in place, so the pointer holds until the
    // entry is erased; sweep clears the slot first.
    _byPort[port] = &it->first;
  }
  it->second.touched = std::chrono::steady_clock::now();
  const FourTuple to{listener.peer, listener.address, it->second.port, listener.port};
  tun::rewrite(p, to, _partial);
  forward(p);
}

void TunStack::sweep() {
  _sweeper->expires_after(kSweepEvery);
  _sweeper->async_wait([this, alive = _alive](const boost::system::error_code& ec) {
    if (!*alive || ec) return;
    const auto now = std::chrono::steady_clock::now();
    for (auto it = _byTuple.begin(); it != _byTuple.end();) {
      const TcpEntry& e = it->second;
      // An accepted entry that has not ended stays however long it is silent. The others go at the
      // first sweep after their time, so an ended one lasts 30 to about 40 seconds from its last
      // touch.
      const bool gone = (e.ended && now - e.touched > kEndedKept) || (!e.accepted && now - e.touched > kUnacceptedKept);
      if (gone) {
        _byPort[e.port] = nullptr;
        it = _byTuple.erase(it);
      } else {
        ++it;
      }
    }
    sweep();
  });
}

bool TunStack::hijacked(const tun::Address& address, uint16_t port, bool udp) const {
  for (const auto& h : _hijack)
    if (h.port == port && (!h.address || *h.address == address) && (udp ? h.udp : h.tcp)) return true;
  return false;
}

// Loops until stop, which closes the acceptor and so wakes the pending accept; the flag is tested
// before the acceptor, by then destroyed, could be used again.
void TunStack::accept(tcp::acceptor& listening, tun::Address peerAddress) {
  auto acceptor = &listening;
  asio::co_spawn(
      _executor,
      [this, acceptor, peerAddress, alive = _alive]() -> asio::awaitable<void> {
        while (*alive) {
          tcp::socket socket(_executor);
          boost::system::error_code ec;
          co_await acceptor->async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
          if (!*alive) co_return;
          if (ec) continue;
          const auto peer = socket.remote_endpoint(ec);
          // A program may connect to the listener directly: only the peer address with a port that
          // has an entry is taken, and any other socket closes as it goes out of scope.
          if (ec || tun::addressOf(peer.address()) != peerAddress || !_byPort[peer.port()]) continue;  // no translated connection
          // Copied, since sweep may erase the entry while the connection is still being carried.
          const FourTuple original = *_byPort[peer.port()];
          _byTuple[original].accepted = true;
          socket.set_option(tcp::no_delay(true), ec);
          if (hijacked(original.dst, original.dport, false)) asio::co_spawn(_executor, answerDnsTcp(std::move(socket)), asio::detached);
          else asio::co_spawn(_executor, carryTcp(std::move(socket), original), asio::detached);
        }
      },
      asio::detached);
}

asio::awaitable<void> TunStack::carryTcp(tcp::socket socket, FourTuple o) {
  auto alive = _alive;
  auto conn = _tracker.open(std::move(socket));
  conn->type = "Tun";
  conn->sourceIP = tun::addressText(o.src);
  conn->sourcePort = std::to_string(o.sport);
  auto session = std::make_shared<mixed::Session>(_router, _tracker, _resolver, _log, conn);
  session->pool = _pool;
  session->origin = mixed::Session::Origin{endpointOf(o.src, o.sport), endpointOf(o.dst, o.dport), "tun"};
  // The translation entry is let go a while after the connection ends, whichever side ends it.
  conn->onClose = [this, alive, o, executor = _executor] {
    // Posted, so the table changes on a later turn of the loop and not inside the code that closes
    // the connection. The executor is captured by value because the stack may be gone by then, and
    // `this` is used only once `alive` is tested.
    asio::post(executor, [this, alive, o] {
      if (!*alive) return;
      const auto it = _byTuple.find(o);
      if (it == _byTuple.end()) return;
      it->second.ended = true;
      it->second.touched = std::chrono::steady_clock::now();
    });
  };
  co_await session->carryCaptured(tun::addressText(o.dst), o.dport);
}

asio::awaitable<void> TunStack::answerDnsTcp(tcp::socket socket) {
  // Length-prefixed queries, each answered in turn, until the client closes.
  std::array<uint8_t, 2> length{};
  std::string query;
  // A client that closes makes the read throw end of file, which the catch block takes as the
  // ordinary way out.
  try {
    while (true) {
      co_await asio::async_read(socket, asio::buffer(length), asio::use_awaitable);
      // Two bytes, the high one first: 1 and 44 announce 300 bytes.
      query.resize(size_t(length[0]) << 8 | length[1]);
      co_await asio::async_read(socket, asio::buffer(query), asio::use_awaitable);
      std::string answer = co_await _dns.answer(query);
      if (answer.empty()) break;
      std::string framed = {char(answer.size() >> 8), char(answer.size() & 0xff)};
      framed += answer;
      co_await asio::async_write(socket, asio::buffer(framed), asio::use_awaitable);
    }
  } catch (const boost::system::system_error&) {
  }
}

asio::awaitable<void> TunStack::answerDnsUdp(FourTuple t, std::string query) {
  auto alive = _alive;
  const std::string answer = co_await _dns.answer(std::move(query));
  if (!*alive || answer.empty()) co_return;
  writeUdp({t.dst, t.src, t.dport, t.sport}, answer);
}

void TunStack::handleUdp(tun::IpView& p) {
  const uint8_t* udpHeader = p.l4();
  // The smaller of the length the header states and the bytes present, so a false length reads
  // nothing past the packet. It counts the 8 header bytes: 36 means 28 of payload.
  const size_t length = std::min<size_t>(size_t(udpHeader[4]) << 8 | udpHeader[5], p.l4Size());
  if (length < 8) return;
  std::string payload(reinterpret_cast<const char*>(udpHeader) + 8, length - 8);
  const FourTuple t = p.tuple;
  if (hijacked(t.dst, t.dport, true)) {
    asio::co_spawn(_executor, answerDnsUdp(t, std::move(payload)), asio::detached);
    return;
  }
  auto it = _flows.find(t);
  std::shared_ptr<UdpFlow> flow = it != _flows.end() ? it->second : openFlow(t, payload);
  flow->last = std::chrono::steady_clock::now();
  if (!flow->ready) {
    if (flow->pending.size() < kMaxPending) flow->pending.push_back(std::move(payload));
    return;
  }
  send(*flow, std::move(payload));
}

void TunStack::send(UdpFlow& flow, std::string payload) {
  _tracker.countUp(*flow.session->conn, payload.size());
  if (flow.direct) {
    boost::system::error_code ignored;
    flow.direct->send(asio::buffer(payload), 0, ignored);
    return;
  }
  // The coroutine owns the payload and shares the upstream, so the send can finish after the flow
  // has ended.
  asio::co_spawn(
      _executor,
      [upstream = flow.upstream, host = flow.host, port = flow.tuple.dport, payload = std::move(payload)]() -> asio::awaitable<void> {
        try {
          co_await upstream->send(host, port, asio::buffer(payload));
        } catch (const boost::system::system_error&) {
          upstream->close();
        }
      },
      asio::detached);
}

std::shared_ptr<TunStack::UdpFlow> TunStack::openFlow(const FourTuple& t, const std::string& first) {
  auto flow = std::make_shared<UdpFlow>(_executor);
  flow->tuple = t;
  auto conn = _tracker.open(tcp::socket(_executor));
  conn->type = "Tun";
  conn->network = "udp";
  conn->sourceIP = tun::addressText(t.src);
  conn->sourcePort = std::to_string(t.sport);
  flow->session = std::make_shared<mixed::Session>(_router, _tracker, _resolver, _log, conn);
  flow->session->origin = mixed::Session::Origin{endpointOf(t.src, t.sport), endpointOf(t.dst, t.dport), "tun"};
  flow->session->mitm = _mitm;
  _flows[t] = flow;
  // Weak, as the flow owns the session, which holds the connection and with it this callback; a
  // strong pointer would keep the flow alive in a circle.
  std::weak_ptr<UdpFlow> weak = flow;
  conn->onClose = [this, weak, alive = _alive, executor = _executor] {
    asio::post(executor, [this, weak, alive] {
      if (const auto f = weak.lock(); f && *alive) endFlow(f);
    });
  };
  asio::co_spawn(_executor, routeFlow(flow, first), asio::detached);
  // Ended once no datagram went either way for the UDP time-out.
  const auto timeout = std::chrono::seconds(_config.udpTimeout);
  // The pending wait owns the check; the check names itself weakly, so a wait dropped unrun
  // (the loop stopped) frees both.
  auto idle = std::make_shared<std::function<void()>>();
  *idle = [this, weak, timeout, self = std::weak_ptr(idle), alive = _alive] {
    const auto f = weak.lock();
    const auto check = self.lock();
    if (!f || !check || f->ended || !*alive) return;
    // Datagrams only set `last`; the timer is not moved for them. With 300 s and the last datagram
    // at 200 s, the check at 300 s finds 100 s of quiet and waits 200 s more, so the flow ends at
    // 500 s.
    const auto quiet = std::chrono::steady_clock::now() - f->last;
    if (quiet >= timeout) {
      endFlow(f, ConnectionEnd{"timeout", "no datagram for " + std::to_string(timeout.count()) + " s"});
      return;
    }
    f->idle.expires_after(timeout - quiet);
    f->idle.async_wait([check](const boost::system::error_code& ec) {
      if (!ec) (*check)();
    });
  };
  flow->idle.expires_after(timeout);
  flow->idle.async_wait([idle](const boost::system::error_code& ec) {
    if (!ec) (*idle)();
  });
  return flow;
}

// No route or a failed one ends the flow, a proxy route opens `upstream`, and a direct one
// connects a UDP socket to the first resolved address. The datagrams that came meanwhile are then
// sent in the order they arrived.
asio::awaitable<void> TunStack::routeFlow(std::shared_ptr<UdpFlow> flow, std::string first) {
  auto alive = _alive;
  auto& session = *flow->session;
  Connection& record = *session.conn;
  const FourTuple t = flow->tuple;
  const std::string host = session.unfake(session.sniffedDatagram(tun::addressText(t.dst), t.dport, first, record));
  flow->host = host;
  std::optional<Resolution> resolved;
  bool ok = false;
  try {
    const std::optional<Route> route = co_await session.routeUdp(host, t.dport, resolved, record);
    if (!route) {
      // Dropped, said so.
    } else if (route->proxy) {
      flow->upstream = co_await session.openUdpUpstream(*route, record, host, t.dport);
      ok = flow->upstream != nullptr;
    } else if (co_await session.resolveDirect(host, t.dport, resolved, record)) {
      const udp::endpoint to(resolved->addresses.front(), t.dport);
      record.destinationIP = to.address().to_string();
      flow->direct.emplace(_executor);
      flow->direct->open(to.protocol());
      // After open, which makes the descriptor, and before connect, which looks up the route.
      markOpened(*flow->direct);
      flow->direct->connect(to);
      ok = true;
    }
  } catch (const boost::system::system_error& e) {
    _log.warning(session.describe(host, t.dport) + " failed: " + e.code().message());
    ok = false;
  }
  // The flow may have ended during the waits above, before endFlow had an upstream to close, so it
  // is closed here.
  if (!*alive || flow->ended) {
    if (flow->upstream) flow->upstream->close();
    co_return;
  }
  if (!ok) {
    endFlow(flow);
    co_return;
  }
  if (_log.enabled(LogLevel::info))
    _log.info(session.describe(host, t.dport) + " via " + mixed::chainText(record.chains) + " (" + session.ruleText(record) + ")");
  flow->ready = true;
  asio::co_spawn(_executor, answersOf(flow), asio::detached);
  // Nothing suspends between setting `ready` and emptying the queue, so no new datagram slips in
  // ahead of the waiting ones.
  for (auto& payload : std::exchange(flow->pending, {})) send(*flow, std::move(payload));
}

asio::awaitable<void> TunStack::answersOf(std::shared_ptr<UdpFlow> flow) {
  auto alive = _alive;
  std::vector<char> buffer(65535);
  std::string host;
  uint16_t port = 0;
  const FourTuple t = flow->tuple;
  const FourTuple back{t.dst, t.src, t.dport, t.sport};
  std::optional<ConnectionEnd> failed;  // a receive that failed: an ICMP error, a proxy gone
  try {
    while (*alive && !flow->ended) {
      size_t n = 0;
      if (flow->direct) n = co_await flow->direct->async_receive(asio::buffer(buffer), asio::use_awaitable);
      else n = co_await flow->upstream->receive(asio::buffer(buffer), host, port);
      if (!*alive || flow->ended) break;
      flow->last = std::chrono::steady_clock::now();
      _tracker.countDown(*flow->session->conn, n);
      // Answers come back as from the destination the client sent to.
      writeUdp(back, std::string_view(buffer.data(), n));
    }
  } catch (const boost::system::system_error& e) {
    failed = ConnectionEnd{"error", e.code().message()};
  }
  // When endFlow closed the socket, the receive fails too and sets `failed`, but the flow is
  // already marked ended and this call does nothing.
  if (*alive) endFlow(flow, std::move(failed));
}

// The time-out, a failed route or receive, the tracker's close and stop all end a flow through
// here. The first call decides the recorded reason; later ones return at once.
void TunStack::endFlow(const std::shared_ptr<UdpFlow>& flow, std::optional<ConnectionEnd> end) {
  if (flow->ended) return;
  flow->ended = true;
  boost::system::error_code ignored;
  flow->idle.cancel();
  if (flow->direct) flow->direct->close(ignored);
  if (flow->upstream) flow->upstream->close();
  const auto it = _flows.find(flow->tuple);
  if (it != _flows.end() && it->second == flow) _flows.erase(it);
  auto& conn = *flow->session->conn;
  // Cleared before the tracker is told, so no further endFlow is posted for this flow.
  conn.onClose = nullptr;
  _tracker.closed(conn.id, std::move(end));
}

}  // namespace ovplat::core
