#include "platform/core/lib/control/health.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>

#include "platform/core/lib/control/delay_test.h"

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

// Waits until `timer` is cancelled (or expires).
asio::awaitable<void> waitOn(asio::steady_timer& timer) {
  boost::system::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

}  // namespace

// One member's test on one URL, shared by every group that asks while it runs.
struct HealthChecker::Probe {
  explicit Probe(const asio::any_io_executor& executor) : done(executor, asio::steady_timer::time_point::max()) {}
  asio::steady_timer done;
  std::optional<int64_t> result;
};

// At most `max` inside at once; the others wait in order of arrival.
struct HealthGate {
  explicit HealthGate(size_t limit) : max(limit) {}
  size_t max;
  size_t inside = 0;
  std::deque<std::shared_ptr<asio::steady_timer>> waiting;  // the oldest first
};

namespace {

// Returns once inside, or once the gate is shut (its queue emptied by stop()).
asio::awaitable<void> enter(HealthGate& gate, asio::any_io_executor executor) {
  if (gate.inside < gate.max) {
    ++gate.inside;
    co_return;
  }
  auto turn = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
  gate.waiting.push_back(turn);
  co_await waitOn(*turn);  // a place handed over, or the round stopped
}

void leave(HealthGate& gate) {
  if (!gate.waiting.empty()) {
    gate.waiting.front()->cancel();  // the place passes on
    gate.waiting.pop_front();
  } else if (gate.inside > 0) {
    --gate.inside;
  }
}

void shut(HealthGate& gate) {
  for (auto& t : gate.waiting) t->cancel();
  gate.waiting.clear();
}

}  // namespace

// The checks of one configuration: ended by stop(), which wakes every queued test.
struct HealthChecker::Round {
  bool alive = true;
  HealthGate dials{kMaxDials};     // tests under way
  HealthGate groups{kMaxGroups};   // groups being checked: bounds the tests waiting for a place
  std::unordered_map<std::string, std::shared_ptr<Probe>> probes;  // by member, URL and statuses
  std::vector<std::shared_ptr<asio::steady_timer>> timers;
  std::unordered_map<std::string, size_t> places;  // lazy groups: their place among the checked
  size_t checkedCount = 0;
};

HealthChecker::HealthChecker(asio::any_io_executor executor, Router& router) : _executor(std::move(executor)), _router(router) {
  _router.onFirstUse([this](const std::string& name) {
    if (!_round) return;
    const auto it = _round->places.find(name);
    if (it == _round->places.end()) return;
    const size_t place = it->second;
    _round->places.erase(it);
    if (const GroupDef* g = _router.config().group(name)) startChecks(*g, place, _round->checkedCount);
  });
}

HealthChecker::~HealthChecker() {
  stop();
  _router.onFirstUse(nullptr);
}

void HealthChecker::stop() {
  if (!_round) return;
  _round->alive = false;
  for (auto& t : _round->timers) t->cancel();
  shut(_round->dials);
  shut(_round->groups);
  _round.reset();
}

size_t HealthChecker::queued() const { return _round ? _round->dials.waiting.size() : 0; }

void HealthChecker::restart(const std::string& defaultUrl, int64_t defaultTimeoutMs) {
  stop();
  _round = std::make_shared<Round>();
  _defaultUrl = defaultUrl;
  _defaultTimeoutMs = defaultTimeoutMs;
  std::vector<const GroupDef*> checked;
  for (const auto& g : _router.config().groups) {
    if (g.type != "url-test" && g.type != "fallback" && g.type != "load-balance") continue;
    if ((g.url.empty() ? defaultUrl : g.url).empty()) continue;
    checked.push_back(&g);
  }
  _round->checkedCount = checked.size();
  for (size_t i = 0; i < checked.size(); ++i) {
    if (checked[i]->options.lazy) _round->places.emplace(checked[i]->name, i);
    else startChecks(*checked[i], i, checked.size());
  }
}

void HealthChecker::startChecks(const GroupDef& g, size_t place, size_t count) {
  const std::string url = g.url.empty() ? _defaultUrl : g.url;
  const int64_t timeout = g.timeout > 0 ? g.timeout : _defaultTimeoutMs;
  auto timer = std::make_shared<asio::steady_timer>(_executor);
  _round->timers.push_back(timer);
  // The rounds after the first start at the group's own point of the interval, so that groups
  // loaded together do not all test at once again.
  const auto interval = std::chrono::milliseconds(g.interval * 1000);
  const auto offset = count > 0 ? interval * int64_t(place) / int64_t(count) : interval * 0;
  asio::co_spawn(
      _executor,
      [this, round = _round, timer, name = g.name, url, timeout, interval, offset]() -> asio::awaitable<void> {
        auto next = std::chrono::steady_clock::now() + offset;
        while (round->alive) {
          co_await check(name, url, timeout);
          if (!round->alive || interval.count() <= 0) co_return;
          next += interval;
          const auto now = std::chrono::steady_clock::now();
          if (next < now) next = now;  // a round that ran long is not made up for
          timer->expires_at(next);
          co_await waitOn(*timer);
        }
      },
      asio::detached);
}

asio::awaitable<std::optional<int64_t>> HealthChecker::probe(std::shared_ptr<Round> round, std::string member, std::string url,
                                                             int64_t timeoutMs, const StatusSet* expected, std::string key) {
  if (const auto it = round->probes.find(key); it != round->probes.end()) {
    const auto shared = it->second;
    co_await waitOn(shared->done);
    co_return shared->result;
  }
  auto own = std::make_shared<Probe>(_executor);
  round->probes.emplace(key, own);
  co_await enter(round->dials, _executor);
  if (round->alive) {
    const DelayOutcome outcome = co_await measureDelayThrough(_executor, _router, member, url, timeoutMs, expected);
    own->result = outcome.delay;
    // A configuration loaded meanwhile has its own checks: this outcome is not recorded.
    if (round->alive) _router.recordDelay(member, outcome.delay, url, outcome.timedOut, outcome.error);
  }
  leave(round->dials);
  round->probes.erase(key);
  own->done.cancel();
  co_return own->result;
}

asio::awaitable<void> HealthChecker::check(std::string group, std::string url, int64_t timeoutMs) {
  if (!_round) co_return;
  const auto round = _round;
  co_await enter(round->groups, _executor);
  const GroupDef* g = round->alive ? _router.config().group(group) : nullptr;
  if (!g) {
    leave(round->groups);
    co_return;
  }
  const std::vector<std::string> members = g->proxies;
  // Held by every member's test until it ends (passed on as a pointer).
  std::shared_ptr<const StatusSet> expected;
  if (!g->options.expectedStatus.ranges.empty()) expected = std::make_shared<const StatusSet>(g->options.expectedStatus);
  const std::string suffix = '\0' + url + '\0' + std::to_string(timeoutMs) + '\0' + g->options.expectedStatusText;
  struct Pending {
    size_t left;
    asio::steady_timer done;
  };
  auto pending = std::make_shared<Pending>(Pending{members.size(), asio::steady_timer(_executor, asio::steady_timer::time_point::max())});
  for (const auto& member : members) {
    asio::co_spawn(
        _executor,
        [this, round, pending, member, url, timeoutMs, expected, key = member + suffix]() -> asio::awaitable<void> {
          co_await probe(round, member, url, timeoutMs, expected.get(), key);
          if (--pending->left == 0) pending->done.cancel();
        },
        asio::detached);
  }
  if (pending->left > 0) co_await waitOn(pending->done);
  leave(round->groups);
}

}  // namespace ovplat::core
