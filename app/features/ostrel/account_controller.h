#pragma once

// The one object the app uses for the maker's account: restores the stored session at start-up,
// signs in and out, refreshes the subscription list every 60 s while signed in, imports a
// subscription's configuration as a managed profile and drops managed profiles whose
// subscription went. Its operations run one at a time on a serial queue; `login`, `logout`,
// `initialize` and `dispose` raise a generation so that older queued work gives up
// ("operation_cancelled") instead of writing stale state. Listeners hear after every queued
// operation.

#include <QList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/common/clock.h"
#include "app/common/future.h"
#include "app/common/ordered_map.h"
#include "app/features/ostrel/api.h"
#include "app/features/ostrel/vault.h"

namespace ov {

// What the controller asks of the app's profiles; only the controller calls it, from its queue.
class OstrelManagedProfiles {
 public:
  virtual ~OstrelManagedProfiles() = default;
  // Creates or updates the subscription's profile (core-validated); answers its id.
  virtual QCoro::Task<qint64> save(std::optional<qint64> presentId, OstrelSubscription subscription, Json config) = 0;
  // Stops the proxy first when the current profile is among them, then deletes them in order.
  virtual QCoro::Task<void> remove(QList<qint64> ids) = 0;
  // Stops the proxy, then removes them.
  virtual QCoro::Task<void> purge(QList<qint64> ids) = 0;
  virtual void activate(qint64 id) = 0;
  virtual bool contains(qint64 id) const = 0;
  // Listed, and its file exists and is not empty.
  virtual bool canReuse(qint64 id) const = 0;
  // Switches the proxy off; "network_stop_failed" when it stays on.
  virtual QCoro::Task<void> stop() = 0;
};

inline constexpr std::chrono::milliseconds kOstrelRefreshInterval{60000};
// An import needs a session the service confirmed within this long.
inline constexpr qint64 kOstrelVerifiedForMillis = 86400LL * 1000;
// Configurations fetched less than this long ago are reused.
inline constexpr qint64 kOstrelConfigFreshMillis = 300LL * 1000;
inline constexpr int kOstrelMaxManagedProfiles = 1000;

class OstrelAccountController final : public std::enable_shared_from_this<OstrelAccountController> {
 public:
  OstrelAccountController(std::shared_ptr<OstrelApi> api, SecureOstrelVault vault,
                          std::shared_ptr<OstrelManagedProfiles> profiles);
  ~OstrelAccountController();
  OstrelAccountController(const OstrelAccountController&) = delete;
  OstrelAccountController& operator=(const OstrelAccountController&) = delete;

  QCoro::Task<void> initialize();
  QCoro::Task<void> login(QString email, QString password);
  QCoro::Task<void> logout();
  QCoro::Task<void> refresh();
  QCoro::Task<void> importSubscription(OstrelSubscription subscription);
  void dispose();

  OstrelApi& api() const { return *_api; }
  bool isSignedIn() const { return _api->isSignedIn(); }
  // Signed in, and the service confirmed the session less than 24 h ago (not in the future).
  bool canConnect() const;
  const QList<OstrelSubscription>& subscriptions() const { return _subscriptions; }
  // Subscription id to profile id.
  const OrderedMap<qint64, qint64>& managedProfileIds() const { return _managed; }
  bool offline() const { return _offline; }
  bool busy() const { return _busy; }
  bool refreshTimerRunning() const { return _timer.isActive(); }
  std::optional<qint64> verifiedAtMillis() const { return _verifiedAt; }

  // Called after each queued operation; the returned id removes it.
  int addListener(std::function<void()> listener);
  void removeListener(int id);

 private:
  QCoro::Task<void> _serial(std::function<QCoro::Task<void>()> task);
  QCoro::Task<void> _runInitialize(Completer<void> completer);
  QCoro::Task<void> _initialize(int generation);
  QCoro::Task<void> _initializeSteps(int generation);
  QCoro::Task<void> _refreshLocked(int generation, bool fetchConfigs);
  QCoro::Task<void> _persist();
  QCoro::Task<void> _dropLocal();
  QCoro::Task<void> _removeProfileOf(qint64 subscriptionId);
  void _startTimer();
  void _onTick();
  SharedFuture<void> _beginStop();
  void _revokeRemote();
  bool _cancelled(int generation) const { return _disposed || generation != _generation; }
  void _checkCancelled(int generation) const;
  void _notify();
  Json _profilesJson() const;

  std::shared_ptr<OstrelApi> _api;
  SecureOstrelVault _vault;
  std::shared_ptr<OstrelManagedProfiles> _profiles;
  OrderedMap<qint64, qint64> _managed;
  QList<OstrelSubscription> _subscriptions;
  std::optional<qint64> _verifiedAt;  // ms since 1970 UTC
  std::optional<qint64> _configAt;    // ms since 1970 UTC
  bool _offline = false;
  int _generation = 0;
  bool _disposed = false;
  bool _busy = false;
  bool _initialized = false;
  std::optional<SharedFuture<void>> _initializing;
  SharedFuture<void> _tail;
  TimerHandle _timer;
  std::map<int, std::function<void()>> _listeners;
  int _nextListener = 0;
};

}  // namespace ov
