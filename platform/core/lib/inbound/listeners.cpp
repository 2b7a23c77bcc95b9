#include "platform/core/lib/inbound/listeners.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <linux/netfilter_ipv4.h>
#include <linux/netfilter_ipv6/ip6_tables.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "platform/core/lib/inbound/http_handshake.h"
#include "platform/core/lib/inbound/mixed_listener.h"
#include "platform/core/lib/inbound/mixed_session.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;

// A port the firewall sends connections to, each still addressed to where its client meant
// (redir: the address before the NAT rewrote it; tproxy: the socket's own local address).
class CaptureListener {
public:
  CaptureListener(asio::any_io_executor executor, Router& router, Tracker& tracker, Resolver& resolver, const CoreLog& log,
                  InboundDef def)
      : _acceptor(executor), _router(router), _tracker(tracker), _resolver(resolver), _log(log), _def(std::move(def)) {}
  ~CaptureListener() { stop(); }

  void start(const std::string& address, RelayPool* pool, const ListenerLimits& limits) {
    const tcp::endpoint endpoint(asio::ip::make_address(address), _def.port);
    tcp::acceptor acceptor(_acceptor.get_executor());
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    if (_def.type == "tproxy") {
      const int one = 1;
      const bool v6 = endpoint.protocol() == tcp::v6();
      if (::setsockopt(acceptor.native_handle(), v6 ? SOL_IPV6 : SOL_IP, v6 ? IPV6_TRANSPARENT : IP_TRANSPARENT, &one, sizeof one) != 0)
        throw boost::system::system_error(boost::system::error_code(errno, boost::system::system_category()),
                                          "IP_TRANSPARENT (it needs CAP_NET_ADMIN)");
    }
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    _acceptor = std::move(acceptor);
    _pool = pool;
    _limits = limits;
    _alive = std::make_shared<bool>(true);
    asio::co_spawn(_acceptor.get_executor(), accept(_alive), asio::detached);
  }
  void stop() {
    if (_alive) *_alive = false;
    boost::system::error_code ignored;
    _acceptor.close(ignored);
  }
  uint16_t port() const {
    boost::system::error_code ec;
    const auto e = _acceptor.local_endpoint(ec);
    return ec ? 0 : e.port();
  }
  void setLimits(const ListenerLimits& limits) { _limits = limits; }

private:
  // Where the client meant to go; none when that is this port itself (no rule sent it here).
  std::optional<tcp::endpoint> destination(tcp::socket& socket) const {
    boost::system::error_code ec;
    const tcp::endpoint local = socket.local_endpoint(ec);
    if (ec) return std::nullopt;
    tcp::endpoint original = local;
    if (_def.type == "redir") {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      const bool v6 = local.protocol() == tcp::v6();
      if (::getsockopt(socket.native_handle(), v6 ? SOL_IPV6 : SOL_IP, v6 ? IP6T_SO_ORIGINAL_DST : SO_ORIGINAL_DST, &address, &length) != 0)
        return std::nullopt;
      if (address.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        original = tcp::endpoint(asio::ip::address_v4(ntohl(a.sin_addr.s_addr)), ntohs(a.sin_port));
      } else if (address.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        asio::ip::address_v6::bytes_type bytes;
        std::memcpy(bytes.data(), &a.sin6_addr, bytes.size());
        original = tcp::endpoint(asio::ip::address_v6(bytes), ntohs(a.sin6_port));
      } else {
        return std::nullopt;
      }
    }
    if (original.port() == port() && (original.address() == local.address() || original.address().is_unspecified()))
      return std::nullopt;
    return original;
  }

  asio::awaitable<void> accept(std::shared_ptr<bool> alive) {
    bool toldFull = false;
    while (*alive) {
      tcp::socket socket(_acceptor.get_executor());
      boost::system::error_code ec;
      co_await _acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
      if (!*alive || ec == asio::error::operation_aborted) co_return;
      if (ec) {
        asio::steady_timer pause(_acceptor.get_executor(), std::chrono::milliseconds(100));
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        continue;
      }
      const auto peer = socket.remote_endpoint(ec);
      if (ec) continue;
      const auto to = destination(socket);
      if (!to) {
        socket.set_option(asio::socket_base::linger(true, 0), ec);  // a reset, as from a closed port
        _log.warning("The " + _def.type + " port " + _def.name + " closed a connection from " + peer.address().to_string() +
                     ": it was not sent there by the firewall, so it has no destination");
        continue;
      }
      socket.set_option(tcp::no_delay(true), ec);
      auto conn = _tracker.open(std::move(socket));
      auto slot = ConnectionCounter::take(_counter, conn, [&tracker = _tracker, id = conn->id] { tracker.close(id); }, _limits);
      if (!slot) {
        if (!toldFull) _log.warning("The " + _def.type + " port " + _def.name + " refuses connections: all it holds are carrying bytes");
        toldFull = true;
        conn->close();
        _tracker.closed(conn->id);
        continue;
      }
      toldFull = false;
      asio::co_spawn(_acceptor.get_executor(), carry(std::move(conn), peer, *to, std::move(slot)), asio::detached);
    }
  }

  asio::awaitable<void> carry(std::shared_ptr<Connection> conn, tcp::endpoint peer, tcp::endpoint to,
                              std::unique_ptr<ConnectionCounter::Slot> slot) {
    conn->type = _def.type == "redir" ? "Redir" : "TProxy";
    conn->sourceIP = peer.address().to_string();
    conn->sourcePort = std::to_string(peer.port());
    auto session = std::make_shared<mixed::Session>(_router, _tracker, _resolver, _log, conn);
    session->pool = _pool;
    session->slot = std::move(slot);
    session->origin = mixed::Session::Origin{peer, to, _def.name};
    co_await session->carryCaptured(to.address().to_string(), to.port());
  }

  tcp::acceptor _acceptor;
  Router& _router;
  Tracker& _tracker;
  Resolver& _resolver;
  const CoreLog& _log;
  InboundDef _def;
  RelayPool* _pool = nullptr;
  ListenerLimits _limits;
  std::shared_ptr<ConnectionCounter> _counter = std::make_shared<ConnectionCounter>();
  std::shared_ptr<bool> _alive;
};

struct InboundSet::Running {
  InboundDef def;
  std::string address;
  std::unique_ptr<MixedListener> proxy;
  std::unique_ptr<CaptureListener> capture;
  uint16_t port() const { return proxy ? proxy->port() : capture ? capture->port() : 0; }
};

InboundSet::InboundSet(asio::any_io_executor executor, Router& router, Tracker& tracker, Resolver& resolver, const CoreLog& log)
    : _executor(std::move(executor)), _router(router), _tracker(tracker), _resolver(resolver), _log(log) {}

InboundSet::~InboundSet() { stop(); }

void InboundSet::setLimits(const ListenerLimits& limits) {
  _limits = limits;
  for (auto& r : _running) {
    if (r->proxy) r->proxy->setLimits(limits);
    if (r->capture) r->capture->setLimits(limits);
  }
}

void InboundSet::apply(const Config& config) {
  const InboundsConfig& inbounds = config.inbounds;
  std::vector<std::unique_ptr<Running>> kept;
  for (const auto& def : inbounds.listeners) {
    const std::string address = config.listenAddressFor(def.listen);
    const auto same = std::find_if(_running.begin(), _running.end(), [&](const auto& r) { return r && r->def == def && r->address == address; });
    if (same != _running.end()) kept.push_back(std::move(*same));
  }
  // The rest go before the new ones bind: a port may move from one entry to another.
  _running = std::move(kept);
  for (const auto& def : inbounds.listeners) {
    const std::string address = config.listenAddressFor(def.listen);
    const bool running = std::any_of(_running.begin(), _running.end(), [&](const auto& r) { return r->def == def && r->address == address; });
    if (!running) start(def, address);
  }
}

void InboundSet::start(const InboundDef& def, const std::string& address) {
  auto r = std::make_unique<Running>();
  r->def = def;
  r->address = address;
  try {
    if (def.type == "redir" || def.type == "tproxy") {
      r->capture = std::make_unique<CaptureListener>(_executor, _router, _tracker, _resolver, _log, def);
      r->capture->start(address, _pool, _limits);
    } else {
      r->proxy = std::make_unique<MixedListener>(_executor, _router, _tracker, _resolver, _log);
      r->proxy->setKinds(def.type == "http" ? kHttpInbound : def.type == "socks" ? kSocksInbound : kHttpInbound | kSocksInbound, def.name);
      r->proxy->setMitm(_mitm);
      r->proxy->setRelayPool(_pool);
      r->proxy->setLimits(_limits);
      r->proxy->start(address, def.port);
    }
  } catch (const boost::system::system_error& e) {
    _log.error("The " + def.type + " listener " + def.name + " cannot listen on " + mixed::authorityText(address, def.port) + ": " + e.what());
    return;
  }
  _log.info("The " + def.type + " listener " + def.name + " listens on " + mixed::authorityText(address, r->port()));
  _running.push_back(std::move(r));
}

void InboundSet::stop() { _running.clear(); }

uint16_t InboundSet::port(const std::string& name) const {
  for (const auto& r : _running)
    if (r->def.name == name) return r->port();
  return 0;
}

}  // namespace ovplat::core
