#include "app/providers/route_tracker.h"

#include <algorithm>
#include <array>

#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "app/core/core_method.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/core_options.h"

namespace ov {

// Outlives the tracker: deferred steps and calls in flight check `alive` first.
struct RouteTracker::Shared {
  bool alive = true;
};

std::chrono::milliseconds RouteTracker::retryDelay(int attempt) {
  using std::chrono::milliseconds;
  static constexpr std::array<milliseconds, 5> delays{milliseconds(1000), milliseconds(2000), milliseconds(5000),
                                                      milliseconds(10000), milliseconds(30000)};
  return delays[size_t(std::clamp(attempt, 0, 4))];
}

RouteState RouteTracker::build(Ref& ref) {
  _s = std::make_shared<Shared>();
  ref.onDispose([s = _s, this] {
    s->alive = false;
    _retry.cancel();
  });
  _safeMode = ref.read(safeModeProvider);
  auto syncProxied = [this](const auto&, const auto&) {
    appClock().post([this, s = _s] {
      if (!s->alive) return;
      const bool host = hostProxied();
      if (host != value().proxied) {
        RouteState next = value();
        next.proxied = host;
        setValue(next);
      }
    });
  };
  if (_safeMode) {
    ref.listen(isStartProvider, syncProxied);
    ref.listen(suspendProvider, syncProxied);
  }
  ref.listen(initProvider, [this](const auto&, bool) { subscribe(); });
  ref.listen(appVisibleProvider, [this](const auto&, bool visible) {
    if (visible)
      subscribe();
    else if (_attached > 0)
      unsubscribe();
  });
  ref.listen(coreStatusProvider, [this](const auto&, CoreStatus status) {
    if (status == CoreStatus::connected)
      subscribe();
    else
      dropSync();
  });
  RouteState initial;
  initial.proxied = _safeMode && ref.read(isStartProvider) && !ref.read(suspendProvider);
  return initial;
}

bool RouteTracker::hostProxied() { return ref().read(isStartProvider) && !ref().read(suspendProvider); }

bool RouteTracker::ready() {
  return _attached > 0 && ref().read(appVisibleProvider) && ref().read(initProvider) &&
         ref().read(coreStatusProvider) == CoreStatus::connected;
}

void RouteTracker::attach() {
  if (++_attached == 1) subscribe();
}

void RouteTracker::detach() {
  if (_attached == 0) return;
  if (--_attached == 0) unsubscribe();
}

void RouteTracker::subscribe() {
  // Runs on by itself; every failure inside is caught and logged.
  [[maybe_unused]] auto task = subscribeTask();
}

QCoro::Task<void> RouteTracker::subscribeTask() {
  _retry.cancel();
  if (!ready()) co_return;
  if (_inFlight) {
    _again = true;
    co_return;
  }
  _inFlight = true;
  _again = false;
  const quint64 generation = ++_generation;
  const std::shared_ptr<Shared> s = _s;
  const auto core = ref().read(coreHandlerProvider);
  std::optional<RouteSnapshot> snapshot;
  try {
    snapshot = co_await core->watchRoute(true);
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("watchRoute failed: ") + compactError(e),
                      coreFailureLogLevel(std::current_exception()));
  }
  if (!s->alive) co_return;
  _inFlight = false;
  if (generation == _generation) {
    if (snapshot) {
      _attempt = 0;
      applySnapshot(*snapshot);
    } else if (!_again) {
      retryLater();
    }
  }
  if (_again) subscribe();
}

void RouteTracker::retryLater() {
  const auto wait = retryDelay(_attempt);
  ++_attempt;
  _retry = appClock().startTimer(wait, [this, s = _s] {
    if (s->alive) subscribe();
  });
}

void RouteTracker::cancelRetry() {
  _retry.cancel();
  _attempt = 0;
}

void RouteTracker::applySnapshot(const RouteSnapshot& snapshot) {
  RouteState next = value();
  next.coreEpoch = snapshot.coreEpoch;
  next.routeVersion = snapshot.routeVersion;
  if (!_safeMode) next.proxied = snapshot.running;
  if (!next.synced) ++next.hostEpoch;
  next.synced = true;
  next.live = true;
  setValue(next);
}

void RouteTracker::unsubscribe() {
  cancelRetry();
  const quint64 generation = ++_generation;
  appClock().post([this, s = _s, generation] {
    if (!s->alive || generation != _generation || !value().live) return;
    RouteState next = value();
    next.live = false;
    setValue(next);
  });
  if (ref().read(coreStatusProvider) != CoreStatus::connected) return;
  auto release = [](std::shared_ptr<CoreHandlerInterface> core) -> QCoro::Task<void> {
    try {
      co_await core->watchRoute(false);
    } catch (const std::exception& e) {
      commonPrint().log(QStringLiteral("watchRoute release failed: ") + compactError(e),
                        coreFailureLogLevel(std::current_exception()));
    }
  };
  [[maybe_unused]] auto task = release(ref().read(coreHandlerProvider));
}

void RouteTracker::dropSync() {
  _retry.cancel();
  ++_generation;
  if (value().synced || value().live) {
    RouteState next = value();
    next.synced = false;
    next.live = false;
    setValue(next);
  }
}

void RouteTracker::markPicked() {
  RouteState next = value();
  ++next.picks;
  setValue(next);
}

void RouteTracker::markResumed() {
  RouteState next = value();
  ++next.resumes;
  setValue(next);
}

void RouteTracker::bumpHostEpoch() {
  RouteState next = value();
  ++next.hostEpoch;
  setValue(next);
}

const NotifierProvider<RouteTracker> routeTrackerProvider("routeTrackerProvider", Lifetime::keepAlive);

}  // namespace ov
