#pragma once

// The app's one picture of the route traffic takes, with which outbound probes stamp their
// results and decide to probe again: the core's epoch and route version, a host-side epoch,
// whether traffic is proxied, and counters of resumes and picks. The tracker holds the core's
// route watch while at least one probe is attached and the app is visible, started and
// connected; a failed watch is retried after 1, 2, 5, 10 and then every 30 seconds.

#include <QString>
#include <chrono>
#include <memory>

#include <QCoro/QCoroTask>

#include "app/common/clock.h"
#include "app/common/record.h"
#include "app/core/rpc_records.h"
#include "app/providers/state/container.h"

namespace ov {

struct RouteState {
  qint64 coreEpoch = 0;
  qint64 routeVersion = 0;
  qint64 hostEpoch = 0;
  bool proxied = false;
  bool synced = false;  // a snapshot was applied since the sync was last dropped
  bool live = false;    // the route watch is believed active
  qint64 resumes = 0;
  qint64 picks = 0;
  OV_RECORD(RouteState, field("coreEpoch", &RouteState::coreEpoch, kNoJson),
            field("routeVersion", &RouteState::routeVersion, kNoJson),
            field("hostEpoch", &RouteState::hostEpoch, kNoJson), field("proxied", &RouteState::proxied, kNoJson),
            field("synced", &RouteState::synced, kNoJson), field("live", &RouteState::live, kNoJson),
            field("resumes", &RouteState::resumes, kNoJson), field("picks", &RouteState::picks, kNoJson))
};

class RouteTracker final : public AutoDisposeNotifierMixin<RouteState> {
 public:
  RouteState build(Ref& ref) override;

  void attach();
  void detach();
  void applySnapshot(const RouteSnapshot& snapshot);
  void markPicked();
  void markResumed();
  void bumpHostEpoch();
  // Asks the core for the route watch; also for probes that saw a newer epoch or version.
  void subscribe();

  // The delay before retry number `attempt` (0-based).
  static std::chrono::milliseconds retryDelay(int attempt);

 private:
  struct Shared;
  bool ready();
  QCoro::Task<void> subscribeTask();
  void retryLater();
  void cancelRetry();
  void unsubscribe();
  void dropSync();
  bool hostProxied();

  std::shared_ptr<Shared> _s;
  int _attached = 0;
  quint64 _generation = 0;
  bool _inFlight = false;
  bool _again = false;
  TimerHandle _retry;
  int _attempt = 0;
  bool _safeMode = false;
};
extern const NotifierProvider<RouteTracker> routeTrackerProvider;  // keep-alive

}  // namespace ov
