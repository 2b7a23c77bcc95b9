#pragma once

// The delay test: the time from starting to dial through a proxy to the first byte of the
// test URL's answer.

#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/any_io_executor.hpp>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/lib/config.h"
#include "platform/core/lib/router.h"

namespace ovplat::core {

// Milliseconds until the answer of a HEAD request for `url` ("http://host[:port]/path") began,
// through `proxy` (null: DIRECT); none when it failed, was refused or took over `timeoutMs`.
boost::asio::awaitable<std::optional<int64_t>> measureDelay(boost::asio::any_io_executor executor,
                                                            std::optional<ProxyDef> proxy, std::string url,
                                                            int64_t timeoutMs, bool unified = false);

// The same through a chain of proxies, the first hop first (none: DIRECT); the reason of a
// failure in `error` when given. With `expected` (kept alive by the caller until the test ends),
// an answer whose status it does not hold fails. With `unified` ("unified-delay") a first
// request opens the connection and only a second on it is timed, so that the figure leaves out
// the handshakes of the way there.
boost::asio::awaitable<std::optional<int64_t>> measureDelayChain(boost::asio::any_io_executor executor, std::vector<ProxyDef> hops,
                                                                 std::string url, int64_t timeoutMs, std::string* error,
                                                                 const StatusSet* expected = nullptr, bool unified = false);

// The same through wherever the proxy or group `name` leads now, with the configuration's
// "unified-delay"; none when that is a refusal.
boost::asio::awaitable<std::optional<int64_t>> measureDelayThrough(boost::asio::any_io_executor executor, const Router& router,
                                                                   std::string name, std::string url, int64_t timeoutMs,
                                                                   std::string* error = nullptr,
                                                                   const StatusSet* expected = nullptr);

}  // namespace ovplat::core
