/*
 * Carries calls between a local stream pipe and the running configuration. readFrames takes
 * length-prefixed JSON frames in order: short calls are answered in place, longer ones in
 * coroutines beside the reading, and a setup or update holds the reading up until it is in or
 * refused. Their compiles run on the _compiler worker, and swapIn puts the result in place on the
 * _io loop. Replies and events leave through one outbox, one write at a time. _compiling and
 * _reapplyWanted tell whether a compile runs or is owed, and _alive tells work that comes back
 * late whether the core still exists.
 */
#include "platform/core/lib/control/core.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "platform/core/lib/control/call_args.h"
#include "platform/core/lib/control/delay_test.h"
#include "platform/core/lib/http_get.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/control/probe.h"
#include "platform/core/lib/route/rule_set.h"
#include "platform/core/lib/control/service_probe.h"
#include "platform/core/lib/relay/socket_mark.h"
#include "platform/core/lib/control/timeout_arg.h"
#include "platform/native/pipe_path.h"
#include "platform/os/code_pages.h"
#include "platform/os/peer_account.h"

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

using call_args::flag;
using call_args::invalid;
using call_args::list;
using call_args::object;
using call_args::text;

// A frame announcing more than 256 MiB ends the reading before a buffer is allocated for it.
constexpr uint32_t kMaxFrame = 256u * 1024 * 1024;
// Above 1 MiB a reply is followed by malloc_trim, so the heap is not walked after each small one.
constexpr size_t kLargeReply = 1u << 20;

// What a failed call answers, from the exception it threw: its own error, a refused
// configuration, or any other std::exception as an internal error (anything else goes on).
MethodError failureOf(const std::exception_ptr& failure) {
  // Rethrowing lets the catch clauses sort the failure by type. The first clause that matches
  // wins, so the specific ones stand above std::exception.
  try {
    std::rethrow_exception(failure);
  } catch (const MethodError& e) {
    return e;
  } catch (const ConfigError& e) {
    // The details add the reason without its line, for callers that name the place themselves.
    Json details = e.details().is_object() ? e.details() : Json::object();
    // The error's own details stay beside it, except for a "reason" already among them, which this
    // replaces.
    details["reason"] = e.reason();
    return {std::string(kConfigRejected), e.what(), std::move(details)};
  } catch (const std::exception& e) {
    return {std::string(kInternal), e.what(), nullptr};
  }
}

// A time-out argument in milliseconds when given (absent or null: none); refused otherwise.
std::optional<int64_t> timeoutArg(const Json& args, const char* key) {
  // On JSON that is not an object find gives the end, so such args count as no time-out given.
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  try {
    return timeoutMilliseconds(*it, key);
  } catch (const std::invalid_argument& e) {
    // Left as std::invalid_argument, a wrong time-out would be answered by failureOf as an
    // internal error instead of a wrong argument.
    throw invalid(e.what());
  }
}

// The options' "delay-test-timeout": none when absent, null or 0 (the program's "not set").
std::optional<int64_t> delayOption(const Json& options) {
  if (!options.is_object()) return std::nullopt;
  const auto it = options.find("delay-test-timeout");
  // An integer 0 is settled before timeoutArg sees it; delayTimeout then falls back to its
  // default.
  if (it != options.end() && it->is_number_integer() && it->get<int64_t>() == 0) return std::nullopt;
  return timeoutArg(options, "delay-test-timeout");
}

// A setup's or an update's options, checked before any of them is taken.
const Json& checkedOptions(const Json& options) {
  // Called only for what it throws. Having passed here is what lets delayTimeout read the stored
  // options later without refusing a call.
  delayOption(options);
  return options;
}

}  // namespace

// An argument that begins with '/' is the socket's path as it stands. Any other is turned into a
// path by pipeSocketPath in the folder the environment gives, and a failure there becomes
// std::invalid_argument.
std::string pipeAddressPath(const std::string& argument) {
  if (!argument.empty() && argument.front() == '/') return argument;
  auto path = ovplat::native::pipeSocketPath(argument, ovplat::native::pipeFolderFromEnvironment());
  if (!path) throw std::invalid_argument(path.error().text());
  return *path;
}

// The parts are handed the same router, tracker, resolver and log. The wiring below leads what
// they report back into the core: events go to sendEvent, a replaced geodata file or new provider
// content goes to reapply, and the controller's calls go through handle like those from the pipe.
Core::Core(asio::io_context& io)
    : _io(io),
      _health(io.get_executor(), _router),
      _tracker(io.get_executor()),
      _resolver(io.get_executor(), _log),
      _dnsServer(io.get_executor(), _resolver, _log),
      _listener(io.get_executor(), _router, _tracker, _resolver, _log),
      _inbounds(io.get_executor(), _router, _tracker, _resolver, _log),
      _tun(io.get_executor(), _router, _tracker, _resolver, _dnsServer, _log),
      _geoUpdater(io.get_executor(), _log),
      _controller(io.get_executor(), _router, _log,
                  {[this](const std::string& method, const Json& args) { return handle({{"method", method}, {"arguments", args}}); },
                   [this](const std::string& name) { return _providers.checkHealthNow(name); }}),
      _ntp(io.get_executor(), _router, _log),
      _providers(io.get_executor(), _router, [this] { reapply(); }),
      _pipe(io) {
  _providers.setWorker(_compiler.get_executor());
  _log.setSink([this](Json event) { sendEvent(std::move(event)); });
  // A group that chose another member on a delay test routes otherwise from now on.
  _router.onChoiceChanged([this] { routesChanged(); });
  _listener.setMitm(&_mitm);
  _providers.onWarning([this](const std::string& line) { _log.warning(line); });
  _listener.setRelayPool(&_relays);
  _inbounds.setRelayPool(&_relays);
  _inbounds.setMitm(&_mitm);
  _tun.setRelayPool(&_relays);
  _tun.setMitm(&_mitm);
  _resolver.setEventSink([this](Json event) { sendEvent(std::move(event)); });
  _tracker.setEventSink([this](Json event) { sendEvent(std::move(event)); });
  _geoUpdater.setEventSink([this](Json event) { sendEvent(std::move(event)); });
  // A replaced geodata file is read by compiling the configuration again; relaying goes on.
  _geoUpdater.setOnReplaced([this] { reapply(); });
  // Every delay outcome, from proxy.testDelay and from the health checks, as a "delay" event.
  _router.onDelay([this](const std::string& name, const std::string& url, std::optional<int64_t> delay, bool timedOut,
                         const std::string& error) {
    Json data = {{"name", name}, {"url", url}, {"value", toldDelay(delay, timedOut)}};
    // The error goes along only when no delay was measured.
    if (!delay && !error.empty()) data["error"] = error;
    sendEvent({{"type", "delay"}, {"data", std::move(data)}});
  });
}

Core::~Core() {
  _relays.stop();
  *_alive = false;
  // The flag falls before the joins, so what the workers post back to _io finds it false and
  // leaves the core alone. The joins come before the members go, because a job of answerProxyList
  // still reaches _io through this object.
  _writer.join();
  _compiler.join();
}

Json Core::handle(const Json& call) {
  // Filled in as soon as a text id is found, so the errors after that point carry it and the ones
  // before it go out without an id.
  std::optional<std::string> id;
  if (!call.is_object()) return errorFrame(id, {std::string(kBadFrame), "a call must be a JSON object", nullptr});
  if (const auto it = call.find("id"); it != call.end()) {
    if (!it->is_string()) return errorFrame(id, {std::string(kBadFrame), "\"id\" must be a text", nullptr});
    id = it->get<std::string>();
  }
  const auto m = call.find("method");
  if (m == call.end() || !m->is_string()) return errorFrame(id, {std::string(kBadFrame), "\"method\" must be a text", nullptr});
  const std::string method = m->get<std::string>();
  const auto a = call.find("arguments");
  // Missing arguments become null, and the method's own readers decide whether that is refused.
  const Json args = a == call.end() ? Json() : *a;
  try {
    return resultFrame(id, dispatch(method, args));
  } catch (...) {
    return errorFrame(id, failureOf(std::current_exception()));
  }
}

// A proxy.list whose id is not a text gives false, so it falls through to handle, which refuses
// it. The callers can therefore write the id into the reply without checking it again.
bool Core::isProxyList(const Json& call) {
  if (!call.is_object()) return false;
  const auto m = call.find("method");
  const auto id = call.find("id");
  return (id == call.end() || id->is_string()) && m != call.end() && m->is_string() && m->get_ref<const std::string&>() == "proxy.list";
}

namespace {

// `{"id":…,"result":` … `}` around the record `write` appends, after `prefix`.
template <typename Write>
std::string proxyListReply(const Json& call, std::string prefix, Write write) {
  // The reply is put together as text, so no JSON tree of the whole list is built for it. It grows
  // in the prefix's own string, which is how answerProxyList keeps four bytes free at the front
  // for the length.
  std::string body = std::move(prefix) + "{";
  if (const auto id = call.find("id"); id != call.end())
    body += "\"id\":" + id->dump(-1, ' ', false, Json::error_handler_t::replace) + ",";
  body += "\"result\":";
  write(body);
  body += "}";
  return body;
}

}  // namespace

std::string Core::handleText(const Json& call) {
  if (isProxyList(call)) return proxyListReply(call, {}, [&](std::string& out) { _router.writeProxies(out); });
  // Bytes that are not UTF-8 are replaced in the output; with the default handler dump would throw
  // on them.
  return handle(call).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Core::answerProxyList(const Json& call, std::function<void(std::string framed)> reply) {
  // The snapshot is taken on the loop and written on _writer, so a long list does not hold up
  // other calls, and a configuration swapped in meanwhile is not read halfway. The finished frame
  // is posted back to _io, where reply may touch the core.
  auto snapshot = std::make_shared<const Router::ProxiesSnapshot>(_router.proxiesSnapshot());
  asio::post(_writer, [this, alive = _alive, call, snapshot = std::move(snapshot), reply = std::move(reply)]() mutable {
    // The frame's length is filled in once the text is written: never copied to be framed.
    std::string framed = proxyListReply(call, std::string(4, '\0'), [&](std::string& out) { snapshot->write(out); });
    // Let go before the trim below and on this thread, so if this is the last reference, the
    // freeing is not the loop's work.
    snapshot.reset();
    const uint32_t n = uint32_t(framed.size() - 4);
    // Lowest byte first, as readFrames reads it: a text of 258 bytes gets 02 01 00 00.
    for (int i = 0; i < 4; ++i) framed[size_t(i)] = char(n >> (8 * i) & 0xff);
    asio::post(_io, [alive, framed = std::move(framed), reply = std::move(reply)]() mutable {
      if (*alive) reply(std::move(framed));
    });
    // The text's growth left pages behind in this thread's arena: they go back.
    malloc_trim(0);
  });
}

// The step of a swap that may refuse, so swapIn runs it first, while the old configuration is
// still in place.
void Core::moveListener(const Config& next) {
  const Config& now = _router.config();
  // Listening asked for before a configuration with a port arrived starts with that configuration.
  if (!_listening || (_listener.running() && next.listenAddress() == now.listenAddress() && next.mixedPort == now.mixedPort))
    return;
  // Port 0 stands for no mixed listener, so a running one is stopped rather than moved.
  if (next.mixedPort == 0) {
    _listener.stop();
    return;
  }
  try {
    _listener.start(next.listenAddress(), next.mixedPort);  // the running one stays when this fails
  } catch (const boost::system::system_error& e) {
    const std::string where = next.listenAddress() + ":" + std::to_string(next.mixedPort);
    _log.error("Cannot listen on " + where + ": " + e.code().message());
    // As a ConfigError this is answered as a refused configuration; the plain system_error would
    // become an internal error.
    throw ConfigError("mixed-port " + std::to_string(next.mixedPort) + ": cannot listen on " + where + ": " + e.code().message());
  }
}

// Puts a finished compile in place, on the loop. With options null the stored ones stay, as for a
// reapply or an update that gives none. A throw from moveListener leaves the options, the
// providers and the routes as they were.
void Core::swapIn(CompiledConfig compiled, const Json* options) {
  moveListener(*compiled.config);
  // Nothing below refuses: from here on the new configuration is the core's.
  if (options) _options = *options;  // before the providers: their health checks read the time-out
  // Only compileSetup fills in the providers. After an update or a reapply there are none here,
  // and the installed ones stay.
  if (compiled.providers) _providers.install(std::move(*compiled.providers), delayTimeout());
  // Kept without the providers merged in, so the next compile can merge their newer content into
  // it afresh.
  _baseConfig = std::move(compiled.base);
  _topLevel = std::move(compiled.topLevel);
  // Holds the outgoing configuration past apply, so the worker can free it at the end. If the
  // count is above 1 there, someone else still uses it, and only this reference is dropped.
  auto previous = _router.configHandle();
  _router.apply(std::move(compiled.config), std::move(compiled.matcher));
  // Must follow apply, or the parts below would be set from the outgoing configuration.
  const Config& now = _router.config();
  _log.setLevel(now.logLevel);
  _resolver.configure(now);
  _dnsServer.apply(now);
  applyTun(now);
  applyGeneral(now);
  applyListeners(now);
  _ntp.apply(now.ntp);
  _mitm.configure(now.mitm);
  _geoUpdater.configure(now.geo);
  _listener.setLimits(listenerLimits(_options));
  _inbounds.setLimits(listenerLimits(_options));
  logLoaded();
  // Comes after the swap, so the checks start on the new routes and with the time-out of the
  // options stored above.
  _health.restart(optionText("test-url"), delayTimeout());
  routesChanged();
  // A large configuration's last reference is let go on the worker, not on the loop.
  if (previous.use_count() == 1) asio::post(_compiler, [previous = std::move(previous)]() mutable { previous.reset(); });
}

void Core::applyTun(const Config& now) {
  // The option "tun-state-dir" (for tests) says where the installed routes are recorded.
  const std::string stateDir = optionText("tun-state-dir");
  // A failure is logged and not thrown, because swapIn is past the point where it may refuse. The
  // rest of the configuration goes on without TUN.
  try {
    _tun.apply(now.tun, stateDir.empty() ? tun::stateDirFor(::geteuid()) : stateDir);
  } catch (const std::exception& e) {
    _log.error(std::string("TUN mode is off: ") + e.what());
  }
}

void Core::applyListeners(const Config& now) {
  // The inbounds wait until listening has been asked for; the controller below does not. A
  // controller that cannot listen is only logged, so it does not undo the swap.
  if (_listening) _inbounds.apply(now);
  try {
    _controller.apply(now.controller);
  } catch (const boost::system::system_error& e) {
    _log.error("external-controller " + now.controller.address + ": cannot listen: " + e.code().message());
  }
}

void Core::applyGeneral(const Config& now) {
  const GeneralOptions& g = now.general;
  // Starts from the defaults each time, so an interface name left out below does not linger from
  // the last configuration.
  OutboundSocketOptions o;
  o.mark = g.routingMark;
  o.keepAliveIdle = g.keepAliveIdle;
  o.keepAliveInterval = g.keepAliveInterval;
  o.keepAliveOff = g.disableKeepAlive;
  o.concurrent = g.tcpConcurrent;
  o.ipv6 = g.ipv6;
  if (const std::string why = bindToDeviceError(g.interfaceName); !why.empty())
    _log.warning("interface-name \"" + g.interfaceName + "\" is left out: its sockets cannot be bound to it (" + why + ")");
  else
    o.interfaceName = g.interfaceName;
  setOutboundOptions(std::move(o));
  setDownloadAgent(g.globalUa);
}

void Core::logLoaded() {
  // Reads from the router, so it must run after apply. It runs on each swap, so a reapply names
  // the same warnings again.
  const Config& c = _router.config();
  _log.info("Configuration loaded: " + std::to_string(c.proxies.size()) + " proxies, " + std::to_string(c.groups.size()) +
            " groups, " + std::to_string(c.rules.size()) + " rules, mode " + c.mode);
  for (const auto& why : c.warnings) _log.warning(why);
  // Kept, as a subscription mixes kinds, but named once per reading with the reason.
  for (const auto& p : c.proxies)
    if (std::string reason; !dialable(p, &reason)) _log.warning("Proxy " + p.name + " carries nothing: " + reason);
  for (const auto& line : c.inbounds.refused) _log.warning(line);
  for (const auto& line : c.sniffer.refused) _log.warning(line);
  for (const auto& line : c.ntp.refused) _log.warning(line);
  if (c.dns.geo)
    for (const auto& name : c.dns.geo->awaited())
      _log.warning("Geodata " + name + " is missing: what the configuration names of it matches nothing until the update fetches it");
}

// A missing option and one that is not a text both give the empty text, so callers need to test
// only for that.
std::string Core::optionText(const char* key) const {
  const auto it = _options.find(key);
  return it != _options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t Core::delayTimeout() const {
  // The options were checked when they came.
  try {
    // 5000 ms when the option is absent, null or 0. The catch gives the same value, so a refused
    // time-out cannot stop swapIn halfway.
    return delayOption(_options).value_or(5000);
  } catch (const MethodError&) {
    return 5000;
  }
}

// Checks and collects only; the core changes when finishSetup runs after the compile.
Core::SetupCall Core::setupCall(const Json& args) const {
  object(args);
  SetupCall call;
  // A setup that brings no options object keeps the ones in force.
  call.options = _options;
  if (const auto it = args.find("options"); it != args.end() && it->is_object()) call.options = checkedOptions(*it);
  call.source.homeDir = _homeDir;
  // With a base, the profile comes from its path with the overlay on top. Without one,
  // compileSetup reads config.yaml in the home folder, so that folder must be known by now.
  if (const auto base = args.find("base"); base != args.end() && !base->is_null()) {
    call.source.path = text(*base, "path");
    call.source.overlay = text(*base, "overlay");
  } else if (_homeDir.empty()) {
    throw MethodError{"not_initialized", "config.setup before core.init", nullptr};
  }
  if (const auto map = args.find("selected-map"); map != args.end() && map->is_object()) {
    // Marks the map as given even when it has no entries, so an empty map still reaches
    // setSelections, while a missing one leaves the selections alone.
    call.selections.emplace();
    for (const auto& [group, proxy] : map->items())
      if (proxy.is_string()) (*call.selections)[group] = proxy.get<std::string>();
  }
  return call;
}

void Core::finishSetup(SetupCall call, CompiledConfig compiled) {
  swapIn(std::move(compiled), &call.options);
  _mitm.profileLoaded();
  // The selections follow the swap, because the groups they name may exist only in the new
  // configuration. A refused swap throws before this, so they are not taken either.
  if (call.selections) _router.setSelections(*call.selections);
}

// Checks the whole call before anything is compiled, so one wrong value refuses all of it. A field
// that was not given stays empty, and applyTo then leaves that setting as it is.
Core::UpdateCall Core::updateCall(const Json& args) {
  object(args);
  // Every key below is carried out on the running configuration; any other is refused by name,
  // so that no setting is answered with success and left undone.
  static constexpr std::array kTaken{"tun", "mixed-port", "allow-lan", "find-process-mode", "mode", "log-level", "ipv6",
                                     "tcp-concurrent", "external-controller", "secret", "unified-delay", "authentication",
                                     "geo-auto-update", "geo-update-interval", "geox-url", "options"};
  for (const auto& [key, value] : args.items())
    if (std::find(kTaken.begin(), kTaken.end(), key) == kTaken.end())
      throw invalid("config.update does not take \"" + key + "\": only a new config.setup changes it");
  UpdateCall call;
  if (const auto it = args.find("mixed-port"); it != args.end()) {
    // The range is checked before the conversion to uint16_t, which would turn 65536 into 0, the
    // value for no mixed port. A null is refused here, unlike for the flags below.
    if (!it->is_number_integer() || *it < 0 || *it > 65535) throw invalid("\"mixed-port\" must be a port number");
    call.mixedPort = it->get<uint16_t>();
  }
  // A null flag is one the program leaves as it is.
  for (auto [key, into] : {std::pair{"allow-lan", &call.allowLan}, std::pair{"ipv6", &call.ipv6},
                           std::pair{"unified-delay", &call.unifiedDelay}, std::pair{"tcp-concurrent", &call.tcpConcurrent},
                           std::pair{"geo-auto-update", &call.geoAutoUpdate}})
    if (const auto it = args.find(key); it != args.end() && !it->is_null()) *into = flag(args, key, false);
  if (const auto it = args.find("mode"); it != args.end()) {
    // text refuses a null, so this key may be left out but not be null. log-level and
    // find-process-mode are read the same way.
    const std::string mode = text(args, "mode");
    if (mode != "rule" && mode != "global" && mode != "direct") throw invalid("\"mode\" must be rule, global or direct");
    call.mode = mode;
  }
  // A value of the wrong kind is refused like a wrong key, never passed over.
  auto given = [&](const char* key, bool (Json::*kind)() const, const char* what) -> const Json* {
    // kind is one of Json's own type tests, passed as a member pointer. The pointer given back
    // reaches into args, so it must be used before args goes.
    const auto it = args.find(key);
    if (it == args.end() || it->is_null()) return nullptr;
    if (!((*it).*kind)()) throw invalid(std::string("\"") + key + "\" must be " + what);
    return &*it;
  };
  if (const Json* list = given("authentication", &Json::is_array, "a list of user:password texts")) {
    // Set even for an empty list, which in applyTo replaces the users with none.
    call.authentication.emplace();
    for (const auto& entry : *list) {
      const std::string s = entry.is_string() ? entry.get<std::string>() : "";
      // The first colon splits, so a password may hold more of them: "u:a:b" gives the user u and
      // the password a:b. An entry that is not a text becomes empty and fails the check below. An
      // empty password passes, and a repeated user keeps the last one.
      const size_t colon = s.find(':');
      if (colon == std::string::npos || colon == 0) throw invalid("authentication entries are user:password");
      (*call.authentication)[s.substr(0, colon)] = s.substr(colon + 1);
    }
  }
  if (const auto it = args.find("log-level"); it != args.end()) {
    const auto level = logLevelFromName(text(args, "log-level"));
    if (!level) throw invalid("\"log-level\" must be debug, info, warning, error or silent");
    call.logLevel = *level;
  }
  if (const auto it = args.find("find-process-mode"); it != args.end()) {
    const std::string mode = text(args, "find-process-mode");
    if (mode != "always" && mode != "strict" && mode != "off") throw invalid("\"find-process-mode\" must be always, strict or off");
    call.findProcessMode = mode;
  }
  if (const auto it = args.find("geo-update-interval"); it != args.end() && !it->is_null()) {
    // The limit is held in seconds and the value counts hours, hence the division by 3600.
    if (!it->is_number_integer() || *it < 1 || *it > kMaxIntervalSeconds / 3600)
      throw invalid("\"geo-update-interval\" must be a number of hours from 1 to " + std::to_string(kMaxIntervalSeconds / 3600));
    call.geoUpdateInterval = it->get<int64_t>();
  }
  if (const Json* urls = given("geox-url", &Json::is_object, "a map of texts for mmdb, asn, geoip and geosite")) {
    // applyTo puts this map in place of the old one as a whole, so an address the call does not
    // name is dropped rather than kept.
    call.geoXUrl.emplace();
    for (const auto& [key, url] : urls->items()) {
      if (geoFileOf(key).empty() || !url.is_string()) throw invalid("\"geox-url\" takes texts for mmdb, asn, geoip and geosite");
      (*call.geoXUrl)[key] = url.get<std::string>();
    }
  }
  if (const Json* options = given("options", &Json::is_object, "an object")) call.options = checkedOptions(*options);
  for (auto [key, into] : {std::pair{"external-controller", &call.externalController}, std::pair{"secret", &call.secret}})
    if (const auto it = args.find(key); it != args.end() && !it->is_null()) *into = text(args, key);
  // applyTo takes the parsed address without testing it and relies on this check. The empty text
  // is let through, as applyTo turns it into a default ControllerConfig.
  if (call.externalController && !call.externalController->empty() && !parseControllerAddress(*call.externalController))
    throw invalid("\"external-controller\" must be an address and port");
  if (const auto tun = args.find("tun"); tun != args.end() && !tun->is_null()) {
    // A throwaway TunConfig that only draws out the refusal. The JSON itself is kept and applied
    // to the base's own tun settings later.
    TunConfig checked;
    applyTunUpdate(checked, *tun);  // refused here, before anything is compiled
    call.tun = *tun;
  }
  return call;
}

// Works on a caller's own copy of the base, possibly on the worker, so it must touch nothing but
// config and this call. It relies on updateCall's checks and does not repeat them.
void Core::UpdateCall::applyTo(Config& config) const {
  if (mixedPort) config.mixedPort = *mixedPort;
  if (allowLan) config.allowLan = *allowLan;
  // The sockets' options, the resolver and the delay tests read these when the result is swapped in.
  if (ipv6) config.general.ipv6 = *ipv6;
  if (unifiedDelay) config.general.unifiedDelay = *unifiedDelay;
  if (tcpConcurrent) config.general.tcpConcurrent = *tcpConcurrent;
  if (mode) config.mode = *mode;
  if (authentication) config.authentication = *authentication;
  if (logLevel) config.logLevel = *logLevel;
  if (findProcessMode) config.findProcessMode = *findProcessMode;
  if (geoAutoUpdate) config.geo.autoUpdate = *geoAutoUpdate;
  if (geoUpdateInterval) config.geo.updateIntervalHours = *geoUpdateInterval;
  if (geoXUrl) config.geo.urls = *geoXUrl;
  if (tun) applyTunUpdate(config.tun, *tun);
  if (externalController) {
    // The new address brings a fresh ControllerConfig, so the secret and cors are carried over
    // from the old one. The call's own secret is set after this; the other way round, a call that
    // gives both would lose nothing but order, so keep the address first.
    ControllerConfig moved = externalController->empty() ? ControllerConfig{} : *parseControllerAddress(*externalController);
    moved.secret = config.controller.secret;
    moved.cors = config.controller.cors;
    config.controller = std::move(moved);
  }
  if (secret) config.controller.secret = *secret;
}

// Does on the calling thread what answerCompiled does on the worker. The base is shared and const,
// so the update goes into a copy.
CompiledConfig Core::compileUpdate(const UpdateCall& call) const {
  auto base = std::make_shared<Config>(*_baseConfig);
  call.applyTo(*base);
  return compileWith(std::move(base), _topLevel, _providers.providers());
}

void Core::connect(const std::string& socketPath, std::optional<uid_t> serverUid) {
  _pipe.connect(asio::local::stream_protocol::endpoint(socketPath));
  // Whoever answers at the path gets every reply, file contents included: only the account
  // the pipe belongs to may serve it.
  const uid_t expected = serverUid ? *serverUid : ::geteuid();
  const std::optional<uid_t> served = ovplat::unixSocketPeerUid(_pipe.native_handle());
  // An account that could not be found out is an empty optional, which equals no uid, so it is
  // refused as well.
  if (served != expected) {
    boost::system::error_code ignored;
    _pipe.close(ignored);
    throw std::runtime_error("the pipe " + socketPath + " is served by " +
                             (served ? "uid " + std::to_string(*served) : std::string("an unknown account")) +
                             ", not uid " + std::to_string(expected));
  }
  readFrames();
}

void Core::readFrames() {
  // One coroutine reads the frames in order. What it awaits holds back the next frame; what it
  // spawns (delay tests, answerLater, the proxy list's writing) may be answered after calls that
  // came later, so replies are matched by id.
  asio::co_spawn(
      _io,
      [this]() -> asio::awaitable<void> {
        try {
          while (true) {
            uint8_t header[4];
            co_await asio::async_read(_pipe, asio::buffer(header), asio::use_awaitable);
            const uint32_t length = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 | uint32_t(header[3]) << 24;
            // Leaves the loop for the same shutdown as a closed pipe: without taking the announced
            // bytes there is no telling where the next frame starts.
            if (length > kMaxFrame) break;
            std::string body(length, '\0');
            co_await asio::async_read(_pipe, asio::buffer(body), asio::use_awaitable);
            // With exceptions off, bad JSON comes back as a discarded value. It is answered with
            // an error and the reading goes on, since the length has already marked where the next
            // frame begins.
            Json call = Json::parse(body, nullptr, false);
            const bool named = !call.is_discarded() && call.is_object() && call.contains("method") && call["method"].is_string();
            // Empty for a call without a text method. Such a call matches no branch by name and
            // reaches handle, which says what is wrong with it.
            const std::string method = named ? call["method"].get<std::string>() : std::string();
            if (call.is_discarded()) send(errorFrame(std::nullopt, {std::string(kBadFrame), "the frame is not JSON", nullptr}));
            else if (method == "proxy.testDelay") testDelay(call);
            else if (isProxyList(call)) answerProxyList(call, [this](std::string framed) { sendFramed(std::move(framed)); });
            else if (answersLater(method)) answerLater(call);
            // Awaited here: the calls after a setup are read once it is in (or refused).
            else if (method == "config.setup" || method == "config.update") co_await answerCompiled(std::move(call));
            else {
              std::string reply = handleText(call);
              // A call that changed a provider's content is answered once that content routes.
              if (_compiling > 0 || _reapplyWanted) co_await settled();
              // Taken before reply is moved from.
              const bool large = reply.size() > kLargeReply;
              sendText(std::move(reply));
              // A large reply's tree (proxy.list of a big subscription) is gone: its pages go back.
              if (large) malloc_trim(0);
            }
          }
        } catch (const boost::system::system_error&) {
        }
        // The program closed the pipe: the core's run is over.
        _health.stop();
        _listener.stop();
        _inbounds.stop();
        _controller.stop();
        _ntp.stop();
        _dnsServer.stop();
        _tracker.closeAll();
        // Ends the loop itself, so it comes after the parts have been stopped.
        _io.stop();
      },
      asio::detached);
}

// Runs beside other calls: its reply goes out when the test ends.
void Core::testDelay(const Json& call) {
  std::optional<std::string> id;
  if (const auto it = call.find("id"); it != call.end() && it->is_string()) id = it->get<std::string>();
  const Json args = call.value("arguments", Json());
  std::string name, url = optionText("test-url");
  int64_t timeout = delayTimeout();
  try {
    name = text(args, "proxy-name");
    // An empty "test-url" counts as not given, and the one from the options stays.
    if (const auto it = args.find("test-url"); it != args.end() && it->is_string() && !it->get<std::string>().empty())
      url = it->get<std::string>();
    if (const auto given = timeoutArg(object(args), "timeout")) timeout = *given;
    if (url.empty()) throw invalid("no \"test-url\" given or configured");
  } catch (const MethodError& e) {
    send(errorFrame(id, e));
    return;
  }
  // The coroutine outlives call, which belongs to the read loop, so it takes its own copies of the
  // id, name, url and timeout.
  asio::co_spawn(
      _io,
      [this, id, name, url, timeout]() -> asio::awaitable<void> {
        const DelayOutcome outcome = co_await measureDelayThrough(_io.get_executor(), _router, name, url, timeout);
        Json result = {{"name", name}, {"url", url}, {"value", toldDelay(outcome.delay, outcome.timedOut)}};
        if (!outcome.delay && !outcome.error.empty()) result["error"] = outcome.error;
        // The configuration may have been swapped while the test ran, so an outcome is recorded
        // only for a name the present one still has. The reply goes out either way.
        if (_router.config().proxy(name) || _router.config().group(name))
          _router.recordDelay(name, outcome.delay, url, outcome.timedOut, outcome.error);
        send(resultFrame(id, std::move(result)));
      },
      asio::detached);
}

// The flag only remembers that a compile is owed, so many requests during one compile lead to a
// single further one.
void Core::reapply() {
  if (_compiling > 0) {
    _reapplyWanted = true;  // after the running compile, from what it leaves
    return;
  }
  startReapply();
}

void Core::startReapply() {
  _reapplyWanted = false;
  // Counted before the coroutine starts, so a call read in between already sees a compile under
  // way.
  ++_compiling;
  asio::co_spawn(
      _io,
      [this, alive = _alive]() -> asio::awaitable<void> {
        std::shared_ptr<CompiledConfig> compiled;
        try {
          // The copies are made on the loop, so the worker reads none of the core's members while
          // the loop may be changing them.
          std::function<CompiledConfig()> job = [base = _baseConfig, topLevel = _topLevel, providers = _providers.providers()] {
            return compileWith(base, topLevel, providers);
          };
          auto pending = offLoop(std::move(job));
          compiled = co_await std::move(pending);
        } catch (const std::exception& e) {
          if (*alive) _log.error(std::string("The providers' content cannot be applied: ") + e.what());
        }
        // The core may have gone during the await, and then no member may be touched, not even the
        // counter.
        if (!*alive) co_return;
        if (compiled) {
          try {
            swapIn(std::move(*compiled));
          } catch (const std::exception& e) {
            _log.error(std::string("The providers' content cannot be applied: ") + e.what());
          }
        }
        // Reached after a failure too. Otherwise _compiling would stay up, and the calls waiting
        // in settled would never be answered.
        compileDone();
      },
      asio::detached);
}

void Core::compileDone() {
  --_compiling;
  // More than one compile can be running, as a setup or an update does not wait for a reapply
  // already under way. The last to end does what follows.
  if (_compiling > 0) return;
  // The waiters are not woken here, since they wait for the compile this starts as well.
  if (_reapplyWanted) {
    startReapply();
    return;
  }
  for (auto& waiter : _settledWaiters) waiter->cancel();
  _settledWaiters.clear();
  // The reading and compiling are over, and the calls that follow a setup (the start's probes)
  // wait for it: they find none of its pages mapped.
  ovplat::releaseCodePages();
}

void Core::releaseCodeLater() {
  // Requests during the delay share the timer already set, so the release counts from the first of
  // them and is not pushed back by later ones.
  if (_codeReleaseDue) return;
  _codeReleaseDue = true;
  _codeRelease.expires_after(kCodeReleaseDelay);
  _codeRelease.async_wait([this, alive = _alive](const boost::system::error_code& cancelled) {
    // The timer's wait ends as cancelled when the core is destroyed, so both tests come before any
    // member is used.
    if (cancelled || !*alive) return;
    _codeReleaseDue = false;
    // A compile's end asks again.
    if (_compiling > 0) return;
    // What the job freed (parsed certificates, answers, buffers) goes back with its pages.
    malloc_trim(0);
    ovplat::releaseCodePages();
  });
}

asio::awaitable<void> Core::settled() {
  // Tested again after each waking, because another compile may have started between the cancel
  // and the resumption.
  while (_compiling > 0 || _reapplyWanted) {
    // It has no real expiry: compileDone wakes the waiter by cancelling it.
    auto waiter = std::make_shared<asio::steady_timer>(_io, asio::steady_timer::time_point::max());
    _settledWaiters.push_back(waiter);
    boost::system::error_code ignored;
    // The cancel arrives as an error, which is redirected so that it does not throw out of the
    // await.
    co_await waiter->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
}

// Here and in the callers, the job and the awaited operation are named before the co_await: GCC 12
// mis-compiles a temporary lambda with captures inside an awaited expression (freed twice).
asio::awaitable<std::shared_ptr<CompiledConfig>> Core::offLoop(std::function<CompiledConfig()> job) {
  // The job runs on the worker, but the caller resumes on its own executor, so it may use the
  // core's members after the await. What the job throws comes out of that await.
  auto work = [job = std::move(job)]() -> asio::awaitable<std::shared_ptr<CompiledConfig>> {
    co_return std::make_shared<CompiledConfig>(job());
  };
  auto done = asio::co_spawn(_compiler, std::move(work), asio::use_awaitable);
  co_return co_await std::move(done);
}

asio::awaitable<void> Core::answerCompiled(Json call) {
  std::optional<std::string> id;
  if (const auto it = call.find("id"); it != call.end() && it->is_string()) id = it->get<std::string>();
  const std::string method = call["method"].get<std::string>();
  const Json args = call.value("arguments", Json());
  // A copy in the coroutine's own frame, since _alive itself is gone with the core by the time it
  // matters.
  const auto alive = _alive;
  std::optional<MethodError> error;
  // Raised before the checks, so a reapply asked for during this call is only noted. compileDone
  // below lowers it again, whether the call succeeds or is refused.
  ++_compiling;
  try {
    if (method == "config.setup") {
      SetupCall setup = setupCall(args);
      // The job takes only the source; the options and selections stay here for finishSetup.
      std::function<CompiledConfig()> job = [source = setup.source] { return compileSetup(source); };
      auto pending = offLoop(std::move(job));
      auto compiled = co_await std::move(pending);
      if (!*alive) co_return;
      finishSetup(std::move(setup), std::move(*compiled));
    } else {
      const UpdateCall update = updateCall(args);
      std::function<CompiledConfig()> job = [update, base = _baseConfig, topLevel = _topLevel, providers = _providers.providers()] {
        auto next = std::make_shared<Config>(*base);
        update.applyTo(*next);
        return compileWith(std::move(next), topLevel, providers);
      };
      auto pending = offLoop(std::move(job));
      auto compiled = co_await std::move(pending);
      if (!*alive) co_return;
      swapIn(std::move(*compiled), update.options ? &*update.options : nullptr);
    }
  } catch (...) {
    error = failureOf(std::current_exception());
  }
  if (!*alive) co_return;
  // Runs before the reply. A reapply that it starts is not waited for here, while answerLater does
  // wait through settled.
  compileDone();
  send(error ? errorFrame(id, *error) : resultFrame(id, nullptr));
}

// Must name the same methods as dispatchLater, whose last branch has no test of its own: a name
// added here alone would be run there as ruleSet.compile.
bool Core::answersLater(const std::string& method) {
  return method == "provider.update" || method == "ruleSet.compile" || method == "probe.outboundIp" ||
         method == "probe.services";
}

void Core::routesChanged() {
  // The change is noted whether or not anyone is watching, and before the snapshot is taken for
  // the event.
  _routes.bump();
  if (_routes.watching())
    sendEvent({{"type", "routeChanged"}, {"data", _routes.snapshot(_listener.running())}});
}

void Core::answerLater(const Json& call) {
  std::optional<std::string> id;
  if (const auto it = call.find("id"); it != call.end() && it->is_string()) id = it->get<std::string>();
  asio::co_spawn(
      _io,
      [this, id, method = call["method"].get<std::string>(), args = call.value("arguments", Json())]() -> asio::awaitable<void> {
        Json result;
        const auto alive = _alive;
        std::optional<MethodError> error;
        try {
          result = co_await dispatchLater(method, args);
        } catch (...) {
          // The failure is kept and answered further down, because a co_await such as the one on
          // settled cannot stand inside a catch block.
          error = failureOf(std::current_exception());
        }
        if (!*alive) co_return;
        // A provider's new content is answered once it routes.
        if (_compiling > 0 || _reapplyWanted) co_await settled();
        send(error ? errorFrame(id, *error) : resultFrame(id, std::move(result)));
        releaseCodeLater();
      },
      asio::detached);
}

// Takes its arguments by value, so the coroutine's frame owns them across each suspension.
asio::awaitable<Json> Core::dispatchLater(std::string method, Json args) {
  if (method == "provider.update") {
    co_await _providers.update(text(args, "name"));
    co_return nullptr;
  }
  if (method == "probe.outboundIp") {
    std::vector<std::string> urls;
    for (const auto& url : list(args, "urls", "a list of texts")) {
      if (!url.is_string()) throw invalid("\"urls\" must be a list of texts");
      urls.push_back(url.get<std::string>());
    }
    const auto timeout = args.find("timeout");
    // At least 1, because the value is cut to a whole number below: 0.5 would become 0, while 1.9
    // passes as 1.
    if (timeout == args.end() || !timeout->is_number() || timeout->get<double>() < 1) throw invalid("\"timeout\" must be a number above 0");
    co_return co_await probeOutboundIp(_io.get_executor(), _router, _routes, text(args, "proxy-name"), std::move(urls),
                                       timeout->get<int64_t>());
  }
  if (method == "probe.services") co_return co_await probeServicesCall(args);
  std::string url;
  if (const auto it = object(args).find("url"); it != args.end() && !it->is_null()) url = text(args, "url");
  co_return co_await compileRuleSetFile(_io.get_executor(), _homeDir, text(args, "name"), url);
}

asio::awaitable<Json> Core::probeServicesCall(Json args) {
  std::vector<std::string> names;
  for (const auto& name : list(args, "names", "a list of texts")) {
    if (!name.is_string()) throw invalid("\"names\" must be a list of texts");
    names.push_back(name.get<std::string>());
  }
  const auto timeout = args.find("timeout");
  if (timeout == args.end() || !timeout->is_number() || timeout->get<double>() < 1) throw invalid("\"timeout\" must be a number above 0");
  // "service-urls" in the options: test addresses in place of the services' own.
  std::map<std::string, std::string> urls;
  // An entry that is not a text is passed over here, not refused like a wrong name above.
  if (const auto it = _options.find("service-urls"); it != _options.end() && it->is_object())
    for (const auto& [id, url] : it->items())
      if (url.is_string()) urls[id] = url.get<std::string>();
  co_return co_await probeServices(_io.get_executor(), _router, _routes, text(args, "proxy-name"), std::move(names),
                                   timeout->get<int64_t>(), std::move(urls));
}

void Core::send(Json frame) { sendText(frame.dump(-1, ' ', false, Json::error_handler_t::replace)); }

void Core::sendText(std::string body) { sendFramed(framed(body)); }

void Core::sendFramed(std::string frame) {
  // While another write runs, the frame only waits in the outbox, and that write's completion
  // takes it up.
  _outbox.reply(std::move(frame));
  flush();
}

void Core::sendEvent(Json event) {
  // Unlike a reply, an event may be left out when the program reads too slowly; reportDropped
  // tells how many were.
  _outbox.event(std::move(event));
  flush();
}

void Core::flush() {
  // One write at a time: async_write may send a frame in several pieces, and a second one started
  // meanwhile could mix its bytes in.
  if (_writing) return;
  const std::string* frame = _outbox.front();
  if (!frame) {
    // The loss is told only once the queue is empty, since the warning is itself an event that
    // needs room there.
    reportDropped();
    return;
  }
  _writing = true;
  // The buffer only points at the outbox's front frame, so that frame must stay in place until the
  // completion pops it.
  asio::async_write(_pipe, asio::buffer(*frame), [this](const boost::system::error_code& ec, size_t) {
    _writing = false;
    if (ec) {
      // The failed frame may be half sent, so nothing after it could be read as a frame, and the
      // queue is dropped.
      _outbox.clear();
      return;
    }
    _outbox.popFront();
    flush();
  });
}

void Core::reportDropped() {
  const Outbox::Dropped dropped = _outbox.takeDropped();
  // The warning below goes out through the log's sink and leads back here once it is written. With
  // nothing newly dropped the total is 0, which ends the round.
  if (dropped.total() == 0) return;
  _log.warning("The program fell behind reading events: " + std::to_string(dropped.log) + " log lines, " +
               std::to_string(dropped.dns) + " DNS records and " + std::to_string(dropped.other) +
               " other events were not sent");
}

}  // namespace ovplat::core
