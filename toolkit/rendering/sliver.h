#pragma once
#include "toolkit/foundation/listenable.h"
#include "toolkit/rendering/box.h"
#include "toolkit/scrolling/scroll_physics.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

class ScrollPosition;
class RenderViewport;
class RenderSliverList;
enum class ScrollDirection;

// What a viewport tells each sliver: where the view is relative to the sliver's start and how
// much room is left to paint and to cache, all along the main axis in logical pixels.
struct SliverConstraints final : Constraints {
  AxisDirection axisDirection = AxisDirection::down;
  double scrollOffset = 0;            // how far the leading edge is past this sliver's start
  double precedingScrollExtent = 0;   // scroll extent of the slivers before this one
  double overlap = 0;
  double remainingPaintExtent = 0;
  double crossAxisExtent = 0;
  double viewportMainAxisExtent = 0;
  double cacheOrigin = 0;             // <= 0: where the cache area starts, relative to scrollOffset
  double remainingCacheExtent = 0;
  bool isTight() const override { return false; }
  Axis axis() const { return axisOf(axisDirection); }
  BoxConstraints asBoxConstraints(double minExtent = 0, double maxExtent = kInfinity) const;
  bool operator==(const SliverConstraints& o) const {
    return axisDirection == o.axisDirection && scrollOffset == o.scrollOffset &&
           precedingScrollExtent == o.precedingScrollExtent && overlap == o.overlap &&
           remainingPaintExtent == o.remainingPaintExtent && crossAxisExtent == o.crossAxisExtent &&
           viewportMainAxisExtent == o.viewportMainAxisExtent && cacheOrigin == o.cacheOrigin &&
           remainingCacheExtent == o.remainingCacheExtent;
  }
};

// What a sliver reports back. A non-zero scrollOffsetCorrection makes the viewport shift its
// offset by that much and lay out again; the rest of the geometry is then ignored.
struct SliverGeometry {
  double scrollExtent = 0;
  double paintExtent = 0;
  double paintOrigin = 0;
  double layoutExtent = 0;
  double maxPaintExtent = 0;
  double hitTestExtent = 0;
  double cacheExtent = 0;
  bool visible = false;
  bool hasVisualOverflow = false;
  double scrollOffsetCorrection = 0;
  static SliverGeometry correction(double c) {
    SliverGeometry g;
    g.scrollOffsetCorrection = c;
    return g;
  }
};

// A render object laid out in the sliver protocol.
class RenderSliver : public RenderObject {
 public:
  const SliverConstraints& sliverConstraints() const { return _constraints; }
  const SliverGeometry& geometry() const { return _geometry; }
  // The part of [from, to) (offsets in this sliver) that is painted.
  double calculatePaintOffset(const SliverConstraints& c, double from, double to) const;
  // The part of [from, to) inside the cache area.
  double calculateCacheOffset(const SliverConstraints& c, double from, double to) const;
  // Main/cross coordinates from the sliver's leading edge.
  virtual bool hitTest(BoxHitTestResult& result, double mainAxisPosition, double crossAxisPosition);
  QRectF paintBounds() const override;
  // The main-axis position of `child` from this sliver's visible leading edge.
  virtual double childMainAxisPosition(const RenderBox& child) const { (void)child; return 0; }
  // Offset of `child` from this sliver's start, for reveal requests.
  virtual double childScrollOffset(const RenderBox& child) const { (void)child; return 0; }
  QString debugName() const override { return QStringLiteral("RenderSliver"); }

 protected:
  virtual bool hitTestChildren(BoxHitTestResult& result, double mainAxisPosition, double crossAxisPosition) {
    (void)result, (void)mainAxisPosition, (void)crossAxisPosition;
    return false;
  }
  void setGeometry(const SliverGeometry& g) { _geometry = g; }
  bool storeConstraints(const Constraints& c) override;
  const Constraints& constraints() const override { return _constraints; }
  // Offset in this sliver's paint space of a box child whose leading edge (in scroll terms) is
  // `main` from the visible leading edge; up and left axes count from the bottom/right.
  QPointF childPaintOffset(double main, double childExtent) const;
  // The paint-space point at `main` from the visible leading edge and `cross` across.
  QPointF paintPoint(double main, double cross) const;
  double mainExtentOf(const RenderBox& b) const;

 private:
  SliverConstraints _constraints;
  SliverGeometry _geometry;
};

// A box inside a viewport.
class RenderSliverToBoxAdapter : public RenderSliver, public SingleChildRenderHost {
 public:
  SingleChildRenderHost* singleChildHost() override { return this; }
  ~RenderSliverToBoxAdapter() override;
  void setChildRenderObject(RenderObject* child) override;
  RenderBox* child() const { return _child; }
  void visitChildren(const std::function<void(RenderObject&)>& v) const override {
    if (_child) v(*_child);
  }
  void paint(PaintingContext& context, QPointF offset) override;
  void applyPaintTransform(const RenderObject& child, QTransform& t) const override;
  double childMainAxisPosition(const RenderBox&) const override { return -sliverConstraints().scrollOffset; }

 protected:
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, double main, double cross) override;
  RenderBox* _child = nullptr;
};

// A box that scrolls in with its content and then stays at the viewport's leading edge while
// the slivers after it scroll underneath (a section or page header).
class RenderSliverPinnedHeader final : public RenderSliverToBoxAdapter {
 public:
  double childMainAxisPosition(const RenderBox&) const override { return 0; }
  QString debugName() const override { return QStringLiteral("RenderSliverPinnedHeader"); }

 protected:
  void performLayout() override;
};

// Extents of many items along the scroll axis: a Fenwick tree over per-item extents (measured
// or estimated), with prefix sums and the inverse search in O(log n). The total is kept as a
// running sum (never rescanned), snapped to exactly 0 within 1e-10 so that adding and removing
// the same extents many times leaves no residue.
class ExtentTree final {
 public:
  using Estimate = std::function<double(int index)>;
  void reset(int count, double estimate);
  // Grows or shrinks to `count` items keeping the extents of the items that stay; new items get
  // `estimate`. A shrink subtracts the removed extents when fewer go than stay, else sums the
  // kept ones afresh.
  void resize(int count, double estimate);
  void resize(int count, const Estimate& estimate);
  int count() const { return _n; }
  double extent(int index) const { return _values[size_t(index)]; }
  bool measured(int index) const { return _measured[size_t(index)]; }
  void set(int index, double extent);
  // Sum of the extents of items [0, index).
  double offsetOf(int index) const;
  double total() const { return _total; }
  // The item covering `offset` (clamped to [0, count-1]); -1 when empty. Of several items
  // starting at one offset (extent-0 items in front) the last is taken.
  int indexAt(double offset) const;
  // The same, but none (-1) at or beyond the total extent.
  int indexAtOrNone(double offset) const { return offset >= _total ? -1 : indexAt(offset); }

 private:
  void rebuild();
  void setTotal(double t) { _total = std::abs(t) < 1e-10 ? 0.0 : t; }
  int _n = 0;
  double _total = 0;
  std::vector<double> _tree, _values;
  std::vector<bool> _measured;
};

struct SliverMultiBoxAdaptorParentData : ParentData {
  int index = 0;
  double layoutOffset = 0;
  // Asked for by the child (a keep-alive scope); the list keeps it built though out of view.
  bool keepAlive = false;
  bool keptAlive = false;
};

// The side of a lazy list that makes and drops children: an element.
class RenderSliverBoxChildManager {
 public:
  virtual ~RenderSliverBoxChildManager() = default;
  virtual int childCount() const = 0;
  // Builds the child at `index`; it arrives through insertChild. False when there is none.
  virtual bool createChild(int index) = 0;
  virtual void removeChild(int index) = 0;
  virtual void didFinishLayout() {}
  virtual void setDidUnderflow(bool) {}
};

// A lazy list of box children, built only where the cache area reaches. With an item extent
// every child is that long; without, unbuilt items count at their estimate and measured ones
// at their measured extent. When measuring items before the view changes where the first
// visible item starts, the list asks for a scroll offset correction so nothing on screen jumps.
class RenderSliverList : public RenderSliver, public MultiChildRenderHost {
 public:
  MultiChildRenderHost* multiChildHost() override { return this; }
  RenderSliverList() = default;
  ~RenderSliverList() override;
  void setChildManager(RenderSliverBoxChildManager* m) { _manager = m; }
  void setItemExtent(std::optional<double> e);
  void setEstimatedExtent(double e);
  // The estimate of each unbuilt item, when items differ (gaps between rows); replaces the
  // uniform estimate for items added from now on. Setting it asks for no layout.
  void setExtentEstimation(ExtentTree::Estimate e) { _estimation = std::move(e); }
  // While the list's end is in view (and the view is away from its start), extents changing
  // anywhere in the list keep the end where it is on screen instead of the first visible item.
  void setAnchorAtEnd(bool a);
  bool anchorAtEnd() const { return _anchorAtEnd; }
  std::optional<double> itemExtent() const { return _itemExtent; }
  double estimatedExtent() const { return _estimate; }
  // The item count changed: the items that stay keep their measured extents, new ones are
  // estimated.
  void markItemsChanged();
  // Brings item `index` to `alignment` of the viewport (0 leading edge, 1 trailing edge), however
  // far it is from what is built: layout measures the items on the way and corrects the scroll
  // offset until the item lands exactly there. Stops any motion of the scroll position.
  // A reveal pending in another lazy list of the same viewport is dropped: only one target can
  // be brought into place.
  void revealIndex(int index, double alignment = 0);
  bool hasPendingReveal() const { return _reveal.has_value(); }
  // Whether the latest layout built only the visible area: it had to start afresh far from
  // everything it had built (a jump), and fills its cache area after the frame.
  bool cacheNarrowed() const { return _narrowed; }
  // The scroll offset that puts item `index` at `alignment` of the viewport by the extents known
  // now (estimates for unbuilt items), as of the last layout.
  double offsetToReveal(int index, double alignment) const;
  const ExtentTree& extents() const { return _extents; }

  void insertChildRenderObject(RenderObject* child, RenderObject* after) override;
  void moveChildRenderObject(RenderObject*, RenderObject*) override {}
  void removeChildRenderObject(RenderObject* child) override;
  // The index the next inserted child gets (set by the element before it builds).
  void setPendingIndex(int i) { _pendingIndex = i; }
  // Items moved within the list (old index to new): their built children follow them. The
  // moves leave no two children at one index. Measured extents stay with the indexes.
  void moveChildIndexes(const std::map<int, int>& moves);

  const std::map<int, RenderBox*>& children() const { return _children; }
  int firstIndex() const { return _children.empty() ? -1 : _children.begin()->first; }
  int lastIndex() const { return _children.empty() ? -1 : _children.rbegin()->first; }
  void visitChildren(const std::function<void(RenderObject&)>& v) const override;
  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, QPointF offset) override;
  void applyPaintTransform(const RenderObject& child, QTransform& t) const override;
  double childMainAxisPosition(const RenderBox& child) const override;
  double childScrollOffset(const RenderBox& child) const override;
  QString debugName() const override { return QStringLiteral("RenderSliverList"); }

 protected:
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, double main, double cross) override;
  RenderSliverBoxChildManager* childManager() const { return _manager; }
  // Makes item `index` a live child (taking it back from the kept-alive ones or building it
  // through the manager); false when it cannot be built. Only during layout.
  bool ensureChild(int index);
  // Drops the live children outside [first, last] (those asking to be kept alive stay built) and
  // the kept ones that no longer ask for it. Only during layout.
  void dropChildrenOutside(int first, int last);

 private:
  RenderViewport* viewport() const;
  // Lays the list out again after the current frame, to fill the cache area a narrowed layout
  // left empty.
  void scheduleCacheFill();
  RenderSliverBoxChildManager* _manager = nullptr;
  bool _anchorAtEnd = false;
  bool _narrowed = false;
  bool _fillScheduled = false;
  // Expires with the list, for the post-frame fill.
  std::shared_ptr<char> _alive = std::make_shared<char>();
  std::optional<double> _itemExtent;
  double _estimate = 64;
  ExtentTree::Estimate _estimation;
  ExtentTree _extents;
  bool _extentsValid = false;
  int _pendingIndex = 0;
  struct Reveal {
    int index;
    double alignment;
    int corrections = 0;
  };
  std::optional<Reveal> _reveal;
  std::map<int, RenderBox*> _children;
  std::map<int, RenderBox*> _keptAlive;
};

// Lays slivers out along an axis under a scroll position; paints what is visible, builds
// what is within `cacheExtent` of the view.
class RenderViewport final : public RenderBox, public MultiChildRenderHost {
 public:
  MultiChildRenderHost* multiChildHost() override { return this; }
  static constexpr double kDefaultCacheExtent = 250;
  ~RenderViewport() override;
  void setOffset(ScrollPosition* p);
  ScrollPosition* offset() const { return _offset; }
  void setAxisDirection(AxisDirection d);
  AxisDirection axisDirection() const { return _axisDirection; }
  void setCacheExtent(double e);
  double cacheExtent() const { return _cacheExtent; }
  // Shrink-wrapping: as long along the scroll axis as the content, up to the constraints'
  // maximum (then it scrolls), instead of always the maximum.
  void setShrinkWrap(bool s);
  bool shrinkWrap() const { return _shrinkWrap; }
  const std::vector<RenderSliver*>& slivers() const { return _slivers; }
  // The scroll offset that brings `target` (a descendant) to `alignment` of the viewport
  // (0 leading edge, 1 trailing edge).
  double getOffsetToReveal(const RenderObject& target, double alignment) const;
  int layoutPasses() const { return _passes; }
  // The lazy lists among the slivers (also inside sliver containers), in tree order.
  std::vector<RenderSliverList*> lazyLists() const;
  // What the lazy lists share over one layout of the viewport (every correction round of it):
  // the lists that narrowed to the visible area. None outside the viewport's layout.
  struct LazyListPass {
    std::vector<RenderSliverList*> lists;
    std::vector<const RenderSliverList*> narrowed;
    bool isNarrowed(const RenderSliverList* l) const { return std::find(narrowed.begin(), narrowed.end(), l) != narrowed.end(); }
    // Whether this list or one in front of it has a reveal pending.
    bool revealAtOrBefore(const RenderSliverList* l) const;
  };
  LazyListPass* lazyListPass() { return _pass ? &*_pass : nullptr; }

  void insertChildRenderObject(RenderObject* child, RenderObject* after) override;
  void moveChildRenderObject(RenderObject* child, RenderObject* after) override;
  void removeChildRenderObject(RenderObject* child) override;
  void visitChildren(const std::function<void(RenderObject&)>& v) const override {
    for (auto* s : _slivers) v(*s);
  }
  void setupParentData(RenderObject& child) override;
  void paint(PaintingContext& context, QPointF offset) override;
  void applyPaintTransform(const RenderObject& child, QTransform& t) const override;
  bool isRepaintBoundary() const override { return true; }
  QString debugName() const override { return QStringLiteral("RenderViewport"); }

 protected:
  bool sizedByParent() const override { return !_shrinkWrap; }
  QSizeF computeDryLayout(const BoxConstraints& c) override { return c.biggest(); }
  void performLayout() override;
  bool hitTestChildren(BoxHitTestResult& result, QPointF position) override;

 private:
  bool _shrinkWrap = false;
  // Lays out every sliver at `pixels`; returns a correction, or 0 and the total extent.
  double layoutSlivers(double pixels, double& totalExtent);
  QPointF sliverPaintOffset(const RenderSliver& s) const;
  ScrollPosition* _offset = nullptr;
  ListenerId _listener = 0;
  int _disposeListener = 0;
  AxisDirection _axisDirection = AxisDirection::down;
  double _cacheExtent = kDefaultCacheExtent;
  std::vector<RenderSliver*> _slivers;
  std::vector<double> _layoutOffsets;  // main-axis paint position of each sliver
  int _passes = 0;
  bool _clip = false;
  std::optional<LazyListPass> _pass;
};

}  // namespace tk
