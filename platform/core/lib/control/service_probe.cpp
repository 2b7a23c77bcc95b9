/*
 * Checks several services at once and reports for each whether it is usable, with its region,
 * address and delay where the answer shows them. probeServices fills one result slot per name,
 * starts a checkOne coroutine for each name with a recipe and waits until the last has finished.
 * checkOne picks the route, fetches the URL and passes the response to the recipe's reader, which
 * starts from byStatus and refines it by signs in the body or headers. Problems with one service
 * end up in its own item and leave the others alone.
 */
#include "platform/core/lib/control/service_probe.h"
#include "platform/core/lib/ascii_text.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <regex>

#include "platform/core/lib/http_get.h"

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

// What a service's answer says. Each recipe reads its own signs; what none of them reads is
// taken from the status alone.
struct Reading {
  std::string status;
  std::string region;
  std::string ip;
};

using ProbeReader = Reading (*)(const HttpResponse&);

// Ties a service's name, as callers pass it, to its default URL and to the function that
// understands its answer.
struct Recipe {
  const char* id;
  const char* url;
  ProbeReader read;
};

bool has(const std::string& body, const char* text) { return body.find(text) != std::string::npos; }

// The first group of `pattern` in `text`, upper case; empty when it is not there.
std::string find(const std::string& text, const char* pattern) {
  std::smatch m;
  const std::regex re(pattern);
  // Without a match the result is empty, so a region that is not found stays "" in the item.
  if (!std::regex_search(text, m, re) || m.size() < 2) return {};
  return upperCopy(m[1].str());
}

// A 3xx counts as available because checkOne does not follow redirects: a 302 reaches the reader
// as it is. A reader that knows better overrides the result.
std::string byStatus(int status) {
  if (status >= 200 && status < 400) return "available";
  if (status == 403 || status == 451) return "blocked";
  if (status == 404) return "unavailable";
  return "failed";
}

Reading plain(const HttpResponse& r) { return {byStatus(r.status), {}, {}}; }

// A trace endpoint's "ip=" and "loc=" lines.
Reading trace(const HttpResponse& r) {
  Reading out{byStatus(r.status), find(r.body, "(?:^|\\n)loc=([A-Za-z]{2})"), {}};
  std::smatch m;
  // Matched here instead of through find, which would turn the hex digits of an IPv6 address to
  // upper case.
  if (std::regex_search(r.body, m, std::regex("(?:^|\\n)ip=([0-9a-fA-F:.]+)"))) out.ip = m[1].str();
  if (has(r.body, "unsupported_country")) out.status = "unsupported-region";
  return out;
}

Reading youtube(const HttpResponse& r) {
  Reading out{byStatus(r.status), find(r.body, "\"(?:countryCode|GL)\":\"([A-Za-z]{2})\""), {}};
  // Applies only to an available page, so a 403 stays "blocked" whatever its body says.
  if (out.status == "available" && has(r.body, "is not available in your country")) out.status = "unsupported-region";
  return out;
}

Reading netflix(const HttpResponse& r) {
  // A redirect target takes precedence over the body: "/de-en/title/1" gives the region "DE",
  // while a path without a country part gives none.
  Reading out{byStatus(r.status), find(r.headers.count("location") ? r.headers.at("location") : r.body, "/([a-z]{2})(?:-[a-z]{2})?/title"), {}};
  // A title that only originals carry answers while licensed ones are missing.
  if (r.status == 404 || has(r.body, "\"isOriginalsOnly\":true")) out.status = "originals-only";
  return out;
}

Reading disney(const HttpResponse& r) {
  const std::string location = r.headers.count("location") ? r.headers.at("location") : std::string();
  Reading out{byStatus(r.status), find(r.body, "\"countryCode\":\"([A-Za-z]{2})\""), {}};
  // The unsupported signs are tested first and win when a "preview" or "coming soon" sign is
  // present too.
  if (has(location, "unavailable") || has(r.body, "\"inSupportedLocation\":false")) out.status = "unsupported-region";
  else if (has(location, "preview") || has(r.body, "coming soon")) out.status = "coming-soon";
  return out;
}

Reading primeVideo(const HttpResponse& r) {
  Reading out{byStatus(r.status), find(r.body, "\"currentTerritory\":\"([A-Za-z]{2})\""), {}};
  if (has(r.body, "isServiceRestricted")) out.status = "restricted";
  return out;
}

Reading tiktok(const HttpResponse& r) {
  Reading out{byStatus(r.status), find(r.body, "\"region\":\"([A-Za-z]{2})\""), {}};
  if (has(r.body, "not available in your region")) out.status = "unsupported-region";
  return out;
}

Reading bilibili(const HttpResponse& r) {
  Reading out = plain(r);
  if (has(r.body, "\"code\":-10403")) out.status = "unsupported-region";
  return out;
}

Reading spotify(const HttpResponse& r) {
  Reading out{byStatus(r.status), find(r.body, "\"country\":\"([A-Za-z]{2})\""), {}};
  if (has(r.body, "\"is_country_launched\":false")) out.status = "unsupported-region";
  return out;
}

Reading gemini(const HttpResponse& r) {
  Reading out = plain(r);
  if (has(r.body, "not currently supported in your country") || has(r.body, "isn't supported in your country"))
    out.status = "unsupported-region";
  return out;
}

// Test addresses of the services' own hosts; "service-urls" replaces them.
constexpr Recipe kRecipes[] = {
    {"google", "https://www.google.com/generate_204", plain},
    {"github", "https://github.com/", plain},
    {"youtube", "https://www.youtube.com/premium", youtube},
    {"chatgpt", "https://chatgpt.com/cdn-cgi/trace", trace},
    {"claude", "https://claude.ai/cdn-cgi/trace", trace},
    {"gemini", "https://gemini.google.com/", gemini},
    {"netflix", "https://www.netflix.com/title/80018499", netflix},
    {"disney-plus", "https://www.disneyplus.com/", disney},
    {"prime-video", "https://www.primevideo.com/", primeVideo},
    {"spotify", "https://spclient.wg.spotify.com/signup/public/v1/account", spotify},
    {"tiktok", "https://www.tiktok.com/", tiktok},
    {"discord", "https://discord.com/api/v9/experiments", plain},
    {"bilibili", "https://api.bilibili.com/pgc/player/web/playurl?avid=18281381&cid=29892777&qn=0&type=&otype=json&ep_id=183799&fourk=1&fnver=0&fnval=16&module=bangumi", bilibili},
};

// Gives nullptr for an unknown id, which the caller must test before use.
const Recipe* recipeOf(const std::string& id) {
  for (const auto& r : kRecipes)
    if (id == r.id) return &r;
  return nullptr;
}

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Takes the prefilled item and returns it with the outcome. An early return sets the status and
// leaves region, ip and delay at their blank values; a failure before the route is known leaves
// the chains and hits empty as well.
asio::awaitable<Json> checkOne(asio::any_io_executor executor, const Router& router, std::string proxyName,
                               std::string url, ProbeReader read, int64_t timeoutMs, Json item) {
  std::string host;
  try {
    host = parseHttpUrl(url).host;
  } catch (const HttpError&) {
    item["status"] = "failed";
    co_return item;
  }
  const Route route = probeRoute(router, host, proxyName);
  const std::string exit = route.reject ? std::string("REJECT") : route.chains.front();
  item["chains"] = route.chains;
  // Has the shape that RouteWatch::check reads, so the program can ask later whether this route
  // still holds.
  item["hits"] = Json::array({{{"host", host}, {"proxy", proxyName}, {"exit", exit}}});
  if (route.reject) {
    item["status"] = "blocked";  // the core's own rules refuse the service
    co_return item;
  }
  // Not dialled around a chain's earlier hops, which would show the server this address.
  if (!route.via.empty()) {
    item["status"] = "failed";
    co_return item;
  }
  std::optional<ProxyDef> proxy;  // a copy: a new configuration may replace the route's
  if (route.proxy) proxy = *route.proxy;
  HttpOptions options;
  options.timeoutMs = timeoutMs;
  options.maxBody = 4 * 1024 * 1024;
  options.headers["User-Agent"] = "Mozilla/5.0";
  options.followRedirects = false;
  const auto start = std::chrono::steady_clock::now();
  HttpResponse response;
  std::string failure;
  try {
    // Redirects are read, not followed: where a service sends a client is one of its signs.
    response = co_await httpGet(executor, url, std::move(proxy), options);
  } catch (const HttpError& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    // Tells a timeout from other failures by the exact text of the HttpError.
    item["status"] = failure == "timed out" ? "timeout" : "failed";
    co_return item;
  }
  const Reading reading = read(response);
  item["status"] = reading.status;
  item["region"] = reading.region;
  item["ip"] = reading.ip;
  // At least 1, even for an answer within the same millisecond, because 0 is the blank value of an
  // item without an answer.
  item["delay"] = std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  co_return item;
}

}  // namespace

// Built once, on the first call, in the order of the recipe table.
const std::vector<std::string>& serviceIds() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (const auto& r : kRecipes) out.emplace_back(r.id);
    return out;
  }();
  return ids;
}

asio::awaitable<Json> probeServices(asio::any_io_executor executor, const Router& router, const RouteWatch& watch,
                                    std::string proxyName, std::vector<std::string> names, int64_t timeoutMs,
                                    std::map<std::string, std::string> urls) {
  // The counters of the route the probe ran on, taken before it runs.
  const Json blank = {{"status", "failed"}, {"region", ""}, {"ip", ""}, {"delay", 0}, {"chains", Json::array()},
                      {"checked-at", nowMs()}, {"core-epoch", watch.epoch()}, {"route-version", watch.version()},
                      {"hits", Json::array()}};
  // Sized in full before any check starts, so slots do not move while coroutines write to them.
  // Each position in names has its own slot, and a name given twice is checked twice.
  auto results = std::make_shared<std::vector<Json>>(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    (*results)[i] = blank;
    (*results)[i]["name"] = names[i];
  }
  // With an unknown proxy no check is started, and every item keeps its blank "failed".
  const bool known = proxyName.empty() || proxyName == "DIRECT" || proxyName == "GLOBAL" || router.config().proxy(proxyName) ||
                     router.config().group(proxyName);
  struct Pending {
    size_t left;
    asio::steady_timer done;
  };
  // The timer is a signal and not a timeout: set to the furthest time point, it ends when the last
  // check cancels it.
  auto pending = std::make_shared<Pending>(Pending{0, asio::steady_timer(executor, asio::steady_timer::time_point::max())});
  for (size_t i = 0; known && i < names.size(); ++i) {
    const Recipe* recipe = recipeOf(names[i]);
    if (!recipe) continue;  // a service the core has no recipe for stays "failed"
    // Replaces the address alone; the recipe's reader still interprets the answer.
    const auto override = urls.find(names[i]);
    const std::string url = override != urls.end() ? override->second : recipe->url;
    // Counted before the start, so a check that finishes early finds itself in the count. The
    // counter has no lock, so the executor must not run these coroutines in parallel.
    ++pending->left;
    // co_spawn keeps the lambda alive while its coroutine runs, so the captures stay valid.
    // results and pending are shared with it, but router is a reference and must outlive the
    // checks.
    asio::co_spawn(
        executor,
        [executor, &router, results, pending, i, proxyName, url, read = recipe->read, timeoutMs]() -> asio::awaitable<void> {
          Json item = co_await checkOne(executor, router, proxyName, url, read, timeoutMs, (*results)[i]);
          (*results)[i] = std::move(item);
          if (--pending->left == 0) pending->done.cancel();
        },
        asio::detached);
  }
  // If no check is outstanding, nothing would cancel the timer any more, so the wait must be
  // skipped.
  if (pending->left > 0) {
    boost::system::error_code ec;
    // The cancellation arrives as an error, which redirect_error stores in ec; otherwise it would
    // be thrown here.
    co_await pending->done.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  Json out = Json::array();
  // Keeps the order of names, whichever check finished first.
  for (auto& item : *results) out.push_back(std::move(item));
  co_return out;
}

}  // namespace ovplat::core
