/*
 * Lays out, paints and hit-tests a scrolling grid whose cell positions come from arithmetic alone.
 * Layout turns the cache area into a range of rows and that into a range of item indexes, drops
 * children outside it, then obtains each child inside it and gives it tight constraints. The
 * main-axis offset is stored in the child's parent data, while the cross-axis position is derived
 * again from the index when needed. Painting, transforms and hit tests share cellPaintOffset, so
 * they agree on where a cell is.
 */
#include "toolkit/scrolling/sliver_grid.h"

#include <cmath>

namespace tk {

int SliverGridGeometry::rowCount(int items) const {
  const int c = std::max(crossAxisCount, 1);
  // Rounds up, so a partly filled last row counts: 7 items in 3 columns give (7 + 2) / 3 = 3 rows.
  return items <= 0 ? 0 : (items + c - 1) / c;
}

double SliverGridGeometry::extentOf(int items) const {
  const int rows = rowCount(items);
  return rows == 0 ? 0 : rows * mainAxisExtent + (rows - 1) * mainAxisSpacing;
}

// The insets and the gaps between columns come off first, and the rest is shared equally. With 320
// across, inset 10, spacing 15 and 3 columns, a cell gets (320 - 20 - 30) / 3 = 90. Too little
// room gives 0, not a negative size.
double SliverGridGeometry::cellCrossExtent(double crossAxisExtent) const {
  const int c = std::max(crossAxisCount, 1);
  return std::max(0.0, (crossAxisExtent - 2 * crossAxisInset - (c - 1) * crossAxisSpacing) / c);
}

void RenderSliverGrid::setGridGeometry(const SliverGridGeometry& g) {
  if (g == _grid) return;
  _grid = g;
  markNeedsLayout();
}

void RenderSliverGrid::performLayout() {
  const SliverConstraints& c = sliverConstraints();
  RenderSliverBoxChildManager* manager = childManager();
  const int count = manager ? manager->childCount() : 0;
  const int columns = std::max(_grid.crossAxisCount, 1);
  const double stride = _grid.mainAxisExtent + _grid.mainAxisSpacing;
  const double total = _grid.extentOf(count);
  // A missing manager counts as no items, so past this branch the manager is non-null and stride
  // can be divided by. The range 0 to -1 is empty, which puts all children outside it.
  if (count == 0 || stride <= 0) {
    dropChildrenOutside(0, -1);
    setGeometry({});
    if (manager) manager->didFinishLayout();
    return;
  }
  const int rows = _grid.rowCount(count);
  const double cacheStart = std::max(0.0, c.scrollOffset + c.cacheOrigin);
  const double cacheEnd = c.scrollOffset + c.cacheOrigin + c.remainingCacheExtent;
  // Rounding down keeps a row that is only partly in the area. With a stride of 110, a cache start
  // of 250 falls in row 2, which starts at 220.
  const int firstRow = std::clamp(static_cast<int>(std::floor(cacheStart / stride)), 0, rows - 1);
  // A row whose start lies before the cache end is in the area; when the area ends before the
  // first such row (or the grid lies wholly past it), no row is built.
  const int lastRow = std::min(static_cast<int>(std::ceil(cacheEnd / stride)) - 1, rows - 1);
  // The clamp above would pin an area beyond the grid to the last row, so that case is caught here
  // by comparing with the total.
  const bool none = c.remainingCacheExtent <= 0 || cacheStart >= total || lastRow < firstRow;
  const int first = none ? 0 : firstRow * columns;
  // The last row may be short: 10 items in 3 columns with rows 2 to 3 give indexes 6 to 9, not 6
  // to 11.
  const int last = none ? -1 : std::min(count - 1, (lastRow + 1) * columns - 1);

  dropChildrenOutside(first, last);
  const double cross = _grid.cellCrossExtent(c.crossAxisExtent);
  const BoxConstraints cell = c.axis() == Axis::vertical
                                  ? BoxConstraints::tight(QSizeF(cross, _grid.mainAxisExtent))
                                  : BoxConstraints::tight(QSizeF(_grid.mainAxisExtent, cross));
  // Tracks the last index that really has a child. If ensureChild fails, the extents below end at
  // the row of the item before it.
  int built = last;
  for (int i = first; i <= last; ++i) {
    if (!ensureChild(i)) {
      built = i - 1;
      break;
    }
    RenderBox* child = children().at(i);
    child->layoutBox(cell, true);
    child->parentDataAs<SliverMultiBoxAdaptorParentData>()->layoutOffset = _grid.rowOffset(i / columns);
  }
  const double startOfLaidOut = none ? 0 : _grid.rowOffset(firstRow);
  // Ends at the bottom of the last built row, without the spacing after it. With nothing built,
  // start and end coincide and the painted length is zero.
  const double endOfLaidOut = built >= first ? _grid.rowOffset(built / columns) + _grid.mainAxisExtent : startOfLaidOut;

  SliverGeometry g;
  g.scrollExtent = total;
  g.paintExtent = calculatePaintOffset(c, startOfLaidOut, endOfLaidOut);
  g.cacheExtent = calculateCacheOffset(c, startOfLaidOut, endOfLaidOut);
  g.layoutExtent = g.paintExtent;
  g.maxPaintExtent = total;
  g.hitTestExtent = g.paintExtent;
  g.visible = g.paintExtent > 0;
  g.hasVisualOverflow = endOfLaidOut > c.scrollOffset + c.remainingPaintExtent || c.scrollOffset > 0;
  setGeometry(g);
  manager->setDidUnderflow(endOfLaidOut < c.scrollOffset + c.remainingPaintExtent);
  manager->didFinishLayout();
}

double RenderSliverGrid::childCrossAxisPosition(const RenderBox& child) const {
  const int index = child.parentDataAs<SliverMultiBoxAdaptorParentData>()->index;
  const int column = index % std::max(_grid.crossAxisCount, 1);
  // With 3 columns of 90, inset 10 and spacing 15, item 7 is in column 1 and starts at 10 + 105 =
  // 115.
  return _grid.crossAxisInset + column * (_grid.cellCrossExtent(sliverConstraints().crossAxisExtent) + _grid.crossAxisSpacing);
}

QPointF RenderSliverGrid::cellPaintOffset(const RenderBox& child) const {
  const QPointF main = childPaintOffset(childMainAxisPosition(child), mainExtentOf(child));
  const double cross = childCrossAxisPosition(child);
  return sliverConstraints().axis() == Axis::vertical ? main + QPointF(cross, 0) : main + QPointF(0, cross);
}

void RenderSliverGrid::paint(PaintingContext& context, QPointF offset) {
  if (!geometry().visible) return;
  const auto& c = sliverConstraints();
  for (auto& [i, ch] : children()) {
    const double main = childMainAxisPosition(*ch);
    // Children can be laid out for the cache area yet lie wholly before or after the visible part,
    // so those are skipped.
    if (main + mainExtentOf(*ch) <= 0 || main >= c.remainingPaintExtent) continue;
    context.paintChild(*ch, offset + cellPaintOffset(*ch));
  }
}

void RenderSliverGrid::applyPaintTransform(const RenderObject& child, QTransform& t) const {
  const QPointF p = cellPaintOffset(static_cast<const RenderBox&>(child));
  // The cell's translation goes on the left, so it applies to a point before the transform already
  // in t.
  t = QTransform::fromTranslate(p.x(), p.y()) * t;
}

bool RenderSliverGrid::hitTestChildren(BoxHitTestResult& result, double main, double cross) {
  const auto& kids = children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    RenderBox* ch = it->second;
    const double m = childMainAxisPosition(*ch);
    const double x = childCrossAxisPosition(*ch);
    const double w = sliverConstraints().axis() == Axis::vertical ? ch->size().width() : ch->size().height();
    // The bounds are half-open and cover the cell only, so a point in the spacing or the inset
    // hits no child.
    if (main < m || main >= m + mainExtentOf(*ch) || cross < x || cross >= x + w) continue;
    if (result.addWithPaintOffset(cellPaintOffset(*ch), paintPoint(main, cross),
                                  [&](BoxHitTestResult& r, QPointF p) { return ch->hitTest(r, p); }))
      return true;
  }
  return false;
}

std::unique_ptr<RenderObject> SliverGrid::createRenderObject(BuildContext& context) const {
  auto ro = std::make_unique<RenderSliverGrid>();
  // The cast is unchecked: the context must be the SliverListElement that builds the items.
  // SliverGrid inherits createElement from SliverList, so the two must stay matched.
  ro->setChildManager(static_cast<SliverListElement*>(&context));
  updateRenderObject(context, *ro);
  return ro;
}

void SliverGrid::updateRenderObject(BuildContext& context, RenderObject& ro) const {
  SliverList::updateRenderObject(context, ro);
  static_cast<RenderSliverGrid&>(ro).setGridGeometry(grid);
}

}  // namespace tk
