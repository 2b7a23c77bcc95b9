/*
 * Keeps a delayed busy flag and a set of updating keys as notifier state. Loading compares
 * monotonic readings and hands an early stop to a timer. UpdatingKeys publishes its set while two
 * private hashes hold each key's tokens and scope; start fills all three, and removals go through
 * discard, which keeps them in step.
 */
#include "app/providers/progress.h"

#include "app/providers/app_state.h"

namespace ov {

bool Loading::build(Ref& ref) {
  ref.onDispose([this] { _pendingStop.cancel(); });
  return false;
}

void Loading::start() {
  _pendingStop.cancel();
  _pendingStop = {};
  _startMicros = appClock().monotonicMicros();
  setValue(true);
}

void Loading::stop() {
  if (_startMicros) {
    const qint64 elapsedMs = (appClock().monotonicMicros() - *_startMicros) / 1000;
    // A stop 300 ms after the start leaves 700 ms to the timer; from 1000 ms on, the flag drops at
    // once.
    if (elapsedMs < kMinimumBusy.count()) {
      const qint64 startedAt = *_startMicros;
      _pendingStop.cancel();
      _pendingStop = appClock().startTimer(std::chrono::milliseconds(kMinimumBusy.count() - elapsedMs), [this, startedAt] {
        // A start in between owns the flag now.
        if (mounted() && _startMicros == startedAt) setValue(false);
      });
      return;
    }
  }
  setValue(false);
}

OrderedSet<QString> UpdatingKeys::build(Ref& ref) {
  ref.listen(coreStatusProvider, [this](const std::optional<CoreStatus>&, CoreStatus next) {
    if (next == CoreStatus::connected || !mounted()) return;
    QList<QString> coreKeys;
    for (const QString& key : state())
      if (_scopeByKey.value(key, UpdatingScope::local) == UpdatingScope::core) coreKeys.append(key);
    discard(coreKeys);
  });
  return {};
}

qint64 UpdatingKeys::start(const QString& key, UpdatingScope scope) {
  // Tokens count up across all keys, so a late stop of a dropped update cannot end a newer one of
  // the same key.
  const qint64 token = ++_tokens;
  _tokensByKey[key].insert(token);
  // The latest start sets the scope, even while older updates of the key are open.
  _scopeByKey.insert(key, scope);
  if (!state().contains(key)) {
    OrderedSet<QString> next = state();
    next.insert(key);
    setState(std::move(next));
  }
  return token;
}

void UpdatingKeys::stop(const QString& key, qint64 token) {
  auto it = _tokensByKey.find(key);
  if (it == _tokensByKey.end()) return;
  it->remove(token);
  // With tokens 1 and 2 open, stopping 1 keeps the key listed; stopping 2 drops it.
  if (it->isEmpty()) discard({key});
}

void UpdatingKeys::stopKeys(const QList<QString>& keys) { discard(keys); }

std::optional<UpdatingScope> UpdatingKeys::scopeOf(const QString& key) const {
  auto it = _scopeByKey.constFind(key);
  if (it == _scopeByKey.cend()) return std::nullopt;
  return *it;
}

void UpdatingKeys::discard(const QList<QString>& keys) {
  if (keys.isEmpty()) return;
  OrderedSet<QString> next = state();
  bool removed = false;
  for (const QString& key : keys) {
    _tokensByKey.remove(key);
    _scopeByKey.remove(key);
    // The removal stands left of || so that it still runs once removed is true.
    removed = next.remove(key) || removed;
  }
  if (removed) setState(std::move(next));
}

const NotifierFamily<LoadingTag, Loading> loadingProvider("loadingProvider",
                                                          notifierMembers<LoadingTag, Loading>(Lifetime::keepAlive));
const NotifierProvider<UpdatingKeys> updatingKeysProvider("updatingKeysProvider", Lifetime::keepAlive);
const ProviderFamily<QString, bool> isUpdatingProvider(
    "isUpdatingProvider",
    providerMembers<QString, bool>([](Ref& ref, const QString& key) { return ref.watch(updatingKeysProvider).contains(key); }));

}  // namespace ov
