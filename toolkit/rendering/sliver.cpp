#include "toolkit/rendering/sliver.h"

#include "toolkit/rendering/pinned_geometry.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/scrolling/scroll_position.h"

#include <cmath>

namespace tk {

namespace {
constexpr double kEpsilon = 1e-10;
}

BoxConstraints SliverConstraints::asBoxConstraints(double minExtent, double maxExtent) const {
  if (axis() == Axis::vertical) return {crossAxisExtent, crossAxisExtent, minExtent, maxExtent};
  return {minExtent, maxExtent, crossAxisExtent, crossAxisExtent};
}

// ---- RenderSliver

double RenderSliver::calculatePaintOffset(const SliverConstraints& c, double from, double to) const {
  const double a = c.scrollOffset, b = c.scrollOffset + c.remainingPaintExtent;
  return std::clamp(std::clamp(to, a, b) - std::clamp(from, a, b), 0.0, c.remainingPaintExtent);
}

double RenderSliver::calculateCacheOffset(const SliverConstraints& c, double from, double to) const {
  const double a = c.scrollOffset + c.cacheOrigin, b = a + c.remainingCacheExtent;
  return std::clamp(std::clamp(to, a, b) - std::clamp(from, a, b), 0.0, c.remainingCacheExtent);
}

bool RenderSliver::hitTest(BoxHitTestResult& result, double main, double cross) {
  if (main >= 0 && main < _geometry.hitTestExtent && cross >= 0 && cross < _constraints.crossAxisExtent) {
    if (hitTestChildren(result, main, cross)) {
      result.add(this);
      return true;
    }
  }
  return false;
}

QRectF RenderSliver::paintBounds() const {
  if (_constraints.axis() == Axis::vertical) return {0, 0, _constraints.crossAxisExtent, _geometry.paintExtent};
  return {0, 0, _geometry.paintExtent, _constraints.crossAxisExtent};
}

bool RenderSliver::storeConstraints(const Constraints& c) {
  const auto& s = static_cast<const SliverConstraints&>(c);
  if (s == _constraints) return false;
  _constraints = s;
  return true;
}

QPointF RenderSliver::childPaintOffset(double main, double childExtent) const {
  // On reversed axes the leading edge is the bottom (right) of the paint extent.
  if (axisIsReversed(_constraints.axisDirection)) main = _geometry.paintExtent - main - childExtent;
  return _constraints.axis() == Axis::vertical ? QPointF(0, main) : QPointF(main, 0);
}

QPointF RenderSliver::paintPoint(double main, double cross) const {
  if (axisIsReversed(_constraints.axisDirection)) main = _geometry.paintExtent - main;
  return _constraints.axis() == Axis::vertical ? QPointF(cross, main) : QPointF(main, cross);
}

double RenderSliver::mainExtentOf(const RenderBox& b) const {
  return _constraints.axis() == Axis::vertical ? b.size().height() : b.size().width();
}

// ---- box adapter

RenderSliverToBoxAdapter::~RenderSliverToBoxAdapter() = default;

void RenderSliverToBoxAdapter::setChildRenderObject(RenderObject* child) {
  if (_child) dropChild(*_child);
  _child = static_cast<RenderBox*>(child);
  if (_child) adoptChild(*_child);
}

void RenderSliverToBoxAdapter::performLayout() {
  const auto& c = sliverConstraints();
  if (!_child) return setGeometry({});
  _child->layoutBox(c.asBoxConstraints(), true);
  const double extent = c.axis() == Axis::vertical ? _child->size().height() : _child->size().width();
  SliverGeometry g;
  g.scrollExtent = extent;
  g.paintExtent = calculatePaintOffset(c, 0, extent);
  g.cacheExtent = calculateCacheOffset(c, 0, extent);
  g.layoutExtent = g.paintExtent;
  g.maxPaintExtent = extent;
  g.hitTestExtent = g.paintExtent;
  g.visible = g.paintExtent > 0;
  g.hasVisualOverflow = extent > c.remainingPaintExtent || c.scrollOffset > 0;
  setGeometry(g);
}

void RenderSliverToBoxAdapter::paint(PaintingContext& context, QPointF offset) {
  if (_child && geometry().visible)
    context.paintChild(*_child, offset + childPaintOffset(childMainAxisPosition(*_child), mainExtentOf(*_child)));
}

void RenderSliverToBoxAdapter::applyPaintTransform(const RenderObject&, QTransform& t) const {
  const QPointF p = _child ? childPaintOffset(childMainAxisPosition(*_child), mainExtentOf(*_child)) : QPointF();
  t = QTransform::fromTranslate(p.x(), p.y()) * t;
}

bool RenderSliverToBoxAdapter::hitTestChildren(BoxHitTestResult& result, double main, double cross) {
  if (!_child) return false;
  return result.addWithPaintOffset(childPaintOffset(childMainAxisPosition(*_child), mainExtentOf(*_child)),
                                   paintPoint(main, cross),
                                   [&](BoxHitTestResult& r, QPointF p) { return _child->hitTest(r, p); });
}

void RenderSliverPinnedHeader::performLayout() {
  const auto& c = sliverConstraints();
  if (!_child) return setGeometry({});
  _child->layoutBox(c.asBoxConstraints(), true);
  const double extent = mainExtentOf(*_child);
  setGeometry(pinnedHeaderGeometry(c, extent, calculateCacheOffset(c, 0, extent)));
}

// ---- extent tree

void ExtentTree::reset(int count, double estimate) {
  _n = 0;
  _values.clear();
  _measured.clear();
  _total = 0;
  resize(count, estimate);
}

void ExtentTree::rebuild() {
  _tree.assign(size_t(_n) + 1, 0.0);
  // Linear build: each node adds itself to its parent.
  for (int i = 1; i <= _n; ++i) {
    _tree[size_t(i)] += _values[size_t(i - 1)];
    const int p = i + (i & -i);
    if (p <= _n) _tree[size_t(p)] += _tree[size_t(i)];
  }
}

void ExtentTree::resize(int count, double estimate) {
  resize(count, [estimate](int) { return estimate; });
}

void ExtentTree::resize(int count, const Estimate& estimate) {
  count = std::max(count, 0);
  if (count == _n && !_tree.empty()) return;
  if (count < _n) {
    if (_n - count < count) {
      double t = _total;
      for (int i = count; i < _n; ++i) {
        t -= _values[size_t(i)];
        if (std::abs(t) < 1e-10) t = 0;
      }
      setTotal(t);
    } else {
      double t = 0;
      for (int i = 0; i < count; ++i) {
        t += _values[size_t(i)];
        if (std::abs(t) < 1e-10) t = 0;
      }
      setTotal(t);
    }
    _values.resize(size_t(count));
    _measured.resize(size_t(count));
  } else {
    double added = 0;
    _values.reserve(size_t(count));
    for (int i = _n; i < count; ++i) {
      const double e = estimate(i);
      _values.push_back(e);
      added += e;
    }
    _measured.resize(size_t(count), false);
    setTotal(_total + added);
  }
  _n = count;
  rebuild();
}

void ExtentTree::set(int index, double extent) {
  const double delta = extent - _values[size_t(index)];
  _values[size_t(index)] = extent;
  _measured[size_t(index)] = true;
  if (delta == 0) return;
  setTotal(_total + delta);
  for (int i = index + 1; i <= _n; i += i & -i) _tree[size_t(i)] += delta;
}

double ExtentTree::offsetOf(int index) const {
  double s = 0;
  for (int i = std::min(index, _n); i > 0; i -= i & -i) s += _tree[size_t(i)];
  return s;
}

int ExtentTree::indexAt(double offset) const {
  if (_n == 0) return -1;
  // Largest prefix whose sum stays <= offset: that many items end at or before it.
  int pos = 0;
  double rest = offset;
  int step = 1;
  while (step * 2 <= _n) step *= 2;
  for (; step > 0; step /= 2) {
    const int next = pos + step;
    if (next <= _n && _tree[size_t(next)] <= rest) {
      pos = next;
      rest -= _tree[size_t(next)];
    }
  }
  return std::clamp(pos, 0, _n - 1);
}

// ---- lazy list

RenderSliverList::~RenderSliverList() = default;

void RenderSliverList::setItemExtent(std::optional<double> e) {
  if (_itemExtent == e) return;
  _itemExtent = e;
  _extentsValid = false;
  markNeedsLayout();
}

void RenderSliverList::setEstimatedExtent(double e) {
  if (_estimate == e) return;
  _estimate = e;
  _extentsValid = false;
  markNeedsLayout();
}

void RenderSliverList::markItemsChanged() { markNeedsLayout(); }

void RenderSliverList::setAnchorAtEnd(bool a) {
  if (_anchorAtEnd == a) return;
  _anchorAtEnd = a;
  markNeedsLayout();
}

RenderViewport* RenderSliverList::viewport() const {
  for (RenderObject* p = parent(); p; p = p->parent())
    if (auto* v = dynamic_cast<RenderViewport*>(p)) return v;
  return nullptr;
}

void RenderSliverList::revealIndex(int index, double alignment) {
  _reveal = Reveal{index, alignment};
  if (RenderViewport* v = viewport()) {
    if (v->offset()) v->offset()->goIdle();
    for (RenderSliverList* other : v->lazyLists())
      if (other != this && other->_reveal) {
        other->_reveal.reset();
        other->markNeedsLayout();
      }
  }
  markNeedsLayout();
}

void RenderSliverList::scheduleCacheFill() {
  if (_fillScheduled) return;
  _fillScheduled = true;
  std::weak_ptr<char> alive = _alive;
  Scheduler::instance().addPostFrameCallback([this, alive](Duration) {
    if (alive.expired()) return;
    _fillScheduled = false;
    markNeedsLayout();
  });
}

double RenderSliverList::offsetToReveal(int index, double alignment) const {
  const SliverConstraints& c = sliverConstraints();
  if (_extents.count() == 0) return c.precedingScrollExtent;
  index = std::clamp(index, 0, _extents.count() - 1);
  return c.precedingScrollExtent + _extents.offsetOf(index) - (c.viewportMainAxisExtent - _extents.extent(index)) * alignment;
}

void RenderSliverList::setupParentData(RenderObject& child) {
  if (!dynamic_cast<SliverMultiBoxAdaptorParentData*>(child.parentData()))
    child.emplaceParentData<SliverMultiBoxAdaptorParentData>();
}

void RenderSliverList::insertChildRenderObject(RenderObject* child, RenderObject*) {
  setupParentData(*child);
  auto* pd = child->parentDataAs<SliverMultiBoxAdaptorParentData>();
  pd->index = _pendingIndex;
  _children[_pendingIndex] = static_cast<RenderBox*>(child);
  adoptChild(*child);
}

void RenderSliverList::removeChildRenderObject(RenderObject* child) {
  auto* pd = child->parentDataAs<SliverMultiBoxAdaptorParentData>();
  auto it = _children.find(pd->index);
  if (it != _children.end() && it->second == child) _children.erase(it);
  auto k = _keptAlive.find(pd->index);
  if (k != _keptAlive.end() && k->second == child) _keptAlive.erase(k);
  dropChild(*child);
}

void RenderSliverList::visitChildren(const std::function<void(RenderObject&)>& v) const {
  for (auto& [i, c] : _children) v(*c);
  for (auto& [i, c] : _keptAlive) v(*c);
}

bool RenderSliverList::ensureChild(int index) {
  if (_children.count(index)) return true;
  auto k = _keptAlive.find(index);
  if (k != _keptAlive.end()) {
    _children[index] = k->second;
    k->second->parentDataAs<SliverMultiBoxAdaptorParentData>()->keptAlive = false;
    _keptAlive.erase(k);
    return true;
  }
  bool made = false;
  invokeLayoutCallback([&] { made = _manager->createChild(index); });
  return made && _children.count(index);
}

void RenderSliverList::performLayout() {
  const SliverConstraints& c = sliverConstraints();
  const int count = _manager ? _manager->childCount() : 0;
  if (!_extentsValid) {
    _extents.reset(0, 0);
    _extentsValid = true;
  }
  if (_extents.count() != count) {
    if (_estimation && !_itemExtent) _extents.resize(count, _estimation);
    else _extents.resize(count, _itemExtent.value_or(_estimate));
  }
  if (count == 0) {
    _reveal.reset();
    _narrowed = false;
    invokeLayoutCallback([&] {
      for (auto& [i, ch] : std::map<int, RenderBox*>(_children)) _manager->removeChild(i);
    });
    setGeometry({});
    if (_manager) _manager->didFinishLayout();
    return;
  }

  RenderViewport* port = viewport();
  RenderViewport::LazyListPass* pass = port ? port->lazyListPass() : nullptr;
  const double totalBefore = _extents.total();
  // The part of the viewport taken by slivers in front of this list.
  const double spaceBefore = c.viewportMainAxisExtent - c.remainingPaintExtent;
  const bool awayFromStart = c.precedingScrollExtent - spaceBefore > kEpsilon || c.scrollOffset > kEpsilon;
  const bool revealAhead = _reveal || (pass && pass->revealAtOrBefore(this));
  const bool anchoredAtEnd = _anchorAtEnd && awayFromStart && !revealAhead &&
                             totalBefore <= c.scrollOffset + c.remainingPaintExtent + kEpsilon;
  // Scrolled wholly past: what follows the list is on screen and keeps its place when the
  // list's last items, built for the cache area, turn out longer or shorter than estimated.
  const bool scrolledPast = !anchoredAtEnd && c.scrollOffset > kEpsilon && totalBefore <= c.scrollOffset + kEpsilon;

  // The first child that reached into the view last time anchors what the user sees.
  int anchor = -1;
  double anchorBefore = 0;
  for (auto& [i, ch] : _children) {
    if (_extents.offsetOf(i + 1) > c.scrollOffset) {
      anchor = i;
      anchorBefore = _extents.offsetOf(i);
      break;
    }
  }

  double cacheStart = std::max(0.0, c.scrollOffset + c.cacheOrigin);
  double cacheEnd = c.scrollOffset + c.cacheOrigin + c.remainingCacheExtent;
  // Starting afresh far from every built child (a jump) builds only the visible area in this
  // frame, through every correction round of the viewport's layout; the cache area follows
  // after the frame.
  _narrowed = pass && pass->isNarrowed(this);
  if (!_narrowed && !_children.empty() &&
      (lastIndex() < _extents.indexAt(cacheStart) || firstIndex() > _extents.indexAt(cacheEnd))) {
    _narrowed = true;
    if (pass) pass->narrowed.push_back(this);
    scheduleCacheFill();
  }
  if (_narrowed) {
    anchor = -1;  // nothing built is near what the user will see
    cacheStart = c.scrollOffset;
    cacheEnd = c.scrollOffset + c.remainingPaintExtent;
  }
  int first = _extents.indexAt(cacheStart);
  // Empty items right in front start at the cache start too: they are in the area, and must be
  // built again to be seen growing.
  while (first > 0 && _extents.extent(first - 1) <= kEpsilon && _extents.offsetOf(first) >= cacheStart - kEpsilon) --first;
  const BoxConstraints childC = _itemExtent ? c.asBoxConstraints(*_itemExtent, *_itemExtent) : c.asBoxConstraints();

  int last = first - 1;
  double offset = _extents.offsetOf(first);
  for (int i = first; i < count && (i == first || offset < cacheEnd); ++i) {
    if (!ensureChild(i)) break;
    RenderBox* child = _children[i];
    child->layoutBox(childC, true);
    if (!_itemExtent) _extents.set(i, mainExtentOf(*child));
    auto* pd = child->parentDataAs<SliverMultiBoxAdaptorParentData>();
    pd->layoutOffset = offset;
    offset += _extents.extent(i);
    last = i;
  }

  dropChildrenOutside(first, last);

  if (_reveal) {
    // Where the viewport must be for the target to sit at its alignment, with the extents known
    // now; corrections repeat while measuring items on the way changes that.
    const int index = std::clamp(_reveal->index, 0, count - 1);
    const double extent = _extents.extent(index);
    const double spaceBefore = c.viewportMainAxisExtent - c.remainingPaintExtent;
    const double pixelsNow = c.scrollOffset > 0 ? c.precedingScrollExtent + c.scrollOffset
                                                : c.precedingScrollExtent - spaceBefore;
    const double maxPixels = std::max(0.0, c.precedingScrollExtent + _extents.total() - c.viewportMainAxisExtent);
    const double want = std::clamp(c.precedingScrollExtent + _extents.offsetOf(index) -
                                       (c.viewportMainAxisExtent - extent) * _reveal->alignment,
                                   0.0, maxPixels);
    const double delta = want - pixelsNow;
    // A runaway (content that keeps changing under the reveal) is given up after a few rounds.
    if (std::abs(delta) > kEpsilon && ++_reveal->corrections <= 16) {
      setGeometry(SliverGeometry::correction(delta));
      return;
    }
    if (_children.count(index) || _reveal->corrections > 16) _reveal.reset();
  } else if ((anchoredAtEnd || scrolledPast) && !_itemExtent) {
    // The end (and what follows the list) keeps its place: shift by the change of the total.
    const double delta = _extents.total() - totalBefore;
    if (std::abs(delta) > kEpsilon) {
      setGeometry(SliverGeometry::correction(delta));
      return;
    }
  } else if (anchor >= 0 && c.scrollOffset > kEpsilon && !_itemExtent) {
    // Measured extents in front of the anchor moved it: shift the offset by as much.
    const double delta = _extents.offsetOf(anchor) - anchorBefore;
    if (std::abs(delta) > kEpsilon) {
      setGeometry(SliverGeometry::correction(delta));
      return;
    }
  }

  const double total = _extents.total();
  const double endOfLaidOut = last >= first ? _extents.offsetOf(last + 1) : _extents.offsetOf(first);
  SliverGeometry g;
  g.scrollExtent = total;
  g.paintExtent = calculatePaintOffset(c, _extents.offsetOf(first), endOfLaidOut);
  // A narrowed list that fills the view reports the whole remaining cache as its own: its cache
  // area is still to come.
  g.cacheExtent = _narrowed && g.paintExtent >= c.remainingPaintExtent - kEpsilon
                      ? c.remainingCacheExtent
                      : calculateCacheOffset(c, _extents.offsetOf(first), endOfLaidOut);
  g.layoutExtent = g.paintExtent;
  g.maxPaintExtent = total;
  g.hitTestExtent = g.paintExtent;
  g.visible = g.paintExtent > 0;
  g.hasVisualOverflow = endOfLaidOut > c.scrollOffset + c.remainingPaintExtent || c.scrollOffset > 0;
  setGeometry(g);
  if (_manager) {
    _manager->setDidUnderflow(endOfLaidOut < c.scrollOffset + c.remainingPaintExtent);
    _manager->didFinishLayout();
  }
}

void RenderSliverList::dropChildrenOutside(int first, int last) {
  // What fell out of the cache area goes; children asking to be kept alive stay built.
  std::vector<int> drop;
  for (auto& [i, ch] : _children)
    if (i < first || i > last) drop.push_back(i);
  // Kept children that no longer ask for it go now.
  std::vector<int> release;
  for (auto& [i, ch] : _keptAlive)
    if (!ch->parentDataAs<SliverMultiBoxAdaptorParentData>()->keepAlive) release.push_back(i);
  if (!release.empty()) {
    invokeLayoutCallback([&] {
      for (int i : release) {
        _keptAlive[i]->parentDataAs<SliverMultiBoxAdaptorParentData>()->keptAlive = false;
        _manager->removeChild(i);
        _keptAlive.erase(i);
      }
    });
  }
  if (!drop.empty()) {
    invokeLayoutCallback([&] {
      for (int i : drop) {
        RenderBox* ch = _children[i];
        auto* pd = ch->parentDataAs<SliverMultiBoxAdaptorParentData>();
        if (pd->keepAlive) {
          _children.erase(i);
          pd->keptAlive = true;
          _keptAlive[i] = ch;
        } else {
          _manager->removeChild(i);
          _children.erase(i);
        }
      }
    });
  }
}

void RenderSliverList::moveChildIndexes(const std::map<int, int>& moves) {
  if (moves.empty()) return;
  std::map<int, RenderBox*> moved;
  for (auto& [from, to] : moves) {
    auto it = _children.find(from);
    if (it == _children.end()) continue;
    moved[to] = it->second;
    _children.erase(it);
  }
  for (auto& [to, child] : moved) {
    child->parentDataAs<SliverMultiBoxAdaptorParentData>()->index = to;
    _children[to] = child;
  }
  markNeedsLayout();
}

double RenderSliverList::childMainAxisPosition(const RenderBox& child) const {
  return child.parentDataAs<SliverMultiBoxAdaptorParentData>()->layoutOffset - sliverConstraints().scrollOffset;
}

double RenderSliverList::childScrollOffset(const RenderBox& child) const {
  return child.parentDataAs<SliverMultiBoxAdaptorParentData>()->layoutOffset;
}

void RenderSliverList::paint(PaintingContext& context, QPointF offset) {
  if (!geometry().visible) return;
  const auto& c = sliverConstraints();
  for (auto& [i, ch] : _children) {
    const double main = childMainAxisPosition(*ch);
    if (main + mainExtentOf(*ch) <= 0 || main >= c.remainingPaintExtent) continue;
    context.paintChild(*ch, offset + childPaintOffset(main, mainExtentOf(*ch)));
  }
}

void RenderSliverList::applyPaintTransform(const RenderObject& child, QTransform& t) const {
  const auto& box = static_cast<const RenderBox&>(child);
  const QPointF p = childPaintOffset(childMainAxisPosition(box), mainExtentOf(box));
  t = QTransform::fromTranslate(p.x(), p.y()) * t;
}

bool RenderSliverList::hitTestChildren(BoxHitTestResult& result, double main, double cross) {
  for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
    RenderBox* ch = it->second;
    const double m = childMainAxisPosition(*ch);
    if (main < m || main >= m + mainExtentOf(*ch)) continue;
    if (result.addWithPaintOffset(childPaintOffset(m, mainExtentOf(*ch)), paintPoint(main, cross),
                                  [&](BoxHitTestResult& r, QPointF p) { return ch->hitTest(r, p); }))
      return true;
  }
  return false;
}

// ---- viewport

RenderViewport::~RenderViewport() { setOffset(nullptr); }

void RenderViewport::setOffset(ScrollPosition* p) {
  if (p == _offset) return;
  if (_offset) {
    _offset->removeListener(_listener);
    _offset->removeDisposeListener(_disposeListener);
  }
  _offset = p;
  if (_offset) {
    _listener = _offset->addListener([this] { markNeedsLayout(); });
    _disposeListener = _offset->addDisposeListener([this] { _offset = nullptr; });
  }
  markNeedsLayout();
}

void RenderViewport::setAxisDirection(AxisDirection d) {
  if (d == _axisDirection) return;
  _axisDirection = d;
  markNeedsLayout();
}

void RenderViewport::setCacheExtent(double e) {
  if (e == _cacheExtent) return;
  _cacheExtent = e;
  markNeedsLayout();
}

void RenderViewport::setupParentData(RenderObject&) {}

void RenderViewport::insertChildRenderObject(RenderObject* child, RenderObject* after) {
  auto it = after ? std::find(_slivers.begin(), _slivers.end(), after) + 1 : _slivers.begin();
  _slivers.insert(it, static_cast<RenderSliver*>(child));
  adoptChild(*child);
  markNeedsLayout();
}

void RenderViewport::moveChildRenderObject(RenderObject* child, RenderObject* after) {
  std::erase(_slivers, child);
  auto it = after ? std::find(_slivers.begin(), _slivers.end(), after) + 1 : _slivers.begin();
  _slivers.insert(it, static_cast<RenderSliver*>(child));
  markNeedsLayout();
}

void RenderViewport::removeChildRenderObject(RenderObject* child) {
  std::erase(_slivers, child);
  dropChild(*child);
  markNeedsLayout();
}

double RenderViewport::layoutSlivers(double pixels, double& totalExtent) {
  const bool vertical = axisOf(_axisDirection) == Axis::vertical;
  const double mainExtent = vertical ? size().height() : size().width();
  const double crossExtent = vertical ? size().width() : size().height();
  _layoutOffsets.assign(_slivers.size(), 0);
  double preceding = 0;     // scroll extent of the slivers laid out so far
  double paintUsed = 0;     // main-axis extent painted so far
  double paintEnd = 0;      // the furthest any sliver so far paints, pinned ones included
  // How far past the leading edge the cache area is taken by the slivers so far: a sliver gets
  // only what is left of it, so the slivers below the view share one cache extent.
  double cacheTaken = 0;
  for (size_t i = 0; i < _slivers.size(); ++i) {
    SliverConstraints c;
    c.axisDirection = _axisDirection;
    c.scrollOffset = std::max(0.0, pixels - preceding);
    c.precedingScrollExtent = preceding;
    c.overlap = std::max(0.0, paintEnd - paintUsed);
    c.remainingPaintExtent = std::max(0.0, mainExtent - paintUsed);
    c.crossAxisExtent = crossExtent;
    c.viewportMainAxisExtent = mainExtent;
    c.cacheOrigin = std::max(-_cacheExtent, -c.scrollOffset);
    // Where this sliver starts, from the leading edge: below the view, its start in the scroll.
    const double start = std::max({paintUsed, preceding - pixels, cacheTaken});
    // The cache area runs from cacheOrigin before the leading edge to cacheExtent past the end.
    c.remainingCacheExtent = std::max(0.0, mainExtent + _cacheExtent - start - c.cacheOrigin);
    _slivers[i]->layout(c, true);
    const SliverGeometry& g = _slivers[i]->geometry();
    if (g.scrollOffsetCorrection != 0) return g.scrollOffsetCorrection;
    // A sliver scrolled into caches from its cache origin; one below the view from its start.
    cacheTaken = std::max(cacheTaken, (c.scrollOffset > 0 ? c.cacheOrigin : start) + g.cacheExtent);
    // Where the sliver starts on screen: its start, or the leading edge when scrolled past it,
    // moved by its paint origin.
    _layoutOffsets[i] = std::max({preceding - pixels, 0.0, paintUsed}) + g.paintOrigin;
    paintEnd = std::max(paintEnd, _layoutOffsets[i] + g.paintExtent);
    paintUsed += g.layoutExtent;
    preceding += g.scrollExtent;
  }
  totalExtent = preceding;
  return 0;
}

std::vector<RenderSliverList*> RenderViewport::lazyLists() const {
  std::vector<RenderSliverList*> out;
  // Slivers are entered through sliver containers; boxes belong to scroll views of their own.
  std::function<void(RenderObject&)> gather = [&](RenderObject& o) {
    if (auto* l = dynamic_cast<RenderSliverList*>(&o)) out.push_back(l);
    else if (dynamic_cast<RenderSliver*>(&o)) o.visitChildren(gather);
  };
  for (RenderSliver* s : _slivers) gather(*s);
  return out;
}

bool RenderViewport::LazyListPass::revealAtOrBefore(const RenderSliverList* l) const {
  for (const RenderSliverList* each : lists) {
    if (each->hasPendingReveal()) return true;
    if (each == l) return false;
  }
  return false;
}

void RenderViewport::setShrinkWrap(bool s) {
  if (s == _shrinkWrap) return;
  _shrinkWrap = s;
  markNeedsLayoutForSizedByParentChange();
}

void RenderViewport::performLayout() {
  const bool vertical = axisOf(_axisDirection) == Axis::vertical;
  if (_shrinkWrap) {
    // Measure the content at the largest extent allowed, then take only what it needs. The
    // measure runs at the present offset: at another, a lazy list longer than the view would
    // drop the children in view and build them again in the pass that follows. A correction
    // cuts that measure short; it is taken again from the start.
    const BoxConstraints& c = boxConstraints();
    const QSizeF most = c.biggest();
    constexpr double kUnbounded = 1e9;  // an unbounded axis measures everything
    auto finite = [](double v, double otherwise) { return std::isfinite(v) ? v : otherwise; };
    setSize(QSizeF(finite(most.width(), vertical ? c.minWidth : kUnbounded), finite(most.height(), vertical ? kUnbounded : c.minHeight)));
    double total = 0;
    const double at = _offset ? _offset->pixels() : 0;
    if (layoutSlivers(at, total) != 0 && at != 0) layoutSlivers(0, total);
    setSize(c.constrain(vertical ? QSizeF(most.width(), total) : QSizeF(total, most.height())));
  }
  const double mainExtent = vertical ? size().height() : size().width();
  _passes = 0;
  if (!_offset) {
    double total = 0;
    layoutSlivers(0, total);
    return;
  }
  _offset->applyViewportDimension(mainExtent);
  _pass.emplace();
  _pass->lists = lazyLists();
  struct EndPass {
    std::optional<LazyListPass>& p;
    ~EndPass() { p.reset(); }
  } endPass{_pass};
  // Corrections and range changes make another pass; a runaway is cut off.
  for (int attempt = 0; attempt < 10; ++attempt) {
    ++_passes;
    double total = 0;
    const double correction = layoutSlivers(_offset->pixels(), total);
    if (correction != 0) {
      _offset->correctBy(correction);
      _offset->applyContentDimensions(0, std::max(0.0, _offset->maxScrollExtent()));
      continue;
    }
    _clip = total > mainExtent || _offset->pixels() > 0;
    if (_offset->applyContentDimensions(0, std::max(0.0, total - mainExtent))) return;
  }
}

QPointF RenderViewport::sliverPaintOffset(const RenderSliver& s) const {
  const auto it = std::find(_slivers.begin(), _slivers.end(), &s);
  double main = it == _slivers.end() ? 0 : _layoutOffsets[size_t(it - _slivers.begin())];
  const bool vertical = axisOf(_axisDirection) == Axis::vertical;
  // Up and left viewports stack their slivers from the bottom (right) edge.
  if (axisIsReversed(_axisDirection))
    main = (vertical ? size().height() : size().width()) - main - s.geometry().paintExtent;
  return vertical ? QPointF(0, main) : QPointF(main, 0);
}

void RenderViewport::paint(PaintingContext& context, QPointF offset) {
  // Leading slivers paint last, so a pinned header stays above the content scrolling under it.
  auto paintAll = [this](PaintingContext& ctx, QPointF o) {
    for (size_t i = std::min(_slivers.size(), _layoutOffsets.size()); i-- > 0;)
      if (_slivers[i]->geometry().visible) ctx.paintChild(*_slivers[i], o + sliverPaintOffset(*_slivers[i]));
  };
  if (_clip) context.pushClipRect(needsCompositing(), offset, QRectF(QPointF(), size()), paintAll);
  else paintAll(context, offset);
}

void RenderViewport::applyPaintTransform(const RenderObject& child, QTransform& t) const {
  const QPointF p = sliverPaintOffset(static_cast<const RenderSliver&>(child));
  t = QTransform::fromTranslate(p.x(), p.y()) * t;
}

bool RenderViewport::hitTestChildren(BoxHitTestResult& result, QPointF position) {
  const bool vertical = axisOf(_axisDirection) == Axis::vertical;
  // The reverse of paint order: leading slivers are on top.
  for (size_t i = 0; i < _slivers.size(); ++i) {
    if (i >= _layoutOffsets.size() || !_slivers[i]->geometry().visible) continue;
    const QPointF local = position - sliverPaintOffset(*_slivers[i]);
    double main = vertical ? local.y() : local.x();
    const double cross = vertical ? local.x() : local.y();
    if (axisIsReversed(_axisDirection)) main = _slivers[i]->geometry().paintExtent - main;
    HitTestResult& raw = result.result();
    const QPointF o = sliverPaintOffset(*_slivers[i]);
    raw.pushTransform(QTransform::fromTranslate(-o.x(), -o.y()));
    const bool hit = _slivers[i]->hitTest(result, main, cross);
    raw.popTransform();
    if (hit) return true;
  }
  return false;
}

double RenderViewport::getOffsetToReveal(const RenderObject& target, double alignment) const {
  // Walk up to the sliver holding the target, adding box offsets on the way.
  const bool vertical = axisOf(_axisDirection) == Axis::vertical;
  const RenderObject* node = &target;
  double leading = 0, extent = 0;
  if (auto* box = dynamic_cast<const RenderBox*>(&target)) extent = vertical ? box->size().height() : box->size().width();
  const RenderObject* child = nullptr;
  while (node && node != this && !dynamic_cast<const RenderSliver*>(node)) {
    if (auto* pd = dynamic_cast<const BoxParentData*>(node->parentData())) leading += vertical ? pd->offset.y() : pd->offset.x();
    child = node;
    node = node->parent();
  }
  auto* sliver = dynamic_cast<const RenderSliver*>(node);
  if (!sliver || !child) return _offset ? _offset->pixels() : 0;
  // `leading` is the target's top (left) inside the sliver's child; on reversed axes the
  // leading edge in scroll terms is the target's bottom (right).
  if (axisIsReversed(_axisDirection)) {
    const auto& box = static_cast<const RenderBox&>(*child);
    leading = (vertical ? box.size().height() : box.size().width()) - leading - extent;
  }
  leading += sliver->childScrollOffset(static_cast<const RenderBox&>(*child)) +
             sliver->sliverConstraints().precedingScrollExtent;
  const double mainExtent = axisOf(_axisDirection) == Axis::vertical ? size().height() : size().width();
  return leading - (mainExtent - extent) * alignment;
}

}  // namespace tk
