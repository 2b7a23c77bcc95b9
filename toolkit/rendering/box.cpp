/*
 * Box layout and hit testing: constraints arithmetic, the base box, and boxes that hold one child
 * or many. Constraints come down through storeConstraints, a box answers with setSize, and parents
 * read the child's size afterwards. Intrinsic sizes and dry layouts are questions asked outside
 * that pass, and their answers are cached until clearCachedValues. Hit testing retraces painting:
 * the point is moved into each child's coordinates, and boxes join the result from the innermost
 * outwards.
 */
#include "toolkit/rendering/box.h"

namespace tk {

BoxConstraints BoxConstraints::tightFor(std::optional<double> w, std::optional<double> h) {
  // A dimension left out stays open, from 0 to infinity: tightFor(50, nullopt) gives width 50..50
  // and any height.
  return {w ? *w : 0, w ? *w : kInfinity, h ? *h : 0, h ? *h : kInfinity};
}

BoxConstraints BoxConstraints::deflate(const EdgeInsets& e) const {
  const double h = e.horizontal(), v = e.vertical();
  // Limits never go below 0, nor a maximum below its minimum: width 10..20 less 30 gives 0..0, and
  // 10..100 gives 0..70. An infinite maximum stays infinite.
  const double dMinW = std::max(0.0, minWidth - h), dMinH = std::max(0.0, minHeight - v);
  return {dMinW, std::max(dMinW, maxWidth - h), dMinH, std::max(dMinH, maxHeight - v)};
}

BoxConstraints BoxConstraints::enforce(const BoxConstraints& o) const {
  // Both ends are pulled into the other range, so 0..infinity enforced by 50..200 becomes 50..200.
  // std::clamp needs that range ordered, minimum no greater than maximum.
  return {std::clamp(minWidth, o.minWidth, o.maxWidth), std::clamp(maxWidth, o.minWidth, o.maxWidth),
          std::clamp(minHeight, o.minHeight, o.maxHeight), std::clamp(maxHeight, o.minHeight, o.maxHeight)};
}

BoxConstraints BoxConstraints::tighten(std::optional<double> w, std::optional<double> h) const {
  BoxConstraints r = *this;
  // A request outside the range settles at its nearest end: 500 within 0..300 tightens to
  // 300..300.
  if (w) r.minWidth = r.maxWidth = std::clamp(*w, minWidth, maxWidth);
  if (h) r.minHeight = r.maxHeight = std::clamp(*h, minHeight, maxHeight);
  return r;
}

bool BoxHitTestResult::addWithPaintOffset(QPointF offset, QPointF position,
                                          const std::function<bool(BoxHitTestResult&, QPointF)>& hitTest) {
  // Pushed for the duration of the child's test only, so a sibling tested next starts again from
  // the parent's coordinates. With offset (10, 20), position (15, 25) reaches the child as (5, 5).
  _result.pushTransform(QTransform::fromTranslate(-offset.x(), -offset.y()));
  const bool hit = hitTest(*this, position - offset);
  _result.popTransform();
  return hit;
}

bool BoxHitTestResult::addWithPaintTransform(const QTransform& transform, QPointF position,
                                             const std::function<bool(BoxHitTestResult&, QPointF)>& hitTest) {
  bool ok = false;
  const QTransform inverse = transform.inverted(&ok);
  if (!ok) return false;  // a degenerate transform shows nothing to hit
  // The transform maps child to parent while the point travels the other way, hence the inverse,
  // both here and for the position.
  _result.pushTransform(inverse);
  const bool hit = hitTest(*this, inverse.map(position));
  _result.popTransform();
  return hit;
}

bool RenderBox::storeConstraints(const Constraints& c) {
  const auto& b = static_cast<const BoxConstraints&>(c);
  // False means the previous layout still fits. The size check makes a first layout count as new
  // even when the constraints equal the initial ones.
  if (b == _constraints && hasSize()) return false;
  _constraints = b;
  return true;
}

void RenderBox::setSize(QSizeF s) {
  // Whatever size is asked for is forced into the stored constraints, so storeConstraints has to
  // come first.
  _size = _constraints.constrain(s);
  _hasSize = true;
}

bool RenderBox::clearCachedValues() {
  // The answer tells whether there was anything to forget.
  if (!_caches || (_caches->intrinsics.empty() && _caches->dry.empty())) return false;
  _caches->intrinsics.clear();
  _caches->dry.clear();
  return true;
}

double RenderBox::cachedIntrinsic(int which, double extent, double (RenderBox::*compute)(double)) {
  // `which` (0 to 3) keeps the four intrinsic kinds apart in one cache, as the same extent has a
  // different answer for each.
  auto key = std::make_pair(which, extent);
  auto& cache = caches().intrinsics;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // The value is computed before cache[key] makes the entry, so a compute that throws leaves no
  // false 0 behind.
  return cache[key] = (this->*compute)(extent);
}
double RenderBox::getMinIntrinsicWidth(double h) { return cachedIntrinsic(0, h, &RenderBox::computeMinIntrinsicWidth); }
double RenderBox::getMaxIntrinsicWidth(double h) { return cachedIntrinsic(1, h, &RenderBox::computeMaxIntrinsicWidth); }
double RenderBox::getMinIntrinsicHeight(double w) { return cachedIntrinsic(2, w, &RenderBox::computeMinIntrinsicHeight); }
double RenderBox::getMaxIntrinsicHeight(double w) { return cachedIntrinsic(3, w, &RenderBox::computeMaxIntrinsicHeight); }

QSizeF RenderBox::getDryLayout(const BoxConstraints& c) {
  auto key = std::make_tuple(c.minWidth, c.maxWidth, c.minHeight, c.maxHeight);
  auto& cache = caches().dry;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  return cache[key] = computeDryLayout(c);
}

std::optional<double> RenderBox::getDistanceToBaseline(bool onlyReal) {
  auto r = computeDistanceToActualBaseline();
  // A box without a baseline of its own stands on its bottom edge, unless the caller wants to know
  // that there is none.
  if (!r && !onlyReal) return _size.height();
  return r;
}

bool RenderBox::hitTest(BoxHitTestResult& result, QPointF position) {
  // QRectF counts points on the edges as inside, but a rectangle with no width or height contains
  // none, so an empty box hides its children from hits too.
  if (!QRectF(QPointF(), _size).contains(position)) return false;
  // Children go first and so are added before this box; hitTestSelf is asked only when none of
  // them was hit.
  if (hitTestChildren(result, position) || hitTestSelf(position)) {
    result.add(this);
    return true;
  }
  return false;
}

void RenderBox::setupParentData(RenderObject& child) {
  // Data already derived from BoxParentData is kept, with the offset it holds.
  if (!dynamic_cast<BoxParentData*>(child.parentData())) child.emplaceParentData<BoxParentData>();
}

void RenderBox::applyPaintTransform(const RenderObject& child, QTransform& transform) const {
  const auto* pd = child.parentDataAs<BoxParentData>();
  const QPointF o = pd ? pd->offset : QPointF();
  // Qt applies the left factor first, so the child's offset is added after what `transform`
  // already does.
  transform = transform * QTransform::fromTranslate(o.x(), o.y());
}

QPointF RenderBox::globalToLocal(QPointF p, const RenderObject* ancestor) const {
  bool ok = false;
  const QTransform inv = getTransformTo(ancestor).inverted(&ok);
  // Without an inverse there is no single local point, and the origin is returned.
  return ok ? inv.map(p) : QPointF();
}

QPointF RenderBox::localToGlobal(QPointF p, const RenderObject* ancestor) const {
  return getTransformTo(ancestor).map(p);
}

// ---------------------------------------------------------------- one child

void RenderBoxWithChild::setChild(RenderBox* c) {
  if (c == _child) return;
  if (_child) dropChild(*_child);
  _child = c;
  if (_child) adoptChild(*_child);
}

double RenderBoxWithChild::childIntrinsic(Intrinsic kind, double extent) const {
  if (!_child) return 0;
  switch (kind) {
    case Intrinsic::minWidth: return _child->getMinIntrinsicWidth(extent);
    case Intrinsic::maxWidth: return _child->getMaxIntrinsicWidth(extent);
    case Intrinsic::minHeight: return _child->getMinIntrinsicHeight(extent);
    case Intrinsic::maxHeight: return _child->getMaxIntrinsicHeight(extent);
  }
  return 0;
}

void RenderBoxWithChild::attach(PipelineOwner* owner) { RenderBox::attach(owner); }
void RenderBoxWithChild::detach() { RenderBox::detach(); }

void RenderProxyBox::performLayout() {
  if (_child) {
    // The child has to be laid out before its size is read.
    _child->layoutBox(boxConstraints(), true);
    setSize(_child->size());
  } else {
    setSize(computeDryLayout(boxConstraints()));
  }
}

QSizeF RenderProxyBox::computeDryLayout(const BoxConstraints& c) {
  // With no child the box shrinks to the smallest size allowed; performLayout takes its childless
  // size from here as well.
  return _child ? _child->getDryLayout(c) : c.smallest();
}

bool RenderProxyBox::hitTestChildren(BoxHitTestResult& result, QPointF position) {
  // The position goes on unchanged because paint puts the child at this box's own origin.
  return _child && _child->hitTest(result, position);
}

void RenderProxyBox::paint(PaintingContext& context, QPointF offset) {
  if (_child) context.paintChild(*_child, offset);
}

bool RenderProxyBoxWithHitTestBehavior::hitTest(BoxHitTestResult& result, QPointF position) {
  bool hit = false;
  if (QRectF(QPointF(), size()).contains(position)) {
    hit = hitTestChildren(result, position) || hitTestSelf(position);
    if (hit || _behavior == HitTestBehavior::translucent) result.add(this);
  }
  // A translucent box is in the path but lets the point reach what lies below it.
  return hit;
}

// ---------------------------------------------------------------- many children

void RenderBoxContainer::insert(RenderBox* child, RenderBox* after) {
  // Adopted before it joins the list. A null `after` means first place, and an `after` that is not
  // in the list puts the child last.
  adoptChild(*child);
  if (!after) {
    _children.insert(_children.begin(), child);
    return;
  }
  // A list being built appends each child after the last one.
  if (!_children.empty() && _children.back() == after) {
    _children.push_back(child);
    return;
  }
  auto it = std::find(_children.begin(), _children.end(), after);
  _children.insert(it == _children.end() ? it : it + 1, child);
}

void RenderBoxContainer::move(RenderBox* child, RenderBox* after) {
  // Erased before the search, since erasing would invalidate the iterator found. The child stays
  // adopted throughout; only its place changes.
  std::erase(_children, child);
  auto it = after ? std::find(_children.begin(), _children.end(), after) : _children.begin();
  if (after && it != _children.end()) ++it;
  _children.insert(it, child);
  markNeedsLayout();
}

void RenderBoxContainer::remove(RenderBox* child) {
  std::erase(_children, child);
  dropChild(*child);
}

void RenderBoxContainer::removeAll() {
  // The list is emptied before any child is dropped, so nothing that runs during a drop sees
  // children half removed.
  auto kids = std::move(_children);
  _children.clear();
  for (auto* c : kids) dropChild(*c);
}

void RenderBoxContainer::attach(PipelineOwner* owner) { RenderBox::attach(owner); }
void RenderBoxContainer::detach() { RenderBox::detach(); }

bool RenderBoxContainer::defaultHitTestChildren(BoxHitTestResult& result, QPointF position) {
  // Last child first, the reverse of defaultPaint, so the one painted on top gets the point. The
  // search ends at the first hit; a translucent child that answers false lets it go on to those
  // below.
  for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
    RenderBox* c = *it;
    const QPointF o = c->parentDataAs<BoxParentData>()->offset;
    if (result.addWithPaintOffset(o, position, [c](BoxHitTestResult& r, QPointF p) { return c->hitTest(r, p); }))
      return true;
  }
  return false;
}

void RenderBoxContainer::defaultPaint(PaintingContext& context, QPointF offset) {
  for (auto* c : _children) context.paintChild(*c, offset + c->parentDataAs<BoxParentData>()->offset);
}

}  // namespace tk
