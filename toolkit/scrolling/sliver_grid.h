#pragma once
// A lazy grid sliver of equal cells: a fixed number of columns across, every cell exactly
// `mainAxisExtent` long, so that where any item sits is known without building it.

#include "toolkit/scrolling/scroll_view.h"

namespace tk {

struct SliverGridGeometry {
  int crossAxisCount = 1;
  double mainAxisExtent = 0;   // of every cell
  double mainAxisSpacing = 0;  // between rows
  double crossAxisSpacing = 0;  // between columns
  double crossAxisInset = 0;    // before the first column and after the last
  bool operator==(const SliverGridGeometry&) const = default;
  // From the start of the grid to the start of row `row`.
  double rowOffset(int row) const { return row * (mainAxisExtent + mainAxisSpacing); }
  int rowCount(int items) const;
  // The grid's whole extent: the rows and the spacing between them (none after the last).
  double extentOf(int items) const;
  double cellCrossExtent(double crossAxisExtent) const;
};

// Builds only the rows the cache area reaches; drops the rest (save those kept alive).
// Reveals by index are not supported.
class RenderSliverGrid final : public RenderSliverList {
 public:
  void setGridGeometry(const SliverGridGeometry& g);
  const SliverGridGeometry& gridGeometry() const { return _grid; }
  // Across the grid, from its cross-axis start.
  double childCrossAxisPosition(const RenderBox& child) const;
  void paint(PaintingContext& context, QPointF offset) override;
  void applyPaintTransform(const RenderObject& child, QTransform& t) const override;
  QString debugName() const override { return QStringLiteral("RenderSliverGrid"); }

 protected:
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, double main, double cross) override;

 private:
  QPointF cellPaintOffset(const RenderBox& child) const;
  SliverGridGeometry _grid;
};

class SliverGrid final : public SliverList {
 public:
  SliverGrid(IndexedWidgetBuilder builder, int itemCount, SliverGridGeometry grid, KeyRef key = nullptr)
      : SliverList(std::move(builder), itemCount, std::nullopt, 64, std::move(key)), grid(grid) {}
  SliverGridGeometry grid;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext& context, RenderObject& ro) const override;
};

}  // namespace tk
