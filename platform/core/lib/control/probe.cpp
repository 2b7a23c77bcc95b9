/*
 * Tries the given services one after another and returns the first 2xx answer together with the
 * route it took. Each attempt resolves its route with probeRoute, then fetches over a copy of that
 * route's proxy. A failed attempt leaves its reason in the shared result and the loop goes on, so
 * when none succeeds the caller sees the last error.
 */
#include "platform/core/lib/control/probe.h"

#include <chrono>
#include <optional>

#include "platform/core/lib/http_get.h"

namespace ovplat::core {

namespace asio = boost::asio;

asio::awaitable<Json> probeOutboundIp(asio::any_io_executor executor, const Router& router, const RouteWatch& watch,
                                      std::string proxyName, std::vector<std::string> urls, int64_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // The counters of the route the probe ran on, taken before it runs.
  Json result = {{"url", ""},  {"body", ""}, {"delay", 0}, {"chains", Json::array()}, {"error", nullptr},
                 {"core-epoch", watch.epoch()}, {"route-version", watch.version()}, {"hits", Json::array()},
                 {"node-hits", Json::array()}};
  if (!proxyName.empty() && proxyName != "DIRECT" && !router.config().proxy(proxyName) && !router.config().group(proxyName) &&
      proxyName != "GLOBAL") {
    result["error"] = "no proxy or group named \"" + proxyName + "\"";
    co_return result;
  }
  if (urls.empty()) {
    result["error"] = "no service to ask";
    co_return result;
  }
  // With timeoutMs 5000 and three services that hang, the first two use up the 10000 ms and the
  // third is not asked: the loop ends with "timeout".
  const auto until = Clock::now() + std::chrono::milliseconds(2 * timeoutMs);
  for (const auto& url : urls) {
    const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      result["error"] = "timeout";
      break;
    }
    std::string host;
    try {
      host = parseHttpUrl(url).host;
    } catch (const HttpError& e) {
      result["url"] = url;
      result["error"] = e.what();
      continue;
    }
    const Route route = probeRoute(router, host, proxyName);
    const std::string exit = route.reject ? std::string("REJECT") : route.chains.front();
    result["url"] = url;
    result["chains"] = route.chains;
    result["hits"] = Json::array({{{"host", host}, {"proxy", proxyName}, {"exit", exit}}});
    // Names the exit itself as the proxy. Given to RouteWatch::check, such a hit asks about that
    // node directly, while the one in "hits" goes through proxyName again and so notices a changed
    // selection or rule.
    result["node-hits"] = Json::array({{{"host", host}, {"proxy", exit}, {"exit", exit}}});
    if (route.reject) {
      result["error"] = "the route refuses connections to " + host;
      continue;
    }
    // Not dialled around a chain's earlier hops, which would show the server this address.
    if (!route.via.empty()) {
      result["error"] = "the probe is not made through a chain of proxies";
      continue;
    }
    std::optional<ProxyDef> proxy;  // a copy: a new configuration may replace the route's
    if (route.proxy) proxy = *route.proxy;
    HttpOptions options;
    // The last attempt may get less than timeoutMs, so that it ends by the shared deadline.
    options.timeoutMs = std::min(timeoutMs, left);
    options.maxBody = 1024 * 1024;
    const auto start = Clock::now();
    HttpResponse response;
    std::string failure;
    try {
      response = co_await httpGet(executor, url, std::move(proxy), options);
    } catch (const HttpError& e) {
      failure = e.what();
    }
    if (failure.empty() && (response.status < 200 || response.status > 299))
      failure = "the service answered status " + std::to_string(response.status);
    if (!failure.empty()) {
      // Relies on the exact text "timed out" in the HttpError; other texts are passed on
      // unchanged.
      result["error"] = failure == "timed out" ? std::string("timeout") : failure;
      continue;
    }
    result["body"] = std::move(response.body);
    result["delay"] = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Clears the error an earlier service may have left.
    result["error"] = nullptr;
    break;
  }
  co_return result;
}

}  // namespace ovplat::core
