#pragma once

// Sorting of record tables: the sortable part of a column, the sort state a click on a header
// moves through (first direction, the other, unsorted), and a sorter that keeps its last result
// while it is handed the same list object and an equal state.

#include <QList>
#include <QString>

#include <algorithm>
#include <compare>
#include <functional>
#include <numeric>
#include <optional>
#include <variant>

namespace ov {

// A comparable value: numbers and texts; values of different kinds order by kind.
using RecordSortKey = std::variant<qint64, double, QString>;

inline int compareSortKeys(const RecordSortKey& a, const RecordSortKey& b) {
  if (a.index() != b.index()) return a.index() < b.index() ? -1 : 1;
  if (const auto* s = std::get_if<QString>(&a)) return QString::compare(*s, std::get<QString>(b));
  return std::visit(
      [&](const auto& x) {
        using V = std::decay_t<decltype(x)>;
        const V& y = std::get<V>(b);
        if constexpr (std::is_same_v<V, QString>)
          return 0;
        else
          return x < y ? -1 : (y < x ? 1 : 0);
      },
      a);
}

// The sorting part of one table column over records of type T.
template <class T>
struct RecordColumn {
  QString id;
  std::function<RecordSortKey(const T&)> sortKey;  // none: the column cannot sort
  bool descendingFirst = false;
};

struct RecordSortState {
  QString columnId;
  bool descending = false;
  friend bool operator==(const RecordSortState&, const RecordSortState&) = default;
};
using RecordSort = std::optional<RecordSortState>;

template <class T>
RecordSort nextRecordSort(const RecordSort& current, const RecordColumn<T>& column) {
  if (!current || current->columnId != column.id) return RecordSortState{column.id, column.descendingFirst};
  if (current->descending == column.descendingFirst) return RecordSortState{column.id, !column.descendingFirst};
  return std::nullopt;
}

template <class T>
class RecordSorter {
 public:
  // The records in the order of `sort`; the records themselves when unsorted or the column
  // cannot sort. Equal keys keep their input order in both directions; each key is computed
  // once per sort.
  QList<T> sort(const QList<T>& records, const QList<RecordColumn<T>>& columns, const RecordSort& sort) {
    if (!sort) return records;
    const RecordColumn<T>* column = nullptr;
    for (const RecordColumn<T>& c : columns) {
      if (c.id == sort->columnId) {
        column = &c;
        break;
      }
    }
    if (!column || !column->sortKey) return records;
    if (_lastSort && records.isSharedWith(_lastRecords) && records.size() == _lastRecords.size() &&
        *_lastSort == *sort)
      return _lastResult;
    QList<RecordSortKey> keys;
    keys.reserve(records.size());
    for (const T& r : records) keys.append(column->sortKey(r));
    QList<qsizetype> order(records.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    const bool descending = sort->descending;
    std::sort(order.begin(), order.end(), [&](qsizetype i, qsizetype j) {
      const int c = compareSortKeys(keys[i], keys[j]);
      if (c != 0) return descending ? c > 0 : c < 0;
      return i < j;
    });
    QList<T> result;
    result.reserve(records.size());
    for (const qsizetype i : order) result.append(records[i]);
    _lastRecords = records;
    _lastSort = sort;
    _lastResult = result;
    return result;
  }

 private:
  QList<T> _lastRecords;
  RecordSort _lastSort;
  QList<T> _lastResult;
};

}  // namespace ov
