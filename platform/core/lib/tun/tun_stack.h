#pragma once

// TUN mode: the device's packets carried through the rules. TCP is translated onto the
// kernel's own stack: a client's packets are rewritten to come from the device's peer address
// (one port per connection) to a listener on the device's address, and the listener's answers
// rewritten back, so each captured connection arrives as an ordinary socket whose real
// endpoints the translation table keeps. UDP datagrams are relayed per flow (source and
// destination), DNS queries the hijack list names are answered by the core's DNS, and ICMP
// echo is forwarded where its route goes DIRECT and answered here otherwise (icmp_forward.h). With "auto-route" the routes and rules go in (auto_route.h) and the
// core's own sockets carry the routing mark.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/lib/dns/dns.h"
#include "platform/core/lib/dns/dns_server.h"
#include "platform/core/lib/log.h"
#include "platform/core/lib/relay/relay_pool.h"
#include "platform/core/lib/route/router.h"
#include "platform/core/lib/control/tracker.h"
#include "platform/core/lib/tun/auto_route.h"
#include "platform/core/lib/tun/icmp_forward.h"
#include "platform/core/lib/tun/packet.h"
#include "platform/core/lib/tun/tun_config.h"

namespace ovplat::core {

class MitmEngine;

class TunStack {
public:
  TunStack(boost::asio::any_io_executor executor, Router& router, Tracker& tracker, Resolver& resolver, DnsServer& dns,
           const CoreLog& log);
  ~TunStack();

  // Starts, restarts or stops TUN mode for `config`; nothing happens when it is the running
  // one. `stateDir`: where the routes installed are recorded (none: not recorded). Throws
  // tun::TunError or tun::NetlinkError with TUN mode stopped.
  void apply(const TunConfig& config, const std::string& stateDir);
  void stop();
  bool running() const { return _fd >= 0; }
  // The running device takes packets of up to 64 KiB with their checksums left to it ("gso").
  bool offloading() const { return running() && _header > 0; }
  // The running device's name; empty when TUN mode is off.
  std::string device() const { return running() ? _config.device : std::string(); }
  void setRelayPool(RelayPool* pool) { _pool = pool; }
  // The interception UDP flows ask whether QUIC to a host goes over TCP instead.
  void setMitm(MitmEngine* mitm) { _mitm = mitm; }

  // What the translation holds now (for tests).
  size_t tcpEntries() const { return _byTuple.size(); }
  size_t udpFlows() const { return _flows.size(); }

  struct UdpFlow;

private:
  struct TcpEntry {
    tun::FourTuple original;  // client to destination
    uint16_t port = 0;        // the peer port it is translated to
    std::chrono::steady_clock::time_point touched;
    bool accepted = false, ended = false;
  };
  struct Hijack {
    std::optional<tun::Address> address;  // none: any
    uint16_t port = 53;
    bool udp = true, tcp = true;
  };

  void start(const TunConfig& config, const std::string& stateDir);
  void readPackets();
  void handle(uint8_t* data, size_t size);
  void handleTcp(tun::IpView& packet);
  void handleUdp(tun::IpView& packet);
  void accept(boost::asio::ip::tcp::acceptor& acceptor, tun::Address peer);
  void sweep();
  void write(const void* data, size_t size);
  // A packet read from the device, changed in place, back into it (with its offload header).
  void forward(const tun::IpView& packet);
  // A UDP packet the core answers with, written from its parts.
  void writeUdp(const tun::FourTuple& tuple, std::string_view payload);
  bool hijacked(const tun::Address& address, uint16_t port, bool udp) const;
  boost::asio::awaitable<void> carryTcp(boost::asio::ip::tcp::socket socket, tun::FourTuple original);
  boost::asio::awaitable<void> answerDnsTcp(boost::asio::ip::tcp::socket socket);
  boost::asio::awaitable<void> answerDnsUdp(tun::FourTuple tuple, std::string query);
  // `first`: the flow's first datagram, which the sniffer may read.
  std::shared_ptr<UdpFlow> openFlow(const tun::FourTuple& tuple, const std::string& first);
  boost::asio::awaitable<void> routeFlow(std::shared_ptr<UdpFlow> flow, std::string first);
  // One datagram of a routed flow on its way, counted.
  void send(UdpFlow& flow, std::string payload);
  boost::asio::awaitable<void> answersOf(std::shared_ptr<UdpFlow> flow);
  // `end`: how it ended when carried (none: the client's side went first).
  void endFlow(const std::shared_ptr<UdpFlow>& flow, std::optional<ConnectionEnd> end = std::nullopt);

  boost::asio::any_io_executor _executor;
  Router& _router;
  Tracker& _tracker;
  Resolver& _resolver;
  DnsServer& _dns;
  const CoreLog& _log;
  RelayPool* _pool = nullptr;
  MitmEngine* _mitm = nullptr;

  TunConfig _config;
  std::vector<Hijack> _hijack;
  int _fd = -1;
  std::unique_ptr<boost::asio::posix::stream_descriptor> _device;
  // Where the translated connections arrive, one per family (IPv6: only with an address).
  struct Listener {
    tun::Address address{}, peer{};  // the device's address and the one its translated peers take
    uint16_t port = 0;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor;
  };
  const Listener* listenerOf(const tun::Address& address) const;
  Listener _v4, _v6;
  std::unique_ptr<boost::asio::steady_timer> _sweeper;
  std::unique_ptr<tun::AutoRoute> _routes;
  std::unordered_map<tun::FourTuple, TcpEntry, tun::FourTupleHash> _byTuple;
  std::vector<const tun::FourTuple*> _byPort;  // the entry each peer port stands for, by port
  uint16_t _nextPort = 1024;
  std::unordered_map<tun::FourTuple, std::shared_ptr<UdpFlow>, tun::FourTupleHash> _flows;
  std::vector<uint8_t> _buffer;
  size_t _header = 0;     // the offload header before each packet ("gso"), else none
  bool _partial = false;  // the packet being handled leaves its transport checksum to the device
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);  // replaced on each start; false once stopped
  tun::IcmpForwarder _icmp;  // last: its answers write into the device through this stack
};

}  // namespace ovplat::core
