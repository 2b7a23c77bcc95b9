#pragma once

// The core: a client of the program's pipe that answers the control protocol and runs the
// mixed listener, all on one event-loop thread; established tunnels relay on a small pool of
// further loops.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/lib/dns.h"
#include "platform/core/lib/dns_server.h"
#include "platform/core/lib/health.h"
#include "platform/core/lib/log.h"
#include "platform/core/lib/methods.h"
#include "platform/core/lib/mixed_listener.h"
#include "platform/core/lib/provider.h"
#include "platform/core/lib/route_watch.h"
#include "platform/core/lib/router.h"
#include "platform/core/lib/tracker.h"

namespace ovplat::core {

inline constexpr const char* kCoreName = "HarbexCore";

// The pipe's socket path for the core's argument: a path is taken as it is, a pipe name
// ("\\.\pipe\HarbexCore_<hex>") is placed in this user's pipe folder.
std::string pipeAddressPath(const std::string& argument);

class Core {
public:
  explicit Core(boost::asio::io_context& io);
  // The relaying loops stop first: nothing they run outlives what it refers to.
  ~Core();

  // Answers one call frame's JSON; every call gets a reply frame.
  Json handle(const Json& call);

  // Connects to the pipe and serves it until the program closes it. Throws
  // boost::system::system_error when the pipe cannot be reached.
  void connect(const std::string& socketPath);

  const Router& router() const { return _router; }
  HealthChecker& health() { return _health; }
  uint16_t listenerPort() const { return _listener.port(); }
  uint16_t dnsPort() const { return _dnsServer.port(); }

private:
  Json dispatch(const std::string& method, const Json& args);
  void applyConfig(Config config);
  void readFrames();
  void testDelay(const Json& call);
  // Calls that wait on the network answer when done, beside other calls.
  static bool answersLater(const std::string& method);
  void answerLater(const Json& call);
  boost::asio::awaitable<Json> dispatchLater(std::string method, Json args);
  boost::asio::awaitable<Json> probeServicesCall(Json args);
  // The configuration as read with what its providers add, applied again.
  void reapply();
  // Routing may have changed: a new route version, told to the program when it watches.
  void routesChanged();
  std::string optionText(const char* key) const;
  int64_t delayTimeout() const;
  void send(Json frame);
  // An event for the program: a "message" call, which is never answered.
  void sendEvent(Json event);
  void logLoaded();
  void flush();

  boost::asio::io_context& _io;
  Router _router;
  HealthChecker _health;
  RelayPool _relays{RelayPool::defaultSize()};  // before the tracker: destroyed after it, stopped before
  Tracker _tracker;
  CoreLog _log;
  MitmEngine _mitm{_log, _io.get_executor()};
  Resolver _resolver;
  DnsServer _dnsServer;
  MixedListener _listener;
  bool _listening = false;  // the app asked for the listener (kept across configurations)
  ProviderSet _providers;
  Config _baseConfig;  // as read, before the providers' proxies join it
  Json _topLevel = Json::object();
  RouteWatch _routes;
  bool _initialized = false;
  std::string _homeDir;
  Json _options = Json::object();

  boost::asio::local::stream_protocol::socket _pipe;
  std::deque<std::string> _outbox;
  bool _writing = false;
};

}  // namespace ovplat::core
