#pragma once

// Two kinds of progress: a busy flag per area (`loadingProvider(tag)`), raised by `start` and
// lowered by `stop` no sooner than one second after the latest start, so that a quick operation
// still shows its indicator; and the set of item keys being refreshed (`updatingKeysProvider`),
// where overlapping refreshes of one item are told apart by tokens, and keys of scope `core`
// are dropped whenever the core stops being connected.

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "app/common/clock.h"
#include "app/common/ordered_map.h"
#include "app/enum/tags.h"
#include "app/enum/update.h"
#include "app/providers/state/container.h"

namespace ov {

class Loading final : public AutoDisposeNotifierMixin<bool> {
 public:
  static constexpr std::chrono::milliseconds kMinimumBusy{1000};

  explicit Loading(LoadingTag) {}
  bool build(Ref& ref) override;
  void start();
  // Returns at once; the flag goes down when at least a second has passed since the last start.
  void stop();

 private:
  std::optional<qint64> _startMicros;  // monotonic reading of the last start
  TimerHandle _pendingStop;
};

class UpdatingKeys final : public Notifier<OrderedSet<QString>> {
 public:
  OrderedSet<QString> build(Ref& ref) override;
  const OrderedSet<QString>& value() const { return state(); }

  // Marks `key` as updating; the token ends this update.
  qint64 start(const QString& key, UpdatingScope scope = UpdatingScope::local);
  void stop(const QString& key, qint64 token);
  // Drops the keys with all their updates.
  void stopKeys(const QList<QString>& keys);
  std::optional<UpdatingScope> scopeOf(const QString& key) const;

 private:
  void discard(const QList<QString>& keys);

  qint64 _tokens = 0;
  QHash<QString, QSet<qint64>> _tokensByKey;
  QHash<QString, UpdatingScope> _scopeByKey;
};

extern const NotifierFamily<LoadingTag, Loading> loadingProvider;  // members kept alive
extern const NotifierProvider<UpdatingKeys> updatingKeysProvider;  // keep-alive
extern const ProviderFamily<QString, bool> isUpdatingProvider;     // disposed when unwatched

}  // namespace ov
