#include "platform/core/lib/core.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <malloc.h>
#include <unistd.h>

#include <fstream>

#include "platform/core/lib/config_decrypt.h"
#include "platform/core/lib/delay_test.h"
#include "platform/core/lib/profile_build.h"
#include "platform/core/lib/probe.h"
#include "platform/core/lib/proxy_check.h"
#include "platform/core/lib/rule_set.h"
#include "platform/core/lib/service_probe.h"
#include "platform/core/lib/share_link.h"
#include "platform/native/pipe_path.h"

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

constexpr uint32_t kMaxFrame = 256u * 1024 * 1024;

MethodError invalid(const std::string& message) { return {std::string(kInvalidArguments), message, nullptr}; }

const Json& object(const Json& args) {
  if (!args.is_object()) throw invalid("the arguments must be an object");
  return args;
}

std::string text(const Json& args, const char* key) {
  const auto it = object(args).find(key);
  if (it == args.end() || !it->is_string()) throw invalid(std::string("\"") + key + "\" must be a text");
  return it->get<std::string>();
}

const Json& list(const Json& args, const char* key, const char* what) {
  const auto it = object(args).find(key);
  if (it == args.end() || !it->is_array()) throw invalid(std::string("\"") + key + "\" must be " + what);
  return *it;
}

bool flag(const Json& args, const char* key, bool fallback) {
  if (!args.is_object()) return fallback;
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) throw invalid(std::string("\"") + key + "\" must be a boolean");
  return it->get<bool>();
}

Json traffic(const TrafficFigures& f) { return {{"up", f.up}, {"down", f.down}}; }

Json memoryStats() {
  uint64_t rssPages = 0, ignored = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> ignored >> rssPages;
  const struct mallinfo2 info = mallinfo2();
  return {{"rss", rssPages * uint64_t(sysconf(_SC_PAGESIZE))}, {"heap-inuse", info.uordblks},
          {"heap-idle", info.fordblks}, {"stack-inuse", 0}, {"runtime-other", 0}};
}

}  // namespace

std::string pipeAddressPath(const std::string& argument) {
  if (!argument.empty() && argument.front() == '/') return argument;
  auto path = ovplat::native::pipeSocketPath(argument, ovplat::native::pipeFolderFromEnvironment());
  if (!path) throw std::invalid_argument(path.error().text());
  return *path;
}

Core::Core(asio::io_context& io)
    : _io(io),
      _health(io.get_executor(), _router),
      _tracker(io.get_executor()),
      _resolver(io.get_executor(), _log),
      _dnsServer(io.get_executor(), _resolver, _log),
      _listener(io.get_executor(), _router, _tracker, _resolver, _log),
      _providers(io.get_executor(), _router, [this] { reapply(); }),
      _pipe(io) {
  _log.setSink([this](Json event) { sendEvent(std::move(event)); });
  // A group that chose another member on a delay test routes otherwise from now on.
  _router.onChoiceChanged([this] { routesChanged(); });
  _listener.setMitm(&_mitm);
  _resolver.setEventSink([this](Json event) { sendEvent(std::move(event)); });
  _tracker.setEventSink([this](Json event) { sendEvent(std::move(event)); });
  // Every delay outcome, from proxy.testDelay and from the health checks, as a "delay" event.
  _router.onDelay([this](const std::string& name, const std::string& url, std::optional<int64_t> delay) {
    Json data = {{"name", name}, {"url", url}, {"value", nullptr}};
    if (delay) data["value"] = *delay;
    sendEvent({{"type", "delay"}, {"data", std::move(data)}});
  });
}

Json Core::handle(const Json& call) {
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
  const Json args = a == call.end() ? Json() : *a;
  try {
    return resultFrame(id, dispatch(method, args));
  } catch (const MethodError& e) {
    return errorFrame(id, e);
  } catch (const ConfigError& e) {
    return errorFrame(id, {std::string(kConfigRejected), e.what(), nullptr});
  } catch (const std::exception& e) {
    return errorFrame(id, {std::string(kInternal), e.what(), nullptr});
  }
}

void Core::applyConfig(Config config) {
  const std::string oldAddress = _router.config().listenAddress();
  const uint16_t oldPort = _router.config().mixedPort;
  _baseConfig = config;
  _router.apply(std::make_shared<const Config>(_providers.withProviders(std::move(config), _topLevel)));
  const Config& now = _router.config();
  _log.setLevel(now.logLevel);
  _resolver.configure(now);
  _dnsServer.apply(now);
  _mitm.configure(now.mitm);
  logLoaded();
  // Listening asked for before a configuration with a port arrived starts with that configuration.
  if (_listening && (!_listener.running() || now.listenAddress() != oldAddress || now.mixedPort != oldPort)) {
    _listener.stop();
    if (now.mixedPort != 0) _listener.start(now.listenAddress(), now.mixedPort);
  }
  _health.restart(optionText("test-url"), delayTimeout());
  routesChanged();
}

void Core::logLoaded() {
  const Config& c = _router.config();
  _log.info("Configuration loaded: " + std::to_string(c.proxies.size()) + " proxies, " + std::to_string(c.groups.size()) +
            " groups, " + std::to_string(c.rules.size()) + " rules, mode " + c.mode);
  // Geodata is not read: say so once per rule, so a user sees why those rules never match.
  for (const auto& r : c.rules)
    if (r.kind == RuleKind::geodata)
      _log.warning("Rule " + r.type + "," + r.payload + " never matches: no geodata is read");
  for (const auto& policy : c.dns.policy)
    for (const auto& pattern : policy.patterns)
      if (pattern.rfind("geosite:", 0) == 0)
        _log.warning("nameserver-policy " + pattern + " never matches: no geodata is read");
}

std::string Core::optionText(const char* key) const {
  const auto it = _options.find(key);
  return it != _options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t Core::delayTimeout() const {
  const auto it = _options.find("delay-test-timeout");
  return it != _options.end() && it->is_number() && it->get<int64_t>() > 0 ? it->get<int64_t>() : 5000;
}

Json Core::dispatch(const std::string& method, const Json& args) {
  if (method == "core.init") {
    _homeDir = text(args, "home-dir");
    _mitm.setHomeDir(_homeDir);
    _initialized = true;
    return nullptr;
  }
  if (method == "core.initialized") return _initialized;
  if (method == "core.gc") {
    malloc_trim(0);
    return nullptr;
  }
  if (method == "core.memory") return memoryStats();
  if (method == "config.setup") {
    object(args);
    Config config;
    Json options = _options;
    if (const auto it = args.find("options"); it != args.end() && it->is_object()) options = *it;
    std::string baseText, overlayText;
    if (const auto base = args.find("base"); base != args.end() && !base->is_null()) {
      baseText = readTextFile(text(*base, "path"));
      overlayText = text(*base, "overlay");
      config = parseConfigLayers(baseText, overlayText);
    } else {
      if (_homeDir.empty()) throw MethodError{"not_initialized", "config.setup before core.init", nullptr};
      baseText = readTextFile(_homeDir + "/config.yaml");
      config = parseConfig(baseText);
    }
    Json topLevel = layeredTopLevel(baseText, overlayText);
    std::vector<Provider> providers = readProviders(topLevel, _homeDir);
    _options = std::move(options);  // before applying: the health checks read the test URL
    _topLevel = std::move(topLevel);
    _providers.load(std::move(providers), delayTimeout());
    applyConfig(std::move(config));
    _mitm.profileLoaded();
    if (const auto map = args.find("selected-map"); map != args.end() && map->is_object()) {
      std::map<std::string, std::string> selections;
      for (const auto& [group, proxy] : map->items())
        if (proxy.is_string()) selections[group] = proxy.get<std::string>();
      _router.setSelections(selections);
    }
    return nullptr;
  }
  if (method == "config.update") {
    object(args);
    Config config = _baseConfig;
    if (const auto it = args.find("mixed-port"); it != args.end()) {
      if (!it->is_number_integer() || *it < 0 || *it > 65535) throw invalid("\"mixed-port\" must be a port number");
      config.mixedPort = it->get<uint16_t>();
    }
    config.allowLan = flag(args, "allow-lan", config.allowLan);
    if (const auto it = args.find("mode"); it != args.end()) {
      const std::string mode = text(args, "mode");
      if (mode != "rule" && mode != "global" && mode != "direct") throw invalid("\"mode\" must be rule, global or direct");
      config.mode = mode;
    }
    if (const auto it = args.find("authentication"); it != args.end() && it->is_array()) {
      config.authentication.clear();
      for (const auto& entry : *it) {
        const std::string s = entry.is_string() ? entry.get<std::string>() : "";
        const size_t colon = s.find(':');
        if (colon == std::string::npos || colon == 0) throw invalid("authentication entries are user:password");
        config.authentication[s.substr(0, colon)] = s.substr(colon + 1);
      }
    }
    if (const auto it = args.find("log-level"); it != args.end()) {
      const auto level = logLevelFromName(text(args, "log-level"));
      if (!level) throw invalid("\"log-level\" must be debug, info, warning, error or silent");
      config.logLevel = *level;
    }
    if (const auto it = args.find("find-process-mode"); it != args.end()) {
      const std::string mode = text(args, "find-process-mode");
      if (mode != "always" && mode != "strict" && mode != "off") throw invalid("\"find-process-mode\" must be always, strict or off");
      config.findProcessMode = mode;
    }
    if (const auto options = args.find("options"); options != args.end() && options->is_object()) _options = *options;
    applyConfig(std::move(config));
    return nullptr;
  }
  if (method == "config.validate") return validateProfile(text(args, "path"), _homeDir);
  if (method == "listener.start") {
    const Config& c = _router.config();
    _listening = true;
    if (c.mixedPort == 0) return nullptr;
    try {
      _listener.start(c.listenAddress(), c.mixedPort);
    } catch (const boost::system::system_error& e) {
      _listening = false;
      _log.error("Cannot listen on " + c.listenAddress() + ":" + std::to_string(c.mixedPort) + ": " + e.code().message());
      throw MethodError{"listener_failed", "cannot listen on " + c.listenAddress() + ":" + std::to_string(c.mixedPort) + ": " + e.code().message(), nullptr};
    }
    routesChanged();
    return nullptr;
  }
  if (method == "listener.stop") {
    _listening = false;
    _listener.stop();
    routesChanged();
    return nullptr;
  }
  if (method == "traffic.current") return traffic(_tracker.current(flag(args, "only-proxy", false)));
  if (method == "traffic.total") return traffic(_tracker.total(flag(args, "only-proxy", false)));
  if (method == "traffic.reset") {
    _tracker.reset();
    return nullptr;
  }
  if (method == "connection.list") return _tracker.list();
  if (method == "connection.count") return _tracker.count();
  if (method == "connection.close") {
    _tracker.close(text(args, "id"));  // an id already gone is no failure: it is closed
    return nullptr;
  }
  if (method == "connection.closeAll") {
    _tracker.closeAll();
    return nullptr;
  }
  if (method == "connection.reset") {
    // No connection outlives a reset: the same as closing them all, counters kept.
    _tracker.closeAll();
    return nullptr;
  }
  if (method == "dns.clearCache") {
    _resolver.clearCache();
    return nullptr;
  }
  if (method == "log.start" || method == "log.stop") {
    if (method == "log.start") _log.start();
    else _log.stop();
    return nullptr;
  }
  if (method == "config.decrypt") return decryptConfigFile(text(args, "path"), text(args, "age-secret-key"));
  if (method == "config.read") return yamlFileToJson(text(args, "path"));
  if (method == "profile.base") return profileBase(text(args, "path"));
  if (method == "profile.outbounds") return profileOutbounds(text(args, "path"));
  if (method == "profile.build") {
    if (_homeDir.empty()) throw MethodError{"not_initialized", "profile.build before core.init", nullptr};
    return buildProfile(text(args, "path"), text(args, "overlay"), _homeDir + "/responses");
  }
  if (method == "proxy.definition") return _router.definition(text(args, "name"));
  // The rules as written: a RULE-SET stays one rule, not the entries it routes by.
  if (method == "rule.list") return Router::rulesRecord(_baseConfig.rules);
  if (method == "proxy.list") return _router.proxies();
  if (method == "proxy.select") {
    std::string message;
    // A refusal is a result with a message, as the program reads it.
    const bool changed = _router.select(text(args, "group-name"), text(args, "proxy-name"), message);
    if (changed) routesChanged();
    return {{"message", message}, {"changed", changed}};
  }
  if (method == "shareLink.decode") {
    Json out = Json::array();
    for (const auto& line : list(args, "lines", "a list of texts")) {
      // A line that gives nothing answers an empty entry: the program reads entries by line.
      const DecodedLine decoded = line.is_string() ? decodeShareLine(line.get<std::string>()) : DecodedLine{};
      out.push_back(decoded.proxies);
    }
    return out;
  }
  if (method == "shareLink.encode") {
    Json out = Json::array();
    for (const auto& proxy : list(args, "proxies", "a list of proxy objects")) out.push_back(encodeShareLink(proxy));  // "" where a kind has no link form
    return out;
  }
  if (method == "proxy.validate") return validateProxies(list(args, "proxies", "a list of proxy objects"));
  if (method == "proxy.convert") return convertProxies(text(args, "path"));
  if (method == "filter.validate") return validateFilters(list(args, "filters", "a list of texts"));
  if (method == "provider.list") return _providers.list();
  if (method == "provider.get") return _providers.get(text(args, "name"));
  if (method == "provider.sideLoad") {
    _providers.sideLoad(text(args, "name"), text(args, "data"));
    return nullptr;
  }
  if (method == "ruleSet.dump") {
    const std::string bytes = readTextFile(text(args, "path"));
    try {
      return dumpRuleSet(decodeRuleSet(bytes));
    } catch (const RuleSetError& e) {
      throw MethodError{"rule_set_invalid", e.what(), nullptr};
    }
  }
  if (method == "network.changed") {
    // Routes chosen by delay may no longer be the fastest: test again.
    _health.restart(optionText("test-url"), delayTimeout());
    routesChanged();
    _mitm.raise("network-changed");
    return nullptr;
  }
  if (method == "route.watch") {
    _routes.setWatching(flag(args, "watch", false));
    return _routes.snapshot(_listener.running());
  }
  if (method == "route.check") return _routes.check(_router, list(args, "routes", "a list of routes"));
  if (method == "mitm.query" || method == "mitm.exchange" || method == "mitm.body" || method == "mitm.certificate")
    return _mitm.handle(method, args);
  if (isKnownMethod(method))
    throw MethodError{std::string(kNotSupportedYet), "method \"" + method + "\" is not supported yet", nullptr};
  throw MethodError{std::string(kUnknownMethod), "unknown method \"" + method + "\"", nullptr};
}

void Core::connect(const std::string& socketPath) {
  _pipe.connect(asio::local::stream_protocol::endpoint(socketPath));
  readFrames();
}

void Core::readFrames() {
  asio::co_spawn(
      _io,
      [this]() -> asio::awaitable<void> {
        try {
          while (true) {
            uint8_t header[4];
            co_await asio::async_read(_pipe, asio::buffer(header), asio::use_awaitable);
            const uint32_t length = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 | uint32_t(header[3]) << 24;
            if (length > kMaxFrame) break;
            std::string body(length, '\0');
            co_await asio::async_read(_pipe, asio::buffer(body), asio::use_awaitable);
            const Json call = Json::parse(body, nullptr, false);
            if (call.is_discarded()) send(errorFrame(std::nullopt, {std::string(kBadFrame), "the frame is not JSON", nullptr}));
            else if (call.is_object() && call.contains("method") && call["method"] == "proxy.testDelay") testDelay(call);
            else if (call.is_object() && call.contains("method") && call["method"].is_string() && answersLater(call["method"])) answerLater(call);
            else send(handle(call));
          }
        } catch (const boost::system::system_error&) {
        }
        // The program closed the pipe: the core's run is over.
        _health.stop();
        _listener.stop();
        _dnsServer.stop();
        _tracker.closeAll();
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
    if (const auto it = args.find("test-url"); it != args.end() && it->is_string() && !it->get<std::string>().empty())
      url = it->get<std::string>();
    if (const auto it = args.find("timeout"); it != args.end() && it->is_number()) timeout = it->get<int64_t>();
    if (url.empty()) throw invalid("no \"test-url\" given or configured");
    if (timeout <= 0) throw invalid("\"timeout\" must be above 0");
  } catch (const MethodError& e) {
    send(errorFrame(id, e));
    return;
  }
  asio::co_spawn(
      _io,
      [this, id, name, url, timeout]() -> asio::awaitable<void> {
        const std::optional<int64_t> delay = co_await measureDelayThrough(_io.get_executor(), _router, name, url, timeout);
        Json result = {{"name", name}, {"url", url}, {"value", nullptr}};
        if (delay) result["value"] = *delay;
        if (_router.config().proxy(name) || _router.config().group(name)) _router.recordDelay(name, delay, url);
        send(resultFrame(id, std::move(result)));
      },
      asio::detached);
}

void Core::reapply() { applyConfig(_baseConfig); }

bool Core::answersLater(const std::string& method) {
  return method == "provider.update" || method == "ruleSet.compile" || method == "probe.outboundIp" ||
         method == "probe.services";
}

void Core::routesChanged() {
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
        std::optional<MethodError> error;
        try {
          result = co_await dispatchLater(method, args);
        } catch (const MethodError& e) {
          error = e;
        } catch (const ConfigError& e) {
          error = MethodError{std::string(kConfigRejected), e.what(), nullptr};
        } catch (const std::exception& e) {
          error = MethodError{std::string(kInternal), e.what(), nullptr};
        }
        send(error ? errorFrame(id, *error) : resultFrame(id, std::move(result)));
      },
      asio::detached);
}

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
  if (const auto it = _options.find("service-urls"); it != _options.end() && it->is_object())
    for (const auto& [id, url] : it->items())
      if (url.is_string()) urls[id] = url.get<std::string>();
  co_return co_await probeServices(_io.get_executor(), _router, _routes, text(args, "proxy-name"), std::move(names),
                                   timeout->get<int64_t>(), std::move(urls));
}

void Core::send(Json frame) {
  const std::string body = frame.dump(-1, ' ', false, Json::error_handler_t::replace);
  const uint32_t n = uint32_t(body.size());
  std::string framed = {char(n & 0xff), char(n >> 8 & 0xff), char(n >> 16 & 0xff), char(n >> 24 & 0xff)};
  framed += body;
  _outbox.push_back(std::move(framed));
  flush();
}

void Core::sendEvent(Json event) { send(Json{{"method", "message"}, {"arguments", std::move(event)}}); }

void Core::flush() {
  if (_writing || _outbox.empty()) return;
  _writing = true;
  asio::async_write(_pipe, asio::buffer(_outbox.front()), [this](const boost::system::error_code& ec, size_t) {
    _writing = false;
    if (ec) {
      _outbox.clear();
      return;
    }
    _outbox.pop_front();
    flush();
  });
}

}  // namespace ovplat::core
