#pragma once

// The delay test: the time from starting to dial through a proxy to the first byte of the
// test URL's answer.

#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/any_io_executor.hpp>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/route/router.h"

namespace ovplat::core {

// One test's outcome: the milliseconds until the answer began, or none; with none, whether the
// test's time-out ended it, and why it failed when that is known.
struct DelayOutcome {
  std::optional<int64_t> delay;
  bool timedOut = false;
  std::string error;
};

// How "proxy.testDelay" and the "delay" event tell an outcome: the milliseconds, else one of
// these, which the program shows as "Timeout" and "Failed".
inline constexpr int64_t kDelayTimedOut = -1;
inline constexpr int64_t kDelayFailed = -2;
int64_t toldDelay(std::optional<int64_t> delay, bool timedOut);

// The time until the answer of a HEAD request for `url` ("http://host[:port]/path") began,
// through `proxy` (null: DIRECT); none when it failed, was refused or took over `timeoutMs`.
boost::asio::awaitable<DelayOutcome> measureDelay(boost::asio::any_io_executor executor, std::optional<ProxyDef> proxy,
                                                  std::string url, int64_t timeoutMs, bool unified = false);

// The same through a chain of proxies, the first hop first (none: DIRECT). With `expected`
// (kept alive by the caller until the test ends), an answer whose status it does not hold fails.
// With `unified` ("unified-delay") a first request opens the connection and only a second on it
// is timed, so that the figure leaves out the handshakes of the way there.
boost::asio::awaitable<DelayOutcome> measureDelayChain(boost::asio::any_io_executor executor, std::vector<ProxyDef> hops,
                                                       std::string url, int64_t timeoutMs, const StatusSet* expected = nullptr,
                                                       bool unified = false);

// The same through wherever the proxy or group `name` leads now, with the configuration's
// "unified-delay"; none when that is a refusal.
boost::asio::awaitable<DelayOutcome> measureDelayThrough(boost::asio::any_io_executor executor, const Router& router,
                                                         std::string name, std::string url, int64_t timeoutMs,
                                                         const StatusSet* expected = nullptr);

}  // namespace ovplat::core
