#pragma once
// Tables of fixed-width cells under a header whose column boundaries the user drags. The widths
// are computed from the columns, the widths the user saved (by column identifier) and the width
// the table is offered; the owner keeps the saved widths and stores them.

#include "toolkit/widgets/component.h"
#include "toolkit/widgets/framework.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace tavik {

struct TableColumn {
  QString id;                         // the key of its saved width
  std::optional<double> defaultWidth; // none: a flexible column
  double flex = 1;                    // used only by flexible columns
  bool alignEnd = false;              // content at the end of the cell (numbers, durations)
};

using TableWidths = QHash<QString, double>;

// The narrowest a column gets when the width is shared out or the user drags, logical pixels.
inline constexpr double kMinTableColumnWidth = 48;

// One width per column, in column order. Without saved widths the flexible columns share what
// the given widths leave (nothing when they leave nothing); with saved widths that leave too
// little, every column is scaled so that the row fills `availableWidth` exactly.
QList<double> tableColumnWidths(const QList<TableColumn>& columns, const TableWidths& saved, double availableWidth);

// The saved widths after the boundary behind column `index` moved by `delta` (positive: towards
// the row's end). Growing takes from the later columns nearest first, down to the minimum each;
// shrinking gives only to the next column. The row's total width never changes, and only
// columns whose width changed are written.
TableWidths resizedTableColumns(const QList<TableColumn>& columns, const QList<double>& widths, const TableWidths& saved,
                                int index, double delta);

// A row of cells, each of its column's width and the row's height, padded horizontally, its
// child centred vertically at the start (or, for end-aligned columns, the end) of the cell.
class TableCells final : public tk::StatelessWidget {
 public:
  TableCells(QList<TableColumn> columns, QList<double> widths, std::vector<tk::WidgetRef> children, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), columns(std::move(columns)), widths(std::move(widths)), children(std::move(children)) {}
  QList<TableColumn> columns;
  QList<double> widths;
  std::vector<tk::WidgetRef> children;
  double rowHeight = 36;
  double cellPadding = 8;
  tk::WidgetRef build(tk::BuildContext& context) const override;
};

// Drag handles over a header row, one on each boundary between two columns: a drag reports
// (column index, delta), its end reports once, a double tap asks for a reset.
class TableColumnResizer final : public tk::StatelessWidget {
 public:
  TableColumnResizer(QList<TableColumn> columns, QList<double> widths, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatelessWidget(std::move(key)), columns(std::move(columns)), widths(std::move(widths)), child(std::move(child)) {}
  QList<TableColumn> columns;
  QList<double> widths;
  tk::WidgetRef child;
  std::function<void(int index, double delta)> onResize;
  std::function<void()> onResizeEnd, onReset;
  tk::WidgetRef build(tk::BuildContext& context) const override;

  static constexpr double kHandleWidth = 12;
};

class _ResizeHandle final : public tk::StatefulWidget {
 public:
  _ResizeHandle(std::function<void(double)> onDrag, std::function<void()> onEnd, std::function<void()> onReset)
      : onDrag(std::move(onDrag)), onEnd(std::move(onEnd)), onReset(std::move(onReset)) {}
  std::function<void(double)> onDrag;
  std::function<void()> onEnd, onReset;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _ResizeHandleState final : public tk::State<_ResizeHandle> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  bool hovered() const { return _hovered; }
  bool dragging() const { return _dragging; }

 private:
  void _endDrag();
  bool _hovered = false, _dragging = false;
};

}  // namespace tavik
