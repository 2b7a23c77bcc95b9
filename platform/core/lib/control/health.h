#pragma once

// Health checks of the url-test, fallback and load-balance groups: every member's delay
// tested through it on the group's test URL when a configuration is loaded (a "lazy" group when
// it first carries a connection), then every interval, on the core's event-loop timers.
// Thousands of groups stay cheap: the later rounds are spread over the interval, at most
// kMaxDials tests run at once (the rest queue, as do groups past kMaxGroups), and a member already being tested on the same
// URL is not dialled again: every group waiting on it takes that one outcome. The outcomes go
// to the router, which chooses.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/lib/route/router.h"

namespace ovplat::core {

class HealthChecker {
public:
  static constexpr size_t kMaxDials = 64;
  static constexpr size_t kMaxGroups = 256;  // groups checked at once; the others wait their turn

  HealthChecker(boost::asio::any_io_executor executor, Router& router);
  ~HealthChecker();

  // Ends the checks of the previous configuration and starts those of the router's current
  // one. `defaultUrl` and `defaultTimeoutMs` stand in where a group names none.
  void restart(const std::string& defaultUrl, int64_t defaultTimeoutMs);
  void stop();
  // Tests every member of `group`; ends when each has answered or timed out.
  boost::asio::awaitable<void> check(std::string group, std::string url, int64_t timeoutMs);
  // Tests that wait for a place (for tests of the checker).
  size_t queued() const;

private:
  struct Probe;
  struct Round;
  void startChecks(const GroupDef& group, size_t place, size_t count);
  boost::asio::awaitable<std::optional<int64_t>> probe(std::shared_ptr<Round> round, std::string member, std::string url,
                                                       int64_t timeoutMs, const StatusSet* expected, std::string key);

  boost::asio::any_io_executor _executor;
  Router& _router;
  std::shared_ptr<Round> _round;  // the current configuration's checks
  std::string _defaultUrl;
  int64_t _defaultTimeoutMs = 5000;
};

}  // namespace ovplat::core
