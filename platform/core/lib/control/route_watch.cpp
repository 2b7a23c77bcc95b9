/*
 * Tells whether routes recorded by earlier probes still lead to the same exits. probeRoute makes
 * the routing decision for a host, and the probes use it as well, so check compares like with
 * like. The answer carries the current counters, which lets a caller see which state of the
 * routing it describes.
 */
#include "platform/core/lib/control/route_watch.h"
#include "platform/core/lib/ascii_text.h"

#include <boost/asio/ip/address.hpp>

#include <chrono>

namespace ovplat::core {

namespace {

// A missing or null key reads as an empty text, which for "proxy" means routing by the rules.
std::string field(const Json& hit, const char* key) {
  const auto it = hit.find(key);
  if (it == hit.end() || it->is_null()) return {};
  if (!it->is_string()) throw MethodError{std::string(kInvalidArguments), std::string("a route hit's \"") + key + "\" must be a text", nullptr};
  return it->get<std::string>();
}

}  // namespace

// Milliseconds at start: a later run of the core always has a larger epoch.
RouteWatch::RouteWatch()
    : _epoch(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count()) {}

Json RouteWatch::snapshot(bool running) const {
  return {{"core-epoch", _epoch}, {"route-version", _version}, {"running", running}};
}

Route probeRoute(const Router& router, const std::string& host, const std::string& proxy) {
  if (!proxy.empty()) return router.routeTo(proxy);
  const std::string lowered = lowerCopy(host);
  MatchInput input;
  boost::system::error_code ec;
  // The overload with an error code does not throw; an error just means that the host is a name.
  const auto ip = boost::asio::ip::make_address(lowered, ec);
  if (!ec) input.ip = ip;  // an address is no name: as the listener routes it
  else input.host = lowered;
  return router.route(input);
}

Json RouteWatch::check(const Router& router, const Json& routes) const {
  if (!routes.is_array()) throw MethodError{std::string(kInvalidArguments), "\"routes\" must be a list of routes", nullptr};
  Json held = Json::array();
  for (const auto& route : routes) {
    if (!route.is_array()) throw MethodError{std::string(kInvalidArguments), "a route must be a list of hits", nullptr};
    // A route without hits counts as held. If a hit recorded exit "A" and its group now leads to
    // "B", that route alone becomes false.
    bool holds = true;
    for (const auto& hit : route) {
      if (!hit.is_object()) throw MethodError{std::string(kInvalidArguments), "a route hit must be an object", nullptr};
      const Route now = probeRoute(router, field(hit, "host"), field(hit, "proxy"));
      // Must spell a refusal as the probes do, or a recorded "REJECT" would not compare equal.
      const std::string exit = now.reject ? std::string("REJECT") : now.chains.empty() ? std::string() : now.chains.front();
      holds = holds && exit == field(hit, "exit");
    }
    held.push_back(holds);
  }
  return {{"core-epoch", _epoch}, {"route-version", _version}, {"held", std::move(held)}};
}

}  // namespace ovplat::core
