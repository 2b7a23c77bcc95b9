#pragma once

// The running program's start-up composition: the settings (migrated), the state container
// seeded with them, the database (opened and upgraded on its first statement) with its table
// copies bound into the container, the setup, profiles and system environments over the real
// parts, and, after the first frame, the core started through the core action, the tray shown
// and the running state restored (the current profile applied). The way out is the system
// action's exit: settings saved, tray removed, system proxy cleared, window closed, then the
// core and the database closed; the process ends with 1 when a step failed. Once the start
// has settled, the memory it freed is given back to the system (heap_trim.h).
//
// Failures are logged as "Startup failed: ", shown as a banner and kept in `failure()`, which the
// first page shows when the shell could not start;
// the program keeps running without what failed.

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

#include "app/manager/heap_trim.h"
#include "app/manager/network_change_reporter.h"
#include "app/orvane_api/records.h"
#include "app/providers/state/container.h"

namespace ov {

class ClashProviders;
class CustomProxies;
class Profiles;
class Request;
class RunFeedback;

class Bootstrap final {
 public:
  // `feedback` is what the user is shown of failures (banners, alerts and the failures sheet).
  explicit Bootstrap(std::shared_ptr<RunFeedback> feedback);
  ~Bootstrap();
  Bootstrap(const Bootstrap&) = delete;
  Bootstrap& operator=(const Bootstrap&) = delete;

  // What the view layer adds to the app's state container (the pages of the navigation); set
  // before `initData`.
  QList<StateOverride> viewOverrides;

  // Settings, container, database and copies. False (with `failure()`) when start-up failed.
  QCoro::Task<bool> initData();
  // After the first frame: starts the core, then restores the running state; then the heap is
  // trimmed once. Never throws.
  QCoro::Task<void> attach();
  // The ordered exit, once; every later call joins it. Fails when a step failed.
  QCoro::Task<void> shutdown();

  // Blocks on a nested loop until `shutdown` ended or the limit passed; for a teardown that
  // cannot wait (the window closed for good).
  void shutdownNow(int limitMs);

  // The frame's handler of network changes: logged, the local address read again, and with the
  // VPN state as it was, the host epoch advanced and the core told (debounced, 200 ms).
  void onConnectivityChanged(const NetworkState& state);

  // Logs "Startup failed: " with `what` and the error, keeps it and shows it.
  void fail(const QString& what, std::exception_ptr error);
  const std::optional<QString>& failure() const { return _failure; }
  Profiles* profiles() const { return _profiles.get(); }
  // The silent start the user asked for in the settings.
  bool silentLaunch() const { return _silentLaunch; }
  // The heap trims after the start (0 until the start has settled, then 1).
  int heapTrims() const { return _heapTrim.trims(); }

 private:
  std::shared_ptr<RunFeedback> _feedback;
  std::unique_ptr<Profiles> _profiles;
  std::unique_ptr<ClashProviders> _clashProviders;
  std::unique_ptr<CustomProxies> _customProxies;
  std::unique_ptr<Request> _request;
  std::vector<ProviderSubscription> _bindings;
  std::optional<QString> _failure;
  bool _silentLaunch = false;
  void bumpHostEpoch();
  void scheduleNetworkReport();
  NetworkChangeReporter _networkChanges{[this] { bumpHostEpoch(); }, [this] { scheduleNetworkReport(); }};
  bool _containerReady = false;
  std::optional<SharedFuture<void>> _shutdown;
  HeapTrim _heapTrim;
};

}  // namespace ov
