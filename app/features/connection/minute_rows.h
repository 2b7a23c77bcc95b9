#pragma once

// Rows of the minute-grouped record lists: records grouped by the wall-clock minute in which they
// started, each minute's records followed by one header row. Both row models lay the rows out
// oldest first; the list view draws them bottom to top, so the newest minute is on top and each
// header stands above its records.

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <variant>

#include "app/common/datetime.h"

namespace ov {

// Which corners of its group a record row rounds (the kit's item position, in its order).
enum class MinutePosition { start, middle, end, startAndEnd };

// Whole minutes since the epoch of a time in microseconds, truncated toward zero.
inline qint64 minuteOf(qint64 micros) { return micros / 60'000'000; }

// "09:05" on the day of `now` (local time), else "03-07 23:59"; the year is never shown.
QString recordMinuteLabel(qint64 minute, const DateTime& now);

// The key under which the list keeps a row: a minute's header, or a record by its key text.
struct RowKey {
  std::optional<qint64> headerMinute;
  QString record;
  static RowKey header(qint64 minute) { return {minute, {}}; }
  static RowKey of(QString record) { return {std::nullopt, std::move(record)}; }
  friend bool operator==(const RowKey&, const RowKey&) = default;
  friend size_t qHash(const RowKey& k, size_t seed = 0) {
    return k.headerMinute ? qHashMulti(seed, 1, *k.headerMinute) : qHashMulti(seed, 0, k.record);
  }
};

struct MinuteHeader {
  qint64 minute = 0;
  QString label;
  qsizetype count = 0;
  RowKey key() const { return RowKey::header(minute); }
};

template <class V>
struct MinuteRecord {
  V value;
  MinutePosition position = MinutePosition::startAndEnd;
};

template <class V>
using MinuteRow = std::variant<MinuteHeader, MinuteRecord<V>>;

// What the minute-grouped list reads.
template <class V>
class MinuteRows {
 public:
  virtual ~MinuteRows() = default;
  virtual qsizetype length() const = 0;
  virtual MinuteRow<V> rowAt(qsizetype index) const = 0;
  virtual RowKey keyOf(const V& value) const = 0;
  virtual std::optional<qsizetype> indexOfKey(const RowKey& key) const = 0;
};

// The position of record n (0 = newest) in a group of c; the newest starts the group on screen.
inline MinutePosition minutePositionOf(qsizetype n, qsizetype c) {
  if (c == 1) return MinutePosition::startAndEnd;
  if (n == c - 1) return MinutePosition::end;
  if (n == 0) return MinutePosition::start;
  return MinutePosition::middle;
}

template <class T>
struct RecordGroup {
  qint64 minute = 0;
  QString label;
  QList<T> records;  // newest first (the reverse of the input order)
};

// Groups records (in time order) by the minute of timeOf(record) (µs since the epoch), newest
// minute first.
template <class T>
QList<RecordGroup<T>> recordMinuteGroups(const QList<T>& records, const std::function<qint64(const T&)>& timeOf,
                                         const DateTime& now) {
  std::map<qint64, QList<T>> byMinute;
  for (qsizetype i = records.size() - 1; i >= 0; --i) byMinute[minuteOf(timeOf(records[i]))].append(records[i]);
  QList<RecordGroup<T>> groups;
  groups.reserve(qsizetype(byMinute.size()));
  for (auto it = byMinute.rbegin(); it != byMinute.rend(); ++it)
    groups.append({it->first, recordMinuteLabel(it->first, now), std::move(it->second)});
  return groups;
}

// The rows of grouped records, made afresh for every build of a list.
template <class T>
class GroupedMinuteRows final : public MinuteRows<T> {
 public:
  GroupedMinuteRows(QList<RecordGroup<T>> groups, std::function<QString(const T&)> keyText)
      : _groups(std::move(groups)), _keyText(std::move(keyText)) {
    for (qsizetype g = _groups.size() - 1; g >= 0; --g) {
      for (qsizetype i = _groups[g].records.size() - 1; i >= 0; --i) _rows.append({g, i});
      _rows.append({g, -1});
    }
  }
  qsizetype length() const override { return _rows.size(); }
  MinuteRow<T> rowAt(qsizetype index) const override {
    const auto [g, i] = _rows[index];
    const RecordGroup<T>& group = _groups[g];
    const qsizetype c = group.records.size();
    if (i < 0) return MinuteHeader{group.minute, group.label, c};
    return MinuteRecord<T>{group.records[i], minutePositionOf(i, c)};
  }
  RowKey keyOf(const T& value) const override { return RowKey::of(_keyText(value)); }
  std::optional<qsizetype> indexOfKey(const RowKey& key) const override {
    if (!_index) {
      _index.emplace();
      for (qsizetype r = 0; r < _rows.size(); ++r) {
        const auto [g, i] = _rows[r];
        _index->insert(i < 0 ? RowKey::header(_groups[g].minute) : keyOf(_groups[g].records[i]), r);
      }
    }
    const auto it = _index->constFind(key);
    if (it == _index->cend()) return std::nullopt;
    return *it;
  }

 private:
  QList<RecordGroup<T>> _groups;
  std::function<QString(const T&)> _keyText;
  QList<std::pair<qsizetype, qsizetype>> _rows;
  mutable std::optional<QHash<RowKey, qsizetype>> _index;
};

}  // namespace ov
