// The delay tests of the proxies action. A run resolves its targets, marks every key queued
// (the first ones the pool can start at once running), hands each target to the shared pool and
// flushes results and markers in batches; at its end it finishes the keys it started and
// releases the others. Cancelling drops everything not yet flushed; the runs then finish
// quietly.

#include <vector>

#include "app/common/print.h"
#include "app/common/search.h"
#include "app/common/string.h"
#include "app/core/core_handler_interface.h"
#include "app/core/core_method.h"
#include "app/models/group_computations.h"
#include "app/providers/actions/proxies.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/delay.h"

namespace ov {

namespace {
QCoro::Task<void> skipped() { co_return; }
}  // namespace

QList<DelayTestTarget> resolveDelayTestTargets(const QList<DelayTestRequest>& requests, const QList<Group>& groups,
                                               const OrderedMap<QString, QString>& selectedMap,
                                               const QString& globalTestUrl) {
  QSet<QString> seen;
  QList<DelayTestTarget> targets;
  for (const DelayTestRequest& request : requests) {
    const QString base = takeFirstValid(request.testUrl, {globalTestUrl});
    for (const Proxy& proxy : request.proxies) {
      const SelectedProxyState real = getRealSelectedProxyState({proxy.name, false, std::nullopt}, groups, selectedMap);
      if (real.proxyName.isEmpty()) continue;
      const QString url = takeFirstValid(real.testUrl, {base});
      QString key = delayTestKey(url, real.proxyName);
      if (seen.contains(key)) continue;
      seen.insert(key);
      targets.append(DelayTestTarget{real.proxyName, url, std::move(key)});
    }
  }
  return targets;
}

QCoro::Task<void> ProxiesAction::delayTest(QList<Proxy> proxies, std::optional<QString> testUrl) {
  auto alive = _alive;
  auto running = _runDelayTests({DelayTestRequest{std::move(proxies), std::move(testUrl)}});
  co_await std::move(running);
  if (*alive) container().notifier(sortNumProvider).add();
}

QCoro::Task<void> ProxiesAction::proxyDelayTest(Proxy proxy, std::optional<QString> testUrl) {
  auto running = _runDelayTests({DelayTestRequest{{std::move(proxy)}, std::move(testUrl)}});
  co_await std::move(running);
}

QCoro::Task<void> ProxiesAction::delayTestGroups(QList<Group> groups) {
  auto alive = _alive;
  QList<DelayTestRequest> requests;
  for (Group& group : groups) requests.append(DelayTestRequest{std::move(group.all), std::move(group.testUrl)});
  auto running = _runDelayTests(std::move(requests));
  co_await std::move(running);
  if (*alive) container().notifier(sortNumProvider).add();
}

QCoro::Task<void> ProxiesAction::delayTestPageGroup(QString groupName) {
  auto alive = _alive;
  const std::optional<Group> group = getGroup(container().read(groupsProvider), groupName);
  if (!group) co_return;
  if (!container().notifier(delayTestingGroupsProvider).start(groupName)) co_return;
  const SearchQuery query(container().read(queryProvider(QueryTag::proxies)));
  QList<Proxy> matching;
  for (const Proxy& proxy : group->all) {
    SearchTexts texts;
    for (const QString& field : proxy.searchFields()) texts.append(field);
    if (query.matches(texts)) matching.append(proxy);
  }
  auto testing = delayTest(std::move(matching), group->testUrl);
  std::exception_ptr failure;
  try {
    co_await std::move(testing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (*alive) container().notifier(delayTestingGroupsProvider).stop(groupName);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ProxiesAction::_runDelayTests(QList<DelayTestRequest> requests) {
  auto alive = _alive;
  const std::optional<Profile> profile = _currentProfile();
  const QList<DelayTestTarget> targets =
      resolveDelayTestTargets(requests, container().read(groupsProvider),
                              profile ? profile->selectedMap : OrderedMap<QString, QString>(),
                              container().read(patchClashConfigProvider).testUrl);
  if (targets.isEmpty()) co_return;

  auto job = std::make_shared<DelayTestJob>();
  job->timeoutMs = container().read(appSettingProvider).delayTestTimeout;
  QList<QString> acquired;
  QList<QString> started;
  const int startNow = _delayTestPool->idleSlots();
  for (const DelayTestTarget& target : targets) {
    job->keys.insert(target.key);
    acquired.append(target.key);
    if (started.size() < startNow) {
      started.append(target.key);
      job->startedKeys.insert(target.key);
    }
  }
  _delayTestJobs.append(job);
  container().notifier(pendingDelayTestsProvider).apply({.acquired = acquired, .started = started});

  // Tasks start at once; the pool lets them reach the core in this order.
  // A cancelled run (also by the action's end) skips the targets still waiting for a slot.
  std::vector<QCoro::Task<void>> tasks;
  const std::shared_ptr<TaskPool> pool = _delayTestPool;
  for (const DelayTestTarget& target : targets)
    tasks.push_back(pool->run([this, job, target] { return job->cancelled ? skipped() : _runDelayTest(job, target); }));
  std::exception_ptr failure;
  for (QCoro::Task<void>& task : tasks) {
    try {
      co_await std::move(task);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (!*alive) co_return;

  _delayTestJobs.removeOne(job);
  _flushDelayResults();
  QList<QString> finished;
  QList<QString> released;
  for (const QString& key : job->keys) (job->startedKeys.contains(key) ? finished : released).append(key);
  job->keys.clear();
  if (!finished.isEmpty() || !released.isEmpty())
    container().notifier(pendingDelayTestsProvider).apply({.finished = finished, .released = released});
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ProxiesAction::_runDelayTest(JobPtr job, DelayTestTarget target) {
  if (job->cancelled) co_return;
  auto alive = _alive;
  if (!job->startedKeys.contains(target.key)) {
    _startedDelayKeys.append(target.key);
    _scheduleDelayFlush();
  }
  const auto core = container().read(coreHandlerProvider);
  const TestDelayParams params{target.proxyName, target.testUrl, job->timeoutMs};
  auto testing = core->testDelay(params);
  std::exception_ptr failure;
  Delay answer;
  try {
    answer = co_await std::move(testing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (!failure && !job->cancelled) setDelay(answer);
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const CoreMethodException& e) {
      // The core is gone: the rest of this run could only fail the same way.
      if (e.isCoreUnavailable()) job->cancelled = true;
    } catch (...) {
    }
    commonPrint().log(QStringLiteral("Delay test failed for ") + target.proxyName + QStringLiteral(": ") +
                          compactError(failure),
                      coreFailureLogLevel(failure));
  }
  if (job->keys.remove(target.key)) {
    _finishedDelayKeys.append(target.key);
    _scheduleDelayFlush();
  }
}

void ProxiesAction::setDelay(const Delay& delay) {
  _pendingDelays.append(delay);
  _scheduleDelayFlush();
}

void ProxiesAction::_scheduleDelayFlush() {
  if (_delayFlushTimer.isActive()) return;
  auto alive = _alive;
  _delayFlushTimer = appClock().startTimer(kDelayFlushDelay, [this, alive] {
    if (*alive) _flushDelayResults();
  });
}

void ProxiesAction::_flushDelayResults() {
  _delayFlushTimer.cancel();
  _delayFlushTimer = TimerHandle();
  if (!_pendingDelays.isEmpty()) {
    const QList<Delay> delays = std::exchange(_pendingDelays, {});
    container().notifier(delayDataSourceProvider).setDelays(delays);
    container().notifier(delayFailuresProvider).take(delays);
  }
  if (!_startedDelayKeys.isEmpty() || !_finishedDelayKeys.isEmpty()) {
    PendingDelayTests::Step step;
    step.started = std::exchange(_startedDelayKeys, {});
    step.finished = std::exchange(_finishedDelayKeys, {});
    container().notifier(pendingDelayTestsProvider).apply(step);
  }
}

void ProxiesAction::cancelDelayTests() {
  for (const JobPtr& job : _delayTestJobs) {
    job->cancelled = true;
    job->keys.clear();
  }
  _delayFlushTimer.cancel();
  _delayFlushTimer = TimerHandle();
  _pendingDelays.clear();
  _startedDelayKeys.clear();
  _finishedDelayKeys.clear();
  container().notifier(pendingDelayTestsProvider).clear();
}

}  // namespace ov
