#pragma once

// What the proxies screens read while delay tests run: the measured delays, the phase of every
// queued or running test, the groups under a whole-group test, and the batch counter that makes
// lists sort by delay again. All kept alive for the life of the container.

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

#include "app/core/rpc_records.h"
#include "app/enum/core_event.h"
#include "app/models/common/group.h"
#include "app/providers/state/container.h"

namespace ov {

// The key of one test: the test URL, the character 0 and the proxy name.
QString delayTestKey(const QString& testUrl, const QString& proxyName);

// Delays by test URL, then proxy name. Batches of results are merged into one map that this
// notifier owns; a batch that changes nothing publishes nothing.
class DelayDataSource final : public AutoDisposeNotifierMixin<DelayMap> {
 public:
  DelayMap build(Ref&) override { return {}; }
  void setDelays(const QList<Delay>& delays);
};

// Why the last test of a proxy on a test URL failed, by test key (delayTestKey); a test that
// measured a delay, or failed without a reason, takes its entry out.
class DelayFailures final : public AutoDisposeNotifierMixin<QHash<QString, QString>> {
 public:
  QHash<QString, QString> build(Ref&) override { return {}; }
  void take(const QList<Delay>& delays);
};

class PendingDelayTests final : public AutoDisposeNotifierMixin<OrderedMap<QString, DelayTestPhase>> {
 public:
  OrderedMap<QString, DelayTestPhase> build(Ref&) override { return {}; }

  struct Step {
    QList<QString> acquired = {};
    QList<QString> started = {};
    QList<QString> finished = {};
    QList<QString> released = {};
  };
  // One step of the test protocol; publishes only when a phase changed.
  void apply(const Step& step);
  // Forgets every pending test (publishes only when something was pending).
  void clear();

 private:
  QHash<QString, qint64> _acquired;
  QHash<QString, qint64> _started;
  OrderedMap<QString, DelayTestPhase> _phases;
};

class DelayTestingGroups final : public AutoDisposeNotifierMixin<OrderedSet<QString>> {
 public:
  OrderedSet<QString> build(Ref&) override { return {}; }
  // False when the group already is under test.
  bool start(const QString& group);
  void stop(const QString& group);
};

class SortNum final : public AutoDisposeNotifierMixin<qint64> {
 public:
  qint64 build(Ref&) override { return 0; }
  // Returns the current number and raises the value by one.
  qint64 add();
};

extern const NotifierProvider<DelayDataSource> delayDataSourceProvider;
extern const NotifierProvider<DelayFailures> delayFailuresProvider;
extern const NotifierProvider<PendingDelayTests> pendingDelayTestsProvider;
extern const NotifierProvider<DelayTestingGroups> delayTestingGroupsProvider;
extern const NotifierProvider<SortNum> sortNumProvider;

}  // namespace ov
