/*
 * Works out column widths, applies boundary drags to them and builds the rows and drag handles
 * that use them. A drag goes from _ResizeHandle through the resizer's onResize to the owner, which
 * can pass the index and delta to resizedTableColumns and feed the result back as saved widths.
 * Header and body rows line up only when they are given the same width list.
 */
#include "app/tavik_ui/table_layout/table_layout.h"

#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/gesture_detector.h"

#include <algorithm>

namespace tavik {

QList<double> tableColumnWidths(const QList<TableColumn>& columns, const TableWidths& saved, double availableWidth) {
  QList<std::optional<double>> given;
  double fixedSum = 0, flexSum = 0;
  int flexCount = 0;
  for (const TableColumn& c : columns) {
    const auto it = saved.constFind(c.id);
    // A saved width wins over the default, also for a flexible column, which then counts as given
    // and takes no share of the rest.
    const std::optional<double> width = it != saved.constEnd() ? std::optional<double>(*it) : c.defaultWidth;
    given.append(width);
    if (width) {
      fixedSum += *width;
    } else {
      ++flexCount;
      flexSum += c.flex;
    }
  }
  QList<double> widths;
  widths.reserve(columns.size());
  // Any saved entry, even one for a column not in the list, turns on the fit test. Without
  // flexible columns that test fails, so the given widths are scaled to fill the row.
  if (saved.isEmpty() || (flexCount > 0 && availableWidth - fixedSum >= flexCount * kMinTableColumnWidth)) {
    // For example, a given 100 and flexes 1 and 2 in 400 leave 300, shared as 100 and 200.
    const double rest = std::max(0.0, availableWidth - fixedSum);
    for (qsizetype i = 0; i < columns.size(); ++i)
      widths.append(given[i] ? *given[i] : (flexSum > 0 ? columns[i].flex * rest / flexSum : 0.0));
    return widths;
  }
  // Flexible columns enter the scaling at the minimum and may end below it: a saved 350 and two
  // flexible columns in 400 add up to 446, so each is multiplied by 400 / 446, giving about 314,
  // 43 and 43.
  double sum = 0;
  for (const auto& w : given) {
    widths.append(w ? *w : kMinTableColumnWidth);
    sum += widths.back();
  }
  // With a sum of zero there is nothing to scale, and the test avoids dividing by it.
  if (sum > 0)
    for (double& w : widths) w *= availableWidth / sum;
  return widths;
}

TableWidths resizedTableColumns(const QList<TableColumn>& columns, const QList<double>& widths, const TableWidths& saved,
                                int index, double delta) {
  const int n = int(std::min(columns.size(), widths.size()));
  // An index outside the shared range leaves the saved widths as they are.
  if (index < 0 || index >= n) return saved;
  QList<double> next = widths.mid(0, n);
  if (delta > 0) {
    double remaining = delta, taken = 0;
    for (int j = index + 1; j < n && remaining > 0; ++j) {
      // A column already at or below the minimum gives nothing. With widths 100, 60, 100, index 0
      // and delta 30, the second column gives 12 and the third 18.
      const double give = std::min(std::max(0.0, next[j] - kMinTableColumnWidth), remaining);
      next[j] -= give;
      remaining -= give;
      taken += give;
    }
    // Grows by what was really taken, not by delta, which keeps the total constant. The last
    // column has nobody to take from and stays.
    next[index] += taken;
  } else if (index + 1 < n) {
    // The column stops at the minimum: from 100, a delta of -80 moves only 52 to the next column.
    const double shrink = std::min(-delta, std::max(0.0, next[index] - kMinTableColumnWidth));
    next[index] -= shrink;
    next[index + 1] += shrink;
  }
  TableWidths result = saved;
  // Exact comparison works here because untouched widths are plain copies. Entries of other
  // columns stay in the result.
  for (int i = 0; i < n; ++i)
    if (next[i] != widths[i]) result.insert(columns[i].id, next[i]);
  return result;
}

namespace {

tk::WidgetRef _cell(const TableColumn& column, double width, double height, double padding, tk::WidgetRef child) {
  const tk::AlignmentDirectional at = column.alignEnd ? tk::AlignmentDirectional::centerEnd() : tk::AlignmentDirectional::centerStart();
  auto aligned = tk::make<tk::Align>(at, std::move(child));
  return tk::make<tk::SizedBox>(width, height, tk::make<tk::Padding>(tk::EdgeInsets::symmetric(padding, 0), aligned));
}

// The grip: a 2 × 16 capsule in the scheme's outline colour, centred; nothing while hidden.
class _GripPainter final : public tk::CustomPainter {
 public:
  _GripPainter(QColor color, bool visible) : color(color), visible(visible) {}
  QColor color;
  bool visible;
  void paint(tk::Canvas& canvas, QSizeF size) override {
    if (!visible) return;
    tk::Paint fill;
    fill.color = color;
    // In a 12 × 36 handle the bar starts at x 5, y 10.
    const QRectF bar((size.width() - 2) / 2, (size.height() - 16) / 2, 2, 16);
    canvas.drawPath(AppShape::all(1000)->getOuterPath(bar), fill);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto& o = static_cast<const _GripPainter&>(old);
    return o.color != color || o.visible != visible;
  }
};

}  // namespace

tk::WidgetRef TableCells::build(tk::BuildContext& context) const {
  std::vector<tk::WidgetRef> cells;
  // The shortest of the three lists sets the number of cells, so surplus columns, widths or
  // children are left out.
  const qsizetype n = std::min({columns.size(), widths.size(), qsizetype(children.size())});
  for (qsizetype i = 0; i < n; ++i) cells.push_back(_cell(columns[i], widths[i], rowHeight, cellPadding, children[size_t(i)]));
  auto row = tk::make<tk::Row>(std::move(cells));
  row->mainAxisSize = tk::MainAxisSize::min;
  row->textDirection = tk::Directionality::of(context);
  return tk::make<tk::SizedBox>(std::nullopt, rowHeight, row);
}

tk::WidgetRef TableColumnResizer::build(tk::BuildContext& context) const {
  const bool rtl = tk::Directionality::of(context) == tk::TextDirection::rtl;
  std::vector<tk::WidgetRef> layers{child};
  double boundary = 0;
  const qsizetype n = std::min(columns.size(), widths.size());
  // Stops before the last column, whose outer edge is no boundary between two columns.
  for (qsizetype i = 0; i + 1 < n; ++i) {
    boundary += widths[i];
    const int index = int(i);
    auto handle = tk::make<_ResizeHandle>(
        [onResize = onResize, index, rtl](double dx) {
          // Pointer movement is measured to the right, but a right-to-left row ends on the left,
          // so the sign is turned to keep positive meaning towards the row's end.
          if (onResize) onResize(index, rtl ? -dx : dx);
        },
        onResizeEnd, onReset);
    // The handle straddles its boundary, measured from the side where the row starts. After a
    // first column of 100 it covers 94 to 106.
    auto placed = tk::make<tk::Positioned>(handle);
    placed->top = 0;
    placed->bottom = 0;
    placed->width = kHandleWidth;
    (rtl ? placed->right : placed->left) = boundary - kHandleWidth / 2;
    layers.push_back(placed);
  }
  auto stack = tk::make<tk::Stack>(std::move(layers));
  stack->clipBehavior = tk::Clip::hardEdge;
  return stack;
}

std::unique_ptr<tk::StateBase> _ResizeHandle::createState() const { return std::make_unique<_ResizeHandleState>(); }

// Runs for a finished and a cancelled drag alike, so the owner hears of the end even when the
// gesture is taken away.
void _ResizeHandleState::_endDrag() {
  setState([&] { _dragging = false; });
  if (widget().onEnd) widget().onEnd();
}

tk::WidgetRef _ResizeHandleState::build(tk::BuildContext& context) {
  const QColor outline = Theme::of(context)->colorScheme.outline;
  // Keeping the grip visible while dragging matters when the pointer runs ahead of the handle and
  // leaves its region.
  auto grip = tk::make<tk::CustomPaint>(std::make_shared<_GripPainter>(outline, _hovered || _dragging), nullptr);
  auto detector = tk::make<tk::GestureDetector>(grip);
  // The handle must take hits over its whole area, although the grip covers little of it and is
  // not painted while hidden.
  detector->behavior = tk::HitTestBehavior::opaque;
  detector->onHorizontalDragStart = [this](const tk::DragStartDetails&) { setState([&] { _dragging = true; }); };
  detector->onHorizontalDragUpdate = [this](const tk::DragUpdateDetails& d) {
    if (widget().onDrag) widget().onDrag(d.delta.x());
  };
  detector->onHorizontalDragEnd = [this](const tk::DragEndDetails&) { _endDrag(); };
  detector->onHorizontalDragCancel = [this] { _endDrag(); };
  detector->onDoubleTap = [this] {
    if (widget().onReset) widget().onReset();
  };
  // The toolkit's left-right resize cursor stands for the column-resize one.
  auto region = tk::make<tk::MouseRegion>(detector, tk::MouseCursor::resizeLeftRight);
  region->onEnter = [this](const tk::PointerEvent&) { setState([&] { _hovered = true; }); };
  region->onExit = [this](const tk::PointerEvent&) { setState([&] { _hovered = false; }); };
  return region;
}

}  // namespace tavik
