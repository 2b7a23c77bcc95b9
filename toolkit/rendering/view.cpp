#include "toolkit/rendering/view.h"

#include "toolkit/compositing/damage_areas.h"
#include "toolkit/painting/blend_kernels.h"

#include <QPainter>
#include <QRgba64>
#include <algorithm>

namespace tk {

RenderView::RenderView() = default;

void RenderView::setConfiguration(const ViewConfiguration& c) {
  if (c == _config) return;
  _config = c;
  markNeedsLayout();
  if (auto* t = dynamic_cast<TransformLayer*>(layer().get()))
    t->setTransform(QTransform::fromScale(c.devicePixelRatio, c.devicePixelRatio));
  markNeedsPaint();
  addDamage(QRectF(-1e7, -1e7, 2e7, 2e7));
}

void RenderView::prepareInitialFrame(PipelineOwner& owner) { owner.setRootNode(this); }

ContainerLayerRef RenderView::updateCompositedLayer(ContainerLayerRef oldLayer) {
  auto t = std::dynamic_pointer_cast<TransformLayer>(oldLayer);
  if (!t) t = std::make_shared<TransformLayer>();
  t->setTransform(QTransform::fromScale(_config.devicePixelRatio, _config.devicePixelRatio));
  return t;
}

void RenderView::performLayout() {
  // The root lays itself out to the view size.
  setSize(_config.size);
  if (_child) _child->layoutBox(BoxConstraints::tight(_config.size));
}

void RenderView::paint(PaintingContext& context, QPointF offset) {
  if (_child) context.paintChild(*_child, offset);
}

bool RenderView::hitTestRoot(HitTestResult& result, QPointF position) {
  BoxHitTestResult r(result);
  if (_child) _child->hitTest(r, position);
  result.add(this);
  return true;
}

namespace {

// More separate areas than this cost more in per-area compositing than they save (they are
// composited in one walk, each drawing once for each area it meets).
constexpr size_t kMaxDamageRects = 256;

// Adds `r` to disjoint rectangles, merging it with every one it overlaps (repeatedly, as a
// merged rectangle can reach further ones); past the bound the added rectangle is merged with
// the one whose union with it adds the least area. Searching every pair instead made each add
// past the bound quadratic: a frame that repaints 2,000 separate boxes took 5.6 G instructions.
void addDisjoint(std::vector<QRect>& rects, QRect r) {
  if (r.isEmpty()) return;
  // QRect::intersects, inline: the rectangles here are never empty, and a frame of many
  // separate changes tests each new one against all the others.
  auto overlaps = [](const QRect& a, const QRect& b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
  };
  auto areaOf = [](const QRect& a) { return qint64(a.width()) * a.height(); };
  for (;;) {
    for (bool merged = true; merged;) {
      merged = false;
      for (size_t i = 0; i < rects.size(); ++i) {
        if (!overlaps(rects[i], r)) continue;
        r = r.united(rects[i]);
        rects[i] = rects.back();
        rects.pop_back();
        merged = true;
        break;
      }
    }
    if (rects.size() < kMaxDamageRects) break;
    qint64 best = -1;
    size_t at = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
      const qint64 extra = areaOf(rects[i].united(r)) - areaOf(rects[i]) - areaOf(r);
      if (best < 0 || extra < best) best = extra, at = i;
    }
    r = r.united(rects[at]);
    rects[at] = rects.back();
    rects.pop_back();
  }
  rects.push_back(r);
}

// The union of disjoint rectangles, added top to bottom and left to right: a region appends such
// a rectangle to its last band (or below it) instead of merging it.
QRegion regionOf(std::vector<QRect> rects) {
  std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
    return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
  });
  QRegion out;
  for (const QRect& r : rects) out += r;
  return out;
}

}  // namespace

void RenderView::addDamage(const QRectF& rect) {
  // Clamped first: "everything" arrives as a huge rectangle.
  constexpr double kFar = 1 << 24;
  addDisjoint(_damage, rect.intersected(QRectF(-kFar, -kFar, 2 * kFar, 2 * kFar)).toAlignedRect());
}

namespace {

// Sets every pixel of `areas` (within `frame`, premultiplied ARGB32) to `color` as
// the raster engine's fill in Source mode does: the colour premultiplied at 16 bits a channel,
// then rounded to 8.
void clearAreas(QImage& frame, const std::vector<QRect>& areas, QColor color) {
  const QRgb c = qPremultiply(color.rgba64()).toArgb32();
  uchar* bits = frame.bits();
  const qsizetype stride = frame.bytesPerLine();
  for (const QRect& r : areas) fillArea(bits, stride, r, c);
}

}  // namespace

QRegion RenderView::compositeFrame() {
  const QSize px = (_config.size * _config.devicePixelRatio).toSize();
  if (px.isEmpty() || !layer()) return {};
  const QRect frameRect(QPoint(), px);
  // Nothing changed since the last frame the surface took.
  if (_surface && _lent && _damage.empty()) return {};
  QImage* target = nullptr;
  if (_surface) {
    const FrameSurface::Lent lent = _surface->beginFrame(px);
    // Only an image that composites as the own one would, pixel for pixel.
    const bool fits = lent.image && lent.image->size() == px && lent.image->devicePixelRatio() == 1 &&
                      lent.image->format() == QImage::Format_ARGB32_Premultiplied;
    if (lent.image && !fits) _surface->endFrame(false, {});
    if (fits) {
      target = lent.image;
      // The surface holds the frame from now on: the own image would only double it.
      _frame = QImage();
      if (!lent.holdsLastFrame || !_lent) _damage = {frameRect};
    }
  }
  _lent = target != nullptr;
  if (!target) {
    if (_frame.size() != px) {
      _frame = QImage(px, QImage::Format_ARGB32_Premultiplied);
      _damage = {frameRect};
    }
    target = &_frame;
  }
  // Each area grown to the backdrops it touches; grown areas that now overlap merge. With no
  // backdrop the areas stay as they are: disjoint, and still so within the frame.
  std::vector<QRect> areas;
  if (BackdropFilterLayer::aliveCount() == 0) {
    for (const QRect& d : _damage)
      if (const QRect r = d.intersected(frameRect); !r.isEmpty()) areas.push_back(r);
  } else {
    for (const QRect& d : _damage)
      addDisjoint(areas, Compositor::damageWithBackdrops(*layer(), d.intersected(frameRect), frameRect));
  }
  _damage.clear();
  QRegion changed;
  if (!areas.empty()) {
    clearAreas(*target, areas, background);
    QPainter p(target);
    _lastMasks = compositeDamageAreas(*layer(), p, areas);
    p.end();
    changed = regionOf(std::move(areas));
  }
  if (_lent) _surface->endFrame(true, changed);
  return changed;
}

}  // namespace tk
