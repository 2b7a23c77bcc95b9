#pragma once

// The core: a client of the program's pipe that answers the control protocol and runs the
// mixed listener, all on one event-loop thread; established tunnels relay on a small pool of
// further loops. New configurations are read and compiled on a worker thread of its own and
// swapped in on the loop, so relaying goes on meanwhile.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <sys/types.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/lib/config/config_compile.h"
#include "platform/core/lib/controller/controller.h"
#include "platform/core/lib/dns/dns.h"
#include "platform/core/lib/dns/dns_server.h"
#include "platform/core/lib/geodata/geo_update.h"
#include "platform/core/lib/control/health.h"
#include "platform/core/lib/inbound/listeners.h"
#include "platform/core/lib/log.h"
#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/inbound/mixed_listener.h"
#include "platform/core/lib/control/outbox.h"
#include "platform/core/lib/config/provider.h"
#include "platform/core/lib/control/route_watch.h"
#include "platform/core/lib/route/router.h"
#include "platform/core/lib/control/tracker.h"
#include "platform/core/lib/tun/tun_stack.h"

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

  // Answers one call frame's JSON; every call gets a reply frame. Here a setup is compiled on
  // the calling thread; calls that come through the pipe compile on the worker.
  Json handle(const Json& call);
  // The reply frame's JSON text, the same bytes as dumping handle's reply; a large record
  // (proxy.list) is written straight out, never built as a tree.
  std::string handleText(const Json& call);
  // Whether `call` is a proxy.list call that answerProxyList answers (an "id" given is a text).
  static bool isProxyList(const Json& call);
  // proxy.list as the pipe answers it: what it shows is taken here on the loop, its text is
  // written on a thread of its own, and `reply` gets the framed reply back on the loop. Other
  // calls are answered meanwhile.
  void answerProxyList(const Json& call, std::function<void(std::string framed)> reply);

  // Connects to the pipe and serves it until the program closes it. Throws
  // boost::system::system_error when the pipe cannot be reached, std::runtime_error when a
  // process of an account other than `serverUid` (none: the core's own) serves it.
  void connect(const std::string& socketPath, std::optional<uid_t> serverUid = std::nullopt);

  const Router& router() const { return _router; }
  HealthChecker& health() { return _health; }
  uint16_t listenerPort() const { return _listener.port(); }
  uint16_t dnsPort() const { return _dnsServer.port(); }

private:
  // config.setup's and config.update's arguments, read on the loop before compiling.
  struct SetupCall {
    SetupSource source;
    Json options;
    std::optional<std::map<std::string, std::string>> selections;
  };
  struct UpdateCall {
    std::optional<uint16_t> mixedPort;
    std::optional<bool> allowLan, ipv6, unifiedDelay, tcpConcurrent;
    std::optional<std::string> mode, findProcessMode;
    std::optional<std::map<std::string, std::string>> authentication;
    std::optional<LogLevel> logLevel;
    std::optional<bool> geoAutoUpdate;
    std::optional<int64_t> geoUpdateInterval;
    std::optional<std::map<std::string, std::string>> geoXUrl;
    std::optional<Json> options;
    std::optional<Json> tun;  // "enable", "device", "stack", "auto-route"
    std::optional<std::string> externalController, secret;
    void applyTo(Config& config) const;
  };
  SetupCall setupCall(const Json& args) const;
  static UpdateCall updateCall(const Json& args);
  CompiledConfig compileUpdate(const UpdateCall& call) const;

  // The calls answered in turn: each method's handler, looked up in one table (core_methods.cpp);
  // a method without one is refused as not supported yet, or as unknown.
  using Handler = Json (*)(Core& core, const std::string& method, const Json& args);
  static Handler handlerOf(std::string_view method);
  static Json mitmCall(Core& core, const std::string& method, const Json& args);
  Json dispatch(const std::string& method, const Json& args);
  // Swaps a compiled configuration in: the mixed port is bound first, and a port that cannot be
  // bound refuses it (ConfigError) with the running configuration and listener left as they are.
  void swapIn(CompiledConfig compiled, const Json* options = nullptr);
  void finishSetup(SetupCall call, CompiledConfig compiled);
  void moveListener(const Config& next);
  // Runs `job` on the worker; the result comes back to the loop. Throws what the job throws.
  boost::asio::awaitable<std::shared_ptr<CompiledConfig>> offLoop(std::function<CompiledConfig()> job);
  // config.setup and config.update through the pipe: compiled on the worker, answered once swapped.
  boost::asio::awaitable<void> answerCompiled(Json call);
  // Done when no compile is running or wanted: replies that depend on one wait for it.
  boost::asio::awaitable<void> settled();
  void compileDone();
  void startReapply();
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
  void sendText(std::string body);
  void sendFramed(std::string framed);  // its four length bytes first
  // An event for the program: a "message" call, which is never answered.
  void sendEvent(Json event);
  // Starts, changes or stops TUN mode; a failure is logged and leaves it off.
  void applyTun(const Config& now);
  // The listeners beside the mixed port and the external controller; failures are logged.
  void applyListeners(const Config& now);
  void logLoaded();
  // The general keys that shape the core's own connections (socket options, downloads' agent).
  void applyGeneral(const Config& now);
  void flush();
  // Says in a log line how many events a reader that fell behind was not sent.
  void reportDropped();
  void releaseCodeLater();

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
  InboundSet _inbounds;  // the other ports, listening while the mixed port is asked to
  TunStack _tun;
  GeoUpdater _geoUpdater;
  ExternalController _controller;
  NtpClock _ntp;
  bool _listening = false;  // the app asked for the listener (kept across configurations)
  ProviderSet _providers;
  std::shared_ptr<const Config> _baseConfig = std::make_shared<const Config>();  // as read, before the providers' proxies join it
  Json _topLevel = Json::object();  // the groups' "use" lists, for compiling again
  int _compiling = 0;               // compile jobs sent to the worker and not yet swapped in
  bool _reapplyWanted = false;      // a provider changed while one ran: compile again after it
  std::vector<std::shared_ptr<boost::asio::steady_timer>> _settledWaiters;
  // The read-only pages that a setup and the start mapped leave the process once it is in, and
  // those of a one-off job (a probe, a provider's update, a rule set's compile) this long after
  // it ended, with the heap's free pages (platform/os/code_pages.h); jobs ending meanwhile wait
  // for the same release, so a start's run of probes never holds its pages to the run's end.
  // What runs after maps back only the pages it touches.
  static constexpr std::chrono::seconds kCodeReleaseDelay{1};
  boost::asio::steady_timer _codeRelease{_io};
  bool _codeReleaseDue = false;
  RouteWatch _routes;
  bool _initialized = false;
  std::string _homeDir;
  Json _options = Json::object();

  boost::asio::local::stream_protocol::socket _pipe;
  Outbox _outbox;
  bool _writing = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);  // false once the core is gone
  // Last: joined first when the core ends, before anything a job's result would reach.
  boost::asio::thread_pool _compiler{1};
  boost::asio::thread_pool _writer{1};  // large replies' text
};

}  // namespace ovplat::core
