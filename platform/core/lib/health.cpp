/*
 * Runs one coroutine per checked group that measures its members, hands the delays to the router
 * and sleeps until the next round. Each restart() makes a new shared flag, and stop() clears it,
 * which is how coroutines of an earlier configuration learn that they are to end.
 */
#include "platform/core/lib/health.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>

#include "platform/core/lib/delay_test.h"

namespace ovplat::core {

namespace asio = boost::asio;

HealthChecker::HealthChecker(asio::any_io_executor executor, Router& router) : _executor(std::move(executor)), _router(router) {}

HealthChecker::~HealthChecker() { stop(); }

void HealthChecker::stop() {
  // The coroutines hold the flag themselves, so they can still read it once the checker is gone.
  if (_alive) *_alive = false;
  for (auto& t : _timers) t->cancel();
  _timers.clear();
}

void HealthChecker::restart(const std::string& defaultUrl, int64_t defaultTimeoutMs) {
  stop();
  _alive = std::make_shared<bool>(true);
  for (const auto& g : _router.config().groups) {
    if (g.type != "url-test" && g.type != "fallback" && g.type != "load-balance") continue;
    const std::string url = g.url.empty() ? defaultUrl : g.url;
    if (url.empty()) continue;
    const int64_t timeout = g.timeout > 0 ? g.timeout : defaultTimeoutMs;
    auto timer = std::make_shared<asio::steady_timer>(_executor);
    _timers.push_back(timer);
    asio::co_spawn(
        _executor,
        [this, alive = _alive, timer, name = g.name, url, timeout, interval = g.interval]() -> asio::awaitable<void> {
          while (*alive) {
            co_await check(name, url, timeout);
            // An interval of 0 or less means a single check at load.
            if (!*alive || interval <= 0) co_return;
            timer->expires_after(std::chrono::seconds(interval));
            boost::system::error_code ec;
            // Expiry and cancellation both resume here without throwing; the loop condition tells
            // them apart.
            co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
          }
        },
        asio::detached);
  }
}

asio::awaitable<void> HealthChecker::check(std::string group, std::string url, int64_t timeoutMs) {
  const GroupDef* g = _router.config().group(group);
  if (!g) co_return;
  // Copied, because the router's configuration may be replaced while the tests wait.
  const std::vector<std::string> members = g->proxies;
  struct Pending {
    size_t left;
    asio::steady_timer done;
  };
  // This timer never expires by itself; the last member to finish cancels it as a signal.
  auto pending = std::make_shared<Pending>(Pending{members.size(), asio::steady_timer(_executor, asio::steady_timer::time_point::max())});
  // Still null before the first restart(); results are then recorded as well.
  auto alive = _alive;
  for (const auto& member : members) {
    asio::co_spawn(
        _executor,
        [this, alive, pending, member, url, timeoutMs]() -> asio::awaitable<void> {
          const std::optional<int64_t> delay = co_await measureDelayThrough(_executor, _router, member, url, timeoutMs);
          // A configuration loaded meanwhile has its own checks; this outcome still belongs to
          // the member's name, so it is kept unless the checker was stopped.
          if (!alive || *alive) _router.recordDelay(member, delay, url);
          if (--pending->left == 0) pending->done.cancel();
        },
        asio::detached);
  }
  // Skips the wait for an empty group, where nobody would cancel the timer.
  if (pending->left > 0) {
    boost::system::error_code ec;
    co_await pending->done.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
}

}  // namespace ovplat::core
