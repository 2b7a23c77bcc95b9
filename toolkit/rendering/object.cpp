/*
 * Runs the render tree's pipeline: a changed object marks itself dirty, the mark climbs to a
 * boundary that can be redone alone, and the owner's flush methods redo the queued boundaries.
 * Layout and the compositing-bits pass both mark paint, so they have to be flushed before it.
 * Painting records drawings into picture layers, while a repaint boundary keeps its own layer
 * across frames and is appended again without repainting when nothing in it changed. The dirty
 * lists hold raw pointers, which detach and the destructor take out.
 */
#include "toolkit/rendering/object.h"

#include "toolkit/gestures/gesture_binding.h"

#include <algorithm>
#include <typeinfo>

namespace tk {

// ---------------------------------------------------------------- PipelineOwner

namespace {

// Where a layer can draw, in root coordinates: through every ancestor's transform and clip, and
// grown by the reach of any ancestor that draws beyond its children (a blur).
QRectF boundsInRoot(const Layer& layer) {
  QRectF r = layer.paintBounds();
  for (const ContainerLayer* p = layer.parent(); p; p = p->parent()) r = p->boundsInParent(r);
  return r;
}

}  // namespace

void PipelineOwner::setRootNode(RenderObject* root) {
  if (_root == root) return;
  if (_root) _root->detach();
  _root = root;
  if (_root) {
    _root->attach(this);
    // The root is queued by hand: attach renews only marks of objects that already have a relayout
    // boundary or a layer, and a new root has neither.
    _root->_relayoutBoundary = _root;
    _layoutDirty.push_back(_root);
    _bitsDirty.push_back(_root);
    _root->_needsCompositingBitsUpdate = true;
    _paintDirty.push_back(_root);
    requestVisualUpdate();
  }
}

void PipelineOwner::requestVisualUpdate() {
  if (onNeedVisualUpdate) onNeedVisualUpdate();
}

void PipelineOwner::flushLayout() {
  _doingLayout = true;
  // Layout can mark more objects, so lists are taken until none is left. Going shallowest first
  // lets a parent's layout reach dirty descendants, whose cleared flag then skips them here.
  while (!_layoutDirty.empty()) {
    auto dirty = std::move(_layoutDirty);
    _layoutDirty.clear();
    std::sort(dirty.begin(), dirty.end(), [](auto* a, auto* b) { return a->_depth < b->_depth; });
    for (RenderObject* node : dirty) {
      if (node->_needsLayout && node->_owner == this && node->_relayoutBoundary == node)
        node->layoutWithoutResize();
    }
  }
  _doingLayout = false;
}

void PipelineOwner::flushCompositingBits() {
  auto dirty = std::move(_bitsDirty);
  _bitsDirty.clear();
  // The update recurses into children, so starting at the top leaves queued descendants with their
  // flag already cleared.
  std::sort(dirty.begin(), dirty.end(), [](auto* a, auto* b) { return a->_depth < b->_depth; });
  for (RenderObject* node : dirty)
    if (node->_needsCompositingBitsUpdate && node->_owner == this) node->updateCompositingBits();
}

void PipelineOwner::flushPaint() {
  _doingPaint = true;
  auto dirty = std::move(_paintDirty);
  _paintDirty.clear();
  // Deepest first, so a parent repainting afterwards reuses the children's fresh layers.
  std::sort(dirty.begin(), dirty.end(), [](auto* a, auto* b) { return a->_depth > b->_depth; });
  for (RenderObject* node : dirty) {
    if (!node->_needsPaint || node->_owner != this) continue;
    const bool isRoot = node == _root;
    if (!isRoot && (!node->_layer || !node->_layer->parent())) continue;  // its parent paints it
    if (isRoot || !onDamage) {
      PaintingContext::repaintCompositedChild(*node);
      // A repaint of the root counts as damage everywhere: the rectangle spans -1e7 to 1e7 on both
      // axes.
      if (isRoot && onDamage) onDamage(QRectF(-1e7, -1e7, 2e7, 2e7));
      continue;
    }
    // Taken before the repaint because the old area must be redrawn too: content that moves from x
    // 0..10 to x 20..30 reports 0..30.
    const QRectF before = boundsInRoot(*node->_layer);
    PaintingContext::repaintCompositedChild(*node);
    const QRectF after = boundsInRoot(*node->_layer);
    onDamage(before.united(after));
  }
  _doingPaint = false;
}

void PipelineOwner::flushSemantics() {
  if (_semanticsDirty.empty()) return;
  // Taken out before the callback, so marks made while it runs are kept for the next flush.
  auto dirty = std::move(_semanticsDirty);
  _semanticsDirty.clear();
  if (onSemanticsUpdate) onSemanticsUpdate(dirty);
}

// ---------------------------------------------------------------- RenderObject

void RenderObject::releaseParentData() {
  // Inline data was built by placement new in this object's own buffer, so only its destructor may
  // run; delete is for the heap case.
  if (static_cast<void*>(_parentData) == static_cast<void*>(_inlineParentData)) _parentData->~ParentData();
  else delete _parentData;
  _parentData = nullptr;
}

RenderObject::~RenderObject() {
  GestureBinding::instance().forgetTarget(this);
  dropParentData();
  // Elements detach render objects before destroying them; stay safe if they did not.
  if (_owner) {
    // An entry left in a dirty list would dangle once this object is gone.
    auto drop = [this](std::vector<RenderObject*>& v) {
      if (!v.empty()) std::erase(v, this);
    };
    drop(_owner->_layoutDirty);
    drop(_owner->_bitsDirty);
    drop(_owner->_paintDirty);
    drop(_owner->_semanticsDirty);
  }
  if (_layer) _layer->remove();
}

// Marks made without an owner reached no dirty list. Each flag is cleared and marked again,
// because the mark methods return early on a flag already set. An object never laid out, or
// without a layer, is skipped: its parent's layout or paint reaches it.
void RenderObject::attach(PipelineOwner* owner) {
  _owner = owner;
  if (_needsLayout && _relayoutBoundary) {
    _needsLayout = false;
    markNeedsLayout();
  }
  if (_needsCompositingBitsUpdate) {
    _needsCompositingBitsUpdate = false;
    markNeedsCompositingBitsUpdate();
  }
  if (_needsPaint && _layer) {
    _needsPaint = false;
    markNeedsPaint();
  }
  if (_hasAdoptedChild) forEachChild([owner](RenderObject& c) { c.attach(owner); });
}

void RenderObject::detach() {
  if (_owner) {
    auto drop = [this](std::vector<RenderObject*>& v) {
      if (!v.empty()) std::erase(v, this);
    };
    drop(_owner->_layoutDirty);
    drop(_owner->_bitsDirty);
    drop(_owner->_paintDirty);
    drop(_owner->_semanticsDirty);
  }
  _owner = nullptr;
  if (_hasAdoptedChild) forEachChild([](RenderObject& c) { c.detach(); });
}

// Depths only grow, since the flushes need just that a child is deeper than its parent. A child of
// depth 2 becomes 6 under a parent of depth 5, but stays 2 under one of depth 0, and then its
// subtree needs no walk.
void RenderObject::redepthChild(RenderObject& child) {
  if (child._depth <= _depth) {
    child._depth = _depth + 1;
    if (child._hasAdoptedChild) child.forEachChild([&child](RenderObject& g) { child.redepthChild(g); });
  }
}

void RenderObject::adoptChild(RenderObject& child) {
  _hasAdoptedChild = true;
  setupParentData(child);
  // Set before attach, whose renewed marks climb through _parent.
  child._parent = this;
  if (_owner) child.attach(_owner);
  redepthChild(child);
  markNeedsLayout();
  if (!_needsCompositingBitsUpdate) {
    // A parent adopting its first child during a build is new too and already marked; then the
    // walk up would stop at once.
    if (_parent && _parent->_needsCompositingBitsUpdate) _needsCompositingBitsUpdate = true;
    else markNeedsCompositingBitsUpdate();
  }
  markNeedsSemanticsUpdate();
}

void RenderObject::dropChild(RenderObject& child) {
  child.cleanRelayoutBoundary();
  child._parent = nullptr;
  if (child._layer) child._layer->remove();
  if (_owner) child.detach();
  markNeedsLayout();
  markNeedsCompositingBitsUpdate();
  markNeedsSemanticsUpdate();
}

// Clears boundaries that lie above the subtree. An object that is its own boundary ends the walk,
// since what is below it depends on it or on a deeper one.
void RenderObject::cleanRelayoutBoundary() {
  if (_relayoutBoundary != this) {
    _relayoutBoundary = nullptr;
    if (_hasAdoptedChild) forEachChild([](RenderObject& c) { c.cleanRelayoutBoundary(); });
  }
}

void RenderObject::markNeedsLayoutSlow() {
  // The parent may have used the cached measurements, so dropping them dirties the parent even
  // when this object is a boundary or already marked.
  if (_mayHaveCachedValues && clearCachedValues() && _parent) {
    markParentNeedsLayout();
    return;
  }
  if (_needsLayout) return;
  // Without a known boundary the mark climbs parent by parent until it meets an object that has
  // one.
  if (!_relayoutBoundary) {
    _needsLayout = true;
    if (_parent) markParentNeedsLayout();
    return;
  }
  if (_relayoutBoundary != this) {
    markParentNeedsLayout();
    return;
  }
  // Objects passed on the way up are only flagged; the boundary is the one queued, and its layout
  // works down to them.
  _needsLayout = true;
  if (_owner) {
    _owner->_layoutDirty.push_back(this);
    _owner->requestVisualUpdate();
  }
}

void RenderObject::markParentNeedsLayout() {
  _needsLayout = true;
  if (_parent) _parent->markNeedsLayout();
}

// sizedByParent helps decide whether this object is a boundary, and only layout() called by the
// parent decides that again. A plain mark could stop at this object, so the parent is marked as
// well.
void RenderObject::markNeedsLayoutForSizedByParentChange() {
  markNeedsLayout();
  markParentNeedsLayout();
}

[[gnu::always_inline]] inline void RenderObject::layoutAs(const Constraints& c, bool boundary, bool resizedByParent) {
  RenderObject* relayoutBoundary = boundary ? this : _parent->_relayoutBoundary;
  // storeConstraints stands first so that it runs on the first layout too; the other order would
  // short-circuit past it.
  const bool changed = storeConstraints(c) || !_hasConstraints;
  _hasConstraints = true;
  if (!_needsLayout && !changed) {
    // The layout still holds, but the parent may have begun or ceased to use the size, which moves
    // the boundary. Descendants forget the old one, and their marks climb by parent until they are
    // laid out again.
    if (relayoutBoundary != _relayoutBoundary) {
      _relayoutBoundary = relayoutBoundary;
      if (_hasAdoptedChild) forEachChild([](RenderObject& ch) { ch.cleanRelayoutBoundary(); });
    }
    return;
  }
  // Set before performLayout, because children laid out there read it through _parent.
  _relayoutBoundary = relayoutBoundary;
  if (resizedByParent) performResize();
  performLayout();
  _needsLayout = false;
  if (!_needsPaint) markNeedsPaint();  // a new object is painted anyway
}

void RenderObject::layout(const Constraints& c, bool parentUsesSize) {
  const bool resizedByParent = sizedByParent();
  // The object is its own boundary when its relayout cannot affect the parent: the parent ignores
  // the size, the constraints alone fix it, or there is no parent.
  layoutAs(c, !parentUsesSize || resizedByParent || c.isTight() || !_parent, resizedByParent);
}

void RenderObject::layoutKnowingTightness(const Constraints& c, bool parentUsesSize, bool tight) {
  const bool resizedByParent = sizedByParent();
  layoutAs(c, !parentUsesSize || resizedByParent || tight || !_parent, resizedByParent);
}

// Used for boundaries taken from the dirty list: their constraints are unchanged, so performResize
// is not needed.
void RenderObject::layoutWithoutResize() {
  performLayout();
  _needsLayout = false;
  if (!_needsPaint) markNeedsPaint();
}

void RenderObject::invokeLayoutCallback(const std::function<void()>& callback) { callback(); }

void RenderObject::markNeedsCompositingBitsUpdate() {
  if (_needsCompositingBitsUpdate) return;
  _needsCompositingBitsUpdate = true;
  if (_parent) {
    // The marked parent's update will visit this object through its children.
    if (_parent->_needsCompositingBitsUpdate) return;
    // A repaint boundary needs compositing whatever is below it, so a change cannot alter anything
    // above and the climb ends there. An object that has just become or ceased to be a boundary
    // still tells its parent, unless that is a boundary.
    if ((!_wasRepaintBoundary || !isRepaintBoundary()) && !_parent->isRepaintBoundary()) {
      _parent->markNeedsCompositingBitsUpdate();
      return;
    }
  }
  if (_owner) _owner->_bitsDirty.push_back(this);
}

void RenderObject::updateCompositingBits() {
  if (!_needsCompositingBitsUpdate) return;
  const bool old = _needsCompositing;
  _needsCompositing = false;
  if (_hasAdoptedChild) {
    forEachChild([this](RenderObject& c) {
      // An unmarked child returns at once, and its stored answer is used.
      c.updateCompositingBits();
      if (c._needsCompositing) _needsCompositing = true;
    });
  }
  const bool boundary = isRepaintBoundary();
  if (boundary || alwaysNeedsCompositing()) _needsCompositing = true;
  _needsCompositingBitsUpdate = false;
  // No longer a boundary, so its layer goes and its drawing moves into an ancestor's. Both flags
  // are reset first: with _needsPaint set markNeedsPaint would do nothing.
  if (!boundary && _wasRepaintBoundary) {
    _needsPaint = false;
    if (_layer) _layer->remove();
    _layer.reset();
    _wasRepaintBoundary = false;
    markNeedsPaint();
  } else if (old != _needsCompositing) {
    markNeedsPaint();
  }
}

void RenderObject::markNeedsPaintSlow() {
  _needsPaint = true;
  // An object that has only just become a boundary has not been painted as one, so the mark goes
  // to the parent, whose repaint appends the new layer.
  if (isRepaintBoundary() && _wasRepaintBoundary) {
    if (_owner) {
      _owner->_paintDirty.push_back(this);
      _owner->requestVisualUpdate();
    }
  } else if (_parent) {
    _parent->markNeedsPaint();
  } else if (_owner) {
    _owner->_paintDirty.push_back(this);
    _owner->requestVisualUpdate();
  }
}

// Each step is multiplied on the right, so the innermost applies first: with a child at x 10 in a
// parent that is scaled by 2 in its own parent, x 1 becomes 11, then 22. A null ancestor gives the
// transform to the root.
QTransform RenderObject::getTransformTo(const RenderObject* ancestor) const {
  QTransform t;
  for (const RenderObject* o = this; o->_parent && o != ancestor; o = o->_parent) {
    QTransform step;
    o->_parent->applyPaintTransform(*o, step);
    t = t * step;
  }
  return t;
}

ContainerLayerRef RenderObject::updateCompositedLayer(ContainerLayerRef oldLayer) {
  return oldLayer ? oldLayer : makePooledShared<OffsetLayer>();
}

void RenderObject::markNeedsSemanticsUpdate() {
  if (_owner) {
    auto& v = _owner->_semanticsDirty;
    // Only a repeat in a row is dropped; marks from A, B, A leave three entries.
    if (v.empty() || v.back() != this) v.push_back(this);
  }
}

// ---------------------------------------------------------------- PaintingContext

PaintingContext::PaintingContext(ContainerLayer* container, QRectF estimatedBounds)
    : _container(container), _bounds(estimatedBounds) {}

PaintingContext::~PaintingContext() { stopRecordingIfNeeded(); }

Canvas& PaintingContext::canvas() {
  if (!_canvas) startRecording();
  return *_canvas;
}

namespace {
// Finished recording canvases, kept for the next context: a frame records a picture for
// every repaint boundary, and a canvas keeps its state stack's storage.
std::vector<std::unique_ptr<RecordingCanvas>>& spareCanvases() {
  thread_local std::vector<std::unique_ptr<RecordingCanvas>> spare;
  return spare;
}
// The limit holds for each thread; a canvas finished beyond it is freed.
constexpr size_t kSpareCanvases = 16;
}  // namespace

// The picture layer joins the container when its recording ends, already holding its picture:
// nothing else is appended to the container while a recording is open (every other append
// stops it first), so the order of the children is the same, and the container's bounds and
// version are invalidated once per picture rather than on both the append and the picture.
void PaintingContext::startRecording() {
  _current = makePooledShared<PictureLayer>();
  auto& spare = spareCanvases();
  if (spare.empty()) {
    _canvas = std::make_unique<RecordingCanvas>();
  } else {
    _canvas = std::move(spare.back());
    spare.pop_back();
  }
}

void PaintingContext::stopRecordingIfNeeded() {
  if (!_canvas) return;
  _current->setPicture(_canvas->endRecording());
  _container->append(std::move(_current));
  auto& spare = spareCanvases();
  if (spare.size() < kSpareCanvases) spare.push_back(std::move(_canvas));
  // A null _canvas makes the next canvas() call open a new picture, above whatever was appended in
  // between.
  _canvas.reset();
  _current.reset();
}

void PaintingContext::addLayer(LayerRef layer) {
  stopRecordingIfNeeded();
  _container->append(std::move(layer));
}

void PaintingContext::paintChild(RenderObject& child, QPointF offset) {
  if (child.isRepaintBoundary()) {
    // Closing the picture keeps the paint order: drawing, boundary, drawing becomes picture, child
    // layer, picture.
    stopRecordingIfNeeded();
    compositeChild(child, offset);
    return;
  }
  // The child was a boundary when last painted but now draws into this context, so its old layer
  // must not stay in the tree.
  if (child._wasRepaintBoundary) {
    if (child._layer) child._layer->remove();
    child._layer.reset();
    child._wasRepaintBoundary = false;
  }
  // Cleared before paint, so a mark made during painting is not wiped afterwards.
  child._needsPaint = false;
  child.paint(*this, offset);
}

void PaintingContext::compositeChild(RenderObject& child, QPointF offset) {
  if (child._needsPaint || !child._wasRepaintBoundary || !child._layer) repaintCompositedChild(child);
  // Most boundaries keep a plain offset layer: the type test skips the general cast.
  ContainerLayer* layer = child._layer.get();
  auto* offsetLayer = layer && typeid(*layer) == typeid(OffsetLayer) ? static_cast<OffsetLayer*>(layer)
                                                                     : dynamic_cast<OffsetLayer*>(layer);
  // The child is painted at its own origin and placed by its layer, so moving an unchanged
  // boundary only alters this offset.
  if (offsetLayer) offsetLayer->setOffset(offset);
  _container->append(child._layer);
}

void PaintingContext::repaintCompositedChild(RenderObject& child) {
  // The old layer is passed as it stays in place (an override may read layer()); one reference
  // fewer to take and drop than through a local copy.
  if (child._layer) child._layer->removeAllChildren();
  child._layer = child.updateCompositedLayer(child._layer);
  child._wasRepaintBoundary = true;
  child._needsPaint = false;
  PaintingContext ctx(child._layer.get(), child.paintBounds());
  child.paint(ctx, QPointF());
  ctx.stopRecordingIfNeeded();
}

void PaintingContext::pushLayer(ContainerLayerRef layer, PaintingContextPainter painter, QPointF offset,
                                std::optional<QRectF> childPaintBounds) {
  // A retained layer still holds the last frame's children, which would otherwise be drawn along
  // with the new ones.
  if (layer->hasChildren()) layer->removeAllChildren();
  stopRecordingIfNeeded();
  _container->append(layer);
  PaintingContext child(layer.get(), childPaintBounds ? *childPaintBounds : _bounds);
  painter(child, offset);
  child.stopRecordingIfNeeded();
}

namespace {
// Gives a new layer when the old one is null or of another type, as when an object changes its
// effect between frames.
template <class L>
std::shared_ptr<L> reuse(const ContainerLayerRef& old) {
  auto l = std::dynamic_pointer_cast<L>(old);
  return l ? l : makePooledShared<L>();
}
}  // namespace

namespace {
// A clip pushed as a retained clip layer when compositing, else as a clip on the canvas.
template <class L, class SetClip>
ContainerLayerRef pushClip(PaintingContext& context, bool needsCompositing, QPointF offset, const QRectF& layerBounds,
                           const Shape& shape, SetClip&& setClip, PaintingContextPainter painter,
                           Clip behavior, const ContainerLayerRef& oldLayer) {
  if (behavior == Clip::none) {
    painter(context, offset);
    return nullptr;
  }
  // A repaint boundary below draws into its own layer, which a clip on this canvas would not
  // reach, so the clip has to be a layer around it.
  if (needsCompositing) {
    auto layer = reuse<L>(oldLayer);
    setClip(*layer);
    context.pushLayer(layer, painter, offset, layerBounds);
    return layer;
  }
  context.canvas().save();
  context.canvas().clip(shape, behavior != Clip::hardEdge);
  painter(context, offset);
  context.canvas().restore();  // painting a boundary may have started a new recording
  return nullptr;
}
}  // namespace

ContainerLayerRef PaintingContext::pushClipRect(bool needsCompositing, QPointF offset, const QRectF& clip,
                                                PaintingContextPainter painter, Clip behavior,
                                                ContainerLayerRef oldLayer) {
  // The clip arrives in the painting object's coordinates and is moved to the container's; the
  // painter still gets the offset itself.
  const QRectF c = clip.translated(offset);
  return pushClip<ClipRectLayer>(
      *this, needsCompositing, offset, c, Shape::ofRect(c), [&](ClipRectLayer& l) { l.setClipRect(c, behavior); },
      painter, behavior, oldLayer);
}

ContainerLayerRef PaintingContext::pushClipRRect(bool needsCompositing, QPointF offset, const QRectF& bounds,
                                                 const RRect& clip, PaintingContextPainter painter,
                                                 Clip behavior, ContainerLayerRef oldLayer) {
  const RRect c = clip.shifted(offset);
  return pushClip<ClipRRectLayer>(
      *this, needsCompositing, offset, bounds.translated(offset), Shape::ofRRect(c),
      [&](ClipRRectLayer& l) { l.setClipRRect(c, behavior); }, painter, behavior, oldLayer);
}

ContainerLayerRef PaintingContext::pushClipPath(bool needsCompositing, QPointF offset, const QRectF& bounds,
                                                const QPainterPath& clip, PaintingContextPainter painter,
                                                Clip behavior, ContainerLayerRef oldLayer) {
  const QPainterPath c = clip.translated(offset);
  return pushClip<ClipPathLayer>(
      *this, needsCompositing, offset, bounds.translated(offset), Shape::ofPath(c),
      [&](ClipPathLayer& l) { l.setClipPath(c, behavior); }, painter, behavior, oldLayer);
}

ContainerLayerRef PaintingContext::pushTransform(bool needsCompositing, QPointF offset, const QTransform& transform,
                                                 PaintingContextPainter painter, ContainerLayerRef oldLayer) {
  // Transforms about the offset rather than the container's origin: a scale by 2 at offset 10
  // leaves x 10 in place and takes x 15 to 20.
  const QTransform effective = QTransform::fromTranslate(-offset.x(), -offset.y()) * transform *
                               QTransform::fromTranslate(offset.x(), offset.y());
  if (needsCompositing) {
    auto layer = reuse<TransformLayer>(oldLayer);
    layer->setTransform(effective);
    bool ok = false;
    // The bounds are expressed in the coordinates inside the layer: under a scale by 2 at offset
    // 0, 0..100 becomes 0..50. A transform without an inverse, such as a scale by 0, keeps them as
    // they are.
    const QTransform inv = effective.inverted(&ok);
    pushLayer(layer, painter, offset, ok ? inv.mapRect(_bounds) : _bounds);
    return layer;
  }
  canvas().save();
  canvas().concat(effective);
  painter(*this, offset);
  canvas().restore();
  return nullptr;
}

ContainerLayerRef PaintingContext::pushOpacity(QPointF offset, int alpha, PaintingContextPainter painter,
                                               ContainerLayerRef oldLayer) {
  auto layer = reuse<OpacityLayer>(oldLayer);
  layer->setAlpha(alpha);
  // The layer carries the offset, so the painter starts at zero; passing the offset on as well
  // would apply it twice.
  layer->setOffset(offset);
  pushLayer(layer, painter, QPointF());
  return layer;
}

ContainerLayerRef PaintingContext::pushColorFilter(QPointF offset, const ColorMatrix& filter,
                                                   PaintingContextPainter painter, ContainerLayerRef oldLayer) {
  auto layer = reuse<ColorFilterLayer>(oldLayer);
  layer->setColorFilter(filter);
  // This layer is given no offset, so here the painter receives it.
  pushLayer(layer, painter, offset);
  return layer;
}

}  // namespace tk
