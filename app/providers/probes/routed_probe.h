#pragma once

// The engine of the notifiers that measure something along the core's route, one measurement
// per key (the outbound address of a path, the reachability of a service). Every result carries
// the route that produced it (`RouteStamp`) and is shown only while that route holds.
//
// When: a key is probed when a view starts watching it, on `refresh`, after a change of route,
// when the window shows again and on retries. Marks made during one turn of the event loop
// launch together; a key waits 5 s between probes (cool-down) unless refreshed, superseded or a
// proxy was picked meanwhile. Probes and route checks start only while the window is visible
// and the route watch is live; marks wait until then.
//
// Failures: a failed answer that neither timed out nor repeats the last failure on the same
// route is confirmed by one more probe after 1 s before it is shown; shown failures count a
// step (1, 2, 3 at most) and, where the instance rechecks failures, are probed again after 60,
// 120 and then every 300 s while the window is visible.
//
// Route changes: a new core epoch, host epoch or proxied flag invalidates the results that no
// longer match (probed again after a 300 ms settle); a new route version alone sends one route
// check to the core for every affected result instead of probing them all, and only results
// whose routes no longer hold are probed again. An answer that disagrees with the route twice
// in the same route state is shown as a failure, so a route that never settles ends the probing.
//
// An instance supplies `probe` (one measurement; it may answer for other keys too), `usable`
// (whether a value settles as a result rather than a failure) and `rechecksFailures`. UI loop
// only; all timers on the app clock.

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

#include "app/common/clock.h"
#include "app/common/ordered_map.h"
#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "app/core/core_method.h"
#include "app/core/rpc_records.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/route_tracker.h"
#include "app/providers/state/container.h"

namespace ov {

enum class ProbePhase { empty, probing, fresh, failed };

// The route a result was measured on.
struct RouteStamp {
  qint64 coreEpoch = 0;
  qint64 routeVersion = 0;
  qint64 hostEpoch = 0;
  bool proxied = false;
  QList<RouteHit> hits;  // host, proxy and exit of each connection the probe made

  friend bool operator==(const RouteStamp&, const RouteStamp&) = default;
  bool matches(const RouteState& route) const {
    return coreEpoch == route.coreEpoch && hostEpoch == route.hostEpoch && proxied == route.proxied;
  }
  bool matchesFully(const RouteState& route) const { return matches(route) && routeVersion == route.routeVersion; }
};

template <class V>
struct ProbeEntry {
  ProbePhase phase = ProbePhase::empty;
  std::optional<V> value;
  std::optional<RouteStamp> stamp;
  friend bool operator==(const ProbeEntry&, const ProbeEntry&) = default;
};

template <class K, class V>
struct RoutedProbeState {
  OrderedMap<K, ProbeEntry<V>> entries;

  ProbeEntry<V> entryOf(const K& key) const { return entries.value(key); }
  bool isLoading(const K& key) const { return entryOf(key).phase == ProbePhase::probing; }
  friend bool operator==(const RoutedProbeState&, const RoutedProbeState&) = default;
};

// What one probe reports for one key; the epochs are the core's when it answered.
template <class V>
struct ProbeAnswer {
  std::optional<V> value;
  std::optional<qint64> coreEpoch;
  std::optional<qint64> routeVersion;
  QList<RouteHit> hits;
  bool timedOut = false;
  friend bool operator==(const ProbeAnswer&, const ProbeAnswer&) = default;
};

// True when every later hit names a host the earlier hits do not, or the same exit for it.
bool sameExits(const QList<RouteHit>& earlier, const QList<RouteHit>& later);

template <class K, class V>
class RoutedProbe : public AutoDisposeNotifierMixin<RoutedProbeState<K, V>> {
 public:
  using State = RoutedProbeState<K, V>;
  using Entry = ProbeEntry<V>;
  using Answer = ProbeAnswer<V>;
  using Answers = OrderedMap<K, Answer>;

  static constexpr std::chrono::milliseconds kCoolDown{5000};
  static constexpr std::chrono::milliseconds kConfirmDelay{1000};
  static constexpr std::chrono::milliseconds kShortSettle{300};
  static constexpr std::chrono::milliseconds kLongSettle{1500};
  // The recheck delay after a failure shown for the step-th time in a row (1 to 3).
  static std::chrono::milliseconds recheckDelay(int step) {
    return std::chrono::seconds(step <= 1 ? 60 : step == 2 ? 120 : 300);
  }

  ~RoutedProbe() override {
    *_alive = false;
    cancelTimers();
  }

  // One more (or one fewer) view shows the key.
  void watch(const K& key);
  void unwatch(const K& key);
  // Probes the keys now, keeping their shown values.
  void refresh(const QList<K>& keys) {
    for (const K& key : keys) mark(key, true, true);
  }
  // Whether the core would still route each list of hits the same way.
  QCoro::Task<RouteCheck> checkRoutes(QList<QList<RouteHit>> routes) {
    const auto core = this->ref().read(coreHandlerProvider);
    const CheckRoutesParams params{std::move(routes)};
    auto checking = core->checkRoutes(params);
    RouteCheck check = co_await std::move(checking);
    co_return check;
  }
  // One measurement of the key on the route; it may answer for other keys too. May fail.
  virtual QCoro::Task<Answers> probe(K key, RouteState route) = 0;

 protected:
  // The notifier's build step.
  State buildProbe(Ref& ref);
  // Whether a value settles as a usable result; otherwise it counts as a failure.
  virtual bool usable(const V&) const { return true; }
  virtual bool rechecksFailures() const = 0;

 private:
  enum class Retry { confirm, recheck };
  struct Mark {
    bool forced = false;
    bool keepValue = false;
    std::optional<Retry> retry;
    bool settle = false;
    bool supersede = false;
  };
  struct Unsettled {
    Entry entry;
    bool timedOut = false;
  };
  struct Failure {
    RouteStamp stamp;
    int step = 0;
  };
  using Entries = OrderedMap<K, Entry>;

  bool live() const { return *_alive && this->mounted(); }
  bool watched(const K& key) const { return _watchers.contains(key); }
  bool visible() { return this->ref().read(appVisibleProvider); }
  RouteTracker& tracker() { return this->ref().notifier(routeTrackerProvider); }
  void publish(const Entries& entries) {
    if (live() && !(entries == this->state().entries)) this->setState(State{entries});
  }
  // An unusable value settles as a failure but is kept, so a view can tell how it failed
  // (a service check that timed out reads "Timeout", not a bare failure).
  Entry settledEntry(const std::optional<V>& value, const RouteStamp& stamp) const {
    const bool ok = value && usable(*value);
    return Entry{ok ? ProbePhase::fresh : ProbePhase::failed, value, stamp};
  }
  RouteStamp stampOf(const Answer& answer, const RouteState& route) const {
    return RouteStamp{answer.coreEpoch.value_or(route.coreEpoch), answer.routeVersion.value_or(route.routeVersion),
                      route.hostEpoch, route.proxied, answer.hits};
  }
  static void cancelOf(OrderedMap<K, TimerHandle>& timers, const K& key) {
    if (const TimerHandle* t = timers.find(key)) {
      TimerHandle handle = *t;
      handle.cancel();
      timers.remove(key);
    }
  }
  void cancelTimers() {
    _settleTimer.cancel();
    for (const auto& [key, t] : _coolTimers) TimerHandle(t).cancel();
    for (const auto& [key, t] : _retryTimers) TimerHandle(t).cancel();
    _coolTimers = {};
    _retryTimers = {};
  }

  void mark(const K& key, bool forced, bool keepValue);
  void schedule();
  void launch();
  void cool(const K& key);
  QCoro::Task<void> run(K key, RouteState route, quint64 generation);
  void show(const K& key, const Entry& entry, Entries& entries, bool timedOut = false);
  void armRetry(const K& key, int step);
  void retry(const K& key, Retry kind);
  void forgetFailures(const K& key) {
    _failures.remove(key);
    cancelOf(_retryTimers, key);
  }
  void reprobe(const K& key, Entries& entries);
  void invalidate(const K& key, Entries& entries);
  void settleWithin(std::chrono::milliseconds delay);
  void settled();
  QCoro::Task<void> verify();
  void startVerify() { [[maybe_unused]] auto task = verify(); }
  void onRoute(const std::optional<RouteState>& previous, const RouteState& next);
  void onVisible(bool shown);
  void forget(const K& key);

  OrderedMap<K, int> _watchers;
  OrderedMap<K, Mark> _marks;
  OrderedMap<K, quint64> _inFlight;
  quint64 _generation = 0;
  OrderedMap<K, RouteState> _mismatches;
  OrderedSet<K> _toVerify;
  OrderedMap<K, Unsettled> _unsettled;
  OrderedMap<K, TimerHandle> _coolTimers;
  OrderedMap<K, Failure> _failures;
  OrderedMap<K, TimerHandle> _retryTimers;
  OrderedMap<K, qint64> _launchPicks;
  bool _launchQueued = false;
  bool _verifying = false;
  bool _verifyAgain = false;
  TimerHandle _settleTimer;
  std::chrono::milliseconds _settleDelay{0};
  RouteState _route;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace ov

#include "app/providers/probes/routed_probe_impl.h"
