#pragma once

// Probes the core runs for the program along the path its traffic takes: which address the
// internet sees (the first IP-information service that answers).

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <string>
#include <vector>

#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/control/route_watch.h"
#include "platform/core/lib/route/router.h"

namespace ovplat::core {

// Asks `urls` in order through `proxyName` (empty: as the rules route each service's host;
// "DIRECT": straight) until one answers 2xx, each attempt within `timeoutMs`, all of them
// within twice that. The answer: {"url", "body", "delay", "chains", "error" (null on success;
// "timeout" when the last attempt ran out of time), "core-epoch", "route-version", "hits",
// "node-hits"}.
boost::asio::awaitable<Json> probeOutboundIp(boost::asio::any_io_executor executor, const Router& router,
                                             const RouteWatch& watch, std::string proxyName,
                                             std::vector<std::string> urls, int64_t timeoutMs);

}  // namespace ovplat::core
