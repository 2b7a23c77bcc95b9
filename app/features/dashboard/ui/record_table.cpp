/*
 * Draws a dashboard table of records: a header whose labels sort and whose column edges resize,
 * above a lazy list of rows with every second one tinted. Each layout pass asks the widget for the
 * columns that suit the width, works out their widths, gets the rows in the current order and
 * hands the same layout and widths to header and body, which keeps the cells aligned. The sort
 * lives in the state, while the column widths come from the mixin under the widget's table id.
 */
#include "app/features/dashboard/ui/record_table.h"

#include <algorithm>
#include <cmath>

#include "app/common/ui/app_localizations_scope.h"
#include "app/features/connection/ui/header_cells.h"
#include "app/features/connection/ui/table_column_widths.h"
#include "app/features/dashboard/ui/dashboard_block.h"
#include "app/features/dashboard/ui/dashboard_density_scope.h"
#include "app/features/dashboard/ui/dashboard_fade_out.h"
#include "app/features/dashboard/ui/dashboard_style.h"
#include "app/features/dashboard/ui/dashboard_text.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/measure/measure.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/table_layout/table_layout.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/text.h"

namespace ov {

namespace {

using tavik::AppTextStyle;

constexpr double kRecordTableRadius = 12;    // header and odd rows
constexpr double kRecordTablePadding = 8;    // each side of a header label and of a cell
constexpr double kRecordTableEmptyGap = 24;  // below the empty text

template <class T>
class DashboardRecordTableState final : public TableColumnWidthsMixin<tk::State<DashboardRecordTable<T>>> {
 public:
  QString tableId() const override { return this->widget().tableId; }

  // Layout has to come first: the set of columns depends on the width, and the fade at the bottom
  // depends on the height.
  tk::WidgetRef build(tk::BuildContext&) override {
    return tk::make<tk::LayoutBuilder>([this](tk::BuildContext& context, const tk::BoxConstraints& box) {
      return layOut(context, box.maxWidth, box.maxHeight);
    });
  }

 private:
  tk::WidgetRef layOut(tk::BuildContext& context, double width, double height) {
    const DashboardRecordTable<T>& table = this->widget();
    const double scale = DashboardDensityScope::scaleOf(context);
    const QList<DashboardTableColumn<T>> columns = table.columns(width);
    QList<tavik::TableColumn> layout;
    QList<RecordColumn<T>> records;
    QList<QString> ids;
    const tk::TextStyle labelStyle = headerStyle(context);
    tavik::Measure& measure = tavik::MeasureScope::of(context);
    for (const DashboardTableColumn<T>& c : columns) {
      // A fixed column is at least as wide as its header's label, whatever the language and scale.
      std::optional<double> fixed = c.width;
      // A label 41.3 wide needs 42 + 16 = 58, so a declared width of 50 becomes 58 while 80 stays
      // 80. A column without a fixed width skips this and is sized by its flex.
      if (fixed) fixed = std::max(*fixed, std::ceil(measure.computeTextSize(c.label, labelStyle, 1).width()) + 2 * kRecordTablePadding);
      layout.append(tavik::TableColumn{c.id, fixed, c.flex, c.alignEnd});
      records.append(c.record());
      ids.append(c.id);
    }
    // Stored widths are matched through the ids of the columns shown at this width, so `ids` has
    // to be filled in the same order as `layout`.
    const QList<double> widths = tavik::tableColumnWidths(layout, dashboardStoredWidths(ids, this->columnWidths()), width);
    // A widget with a source gets its rows from there, with the sort passed along; otherwise its
    // plain list goes through the row cut. Either way the body receives rows that are ready to
    // show.
    QList<T> shown = table.source ? table.source(records, _sort) : _cut.rows(table.rows, records, _sort);

    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{
        header(context, columns, layout, widths, scale),
        tk::make<tk::Expanded>(body(context, std::move(shown), layout, widths, height, scale))});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return column;
  }

  // Used both to measure the labels and to draw them. With two different styles the minimum widths
  // would no longer fit the text.
  static tk::TextStyle headerStyle(tk::BuildContext& context) {
    tk::TextStyle style = tavik::AppTextStyleExt::of(AppTextStyle::caption1, context, true);
    style.color = tavik::BuildContextExtension::colorScheme(context).onSurfaceVariant;
    return style;
  }

  tk::WidgetRef header(tk::BuildContext& context, const QList<DashboardTableColumn<T>>& columns, const QList<tavik::TableColumn>& layout,
                       const QList<double>& widths, double scale) {
    const tavik::ColorScheme scheme = tavik::BuildContextExtension::colorScheme(context);
    const tk::TextStyle style = headerStyle(context);
    std::vector<tk::WidgetRef> cells;
    for (const DashboardTableColumn<T>& c : columns) {
      auto cell = tk::make<RecordHeaderCell>(c.label, style);
      cell->alignEnd = c.alignEnd;
      cell->horizontalPadding = kRecordTablePadding;
      // Only the sorted column gets a value, true for descending and false for ascending; the
      // others leave it unset.
      if (_sort && _sort->columnId == c.id) cell->sort = _sort->descending;
      // The record column is captured by value because `columns` lives only for this layout pass.
      // The new sort is set inside setState, so the rows are fetched again in the new order.
      cell->onTap = [this, record = c.record()] { this->setState([&] { _sort = nextRecordSort(_sort, record); }); };
      cells.push_back(cell);
    }
    auto row = tk::make<tavik::TableCells>(layout, widths, std::move(cells));
    row->rowHeight = kDashboardTableHeaderHeight * scale;
    // The header cells bring their own horizontal padding, so the row adds none. Body rows do the
    // reverse with the same 8, which keeps labels and values in line.
    row->cellPadding = 0;
    auto resizer = tk::make<tavik::TableColumnResizer>(layout, widths, row);
    // The callback holds the widths of this layout pass, so a drag is applied to what is on
    // screen, including columns that have no stored width yet.
    resizer->onResize = [this, layout, widths](int index, double delta) { this->resizeColumn(layout, widths, index, delta); };
    // Saving waits for the end of the drag; the steps in between only change the widths in memory.
    resizer->onResizeEnd = [this] { this->saveColumnWidths(); };
    resizer->onReset = [this] { this->resetColumnWidths(); };
    auto surface = tk::make<tavik::Surface>(resizer);
    surface->color = DashboardColors::of(scheme).block;
    surface->shape = tavik::AppShape::all(kRecordTableRadius);
    surface->clipBehavior = tk::Clip::antiAlias;
    surface->absorbsHits = true;
    return surface;
  }

  tk::WidgetRef body(tk::BuildContext& context, QList<T> rows, const QList<tavik::TableColumn>& layout, const QList<double>& widths,
                     double height, double scale) {
    if (rows.isEmpty()) {
      const AppLocalizations& t = AppLocalizations::of(context);
      return tk::make<tk::Padding>(tk::EdgeInsets{0, 0, 0, kRecordTableEmptyGap},
                                   tk::make<tk::Center>(DashboardText::line(t.noData(), DashboardText::label(context))));
    }
    const double rowHeight = this->widget().rowHeight;
    const QColor odd = DashboardColors::of(tavik::BuildContextExtension::colorScheme(context)).block;
    tk::TextStyle text = tavik::AppTextStyleExt::of(AppTextStyle::footnote, context);
    // Taken before `rows` is moved into the builder below, since the list must not be counted
    // after that; the fade check at the end needs the number too.
    const int count = int(rows.size());
    auto list = tk::make<tavik::TavikListView>(
        count, [this, rows = std::move(rows), layout, widths, rowHeight, odd, text](tk::BuildContext& c, int index) -> tk::WidgetRef {
          // The widget is looked up when a row is built, so cells come from the current widget,
          // while the rows, layout and widths are those of this pass.
          const DashboardRecordTable<T>& table = this->widget();
          std::vector<tk::WidgetRef> cells;
          for (const tavik::TableColumn& column : layout) cells.push_back(table.cell(c, column.id, rows[index]));
          auto cellsRow = tk::make<tavik::TableCells>(layout, widths, std::move(cells));
          cellsRow->rowHeight = rowHeight;
          cellsRow->cellPadding = kRecordTablePadding;
          auto styled = tk::make<tk::DefaultTextStyle>(text, cellsRow);
          styled->maxLines = 1;
          styled->softWrap = false;
          styled->overflow = tk::TextOverflow::ellipsis;
          // Tinting follows the position and not the record: indexes 0 and 2 are plain, 1 and 3
          // are tinted, and sorting does not carry the tint along.
          if (index % 2 == 0) return styled;
          auto back = tk::make<DashboardBlock>(styled);
          back->radius = kRecordTableRadius;
          back->color = odd;
          return back;
        });
    // A fixed extent lets the list find its visible rows without measuring them; it has to equal
    // the cells' row height.
    list->itemExtent = rowHeight;
    list->padding = tk::EdgeInsets{0, 2, 0, 0};
    if (!dashboardTableFades(count, rowHeight, height, scale)) return list;
    return tk::make<DashboardFadeOut>(list);
  }

  // Kept in the state so that it lasts from one layout pass to the next.
  DashboardRowCut<T> _cut;
  // Empty at first, so no header is marked as sorted until one is tapped.
  RecordSort _sort;
};

}  // namespace

template <class T>
std::unique_ptr<tk::StateBase> DashboardRecordTable<T>::createState() const {
  return std::make_unique<DashboardRecordTableState<T>>();
}

// The template's code is visible only in this source, so each record type needs an instantiation
// here; using the table with another type without one fails at link time.
template class DashboardRecordTable<TrackerInfo>;
template class DashboardRecordTable<DnsQuery>;

}  // namespace ov
