#pragma once

// The mixed port: one TCP listener that speaks HTTP (CONNECT and plain proxying), SOCKS4/4a
// (CONNECT) and SOCKS5 (CONNECT and UDP ASSOCIATE, no-auth or user/password), told apart by
// the first byte each client sends.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>

#include "platform/core/lib/inbound/auth_guard.h"
#include "platform/core/lib/dns/dns.h"
#include "platform/core/lib/inbound/listener_limits.h"
#include "platform/core/lib/log.h"
#include "platform/core/lib/mitm/interceptor.h"
#include "platform/core/lib/relay/relay_guard.h"
#include "platform/core/lib/relay/relay_pool.h"
#include "platform/core/lib/route/router.h"
#include "platform/core/lib/control/tracker.h"

namespace ovplat::core {

// The handshakes a port answers: a mixed port both, an HTTP or a SOCKS port one.
inline constexpr unsigned kHttpInbound = 1, kSocksInbound = 2;

class MixedListener {
public:
  MixedListener(boost::asio::any_io_executor executor, Router& router, Tracker& tracker, Resolver& resolver,
                const CoreLog& log);
  ~MixedListener();

  // Binds address:port (port 0 picks a free one) and starts accepting there in place of where it
  // accepted. Throws boost::system::system_error when the address cannot be bound, accepting
  // as before.
  void start(const std::string& address, uint16_t port);
  void stop();
  bool running() const { return _acceptor.is_open(); }
  uint16_t port() const;
  // Decrypts the connections it names; none: every tunnel is relayed as it is.
  void setMitm(MitmEngine* mitm) { _mitm = mitm; }
  // For connections accepted from now on.
  void setLimits(const ListenerLimits& limits) { _limits = limits; }
  // The loops established tunnels relay on; none: on this listener's own loop.
  void setRelayPool(RelayPool* pool) { _pool = pool; }
  // For connections accepted from now on: the handshakes answered (others are closed) and
  // the inbound's name the rules see.
  void setKinds(unsigned kinds, std::string inbound) {
    _kinds = kinds;
    _inbound = std::move(inbound);
  }
  // The connections held now (each counts from its accept until it ends).
  size_t connections() const { return _counter->total(); }

private:
  void serve(boost::asio::ip::tcp::acceptor acceptor);  // accepts on a bound acceptor

  boost::asio::ip::tcp::acceptor _acceptor;
  Router& _router;
  Tracker& _tracker;
  Resolver& _resolver;
  const CoreLog& _log;
  MitmEngine* _mitm = nullptr;
  RelayPool* _pool = nullptr;
  ListenerLimits _limits;
  unsigned _kinds = kHttpInbound | kSocksInbound;
  std::string _inbound = "DEFAULT-MIXED";
  std::shared_ptr<ConnectionCounter> _counter = std::make_shared<ConnectionCounter>();
  std::shared_ptr<AuthThrottle> _throttle = std::make_shared<AuthThrottle>();
  std::shared_ptr<bool> _alive;  // false once stopped; sessions outlive the listener safely
  // No relay reaches the listener's own port: a loop, or another way in past its checks.
  RelayGuard::OwnPort _ownPort{[this] { return port(); }};
};

}  // namespace ovplat::core
