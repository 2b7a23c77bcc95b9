#include "platform/core/lib/outbound/wireguard/wg_stack.h"

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>

#include "platform/core/lib/dynamic_library.h"
#include "platform/core/lib/outbound/outbound.h"

// Last: lwIP's headers define byte-order macros (htons and the like) over the system's, and
// TCP_MSS, the socket option's name in the system's headers.
#undef TCP_MSS
#include <lwip/init.h>
#include <lwip/ip.h>
#include <lwip/netif.h>
#include <lwip/pbuf.h>
#include <lwip/tcp.h>
#include <lwip/timeouts.h>
#include <lwip/udp.h>

namespace ovplat::core::wireguard {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using Local = asio::local::stream_protocol;

namespace {

// Debian's lwIP, opened when the first tunnel is made rather than linked: the core's start maps
// none of it, and a core without WireGuard proxies never does (Debian ships it shared only).
#define OV_LWIP_FUNCTIONS(F)                                                                                       \
  F(lwip_init) F(sys_check_timeouts) F(sys_timeouts_sleeptime) F(netif_add) F(netif_remove) F(netif_set_up)        \
  F(netif_set_link_up) F(netif_ip6_addr_set) F(netif_ip6_addr_set_state) F(ip_input) F(pbuf_alloc) F(pbuf_free)   \
  F(pbuf_take) F(pbuf_copy_partial) F(ipaddr_aton) F(ipaddr_ntoa_r) F(tcp_new_ip_type) F(tcp_bind_netif) F(tcp_bind) \
  F(tcp_arg) F(tcp_err) F(tcp_connect) F(tcp_recv) F(tcp_sent) F(tcp_write) F(tcp_output) F(tcp_recved)            \
  F(tcp_shutdown) F(tcp_close) F(tcp_abort) F(udp_new_ip_type) F(udp_bind_netif) F(udp_bind) F(udp_recv)           \
  F(udp_sendto) F(udp_remove)

struct Lwip {
#define OV_LWIP_MEMBER(name) decltype(&::name) name = nullptr;
  OV_LWIP_FUNCTIONS(OV_LWIP_MEMBER)
#undef OV_LWIP_MEMBER
};

// The library, or null with `error` saying why it cannot be opened.
const Lwip* openLwip(std::string* error) {
  static std::string failure;
  static const Lwip* const library = []() -> const Lwip* {
    DynamicLibrary lib("liblwip.so.0");
    static Lwip lwip;
#define OV_LWIP_BIND(name) lib.bind(lwip.name, #name);
    OV_LWIP_FUNCTIONS(OV_LWIP_BIND)
#undef OV_LWIP_BIND
    failure = lib.failure();
    return failure.empty() ? &lwip : nullptr;
  }();
  if (!library && error) *error = failure;
  return library;
}

// Only called once a tunnel's interface exists, so the library is open.
const Lwip& lw() { return *openLwip(nullptr); }

// lwIP's timers on the loop of the interfaces: re-armed after every call into the stack for the
// earliest one due. Made with the first interface and retired with the last, so a loop that
// ends leaves none behind; lwIP's own state lives as long as the process.
class Clock {
public:
  static Clock& attach(const asio::any_io_executor& executor) {
    std::string why;
    if (!openLwip(&why)) throw DialError("the TCP/IP stack (lwIP) cannot be opened: " + why, DialCause::other);
    static bool initialised = false;
    if (!initialised) lw().lwip_init();
    initialised = true;
    if (!_current) _current = new Clock(executor);
    ++_interfaces;
    return *_current;
  }
  static void detach() {
    if (--_interfaces > 0) return;
    // Deleted after the handler under way, which may be this clock's.
    asio::post(_current->_timer.get_executor(), [clock = _current] { delete clock; });
    _current = nullptr;
  }
  static Clock& current() { return *_current; }

  void kick() {
    const u32_t wait = lw().sys_timeouts_sleeptime();
    if (wait == SYS_TIMEOUTS_SLEEPTIME_INFINITE) return;
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
    if (_armed && due >= _timer.expiry()) return;
    _armed = true;
    _timer.expires_at(due);
    _timer.async_wait([this](const boost::system::error_code& ec) {
      if (ec) return;
      _armed = false;
      lw().sys_check_timeouts();
      kick();
    });
  }

private:
  explicit Clock(const asio::any_io_executor& executor) : _timer(executor) {}
  static inline Clock* _current = nullptr;
  static inline int _interfaces = 0;
  asio::steady_timer _timer;
  bool _armed = false;
};

ip_addr_t lwipAddress(const asio::ip::address& a) {
  ip_addr_t out;
  lw().ipaddr_aton(a.to_string().c_str(), &out);
  return out;
}

asio::ip::address asioAddress(const ip_addr_t* a) {
  char text[64];
  lw().ipaddr_ntoa_r(a, text, sizeof text);
  boost::system::error_code ec;
  return asio::ip::make_address(text, ec);
}

std::string copyOut(const pbuf* p) {
  std::string out(p->tot_len, '\0');
  lw().pbuf_copy_partial(p, out.data(), p->tot_len, 0);
  return out;
}

}  // namespace

struct StackInterface::Impl {
  asio::any_io_executor executor;
  netif nif{};
  Output output;
  int mtu = 1420;
  bool hasV4 = false, hasV6 = false;
  ip_addr_t v4{}, v6{};

  static err_t init(netif* n) {
    auto* self = static_cast<Impl*>(n->state);
    n->name[0] = 'w';
    n->name[1] = 'g';
    n->mtu = u16_t(self->mtu);
    n->output = [](netif* n, pbuf* p, const ip4_addr_t*) { return send(n, p); };
    n->output_ip6 = [](netif* n, pbuf* p, const ip6_addr_t*) { return send(n, p); };
    return ERR_OK;
  }
  static err_t send(netif* n, pbuf* p) {
    static_cast<Impl*>(n->state)->output(copyOut(p));
    return ERR_OK;
  }
  Clock& clock() { return Clock::current(); }
};

StackInterface::StackInterface(asio::any_io_executor executor, std::optional<asio::ip::address_v4> ip,
                               std::optional<asio::ip::address_v6> ipv6, int mtu, Output output)
    : _impl(std::make_unique<Impl>()) {
  Impl& s = *_impl;
  s.executor = executor;
  s.output = std::move(output);
  s.mtu = mtu;
  Clock::attach(executor);
  ip4_addr_t address{}, mask{}, gateway{};
  if (ip) {
    s.hasV4 = true;
    s.v4 = lwipAddress(*ip);
    address = *ip_2_ip4(&s.v4);
    IP4_ADDR(&mask, 255, 255, 255, 255);
  }
  lw().netif_add(&s.nif, &address, &mask, &gateway, &s, Impl::init, lw().ip_input);
  // No router solicitations, duplicate detection or multicast reports into the tunnel: the
  // address is set preferred, in a slot other than the link-local one.
  s.nif.rs_count = 0;
  if (ipv6) {
    s.hasV6 = true;
    s.v6 = lwipAddress(*ipv6);
    lw().netif_ip6_addr_set(&s.nif, 1, ip_2_ip6(&s.v6));
    lw().netif_ip6_addr_set_state(&s.nif, 1, IP6_ADDR_PREFERRED);
  }
  lw().netif_set_up(&s.nif);
  lw().netif_set_link_up(&s.nif);
}

StackInterface::~StackInterface() {
  Impl& s = *_impl;
  // netif_remove ends every connection whose local address is this interface's, on any
  // interface: none of ours is left by now, and another tunnel may share the address.
  ip4_addr_set_zero(ip_2_ip4(&s.nif.ip_addr));
  for (int i = 0; i < LWIP_IPV6_NUM_ADDRESSES; ++i) s.nif.ip6_addr_state[i] = IP6_ADDR_INVALID;
  lw().netif_remove(&s.nif);
  Clock::detach();
}

void StackInterface::input(std::string_view packet) {
  pbuf* p = lw().pbuf_alloc(PBUF_RAW, u16_t(packet.size()), PBUF_RAM);
  if (!p) return;
  lw().pbuf_take(p, packet.data(), u16_t(packet.size()));
  if (_impl->nif.input(p, &_impl->nif) != ERR_OK) lw().pbuf_free(p);
  _impl->clock().kick();
}

namespace {

// One TCP connection: the lwIP connection on one side, the local socket pair's far end on the
// other, bytes pumped between them with the stack's window opened only as the pair takes them.
class TcpBridge : public std::enable_shared_from_this<TcpBridge> {
public:
  static constexpr std::chrono::seconds kConnectTimeout{30};

  TcpBridge(StackInterface::Impl& s, std::shared_ptr<void> hold) : _s(s), _hold(std::move(hold)), _peer(s.executor), _signal(s.executor) {}

  asio::awaitable<void> connect(const asio::ip::address& to, uint16_t port, const std::string& what) {
    _pcb = lw().tcp_new_ip_type(to.is_v6() ? IPADDR_TYPE_V6 : IPADDR_TYPE_V4);
    if (!_pcb) throw DialError("connect to " + what + " through the tunnel: out of memory", DialCause::other);
    _self = shared_from_this();
    lw().tcp_bind_netif(_pcb, &_s.nif);
    lw().tcp_bind(_pcb, to.is_v6() ? &_s.v6 : &_s.v4, 0);
    tcp_nagle_disable(_pcb);
    lw().tcp_arg(_pcb, this);
    lw().tcp_err(_pcb, [](void* arg, err_t err) { static_cast<TcpBridge*>(arg)->failed(err); });
    const ip_addr_t remote = lwipAddress(to);
    // A destination that never answers the SYN is given up on sooner than lwIP's own retries.
    _signal.expires_after(kConnectTimeout);
    const err_t started = lw().tcp_connect(_pcb, &remote, port, [](void* arg, tcp_pcb*, err_t) -> err_t {
      auto* self = static_cast<TcpBridge*>(arg);
      self->_connected = true;
      self->_signal.cancel();
      return ERR_OK;
    });
    _s.clock().kick();
    if (started != ERR_OK) {
      finish();
      throw DialError("connect to " + what + " through the tunnel: " + lwip_strerr(started), DialCause::unreachable);
    }
    // Keeps the frame's owner alive across the wait without a cycle past it.
    auto keep = shared_from_this();
    boost::system::error_code ec;
    co_await _signal.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (!_connected) {
      const bool refused = _error == ERR_RST;
      finish();
      throw DialError("connect to " + what + " through the tunnel: " + (refused ? "connection refused" : "no answer"),
                      refused ? DialCause::refused : DialCause::timeout);
    }
    lw().tcp_recv(_pcb, [](void* arg, tcp_pcb*, pbuf* p, err_t) { return static_cast<TcpBridge*>(arg)->received(p); });
    lw().tcp_sent(_pcb, [](void* arg, tcp_pcb*, u16_t) -> err_t {
      static_cast<TcpBridge*>(arg)->pumpUp();
      return ERR_OK;
    });
  }

  // The pair: one end for the core's socket, the other pumped here.
  void attach(tcp::socket& socket) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      finish();
      throw DialError("connect through the tunnel: " + std::string(std::strerror(errno)), DialCause::other);
    }
    boost::system::error_code ec;
    _peer.assign(Local(), fds[1], ec);
    if (!ec) socket.assign(tcp::v4(), fds[0], ec);
    if (ec) {
      ::close(fds[0]);
      finish();
      throw DialError("connect through the tunnel: " + ec.message(), DialCause::other);
    }
    pumpUp();
  }

private:
  void failed(err_t err) {
    _pcb = nullptr;  // lwIP freed it
    _error = err;
    if (!_connected) {
      _signal.cancel();
      return;
    }
    finish();
  }

  err_t received(pbuf* p) {
    if (!p) {
      _remoteEnded = true;
    } else {
      _down += copyOut(p);
      lw().pbuf_free(p);
    }
    pumpDown();
    return ERR_OK;
  }

  // Stack to pair.
  void pumpDown() {
    if (_writing) return;
    if (_down.empty()) {
      boost::system::error_code ignored;
      if (_remoteEnded) _peer.shutdown(Local::socket::shutdown_send, ignored);
      // Not from inside lwIP's callback, which this may be.
      if (_remoteEnded && _localEnded) asio::post(_s.executor, [self = shared_from_this()] { self->finish(); });
      return;
    }
    _writing = true;
    // What arrives meanwhile goes to _down; the bytes under way stay where they are.
    _inFlight.swap(_down);
    asio::async_write(_peer, asio::buffer(_inFlight), [self = shared_from_this()](const boost::system::error_code& ec, size_t n) {
      self->_writing = false;
      if (ec) return self->finish();
      self->_inFlight.clear();
      for (size_t left = n; self->_pcb && left > 0;) {
        const u16_t piece = u16_t(std::min<size_t>(left, 0xFFFF));
        lw().tcp_recved(self->_pcb, piece);
        left -= piece;
      }
      self->_s.clock().kick();
      self->pumpDown();
    });
  }

  // Pair to stack, as much as the stack's send buffer takes.
  void pumpUp() {
    if (!_pcb || _reading || _localEnded) return;
    while (!_up.empty() && _pcb) {
      const size_t room = tcp_sndbuf(_pcb);
      const size_t n = std::min({room, _up.size(), size_t(0xFFFF)});
      if (n == 0 || lw().tcp_write(_pcb, _up.data(), u16_t(n), TCP_WRITE_FLAG_COPY) != ERR_OK) break;
      _up.erase(0, n);
    }
    if (_pcb) lw().tcp_output(_pcb);
    _s.clock().kick();
    if (!_up.empty() || !_pcb) return;
    _reading = true;
    _peer.async_read_some(asio::buffer(_buffer), [self = shared_from_this()](const boost::system::error_code& ec, size_t n) {
      self->_reading = false;
      if (ec == asio::error::eof) {
        self->_localEnded = true;
        if (self->_pcb) lw().tcp_shutdown(self->_pcb, 0, 1);
        self->_s.clock().kick();
        if (self->_remoteEnded && self->_down.empty()) self->finish();
        return;
      }
      if (ec) return self->finish();
      self->_up.assign(self->_buffer, n);
      self->pumpUp();
    });
  }

  void finish() {
    if (_pcb) {
      lw().tcp_arg(_pcb, nullptr);
      lw().tcp_recv(_pcb, nullptr);
      lw().tcp_sent(_pcb, nullptr);
      lw().tcp_err(_pcb, nullptr);
      if (lw().tcp_close(_pcb) != ERR_OK) lw().tcp_abort(_pcb);
      _pcb = nullptr;
      _s.clock().kick();
    }
    boost::system::error_code ignored;
    _peer.close(ignored);
    _self.reset();  // the pending handlers hold the rest
  }

  StackInterface::Impl& _s;
  std::shared_ptr<void> _hold;  // the tunnel, alive while this is
  Local::socket _peer;
  asio::steady_timer _signal;
  tcp_pcb* _pcb = nullptr;
  std::shared_ptr<TcpBridge> _self;  // while lwIP holds a pointer to it
  bool _connected = false, _remoteEnded = false, _localEnded = false, _writing = false, _reading = false;
  err_t _error = ERR_OK;
  std::string _down, _inFlight, _up;
  char _buffer[16 * 1024];
};

class LwipUdp : public StackUdp, public std::enable_shared_from_this<LwipUdp> {
public:
  LwipUdp(StackInterface::Impl& s, std::shared_ptr<void> hold) : _s(s), _hold(std::move(hold)), _signal(s.executor) {
    // Both families from one port; the source is the interface's address of the destination's.
    _pcb = lw().udp_new_ip_type(IPADDR_TYPE_ANY);
    if (!_pcb) throw DialError("UDP through the tunnel: out of memory", DialCause::other);
    lw().udp_bind_netif(_pcb, &s.nif);
    const ip_addr_t any = IPADDR_ANY_TYPE_INIT;
    lw().udp_bind(_pcb, &any, 0);
    lw().udp_recv(
        _pcb,
        [](void* arg, udp_pcb*, pbuf* p, const ip_addr_t* from, u16_t port) {
          auto* self = static_cast<LwipUdp*>(arg);
          // Bounded: a reader that stops reading loses the oldest.
          if (self->_queue.size() >= 512) self->_queue.pop_front();
          self->_queue.push_back({udp::endpoint(asioAddress(from), port), copyOut(p)});
          lw().pbuf_free(p);
          self->_signal.cancel();
        },
        this);
  }
  ~LwipUdp() override { close(); }

  void send(const udp::endpoint& to, std::string_view payload) override {
    if (!_pcb || payload.size() > 0xFFFF || (to.address().is_v6() ? !_s.hasV6 : !_s.hasV4)) return;
    pbuf* p = lw().pbuf_alloc(PBUF_TRANSPORT, u16_t(payload.size()), PBUF_RAM);
    if (!p) return;
    lw().pbuf_take(p, payload.data(), u16_t(payload.size()));
    const ip_addr_t address = lwipAddress(to.address());
    lw().udp_sendto(_pcb, p, &address, to.port());
    lw().pbuf_free(p);
    _s.clock().kick();
  }

  asio::awaitable<size_t> receive(asio::mutable_buffer into, udp::endpoint& from) override {
    auto keep = shared_from_this();
    while (_queue.empty()) {
      if (!_pcb) throw boost::system::system_error(asio::error::operation_aborted);
      _signal.expires_at(asio::steady_timer::time_point::max());
      boost::system::error_code ec;
      co_await _signal.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    auto [sender, bytes] = std::move(_queue.front());
    _queue.pop_front();
    from = sender;
    const size_t n = std::min(into.size(), bytes.size());
    std::memcpy(into.data(), bytes.data(), n);
    co_return n;
  }

  void close() override {
    if (!_pcb) return;
    lw().udp_remove(_pcb);
    _pcb = nullptr;
    _signal.cancel();
  }

private:
  StackInterface::Impl& _s;
  std::shared_ptr<void> _hold;
  udp_pcb* _pcb = nullptr;
  asio::steady_timer _signal;
  std::deque<std::pair<udp::endpoint, std::string>> _queue;
};

}  // namespace

asio::awaitable<void> StackInterface::connect(tcp::socket& socket, const asio::ip::address& to, uint16_t port, std::shared_ptr<void> hold,
                                              const std::string& what) {
  if (to.is_v6() ? !_impl->hasV6 : !_impl->hasV4)
    throw DialError("connect to " + what + ": the tunnel has no " + (to.is_v6() ? "ipv6" : "ip") + " address", DialCause::unreachable);
  auto bridge = std::make_shared<TcpBridge>(*_impl, std::move(hold));
  co_await bridge->connect(to, port, what);
  bridge->attach(socket);
}

std::shared_ptr<StackUdp> StackInterface::openUdp(std::shared_ptr<void> hold) {
  return std::make_shared<LwipUdp>(*_impl, std::move(hold));
}

}  // namespace ovplat::core::wireguard
