#pragma once

// The dashboard record table's columns and arithmetic, without the cells: the three column
// sets (open connections by table width, recent requests, DNS queries) with their sizes,
// alignment, sort keys and first directions; which stored widths apply; how many rows show and
// when the list fades. Sizes are logical pixels before the density scale.

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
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
// Whether `rows` of `rowHeight` (already scaled) and the list's 2 px of top padding overflow a
// table `height` high under its header: the list then fades its lower edge.
bool dashboardTableFades(qsizetype rows, double rowHeight, double height, double scale);

}  // namespace ov
