#include "toolkit/compositing/layer.h"

#include "toolkit/compositing/damage_areas.h"
#include "toolkit/painting/rect_ops.h"

#include <QPainter>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace tk {

namespace {

// The separate damage areas of the walk in progress: disjoint device rectangles of `canvas`'s
// surface. Containers that meet them draw each child once for every area it meets, clipped to
// that area, so each pixel gets what compositing its own area alone gives. Empty: the canvas's
// clip alone bounds what is drawn.
struct AreaWalk {
  const Canvas* canvas = nullptr;
  std::span<const QRect> areas;  // by top edge
  int tallest = 0;               // of the areas' heights, at least
};
AreaWalk& areaWalk() {
  static AreaWalk walk;  // layers composite on the UI thread
  return walk;
}

// Whether the layer draws its children in place, under at most a translation or scale and clips
// of its own (no offscreen group), so each area need only reach the children it meets. Any other
// layer (groups, rotations, backdrops, followers, kinds defined elsewhere) is composited whole
// once for every area it meets.
bool passesAreasThrough(const Layer& l) {
  const std::type_info& t = typeid(l);
  if (t == typeid(OffsetLayer) || t == typeid(ContainerLayer) || t == typeid(ClipRRectLayer) ||
      t == typeid(ClipPathLayer) || t == typeid(LeaderLayer))
    return true;
  if (t == typeid(TransformLayer)) return static_cast<const TransformLayer&>(l).transform().type() <= QTransform::TxScale;
  if (t == typeid(OpacityLayer)) return static_cast<const OpacityLayer&>(l).alpha() == 255;
  return false;
}

// Draws `layer` (reaching `deviceBounds`) within the walk's areas: in place when it passes them
// through and meets more than one, its children then meeting only the areas it meets; else once
// for every area it meets, clipped to that area (a subtree within one area is clipped once, not
// per drawing). The transform is axis-aligned here: only layers that keep it so pass areas on.
void compositeInAreas(Canvas& canvas, const Layer& layer, const QRectF& deviceBounds) {
  AreaWalk& walk = areaWalk();
  const std::span<const QRect> areas = walk.areas;
  QVarLengthArray<QRect, 16> met;
  // Only areas starting within the tallest one's height above the bounds can reach them; the
  // kept order (by top edge) lets a container of many children look at few areas each.
  const double top = deviceBounds.top(), bottom = deviceBounds.bottom();
  const double left = deviceBounds.left(), right = deviceBounds.right();
  if (!(deviceBounds.width() > 0 && deviceBounds.height() > 0)) return;
  auto it = std::lower_bound(areas.begin(), areas.end(), top - walk.tallest,
                             [](const QRect& a, double y) { return a.y() < y; });
  for (; it != areas.end() && it->y() < bottom; ++it) {
    const QRect& a = *it;
    if (a.x() < right && a.x() + a.width() > left && a.y() + a.height() > top) met.push_back(a);
  }
  if (met.isEmpty()) return;
  if (met.size() > 1 && passesAreasThrough(layer)) {
    walk.areas = std::span<const QRect>(met.constData(), size_t(met.size()));
    layer.composite(canvas);
  } else {
    walk.areas = {};
    bool invertible = false;
    const QTransform toLocal = canvas.transform().inverted(&invertible);
    if (invertible) {
      for (const QRect& a : met) {
        canvas.save();
        // Maps back onto the whole-pixel area (to within rounding, which the clip absorbs).
        canvas.clipRect(toLocal.mapRect(QRectF(a)));
        layer.composite(canvas);
        canvas.restore();
      }
    }
  }
  walk.areas = areas;
}

}  // namespace

void Layer::remove() {
  if (!_parent) return;
  ContainerLayer* p = _parent;
  Q_ASSERT(_slot < p->_children.size() && p->_children[_slot].get() == this);
  const LayerRef self = std::move(p->_children[_slot]);  // keeps this alive until we return
  _parent = nullptr;
  if (++p->_holes * 2 > p->_children.size()) p->compact();
  p->markNeedsBoundsUpdate();
}

QTransform Layer::transformToRoot() const {
  QTransform t = transformToParent();
  for (const ContainerLayer* p = _parent; p; p = p->parent()) t = t * p->transformToParent();
  return t;
}

void Layer::markNeedsBoundsUpdate() {
  for (Layer* l = this; l; l = l->_parent) {
    l->invalidateBounds();
    l->_version = nextVersion();
  }
}

void Layer::markNeedsRecomposite() {
  for (Layer* l = this; l; l = l->_parent) l->_version = nextVersion();
}

void PictureLayer::setPicture(PictureRef p) {
  _picture = std::move(p);
  markNeedsBoundsUpdate();
}

void PictureLayer::composite(Canvas& canvas) const {
  if (_picture) canvas.drawPicture(_picture);
}

ContainerLayer::~ContainerLayer() {
  for (auto& c : _children)
    if (c) c->_parent = nullptr;
}

namespace {
constexpr size_t kFirstChildren = 2;
}  // namespace

void ContainerLayer::append(LayerRef child) {
  if (child->_parent) child->remove();
  child->_parent = this;
  child->_slot = _children.size();
  // Most containers (a repaint boundary's layer, a clip) hold one or two children: the first
  // append makes room for a few in one plain allocation instead of the growth path.
  if (_children.capacity() == 0) _children.reserve(kFirstChildren);
  _children.push_back(std::move(child));
  markNeedsBoundsUpdate();
}

void ContainerLayer::removeAllChildren() {
  for (auto& c : _children)
    if (c) c->_parent = nullptr;
  _children.clear();
  _holes = 0;
  markNeedsBoundsUpdate();
}

void ContainerLayer::compact() const {
  if (_holes == 0) return;
  std::erase(_children, nullptr);
  for (size_t i = 0; i < _children.size(); ++i) _children[i]->_slot = i;
  _holes = 0;
}

const ContainerLayer::Children& ContainerLayer::children() const {
  compact();
  return _children;
}

QRectF ContainerLayer::childrenBounds() const {
  if (!_cache) {
    QRectF u;
    for (const auto& c : children()) {
      const QRectF b = c->paintBounds();
      if (b.isEmpty()) continue;
      u = u.isNull() ? b : u.united(b);
    }
    _cache = u;
  }
  return *_cache;
}

QRectF ContainerLayer::paintBounds() const {
  const QRectF b = childrenBounds();
  if (b.isNull()) return b;
  // A plain offset layer (the most common container, one per repaint boundary) maps its
  // children's bounds by its translation: what QTransform::mapRect does with it, inline.
  if (typeid(*this) == typeid(OffsetLayer)) {
    const QPointF o = static_cast<const OffsetLayer*>(this)->offset();
    return o.x() == 0 && o.y() == 0 ? b : QRectF(b.x() + o.x(), b.y() + o.y(), b.width(), b.height());
  }
  return boundsInParent(b);
}

void ContainerLayer::compositeChildren(Canvas& canvas) const {
  const QRectF clip = canvas.localClipBounds();
  const AreaWalk& walk = areaWalk();
  const bool split = walk.canvas == &canvas && !walk.areas.empty();
  const QTransform toDevice = split ? canvas.transform() : QTransform();
  for (const auto& c : children()) {
    const QRectF b = c->paintBounds();
    if (b.isEmpty() || !rect_ops::overlaps(b, clip)) continue;
    if (split) compositeInAreas(canvas, *c, rect_ops::mapRectOf(toDevice, b));
    else c->composite(canvas);
  }
}

void ContainerLayer::composite(Canvas& canvas) const { compositeChildren(canvas); }

bool ContainerLayer::dependsOnPlacement() const {
  for (const auto& c : children())
    if (c->dependsOnPlacement()) return true;
  return false;
}

void ContainerLayer::collectBackdropAreas(const QTransform& parentToDevice, const QRectF& deviceClip,
                                          std::vector<BackdropArea>& out) const {
  const QTransform toDevice = transformToParent() * parentToDevice;
  QRectF clip = deviceClip;
  if (const auto own = clipBounds()) clip = clip.intersected(toDevice.mapRect(*own));
  if (clip.isEmpty()) return;
  for (const auto& c : children()) c->collectBackdropAreas(toDevice, clip, out);
}

void OffsetLayer::setOffset(QPointF o) {
  if (o == _offset) return;
  _offset = o;
  markNeedsBoundsUpdate();
}

void OffsetLayer::composite(Canvas& canvas) const {
  if (_offset.isNull()) {
    compositeChildren(canvas);
    return;
  }
  canvas.save();
  canvas.translate(_offset.x(), _offset.y());
  compositeChildren(canvas);
  canvas.restore();
}

QImage OffsetLayer::toImage(const QRectF& bounds, double pixelRatio) const {
  const QSize px = (bounds.size() * pixelRatio).toSize();
  QImage img(px, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  img.setDevicePixelRatio(pixelRatio);
  QPainter p(&img);
  {
    PainterCanvas canvas(&p, QRectF(QPointF(), QSizeF(px)));
    canvas.scale(pixelRatio, pixelRatio);
    canvas.translate(-bounds.left(), -bounds.top());
    compositeChildren(canvas);
  }
  return img;
}

void TransformLayer::setTransform(const QTransform& t) {
  if (t == _transform) return;
  _transform = t;
  markNeedsBoundsUpdate();
}

QTransform TransformLayer::transformToParent() const {
  return _transform * QTransform::fromTranslate(offset().x(), offset().y());
}

void TransformLayer::composite(Canvas& canvas) const {
  const QTransform outer = canvas.transform();
  canvas.save();
  canvas.concat(transformToParent());
  if (!drawSnapshot(canvas, outer)) compositeChildren(canvas);
  canvas.restore();
}

namespace {
// Beyond this a snapshot costs more memory than redrawing saves (device pixels).
constexpr qint64 kMaxSnapshotPixels = 2048 * 2048;
}  // namespace

bool TransformLayer::drawSnapshot(Canvas& canvas, const QTransform& outer) const {
  // Axis-aligned transforms draw each child exactly and cheaply; so does a parent that is
  // itself rotated (no single scale to render at).
  if (_transform.type() < QTransform::TxRotate || outer.type() > QTransform::TxScale) {
    _snapshot.reset();
    return false;
  }
  const double scale = std::max(std::abs(outer.m11()), std::abs(outer.m22()));
  const QRectF bounds = childrenBounds();
  if (bounds.isEmpty() || scale <= 0) return false;
  const auto& kids = children();
  auto same = [&](const Snapshot& s) {
    if (s.scale != scale || s.content.size() != kids.size()) return false;
    for (size_t i = 0; i < kids.size(); ++i)
      if (s.content[i].first != kids[i].get() || s.content[i].second != kids[i]->version()) return false;
    return true;
  };
  if (!_snapshot || !same(*_snapshot)) {
    auto s = std::make_unique<Snapshot>();
    s->scale = scale;
    for (const auto& c : kids) s->content.emplace_back(c.get(), c->version());
    s->placementFree = !dependsOnPlacement();
    // Whole device pixels, plus one transparent pixel around so the image's own edges are
    // anti-aliased when it is drawn through the transform.
    const QRect px = QRectF(bounds.left() * scale, bounds.top() * scale, bounds.width() * scale,
                            bounds.height() * scale).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (s->placementFree && qint64(px.width()) * px.height() <= kMaxSnapshotPixels) {
      s->bounds = QRectF(px.left() / scale, px.top() / scale, px.width() / scale, px.height() / scale);
      s->image = QImage(px.size(), QImage::Format_ARGB32_Premultiplied);
      s->image.fill(Qt::transparent);
      QPainter p(&s->image);
      PainterCanvas c(&p, QRectF(QPointF(), QSizeF(px.size())));
      c.translate(-px.left(), -px.top());
      c.scale(scale, scale);
      compositeChildren(c);
      ++_snapshotRenders;
    }
    _snapshot = std::move(s);
  }
  if (_snapshot->image.isNull()) return false;
  canvas.drawImageRect(_snapshot->image, QRectF(QPointF(), QSizeF(_snapshot->image.size())), _snapshot->bounds, Paint{});
  return true;
}

void OpacityLayer::setAlpha(int a) {
  if (a == _alpha) return;
  const bool visibilityChanged = (a == 0) != (_alpha == 0);
  _alpha = a;
  if (visibilityChanged) markNeedsBoundsUpdate();
  else markNeedsRecomposite();
}

void OpacityLayer::composite(Canvas& canvas) const {
  if (_alpha == 0) return;
  canvas.save();
  canvas.translate(offset().x(), offset().y());
  if (_alpha == 255) {
    compositeChildren(canvas);
  } else {
    Paint p;
    p.color = QColor(0, 0, 0, _alpha);
    canvas.saveLayer(childrenBounds(), p);
    compositeChildren(canvas);
    canvas.restore();
  }
  canvas.restore();
}

void ClipRectLayer::setClipRect(const QRectF& r, Clip behavior) {
  if (r == _rect && behavior == _behavior) return;
  _rect = r;
  _behavior = behavior;
  markNeedsBoundsUpdate();
}

void ClipRectLayer::composite(Canvas& canvas) const {
  canvas.save();
  if (_behavior != Clip::none) canvas.clipRect(_rect, _behavior != Clip::hardEdge);
  if (_behavior == Clip::antiAliasWithSaveLayer) canvas.saveLayer(_rect, Paint{});
  compositeChildren(canvas);
  canvas.restore();
  if (_behavior == Clip::antiAliasWithSaveLayer) canvas.restore();
}

void ClipRRectLayer::setClipRRect(const RRect& r, Clip behavior) {
  if (r == _rrect && behavior == _behavior) return;
  _rrect = r;
  _behavior = behavior;
  markNeedsBoundsUpdate();
}

void ClipRRectLayer::composite(Canvas& canvas) const {
  canvas.save();
  if (_behavior != Clip::none) canvas.clipRRect(_rrect, _behavior != Clip::hardEdge);
  compositeChildren(canvas);
  canvas.restore();
}

void ClipPathLayer::setClipPath(const QPainterPath& p, Clip behavior) {
  _path = p;
  _behavior = behavior;
  markNeedsBoundsUpdate();
}

void ClipPathLayer::setClipRSuperellipse(const RRect& shape, Clip behavior) {
  setClipPath(superellipsePath(shape), behavior);
}

void ClipPathLayer::composite(Canvas& canvas) const {
  canvas.save();
  if (_behavior != Clip::none) canvas.clipPath(_path, _behavior != Clip::hardEdge);
  compositeChildren(canvas);
  canvas.restore();
}

void ColorFilterLayer::setColorFilter(const ColorMatrix& m) {
  _matrix = m;
  markNeedsRecomposite();
}

void ColorFilterLayer::composite(Canvas& canvas) const {
  Paint p;
  p.colorFilter = _matrix;
  canvas.saveLayer(childrenBounds(), p);
  compositeChildren(canvas);
  canvas.restore();
}

void ImageFilterLayer::setFilter(double blurSigma, std::optional<ColorMatrix> matrix) {
  _sigma = blurSigma;
  _matrix = matrix;
  markNeedsBoundsUpdate();
}

QRectF ImageFilterLayer::boundsInParent(const QRectF& b) const {
  const double r = _sigma * 3;
  return b.adjusted(-r, -r, r, r).translated(offset());
}

void ImageFilterLayer::composite(Canvas& canvas) const {
  canvas.save();
  canvas.translate(offset().x(), offset().y());
  Paint p;
  p.imageBlurSigma = _sigma;
  p.colorFilter = _matrix;
  // Bounded by the children (the canvas adds the blur's reach): unbounded, every blur would
  // filter an image the size of the whole clip.
  canvas.saveLayer(childrenBounds(), p);
  compositeChildren(canvas);
  canvas.restore();
  canvas.restore();
}

void ShaderMaskLayer::setMask(ShaderRef shader, const QRectF& maskRect, BlendMode mode) {
  _shader = std::move(shader);
  _maskRect = maskRect;
  _mode = mode;
  markNeedsRecomposite();
}

void ShaderMaskLayer::composite(Canvas& canvas) const {
  canvas.saveLayer(childrenBounds(), Paint{});
  compositeChildren(canvas);
  Paint p;
  p.shader = _shader;
  p.blendMode = _mode;
  canvas.save();
  canvas.translate(_maskRect.left(), _maskRect.top());
  canvas.drawRect(QRectF(QPointF(), _maskRect.size()), p);
  canvas.restore();
  canvas.restore();
}

void BackdropFilterLayer::setFilter(double blurSigma, std::optional<ColorMatrix> matrix) {
  _filter.imageBlurSigma = blurSigma;
  _filter.colorFilter = matrix;
  markNeedsRecomposite();
}

void BackdropFilterLayer::collectBackdropAreas(const QTransform& parentToDevice, const QRectF& deviceClip,
                                               std::vector<BackdropArea>& out) const {
  // The same reach as the canvas gives the blur, whole pixels outward.
  const double reach =
      std::ceil(_filter.imageBlurSigma > 0 ? _filter.imageBlurSigma * std::sqrt(std::abs(parentToDevice.determinant())) * 3.0 : 0.0) + 1;
  const QRectF target = QRectF(deviceClip.toAlignedRect());
  out.push_back({target, target.adjusted(-reach, -reach, reach, reach)});
  ContainerLayer::collectBackdropAreas(parentToDevice, deviceClip, out);
}

void BackdropFilterLayer::composite(Canvas& canvas) const {
  canvas.drawBackdrop(canvas.localClipBounds(), _filter);
  compositeChildren(canvas);
}

void LeaderLayer::setOffset(QPointF o) {
  if (o == _offset) return;
  _offset = o;
  markNeedsBoundsUpdate();
}

LeaderLayer::~LeaderLayer() {
  if (_link) _link->_leaderSeen = false;
}

void LeaderLayer::composite(Canvas& canvas) const {
  canvas.save();
  canvas.translate(_offset.x(), _offset.y());
  _link->_leaderTransform = canvas.transform();
  _link->_leaderSeen = true;
  compositeChildren(canvas);
  canvas.restore();
}

void FollowerLayer::collectBackdropAreas(const QTransform& parentToDevice, const QRectF& deviceClip,
                                         std::vector<BackdropArea>& out) const {
  std::vector<BackdropArea> inner;
  ContainerLayer::collectBackdropAreas(parentToDevice, deviceClip, inner);
  for (size_t i = 0; i < inner.size(); ++i) out.push_back({deviceClip, deviceClip});
}

void FollowerLayer::composite(Canvas& canvas) const {
  if (!_link->hasLeader()) {
    if (!_showUnlinked) return;
    canvas.save();
    canvas.translate(_unlinked.x(), _unlinked.y());
    compositeChildren(canvas);
    canvas.restore();
    return;
  }
  // Replace the current transform by the leader's, then offset.
  bool ok = false;
  const QTransform inv = canvas.transform().inverted(&ok);
  if (!ok) return;
  canvas.save();
  canvas.concat(QTransform::fromTranslate(_linked.x(), _linked.y()) * _link->leaderTransform() * inv);
  compositeChildren(canvas);
  canvas.restore();
}

void Compositor::composite(const Layer& root, QPainter& painter, const QRectF& damage) {
  PainterCanvas canvas(&painter, damage);
  canvas.clipRect(damage);
  root.composite(canvas);
}

int compositeDamageAreas(const Layer& root, QPainter& painter, std::span<const QRect> areas) {
  if (areas.empty()) return 0;
  QRect bounding;
  for (const QRect& a : areas) bounding = bounding.united(a);
  PainterCanvas canvas(&painter, QRectF(bounding));
  canvas.clipRect(QRectF(bounding));
  if (areas.size() == 1) {
    root.composite(canvas);
    return canvas.offscreenMaskCount();
  }
  AreaWalk& walk = areaWalk();
  const AreaWalk outer = walk;  // a walk of another canvas (a snapshot inside a group) goes on after
  QVarLengthArray<QRect, 64> byTop(areas.begin(), areas.end());
  std::sort(byTop.begin(), byTop.end(), [](const QRect& a, const QRect& b) { return a.y() < b.y(); });
  int tallest = 0;
  for (const QRect& a : byTop) tallest = std::max(tallest, a.height());
  walk = {&canvas, std::span<const QRect>(byTop.constData(), size_t(byTop.size())), tallest};
  // The root meets every area (they lie in the frame).
  compositeInAreas(canvas, root, QRectF(bounding));
  walk = outer;
  return canvas.offscreenMaskCount();
}

QRect Compositor::damageWithBackdrops(const Layer& root, const QRect& damage, const QRect& frame) {
  if (BackdropFilterLayer::aliveCount() == 0 || damage.isEmpty()) return damage;
  std::vector<BackdropArea> areas;
  root.collectBackdropAreas(QTransform(), QRectF(frame), areas);
  QRect grown = damage;
  // Growing for one backdrop can reach another's sample area; at most one pass per backdrop.
  for (bool changed = true; changed;) {
    changed = false;
    for (const BackdropArea& a : areas) {
      const QRect sample = a.sample.toAlignedRect().intersected(frame);
      if (sample.isEmpty() || !sample.intersects(grown) || grown.contains(sample)) continue;
      grown = grown.united(sample);
      changed = true;
    }
  }
  return grown;
}

QImage Compositor::toImage(const Layer& root, QSize px) {
  QImage img(px, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  composite(root, p, QRectF(QPointF(), QSizeF(px)));
  return img;
}

}  // namespace tk
