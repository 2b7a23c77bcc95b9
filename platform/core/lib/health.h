#pragma once

// Health checks of the url-test, fallback and load-balance groups: every member's delay
// tested through it on the group's test URL when a configuration is loaded, then every
// interval, on the core's event-loop timers. The outcomes go to the router, which chooses.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/lib/router.h"

namespace ovplat::core {

class HealthChecker {
public:
  HealthChecker(boost::asio::any_io_executor executor, Router& router);
  ~HealthChecker();

  // Ends the checks of the previous configuration and starts those of the router's current
  // one. `defaultUrl` and `defaultTimeoutMs` stand in where a group names none.
  void restart(const std::string& defaultUrl, int64_t defaultTimeoutMs);
  void stop();
  // Tests every member of `group` at once; ends when each has answered or timed out.
  boost::asio::awaitable<void> check(std::string group, std::string url, int64_t timeoutMs);

private:
  boost::asio::any_io_executor _executor;
  Router& _router;
  std::shared_ptr<bool> _alive;
  std::vector<std::shared_ptr<boost::asio::steady_timer>> _timers;
};

}  // namespace ovplat::core
