/*
 * Arranges slivers in parallel lanes that scroll together. The widget flattens its lanes into one
 * child list plus a matching list of lane numbers, which the render object uses to pick a running
 * total for each child during layout. A child's constraints depend on what earlier children of its
 * own lane took up, so order matters within a lane but not between lanes. Layout leaves each
 * child's offsets in its parent data, and painting, transforms and hit tests read them from there.
 */
#include "toolkit/scrolling/sliver_lanes.h"

#include <algorithm>

namespace tk {

RenderSliverLanes::~RenderSliverLanes() = default;

void RenderSliverLanes::setLanes(std::vector<int> laneOfChild, int laneCount) {
  // At least one lane is kept because the count is a divisor in laneCrossExtent and in layout.
  // Clamping before the comparison lets a repeated 0 match the stored 1 and skip a new layout.
  laneCount = std::max(laneCount, 1);
  if (laneOfChild == _laneOf && laneCount == _laneCount) return;
  _laneOf = std::move(laneOfChild);
  _laneCount = laneCount;
  markNeedsLayout();
}

void RenderSliverLanes::setSpacing(double spacing) {
  if (spacing == _spacing) return;
  _spacing = spacing;
  markNeedsLayout();
}

double RenderSliverLanes::laneCrossExtent() const {
  // Only the gaps between lanes are taken off: 620 across with 3 lanes and spacing 10 gives (620 -
  // 20) / 3 = 200 each.
  return std::max(0.0, (sliverConstraints().crossAxisExtent - (_laneCount - 1) * _spacing) / _laneCount);
}

void RenderSliverLanes::setupParentData(RenderObject& child) {
  if (!dynamic_cast<SliverLaneParentData*>(child.parentData())) child.emplaceParentData<SliverLaneParentData>();
}

void RenderSliverLanes::insertChildRenderObject(RenderObject* child, RenderObject* after) {
  setupParentData(*child);
  // A null `after` means the front. Otherwise it must already be in the list, because the position
  // is one past where it is found.
  auto it = after ? std::find(_children.begin(), _children.end(), after) + 1 : _children.begin();
  _children.insert(it, static_cast<RenderSliver*>(child));
  adoptChild(*child);
  markNeedsLayout();
}

void RenderSliverLanes::moveChildRenderObject(RenderObject* child, RenderObject* after) {
  // The child is taken out before `after` is looked up, since erasing shifts the positions behind
  // it. It stays adopted throughout, so only the order changes.
  std::erase(_children, child);
  auto it = after ? std::find(_children.begin(), _children.end(), after) + 1 : _children.begin();
  _children.insert(it, static_cast<RenderSliver*>(child));
  markNeedsLayout();
}

void RenderSliverLanes::removeChildRenderObject(RenderObject* child) {
  std::erase(_children, child);
  dropChild(*child);
  markNeedsLayout();
}

void RenderSliverLanes::performLayout() {
  const SliverConstraints& c = sliverConstraints();
  const double laneCross = laneCrossExtent();
  // Each lane lays its slivers out as a viewport would from this sliver's leading edge; the
  // pinned content overlapping that edge overlaps the start of every lane.
  struct Lane {
    double scrollExtent = 0;  // of the slivers laid out so far
    double layoutOffset = 0;  // paint space they took from the leading edge
    double paintEnd = 0;      // the furthest they, or the pinned content above, paint
    double maxPaintExtent = 0;
  };
  std::vector<Lane> lanes(static_cast<size_t>(_laneCount), Lane{0, 0, c.overlap, 0});
  // The cache area in this sliver's scroll coordinates.
  const double cacheEnd = c.scrollOffset + c.cacheOrigin + c.remainingCacheExtent;
  double paintEnd = 0;
  bool visible = false;
  for (size_t i = 0; i < _children.size(); ++i) {
    RenderSliver* child = _children[i];
    // Lane numbers out of range are clamped to the nearest lane. A child without an entry is
    // placed by its position in turn: child 5 of 3 lanes goes to lane 2.
    const int lane = i < _laneOf.size() ? std::clamp(_laneOf[i], 0, _laneCount - 1) : int(i) % _laneCount;
    Lane& l = lanes[size_t(lane)];
    // The part of the scroll offset left once earlier slivers of the lane are passed. At offset
    // 350 after a 300 long sliver, the next one is scrolled by 50; one not yet reached gets 0.
    const double childScrollOffset = std::max(0.0, c.scrollOffset - l.scrollExtent);
    // The cache origin is zero or negative and may not reach before the child's own start. With an
    // origin of -250 and a child scrolled by 50, it becomes -50.
    const double cacheOrigin = std::max(c.cacheOrigin, -childScrollOffset);
    SliverConstraints cc = c;
    cc.scrollOffset = childScrollOffset;
    cc.precedingScrollExtent = c.precedingScrollExtent + l.scrollExtent;
    // What earlier slivers paint beyond the layout space they took, as a pinned header does,
    // covers the start of this one. The lane's paintEnd begins at the incoming overlap, so its
    // first sliver is told of that too.
    cc.overlap = std::max(0.0, l.paintEnd - l.layoutOffset);
    cc.remainingPaintExtent = std::max(0.0, c.remainingPaintExtent - l.layoutOffset);
    // From where the child's cache area starts to where this sliver's ends: a child far past
    // the end gets none, however little paint space the lane took before it.
    cc.remainingCacheExtent = std::max(0.0, cacheEnd - (l.scrollExtent + childScrollOffset + cacheOrigin));
    cc.cacheOrigin = cacheOrigin;
    cc.crossAxisExtent = laneCross;
    child->layout(cc, true);
    const SliverGeometry& g = child->geometry();
    // A correction from any child ends the pass at once and is handed up as this sliver's own
    // geometry. Later children are not laid out and the totals below are not computed.
    if (g.scrollOffsetCorrection != 0) return setGeometry(SliverGeometry::correction(g.scrollOffsetCorrection));
    auto* pd = child->parentDataAs<SliverLaneParentData>();
    pd->lane = lane;
    pd->paintOffset = l.layoutOffset + g.paintOrigin;
    pd->crossOffset = lane * (laneCross + _spacing);
    // This maximum runs over all lanes and leaves out the incoming overlap, which this sliver does
    // not paint itself. The per-lane one below includes it.
    paintEnd = std::max(paintEnd, pd->paintOffset + g.paintExtent);
    l.paintEnd = std::max(l.paintEnd, pd->paintOffset + g.paintExtent);
    visible = visible || g.visible;
    // Layout and scroll extents advance separately: a sliver scrolled wholly out of view still
    // adds its full scroll length but may take no paint space.
    l.layoutOffset += g.layoutExtent;
    l.scrollExtent += g.scrollExtent;
    l.maxPaintExtent += g.maxPaintExtent;
  }
  double total = 0, maxPaint = 0;
  for (const Lane& l : lanes) {
    total = std::max(total, l.scrollExtent);
    maxPaint = std::max(maxPaint, l.maxPaintExtent);
  }
  SliverGeometry g;
  g.scrollExtent = total;
  g.layoutExtent = calculatePaintOffset(c, 0, total);
  // Children may paint past the layout extent, as a pinned header does when the lanes are nearly
  // scrolled away. The result is still held to the paint space given.
  g.paintExtent = std::min(c.remainingPaintExtent, std::max(g.layoutExtent, paintEnd));
  g.cacheExtent = calculateCacheOffset(c, 0, total);
  g.maxPaintExtent = maxPaint;
  g.hitTestExtent = g.paintExtent;
  g.visible = visible && g.paintExtent > 0;
  g.hasVisualOverflow = true;
  setGeometry(g);
}

QPointF RenderSliverLanes::childOffset(const RenderSliver& child) const {
  const auto* pd = child.parentDataAs<SliverLaneParentData>();
  return sliverConstraints().axis() == Axis::vertical ? QPointF(pd->crossOffset, pd->paintOffset)
                                                      : QPointF(pd->paintOffset, pd->crossOffset);
}

void RenderSliverLanes::paint(PaintingContext& context, QPointF offset) {
  if (!geometry().visible) return;
  // Trailing slivers first, as a viewport paints: a pinned header stays over what follows it.
  for (auto it = _children.rbegin(); it != _children.rend(); ++it)
    if ((*it)->geometry().visible) context.paintChild(**it, offset + childOffset(**it));
}

void RenderSliverLanes::applyPaintTransform(const RenderObject& child, QTransform& t) const {
  const QPointF p = childOffset(static_cast<const RenderSliver&>(child));
  t = QTransform::fromTranslate(p.x(), p.y()) * t;
}

bool RenderSliverLanes::hitTestChildren(BoxHitTestResult& result, double main, double cross) {
  const double laneCross = laneCrossExtent();
  // The reverse of paint order: leading slivers are on top.
  for (RenderSliver* child : _children) {
    const auto* pd = child->parentDataAs<SliverLaneParentData>();
    // A point in the spacing between lanes matches no child, since a lane's range stops at its own
    // width.
    if (!child->geometry().visible || cross < pd->crossOffset || cross >= pd->crossOffset + laneCross) continue;
    const double m = main - pd->paintOffset;
    if (m < 0 || m >= child->geometry().hitTestExtent) continue;
    const QPointF o = childOffset(*child);
    HitTestResult& raw = result.result();
    // The transform takes points into the child's coordinates, hence the negated offset. It has to
    // be popped before either outcome, or later children would be tested with it still in place.
    raw.pushTransform(QTransform::fromTranslate(-o.x(), -o.y()));
    const bool hit = child->hitTest(result, m, cross - pd->crossOffset);
    raw.popTransform();
    if (hit) return true;
  }
  return false;
}

// The lane count comes from the outer list, so an empty lane keeps its share of the width: lanes
// {a}, {} and {b} give children a, b with laneOf 0, 2 and a count of 3.
SliverLanes::SliverLanes(const std::vector<std::vector<WidgetRef>>& lanes, double spacing, KeyRef key)
    : MultiChildRenderObjectWidget({}, std::move(key)), laneCount(std::max<int>(1, int(lanes.size()))), spacing(spacing) {
  for (size_t l = 0; l < lanes.size(); ++l)
    for (const WidgetRef& w : lanes[l]) {
      children.push_back(w);
      laneOf.push_back(int(l));
    }
}

std::unique_ptr<RenderObject> SliverLanes::createRenderObject(BuildContext& context) const {
  auto ro = std::make_unique<RenderSliverLanes>();
  updateRenderObject(context, *ro);
  return ro;
}

void SliverLanes::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderSliverLanes&>(ro);
  r.setLanes(laneOf, laneCount);
  r.setSpacing(spacing);
}

}  // namespace tk
