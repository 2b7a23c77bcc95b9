#pragma once

// The dashboard record table's columns and arithmetic, without the cells: the three column
// sets (open connections by table width, recent requests, DNS queries) with their sizes,
// alignment, sort keys and first directions; which stored widths apply; how many rows show and
// when the list fades. Sizes are logical pixels before the density scale.

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>

#include "app/features/connection/record_sort.h"
#include "app/l10n/l10n.h"
#include "app/models/common/dns_query.h"
#include "app/models/common/tracker_info.h"

namespace ov {

template <class T>
struct DashboardTableColumn {
  QString id;
  QString label;
  std::optional<double> width;  // none: flexible, sharing the rest by `flex`
  double flex = 1;
  bool alignEnd = false;
  std::function<RecordSortKey(const T&)> sortKey;
  bool descendingFirst = false;

  RecordColumn<T> record() const { return RecordColumn<T>{id, sortKey, descendingFirst}; }
};

// From 620 the connection table adds protocol and duration; from 880 the rule, and its fixed
// columns widen.
inline constexpr double kDashboardTableWide = 620;
inline constexpr double kDashboardTableWider = 880;
// The header row's height and the most rows a table shows.
inline constexpr double kDashboardTableHeaderHeight = 32;
inline constexpr qsizetype kDashboardTableMaxRows = 100;

QList<DashboardTableColumn<TrackerInfo>> dashboardConnectionColumns(const AppLocalizations& l10n, double width);
QList<DashboardTableColumn<TrackerInfo>> dashboardRequestColumns(const AppLocalizations& l10n);
QList<DashboardTableColumn<DnsQuery>> dashboardDnsColumns(const AppLocalizations& l10n);

// The exit outbound (the first of `chains`) in lower case, empty without one.
QString dashboardExitKey(const TrackerInfo& info);
// The rule, a space and its payload, in lower case.
QString dashboardRuleKey(const TrackerInfo& info);
// The exit outbound's name, "—" without one.
QString dashboardExitText(const TrackerInfo& info);
// The first user-perceived character of a process name, "?" for none.
QString dashboardSourceBadge(const QString& process);

// The stored widths that apply to `columnIds`: other columns' entries and widths that are not
// above 0 are dropped.
QHash<QString, double> dashboardStoredWidths(const QList<QString>& columnIds, const QHash<QString, double>& stored);

// Rows shown of `rows`: at most 100.
qsizetype dashboardShownRows(qsizetype rows);

// The rows a table shows: the first 100 in the order of `sort` (as RecordSorter orders them:
// equal keys keep their input order), or of the feed when unsorted or the sorted column is not
// among `columns`. Only the shown rows are copied; keys are computed once per row. The last
// result comes back while it is handed the same list object and an equal order.
// The column of `columns` that `sort` orders by, if it is among them and can sort; none else.
template <class T>
const RecordColumn<T>* dashboardSortColumn(const QList<RecordColumn<T>>& columns, const RecordSort& sort) {
  const RecordColumn<T>* column = nullptr;
  if (sort)
    for (const RecordColumn<T>& c : columns)
      if (c.id == sort->columnId && c.sortKey) column = &c;
  return column;
}

template <class T>
class DashboardRowCut {
 public:
  QList<T> rows(const QList<T>& records, const QList<RecordColumn<T>>& columns, const RecordSort& sort) {
    const RecordColumn<T>* column = dashboardSortColumn(columns, sort);
    const RecordSort effective = column ? sort : RecordSort();
    if (_last && records.isSharedWith(_lastRecords) && records.size() == _lastRecords.size() && *_last == effective) return _lastResult;
    const qsizetype shown = dashboardShownRows(records.size());
    QList<T> result;
    if (!column) {
      result = records.mid(0, shown);
    } else {
      QList<RecordSortKey> keys;
      keys.reserve(records.size());
      for (const T& r : records) keys.append(column->sortKey(r));
      QList<qsizetype> order(records.size());
      std::iota(order.begin(), order.end(), qsizetype(0));
      const bool descending = sort->descending;
      std::partial_sort(order.begin(), order.begin() + shown, order.end(), [&](qsizetype i, qsizetype j) {
        const int c = compareSortKeys(keys[i], keys[j]);
        if (c != 0) return descending ? c > 0 : c < 0;
        return i < j;
      });
      result.reserve(shown);
      for (qsizetype k = 0; k < shown; ++k) result.append(records[order[k]]);
    }
    _lastRecords = records;
    _last = effective;
    _lastResult = result;
    return result;
  }

 private:
  QList<T> _lastRecords;
  std::optional<RecordSort> _last;
  QList<T> _lastResult;
};
// Whether `rows` of `rowHeight` (already scaled) and the list's 2 px of top padding overflow a
// table `height` high under its header: the list then fades its lower edge.
bool dashboardTableFades(qsizetype rows, double rowHeight, double height, double scale);

}  // namespace ov
