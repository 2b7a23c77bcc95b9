#pragma once

// The listeners beside the mixed port: "port" (HTTP), "socks-port", "redir-port" (connections
// the firewall redirected, their destination from SO_ORIGINAL_DST), "tproxy-port" (connections
// and datagrams the firewall delivers transparently, their destination the socket's own local
// address) and the "listeners" entries of these kinds (and "mixed").

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/lib/dns/dns.h"
#include "platform/core/lib/config/inbound_config.h"
#include "platform/core/lib/inbound/listener_limits.h"
#include "platform/core/lib/log.h"
#include "platform/core/lib/relay/relay_pool.h"
#include "platform/core/lib/route/router.h"
#include "platform/core/lib/control/tracker.h"

namespace ovplat::core {

class MixedListener;
class MitmEngine;
class CaptureListener;

class InboundSet {
public:
  InboundSet(boost::asio::any_io_executor executor, Router& router, Tracker& tracker, Resolver& resolver, const CoreLog& log);
  ~InboundSet();

  void setRelayPool(RelayPool* pool) { _pool = pool; }
  void setMitm(MitmEngine* mitm) { _mitm = mitm; }
  void setLimits(const ListenerLimits& limits);

  // Listens as the configuration's inbounds say, each where `listenAddressFor` puts it (on
  // loopback while LAN access is off, whatever it names), keeping those that did not change; a
  // listener that cannot bind is logged with its name and left out.
  void apply(const Config& config);
  void stop();
  // The port a listener of that name is bound to; 0 when none is.
  uint16_t port(const std::string& name) const;

private:
  struct Running;
  void start(const InboundDef& def, const std::string& address);

  boost::asio::any_io_executor _executor;
  Router& _router;
  Tracker& _tracker;
  Resolver& _resolver;
  const CoreLog& _log;
  RelayPool* _pool = nullptr;
  MitmEngine* _mitm = nullptr;
  ListenerLimits _limits;
  std::vector<std::unique_ptr<Running>> _running;
};

}  // namespace ovplat::core
