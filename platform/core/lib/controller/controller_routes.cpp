#include "platform/core/lib/controller/controller_routes.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <charconv>
#include <memory>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/control/delay_test.h"

namespace ovplat::core::controller {

namespace asio = boost::asio;

namespace {

// A route's refusal: the status and the message of its body.
struct Failure {
  int status;
  std::string message;
};

Reply message(int status, const std::string& text) { return {status, Json{{"message", text}}}; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decoded(std::string_view text, bool plusIsSpace) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += char(hi << 4 | lo);
      i += 2;
    } else {
      out += plusIsSpace && text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(at, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// A time-out in milliseconds from a query text: 1 to an hour; the default when absent.
int64_t timeoutOf(const Request& request) {
  const auto it = request.query.find("timeout");
  if (it == request.query.end() || it->second.empty()) return 5000;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
  if (ec != std::errc() || end != it->second.data() + it->second.size() || value < 1 || value > kMaxTimeoutMs)
    throw Failure{400, "timeout must be 1 to " + std::to_string(kMaxTimeoutMs) + " milliseconds"};
  return value;
}

std::string urlOf(const Request& request) {
  const auto it = request.query.find("url");
  if (it == request.query.end() || it->second.empty()) throw Failure{400, "url is required"};
  return it->second;
}

Json bodyObject(const std::string& body) {
  Json parsed = Json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) throw Failure{400, "the body must be a JSON object"};
  return parsed;
}

}  // namespace

std::optional<Request> parseTarget(std::string method, std::string_view target) {
  if (target.empty() || target.front() != '/') return std::nullopt;
  Request r;
  r.method = std::move(method);
  const size_t q = target.find('?');
  const std::string_view path = target.substr(0, q);
  for (const std::string_view segment : split(path.substr(1), '/')) {
    if (segment.empty()) continue;
    auto text = decoded(segment, false);
    if (!text) return std::nullopt;
    r.path.push_back(std::move(*text));
  }
  if (q != std::string_view::npos)
    for (const std::string_view pair : split(target.substr(q + 1), '&')) {
      if (pair.empty()) continue;
      const size_t eq = pair.find('=');
      auto key = decoded(pair.substr(0, eq), true);
      auto value = decoded(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
      if (!key || !value) return std::nullopt;
      r.query[*key] = std::move(*value);
    }
  return r;
}

StreamKind streamOf(const Request& request) {
  if (request.method != "GET" || request.path.size() != 1) return StreamKind::none;
  const std::string& name = request.path[0];
  if (name == "traffic") return StreamKind::traffic;
  if (name == "memory") return StreamKind::memory;
  if (name == "logs") return StreamKind::logs;
  if (name == "connections") return StreamKind::connections;
  return StreamKind::none;
}

Routes::Routes(asio::any_io_executor executor, Router& router, Backend backend)
    : _executor(std::move(executor)), _router(router), _backend(std::move(backend)) {}

Json Routes::result(const std::string& method, const Json& args) const {
  Json frame = _backend.call(method, args);
  if (const auto error = frame.find("error"); error != frame.end() && !error->is_null()) {
    const std::string code = error->value("code", "");
    const int status = code == kNotFound ? 404 : code == kInvalidArguments || code == kConfigRejected ? 400 : 500;
    throw Failure{status, error->value("message", "")};
  }
  return frame.value("result", Json());
}

Json Routes::traffic() const { return result("traffic.current"); }

Json Routes::memory() const {
  const Json stats = result("core.memory");
  return {{"inuse", stats.value("rss", 0)}, {"oslimit", 0}};
}

Json Routes::connections() const { return result("connection.list"); }

Reply Routes::proxy(const std::string& name) const {
  Json list = result("proxy.list");
  const auto it = list["proxies"].find(name);
  if (it == list["proxies"].end()) return message(404, "no proxy named \"" + name + "\"");
  return {200, *it};
}

Reply Routes::select(const std::string& group, const std::string& body) {
  const Json args = bodyObject(body);
  const auto name = args.find("name");
  if (name == args.end() || !name->is_string()) return message(400, "the body must name the proxy: {\"name\": …}");
  if (!_router.config().group(group) && group != "GLOBAL") return message(404, "no group named \"" + group + "\"");
  const Json answer = result("proxy.select", {{"group-name", group}, {"proxy-name", *name}});
  if (!answer.value("changed", false) && _router.selected(group) != name->get<std::string>())
    return message(400, answer.value("message", "the proxy cannot be selected"));
  return {204, nullptr};
}

Reply Routes::configs() const {
  const Config& c = _router.config();
  return {200, Json{{"port", c.inbounds.port},
                    {"socks-port", c.inbounds.socksPort},
                    {"redir-port", c.inbounds.redirPort},
                    {"tproxy-port", c.inbounds.tproxyPort},
                    {"mixed-port", c.mixedPort},
                    {"allow-lan", c.allowLan},
                    {"bind-address", c.bindAddress},
                    {"mode", c.mode},
                    {"log-level", logLevelName(c.logLevel)},
                    {"find-process-mode", c.findProcessMode},
                    {"tun", {{"enable", c.tun.enable}}}}};
}

Reply Routes::patchConfigs(const std::string& body) {
  const Json patch = bodyObject(body);
  // The keys config.update takes; any other is refused by name, and nothing of the patch applies.
  static const std::vector<std::string> kTaken = {"mixed-port", "allow-lan", "mode", "log-level", "find-process-mode", "tun"};
  Json args = Json::object();
  for (const auto& [key, value] : patch.items()) {
    if (std::find(kTaken.begin(), kTaken.end(), key) == kTaken.end())
      return message(400, "\"" + key + "\" cannot be changed through the controller");
    args[key] = value;
  }
  if (!args.empty()) result("config.update", args);
  return {204, nullptr};
}

asio::awaitable<Reply> Routes::delay(std::string name, const Request& request) {
  if (!_router.config().proxy(name) && !_router.config().group(name) && name != "DIRECT")
    co_return message(404, "no proxy named \"" + name + "\"");
  const std::string url = urlOf(request);
  const int64_t timeout = timeoutOf(request);
  const DelayOutcome measured = co_await measureDelayThrough(_executor, _router, name, url, timeout);
  if (_router.config().proxy(name) || _router.config().group(name)) _router.recordDelay(name, measured.delay, url, measured.timedOut);
  const std::string& error = measured.error;
  if (!measured.delay)
    co_return message(error.empty() || error.find("time") != std::string::npos ? 504 : 503, error.empty() ? "Timeout" : error);
  co_return Reply{200, Json{{"delay", *measured.delay}}};
}

asio::awaitable<Reply> Routes::groupDelay(std::string name, const Request& request) {
  const GroupDef* group = _router.config().group(name);
  if (!group) co_return message(404, "no group named \"" + name + "\"");
  const std::string url = urlOf(request);
  const int64_t timeout = timeoutOf(request);
  // Every member at once; the answer holds those that answered.
  struct Round {
    Json delays = Json::object();
    size_t left = 0;
    asio::steady_timer done;
    explicit Round(asio::any_io_executor e) : done(e, asio::steady_timer::time_point::max()) {}
  };
  auto round = std::make_shared<Round>(_executor);
  const std::vector<std::string> names = group->proxies;
  round->left = names.size();
  for (const auto& member : names)
    asio::co_spawn(
        _executor,
        [this, round, member, url, timeout]() -> asio::awaitable<void> {
          const DelayOutcome measured = co_await measureDelayThrough(_executor, _router, member, url, timeout);
          if (_router.config().proxy(member) || _router.config().group(member))
            _router.recordDelay(member, measured.delay, url, measured.timedOut);
          if (measured.delay) round->delays[member] = *measured.delay;
          if (--round->left == 0) round->done.cancel();
        },
        asio::detached);
  boost::system::error_code ignored;
  if (round->left > 0) co_await round->done.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  co_return Reply{200, std::move(round->delays)};
}

asio::awaitable<Reply> Routes::answer(Request request) {
  const auto& p = request.path;
  const std::string& m = request.method;
  try {
    if (m == "GET" && p.size() == 1 && p[0] == "version") co_return Reply{200, Json{{"version", "HarbexCore"}}};
    if (p.size() == 1 && p[0] == "configs") {
      if (m == "GET") co_return configs();
      if (m == "PATCH") co_return patchConfigs(request.body);
    }
    if (!p.empty() && p[0] == "proxies") {
      if (m == "GET" && p.size() == 1) co_return Reply{200, Json{{"proxies", result("proxy.list")["proxies"]}}};
      if (m == "GET" && p.size() == 2) co_return proxy(p[1]);
      if (m == "PUT" && p.size() == 2) co_return select(p[1], request.body);
      if (m == "GET" && p.size() == 3 && p[2] == "delay") co_return co_await delay(p[1], request);
    }
    if (m == "GET" && p.size() == 3 && p[0] == "group" && p[2] == "delay") co_return co_await groupDelay(p[1], request);
    if (m == "GET" && p.size() == 1 && p[0] == "rules") co_return Reply{200, result("rule.list")};
    if (!p.empty() && p[0] == "connections") {
      if (m == "GET" && p.size() == 1) co_return Reply{200, connections()};
      if (m == "DELETE" && p.size() == 1) {
        result("connection.closeAll");
        co_return Reply{204, nullptr};
      }
      if (m == "DELETE" && p.size() == 2) {
        result("connection.close", {{"id", p[1]}});
        co_return Reply{204, nullptr};
      }
    }
    if (p.size() >= 2 && p[0] == "providers" && p[1] == "proxies") {
      if (m == "GET" && p.size() == 2) {
        Json providers = Json::object();
        for (auto& entry : result("provider.list"))
          if (entry.value("type", "") == "Proxy") providers[entry.value("name", "")] = std::move(entry);
        co_return Reply{200, Json{{"providers", std::move(providers)}}};
      }
      if (m == "GET" && p.size() == 3) {
        Json entry = result("provider.get", {{"name", p[2]}});
        if (entry.is_null() || entry.value("type", "") != "Proxy") co_return message(404, "no proxy provider named \"" + p[2] + "\"");
        co_return Reply{200, std::move(entry)};
      }
      if (m == "GET" && p.size() == 4 && p[3] == "healthcheck") {
        if (!_backend.providerHealthCheck(p[2])) co_return message(404, "no proxy provider named \"" + p[2] + "\"");
        co_return Reply{204, nullptr};
      }
    }
  } catch (const Failure& f) {
    co_return message(f.status, f.message);
  }
  co_return message(404, "no such route");
}

}  // namespace ovplat::core::controller
