#pragma once

// The dashboard's compact record table: a header whose columns sort by a tap and resize by a
// drag (widths kept per table id), over at most 100 rows of one height with alternating
// backgrounds. Sorting comes before the cut; the sort lives as long as the table's state.

#include <QList>
#include <QString>

#include <functional>

#include "app/features/dashboard/record_table_columns.h"
#include "app/models/common/dns_query.h"
#include "app/models/common/tracker_info.h"
#include "toolkit/widgets/component.h"

namespace ov {

template <class T>
class DashboardRecordTable final : public tk::StatefulWidget {
 public:
  // The columns for a table width in logical pixels.
  using Columns = std::function<QList<DashboardTableColumn<T>>(double width)>;
  // The view of one row's cell of a column.
  using Cell = std::function<tk::WidgetRef(tk::BuildContext&, const QString& columnId, const T&)>;

  // The rows shown for the columns and the sort, as DashboardRowCut cuts them from a whole feed.
  using Source = std::function<QList<T>(const QList<RecordColumn<T>>& columns, const RecordSort& sort)>;

  DashboardRecordTable(QString tableId, QList<T> rows, double rowHeight, Columns columns, Cell cell, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), tableId(std::move(tableId)), rows(std::move(rows)), rowHeight(rowHeight),
        columns(std::move(columns)), cell(std::move(cell)) {}
  QString tableId;  // the key of the stored widths
  QList<T> rows;    // newest first
  Source source;    // given: the shown rows come from it, not from `rows`
  double rowHeight;  // already scaled
  Columns columns;
  Cell cell;
  std::unique_ptr<tk::StateBase> createState() const override;
};

extern template class DashboardRecordTable<TrackerInfo>;
extern template class DashboardRecordTable<DnsQuery>;

}  // namespace ov
