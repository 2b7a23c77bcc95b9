#pragma once

// The rows of the requests view's connection list, following the shared connection log by its
// change records: one row per held connection that passes the filter, sorted by (start, seq),
// counted per minute, and with repeat folding on, alike connections merged into their newest.
// While the pointer rests on the live list (frozen) new connections wait; once the user left
// the live edge (paused) removed connections stay with their last record. UI loop only.

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/features/connection/minute_rows.h"
#include "app/models/common/tracker_info.h"
#include "app/models/connection_log.h"

namespace ov {

// What makes connections repeats of one another: failure kind (or none), network, title,
// destination port, process name, as one text.
QString trackerRepeatKeyOf(const TrackerInfo& info);

struct ConnectionCounts {
  qsizetype all = 0;
  qsizetype active = 0;
  qsizetype failed = 0;
  friend bool operator==(const ConnectionCounts&, const ConnectionCounts&) = default;
};

class ConnectionRows final : public MinuteRows<QString> {
 public:
  static constexpr qsizetype kRowLimit = 4000;
  // Batches of at most this many changes are applied row by row; larger ones re-show once.
  static constexpr qsizetype kSmallBatch = 128;
  using Filter = std::function<bool(const TrackerInfo&)>;
  using RepeatKey = std::function<QString(const TrackerInfo&)>;

  struct Hooks {
    // Runs a callback a few per frame in later frames (the staggered notifier).
    std::function<void(std::function<void()>)> later = [](std::function<void()> f) { f(); };
    // Prods the staggered notifier on every applied update.
    std::function<void()> prod = [] {};
    // Runs a callback after the current frame (clears catching up).
    std::function<void(std::function<void()>)> afterFrame = [](std::function<void()> f) { f(); };
    std::function<DateTime()> now = [] { return DateTime::now(); };
  };

  ConnectionRows();
  explicit ConnectionRows(Hooks hooks);

  // ---- listeners ----
  int addListener(std::function<void()> listener);
  void removeListener(int id);

  // ---- following the log ----
  void update(const ConnectionLog& log);
  void follow(const ConnectionLog& log);
  void catchUp(const ConnectionLog& log);
  void showWhere(Filter filter, RepeatKey repeatKey);
  bool following() const { return _following; }
  // Only turns following off; `follow` turns it on.
  void stopFollowing();
  bool hovered() const { return _hovered; }
  void setHovered(bool hovered);
  bool frozen() const { return _hovered && _following; }
  bool catchingUp() const { return _catchingUp; }
  void later(std::function<void()> callback) { _hooks.later(std::move(callback)); }

  // ---- reading ----
  const QHash<QString, qsizetype>& repeats() const { return _repeatCounts; }
  std::optional<TrackerInfo> heldInfoOf(const QString& id) const;
  TrackerInfo infoOf(const QString& id) const { return *heldInfoOf(id); }
  const TrackerInfo& detailsOf(const QString& id) const { return *_held.find(id)->info; }
  bool holds(const QString& id) const { return _held.contains(id); }
  std::optional<TrackerInfo> atFraction(double x) const;
  ConnectionCounts counts() const { return {_held.size(), _active, _failed}; }
  // Every held connection in the order first held, with the log's live record where it has one.
  QList<TrackerInfo> held() const;
  QList<QString> shownIds() const;
  qsizetype shownCount() const { return _shown.size(); }
  qsizetype missedCount() const { return _missed.size(); }
  bool missedOverflow() const { return _missedOverflow; }

  // ---- MinuteRows ----
  qsizetype length() const override { return _shown.size() + _minutes.size(); }
  MinuteRow<QString> rowAt(qsizetype index) const override;
  RowKey keyOf(const QString& id) const override { return RowKey::of(id); }
  std::optional<qsizetype> indexOfKey(const RowKey& key) const override;

 private:
  using Record = std::shared_ptr<const TrackerInfo>;
  struct Held {
    Record info;  // the log's shared record as last taken, or the last one of a connection it dropped
    qint64 start = 0;  // µs since the epoch, taken once
    qint64 seq = 0;
    qint64 order = 0;  // when first held
  };
  struct Place {
    qint64 start = 0;
    qint64 seq = 0;
    QString id;
  };
  struct Minute {
    qint64 minute = 0;
    qsizetype count = 0;
  };
  static bool before(const Place& a, const Place& b) { return a.start != b.start ? a.start < b.start : a.seq < b.seq; }
  Place placeOf(const QString& id) const;
  static qsizetype lowerBound(const QList<Place>& list, const Place& p);
  qsizetype minuteIndexOf(qint64 minute) const;

  void notify();
  void hold(const QString& id, Record info, qint64 seq);
  void count(const TrackerInfo& info, int sign);
  void open(const QString& id, bool small);
  void retake(const QString& id, Record info, bool small);
  Record lastRecordOf(const QString& id) const;
  bool placedAlike(const TrackerInfo& a, const TrackerInfo& b) const;
  bool passes(const TrackerInfo& info) const { return !_filter || _filter(info); }

  void place(const Place& p);
  void show(const QString& id);
  void hide(const QString& id);
  void removeShown(const Place& p);
  void reshow();
  void setGroupCount(const QString& key);
  void release();
  void rehold();
  const QList<qint32>& rowStarts() const;

  Hooks _hooks;
  std::map<int, std::function<void()>> _listeners;
  int _nextListener = 1;

  std::optional<ConnectionLog> _log;
  qint64 _seq = 0;
  bool _following = true;
  bool _hovered = false;
  bool _catchingUp = false;
  QList<QString> _missed;
  bool _missedOverflow = false;
  QHash<QString, Held> _held;
  qint64 _nextOrder = 0;
  qsizetype _active = 0, _failed = 0;
  Filter _filter;
  RepeatKey _repeatKey;
  QList<Place> _shown;
  QHash<QString, QString> _shownIds;  // shown id to its repeat key (empty without folding)
  QList<Minute> _minutes;
  mutable std::optional<QList<qint32>> _rowStarts;
  QHash<QString, QList<Place>> _groups;
  QHash<QString, qsizetype> _repeatCounts;
};

}  // namespace ov
