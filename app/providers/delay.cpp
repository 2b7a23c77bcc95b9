#include "app/providers/delay.h"

namespace ov {

namespace {
constexpr Lifetime kKept = Lifetime::keepAlive;

void lower(QHash<QString, qint64>& counts, const QString& key) {
  auto it = counts.find(key);
  if (it == counts.end()) return;
  if (*it < 2)
    counts.erase(it);
  else
    --*it;
}
}  // namespace

QString delayTestKey(const QString& testUrl, const QString& proxyName) {
  return testUrl + QChar(u'\0') + proxyName;
}

void DelayDataSource::setDelays(const QList<Delay>& delays) {
  DelayMap next = value();
  bool changed = false;
  for (const Delay& delay : delays) {
    const auto* byName = next.find(delay.url);
    const std::optional<qint64>* stored = byName ? byName->find(delay.name) : nullptr;
    // A missing entry reads as absent.
    const std::optional<qint64> current = stored ? *stored : std::nullopt;
    if (current == delay.value && (stored || !delay.value)) continue;
    auto inner = next.value(delay.url);
    inner.insert(delay.name, delay.value);
    next.insert(delay.url, std::move(inner));
    changed = true;
  }
  if (changed) setValue(std::move(next));
}

void DelayFailures::take(const QList<Delay>& delays) {
  QHash<QString, QString> next = value();
  bool changed = false;
  for (const Delay& delay : delays) {
    const QString key = delayTestKey(delay.url, delay.name);
    const bool failed = !delay.value || *delay.value <= 0;
    if (failed && !delay.error.isEmpty()) {
      if (next.value(key) == delay.error) continue;
      next.insert(key, delay.error);
      changed = true;
    } else {
      changed |= next.remove(key) > 0;
    }
  }
  if (changed) setValue(std::move(next));
}

void PendingDelayTests::apply(const Step& step) {
  QList<QString> touched;
  auto touch = [&](const QString& key) {
    if (!touched.contains(key)) touched.append(key);
  };
  for (const QString& key : step.acquired) {
    ++_acquired[key];
    touch(key);
  }
  for (const QString& key : step.started) {
    if (!_acquired.contains(key)) continue;
    ++_started[key];
    touch(key);
  }
  for (const QString& key : step.finished) {
    lower(_started, key);
    lower(_acquired, key);
    touch(key);
  }
  for (const QString& key : step.released) {
    lower(_acquired, key);
    touch(key);
  }
  bool changed = false;
  for (const QString& key : touched) {
    std::optional<DelayTestPhase> phase;
    if (_acquired.contains(key)) phase = _started.contains(key) ? DelayTestPhase::running : DelayTestPhase::queued;
    const DelayTestPhase* stored = _phases.find(key);
    if (phase ? (stored && *stored == *phase) : !stored) continue;
    if (phase)
      _phases.insert(key, *phase);
    else
      _phases.remove(key);
    changed = true;
  }
  if (changed) setValue(_phases);
}

void PendingDelayTests::clear() {
  if (_acquired.isEmpty()) return;
  _acquired.clear();
  _started.clear();
  _phases = {};
  setValue(_phases);
}

bool DelayTestingGroups::start(const QString& group) {
  if (value().contains(group)) return false;
  OrderedSet<QString> next = value();
  next.insert(group);
  setValue(std::move(next));
  return true;
}

void DelayTestingGroups::stop(const QString& group) {
  if (!value().contains(group)) return;
  OrderedSet<QString> next = value();
  next.remove(group);
  setValue(std::move(next));
}

qint64 SortNum::add() {
  const qint64 n = value();
  setValue(n + 1);
  return n;
}

const NotifierProvider<DelayDataSource> delayDataSourceProvider("delayDataSourceProvider", kKept);
const NotifierProvider<DelayFailures> delayFailuresProvider("delayFailuresProvider", kKept);
const NotifierProvider<PendingDelayTests> pendingDelayTestsProvider("pendingDelayTestsProvider", kKept);
const NotifierProvider<DelayTestingGroups> delayTestingGroupsProvider("delayTestingGroupsProvider", kKept);
const NotifierProvider<SortNum> sortNumProvider("sortNumProvider", kKept);

}  // namespace ov
