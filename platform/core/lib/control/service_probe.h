#pragma once

// "probe.services": whether well-known services can be used along the path the core's traffic
// takes, each by its own recipe of test requests: the status as the service shows it
// ("available", "blocked", "unsupported-region", …), the region and address it saw where it
// tells them, the delay of its first answer and the route the requests took.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <map>
#include <string>
#include <vector>

#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/control/route_watch.h"
#include "platform/core/lib/route/router.h"

namespace ovplat::core {

// The services' ids, in the order the program lists them.
const std::vector<std::string>& serviceIds();

// Checks `names` through `proxyName` (empty: as the rules route each host; "DIRECT":
// straight), all at once, each request within `timeoutMs`. `urls` replaces the test address of
// a service by id (the "service-urls" option; tests point them at loopback). Answers one item
// per name, in order: {"name", "status", "region", "ip", "delay", "chains", "checked-at",
// "core-epoch", "route-version", "hits"}.
boost::asio::awaitable<Json> probeServices(boost::asio::any_io_executor executor, const Router& router,
                                           const RouteWatch& watch, std::string proxyName,
                                           std::vector<std::string> names, int64_t timeoutMs,
                                           std::map<std::string, std::string> urls);

}  // namespace ovplat::core
