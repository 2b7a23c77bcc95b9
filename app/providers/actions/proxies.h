#pragma once

// The proxies action: everything the user does with the core's proxy groups goes through it.
// It reloads the group list from the core, records selections at once and tells the core after
// a quiet time (a failure puts the earlier selection back), keeps the current profile's group
// tab and unfolded groups, copies a core proxy into the local proxies, refreshes or side-loads
// the core's external providers, and runs the delay tests (delay_tests.cpp).
//
// Delay tests: at most 32 core calls at once; a proxy reached twice under one test URL is
// tested once; results and queued/running markers reach the shared state in batches, at most
// one of each per 300 ms while results arrive and one at the end of each run.

#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "app/common/clock.h"
#include "app/common/function.h"
#include "app/common/ordered_map.h"
#include "app/models/external_provider.h"
#include "app/core/rpc_records.h"
#include "app/models/common/group.h"
#include "app/models/profile.h"
#include "app/providers/actions/action.h"
#include "app/providers/actions/task_pool.h"

namespace ov {

// One delay-test request: proxies with the test URL of the group they came from.
struct DelayTestRequest {
  QList<Proxy> proxies;
  std::optional<QString> testUrl;
};

// One proxy to test: the name the core tests, the effective test URL (possibly empty) and the
// key of `delayTestKey`.
struct DelayTestTarget {
  QString proxyName;
  QString testUrl;
  QString key;
  friend bool operator==(const DelayTestTarget&, const DelayTestTarget&) = default;
};

// The targets of the requests, in order: each proxy followed through the groups' current
// selections to the proxy it ends at, under the test URL of the last group passed (else the
// request's, else `globalTestUrl`, each trimmed when not blank); repeats of a key dropped.
QList<DelayTestTarget> resolveDelayTestTargets(const QList<DelayTestRequest>& requests, const QList<Group>& groups,
                                               const OrderedMap<QString, QString>& selectedMap,
                                               const QString& globalTestUrl);

class ProxiesAction final : public Action {
 public:
  static constexpr int kDelayTestConcurrency = 32;
  static constexpr std::chrono::milliseconds kDelayFlushDelay{300};

  explicit ProxiesAction(Ref& ref);
  ~ProxiesAction() override;

  // Groups
  // Reads the groups from the core (an empty answer is asked again, three attempts 200 ms
  // apart) and stores them; failures are only logged.
  QCoro::Task<void> updateGroups();
  // `updateGroups` once, 600 ms after the last of a burst of calls.
  void updateGroupsDebounce();
  void updateCurrentGroupName(const QString& name);
  void updateCurrentUnfoldSet(const OrderedSet<QString>& set);

  // Selections
  // Stores the choice now and sends the last choice of a burst per group after 600 ms.
  void changeProxyDebounce(const QString& groupName, const QString& proxyName);
  // Stores and sends the choice; on failure the previous one is stored again and an error
  // banner is shown. A change resets (or, with the setting, closes) the connections and counts a
  // pick for the routed probes.
  QCoro::Task<void> changeProxy(QString groupName, QString proxyName);

  // Copies a proxy of the running configuration into the local proxies, appended after the
  // last one; a banner tells whether it was added or already there. MessageException when the
  // core does not know the proxy.
  QCoro::Task<void> addToLocalProxies(QString name);

  // External providers; the provider's updating key is held throughout, and failures reach the
  // caller after it is released.
  QCoro::Task<void> updateProvider(ExternalProvider provider);
  QCoro::Task<void> sideLoadExternalProvider(ExternalProvider provider, QString data);

  // Delay tests
  // Tests the proxies, then re-sorts the lists.
  QCoro::Task<void> delayTest(QList<Proxy> proxies, std::optional<QString> testUrl = std::nullopt);
  // Tests one proxy; no re-sort.
  QCoro::Task<void> proxyDelayTest(Proxy proxy, std::optional<QString> testUrl = std::nullopt);
  // Every proxy of each group under the group's test URL, in one run; then re-sorts.
  QCoro::Task<void> delayTestGroups(QList<Group> groups);
  // The group's proxies that match the proxies search; nothing while that group is under test.
  QCoro::Task<void> delayTestPageGroup(QString groupName);
  // Queues a result for the next flush (the core's delay events come here too).
  void setDelay(const Delay& delay);
  // Stops every run, drops results not yet flushed and clears every pending marker.
  void cancelDelayTests();

 private:
  struct DelayTestJob {
    QSet<QString> keys;  // not finished yet
    QSet<QString> startedKeys;
    qint64 timeoutMs = 0;
    bool cancelled = false;
  };
  using JobPtr = std::shared_ptr<DelayTestJob>;

  QString _currentSelectedName(const QString& groupName) const;
  std::optional<Profile> _currentProfile() const;
  void _putProfile(const Profile& profile);
  void _showBanner(const QString& text, bool error);
  QCoro::Task<void> _sendDebouncedChange(QString groupName, QString proxyName);
  QCoro::Task<void> _refreshProvider(QString name);
  QCoro::Task<void> _runDelayTests(QList<DelayTestRequest> requests);
  QCoro::Task<void> _runDelayTest(JobPtr job, DelayTestTarget target);
  void _scheduleDelayFlush();
  void _flushDelayResults();

  std::shared_ptr<TaskPool> _delayTestPool = std::make_shared<TaskPool>(kDelayTestConcurrency);
  QList<JobPtr> _delayTestJobs;
  QList<Delay> _pendingDelays;
  QList<QString> _startedDelayKeys;
  QList<QString> _finishedDelayKeys;
  TimerHandle _delayFlushTimer;
  OrderedMap<QString, QString> _previousSelections;
  Debouncer _debouncer;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

extern const ActionProvider<ProxiesAction> proxiesActionProvider;

}  // namespace ov
