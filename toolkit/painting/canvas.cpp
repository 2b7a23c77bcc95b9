#include "toolkit/painting/canvas.h"

#include "toolkit/painting/blend_kernels.h"
#include "toolkit/painting/blurred_mask.h"
#include "toolkit/painting/canvas_frame.h"
#include "toolkit/painting/fast_fills.h"
#include "toolkit/painting/glyph_coverage.h"
#include "toolkit/painting/masked_fill.h"
#include "toolkit/painting/picture.h"
#include "toolkit/painting/rect_ops.h"
#include "toolkit/painting/text_painter.h"

#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cmath>

namespace tk {

QRectF Shape::bounds() const {
  switch (kind) {
    case Kind::rect:
    case Kind::rrect:
    case Kind::oval: return rect;
    case Kind::path: return path.boundingRect();
    case Kind::line: return QRectF(p1, p2).normalized();
  }
  return {};
}

QPainterPath Shape::toPath() const {
  QPainterPath p;
  switch (kind) {
    case Kind::rect: p.addRect(rect); break;
    case Kind::rrect: return RRect(rect, radii).toPath();
    case Kind::oval: p.addEllipse(rect); break;
    case Kind::path: return path;
    case Kind::line:
      p.moveTo(p1);
      p.lineTo(p2);
      break;
  }
  return p;
}

void Canvas::rotate(double radians) {
  QTransform t;
  t.rotateRadians(radians);
  concat(t);
}

void Canvas::drawImage(const QImage& image, QPointF offset, const Paint& paint) {
  drawImageRect(image, QRectF(QPointF(), image.size()), QRectF(offset, image.size()), paint);
}

void Canvas::drawPicture(const PictureRef& picture) {
  if (picture) picture->playback(*this);
}

namespace {

using rect_ops::mapRectAs;
using rect_ops::mapRectOf;

double deviceScale(const QTransform& t) { return std::sqrt(std::abs(t.determinant())); }

using rect_ops::holds;
using rect_ops::overlaps;

}  // namespace

void setupPainter(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
}

void drawImageUnscaled(QPainter& p, QPointF at, const QImage& image, const QRectF& source) {
  const QTransform& t = p.worldTransform();
  const double x = at.x() + t.dx(), y = at.y() + t.dy();
  const bool whole = t.type() <= QTransform::TxTranslate && x == std::floor(x) && y == std::floor(y) &&
                     (source.isEmpty() || (source.x() == std::floor(source.x()) && source.y() == std::floor(source.y())));
  const bool smooth = whole && p.testRenderHint(QPainter::SmoothPixmapTransform);
  if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (source.isEmpty()) p.drawImage(at, image);
  else p.drawImage(at, image, source);
  if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

namespace {

QBrush brushOf(const Paint& paint) {
  if (paint.shader) {
    QBrush b = paint.shader->brush();
    return b;
  }
  return QBrush(paint.color);
}

}  // namespace

void rawShape(QPainter& p, const Shape& s, const Paint& paint, bool srcOverOnly) {
  p.setRenderHint(QPainter::Antialiasing, paint.antiAlias);
  p.setCompositionMode(srcOverOnly ? QPainter::CompositionMode_SourceOver : toCompositionMode(paint.blendMode));
  if (paint.shader && paint.color.alpha() < 255) p.setOpacity(p.opacity() * paint.color.alphaF());
  if (paint.style == PaintingStyle::fill && s.kind != Shape::Kind::line) {
    p.setPen(Qt::NoPen);
    p.setBrush(brushOf(paint));
  } else {
    QPen pen(brushOf(paint), paint.strokeWidth, Qt::SolidLine, paint.strokeCap, paint.strokeJoin);
    if (paint.strokeWidth <= 0) pen.setCosmetic(true), pen.setWidthF(1.0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
  }
  switch (s.kind) {
    case Shape::Kind::rect: p.drawRect(s.rect); break;
    case Shape::Kind::rrect: {
      const auto& r = s.radii;
      if (r.topLeft == r.topRight && r.topLeft == r.bottomLeft && r.topLeft == r.bottomRight) {
        const RRect rr = RRect(s.rect, r).scaledRadii();
        p.drawRoundedRect(s.rect, rr.radii.topLeft.x, rr.radii.topLeft.y);
      } else {
        p.drawPath(RRect(s.rect, r).toPath());
      }
      break;
    }
    case Shape::Kind::oval: p.drawEllipse(s.rect); break;
    case Shape::Kind::path: p.drawPath(s.path); break;
    case Shape::Kind::line: p.drawLine(s.p1, s.p2); break;
  }
}

namespace {

// Whether `dev` stays inside the rounded shape within each corner square: the point of `dev`
// nearest the square's outer vertex lies inside the corner's ellipse (the shape is convex
// there, so every other point of `dev` in the square does too).
bool missesCorners(const std::array<QRectF, 4>& corners, const QRectF& dev) {
  // The tests of QRectF::isEmpty and overlaps() with the drawing's spans taken once.
  const rect_ops::Span dx = rect_ops::spanOf(dev.x(), dev.width()), dy = rect_ops::spanOf(dev.y(), dev.height());
  if (dx.from == dx.to || dy.from == dy.to) return true;  // it overlaps no square
  for (int i = 0; i < 4; ++i) {
    const QRectF& k = corners[size_t(i)];
    const double kw = k.width(), kh = k.height();
    if (kw <= 0 || kh <= 0) continue;
    // Not negative: the square spans from its left (top) edge to its right (bottom) one.
    const double kl = k.x(), kr = kl + kw, kt = k.y(), kb = kt + kh;
    if (kl == kr || kl >= dx.to || dx.from >= kr || kt == kb || kt >= dy.to || dy.from >= kb) continue;
    const bool left = i == 0 || i == 2, top = i == 0 || i == 1;
    const double cx = left ? kr : kl, cy = top ? kb : kt;
    const double px = left ? std::max(dev.left(), kl) : std::min(dev.right(), kr);
    const double py = top ? std::max(dev.top(), kt) : std::min(dev.bottom(), kb);
    const double nx = (px - cx) / kw, ny = (py - cy) / kh;
    if (nx * nx + ny * ny > 1.0) return false;
  }
  return true;
}

// RRect::safeInnerRect of a rounded rectangle whose radii were fitted: where they are all
// positive and fit, fitting them again gives them back as they are, and the rectangle is reckoned
// from them with the same arithmetic (without fitting them again).
QRectF fittedInnerRect(const RRect& rr) {
  const BorderRadius& r = rr.radii;
  const double w = rr.rect.width(), h = rr.rect.height();
  if (!(r.topLeft.x > 0 && r.topLeft.y > 0 && r.topRight.x > 0 && r.topRight.y > 0 && r.bottomLeft.x > 0 &&
        r.bottomLeft.y > 0 && r.bottomRight.x > 0 && r.bottomRight.y > 0 && r.topLeft.x + r.topRight.x <= w &&
        r.bottomLeft.x + r.bottomRight.x <= w && r.topLeft.y + r.bottomLeft.y <= h && r.topRight.y + r.bottomRight.y <= h))
    return rr.safeInnerRect();
  const double k = 1.0 - std::sqrt(0.5);
  const double left = std::max(r.topLeft.x, r.bottomLeft.x) * k;
  const double right = std::max(r.topRight.x, r.bottomRight.x) * k;
  const double top = std::max(r.topLeft.y, r.topRight.y) * k;
  const double bottom = std::max(r.bottomLeft.y, r.bottomRight.y) * k;
  const QRectF& b = rr.rect;
  return QRectF(b.left() + left, b.top() + top, b.width() - left - right, b.height() - top - bottom);
}

QRectF ovalInner(const QRectF& r) {
  const double k = (1.0 - std::sqrt(0.5)) / 2.0;
  return r.adjusted(r.width() * k, r.height() * k, -r.width() * k, -r.height() * k);
}

// Hands the painter `p` of the top frame the rectangle clips not given to it yet (the painter
// needs them only to draw itself; most drawings blend into the surface within the exact clip):
// those of the frames above the last one whose painter state holds them all, up to the frame
// that made this surface's layer, given within the top frame's own saved state.
// Gives the painter `p` of the top frame the canvas's transform, for it to draw itself.
template <class Frames>
void syncTransform(Frames& frames, QPainter* p) {
  auto& top = frames.back();
  if (top.painterMatches) return;
  p->setWorldTransform(top.transform);
  top.painterMatches = true;
}

// Paints the held fill but for what `covered` (on its surface) paints over next. Every drawing
// but a held one calls it first, as do a layer's end and the canvas's.
template <class Frames>
void releaseHeldFill(Frames& frames, const QRect& covered = {}) {
  std::optional<WholePixelFill>& held = frames.front().heldFill;
  if (!held) return;
  const WholePixelFill h = *held;
  held.reset();
  const QRect in = h.rect.intersected(covered);
  if (in.isEmpty()) return fillWholePixels(h);
  // The bands above and below the covered part, then its left and right.
  const QRect& r = h.rect;
  for (const QRect& part : {QRect(QPoint(r.left(), r.top()), QPoint(r.right(), in.top() - 1)),
                            QRect(QPoint(r.left(), in.bottom() + 1), QPoint(r.right(), r.bottom())),
                            QRect(QPoint(r.left(), in.top()), QPoint(in.left() - 1, in.bottom())),
                            QRect(QPoint(in.right() + 1, in.top()), QPoint(r.right(), in.bottom()))})
    fillWholePixels({h.surface, part, h.color});
}

// Fills whole device pixels straight into the painter's image surface, holding an opaque fill;
// false when the surface takes no such fill.
template <class Frames>
bool fillOrHoldWholePixels(Frames& frames, QPainter& p, const QTransform& T, const Paint& paint, const QRect& whole) {
  const std::optional<WholePixelFill> fill = wholePixelFill(p, T, *frames.back().exactClip, paint, whole);
  if (!fill) return false;
  if (fill->rect.isEmpty() || fill->color == 0) return true;
  const bool opaque = qAlpha(fill->color) == 255;
  std::optional<WholePixelFill>& held = frames.front().heldFill;
  releaseHeldFill(frames, opaque && held && held->surface == fill->surface ? fill->rect : QRect());
  if (opaque) held = *fill;
  else fillWholePixels(*fill);
  return true;
}

// Also gives the painter the canvas's transform: it is about to draw itself.
template <class Frames>
void flushClips(Frames& frames, QPainter* p) {
  syncTransform(frames, p);
  auto& top = frames.back();
  if (top.painterHasClips) return;
  size_t from = frames.size() - 1;
  while (from > 0 && !frames[from - 1].painterHasClips && !frames[from].layer) --from;
  // The base frame's state is the caller's painter's own, and a layer's painter ends with its
  // frame: neither is put back.
  if (!top.painterSaved && frames.size() > 1 && !top.layer) {
    p->save();
    top.painterSaved = true;
  }
  const QTransform current = p->worldTransform();
  bool moved = false;
  for (size_t i = from; i < frames.size(); ++i)
    for (const auto& c : frames[i].pendingClips) {
      if (c.transform != p->worldTransform()) {
        p->setWorldTransform(c.transform);
        moved = true;
      }
      p->setClipRect(c.rect, Qt::IntersectClip);
    }
  if (moved) p->setWorldTransform(current);
  top.painterHasClips = true;
}

}  // namespace

// The superellipse outlines kept on this thread (geometry.cpp), dropped with the masks.
void clearSuperellipsePaths();

// Also drops the kept superellipse outlines, so a cold frame builds them again.
void PainterCanvas::clearCaches() {
  clearFillCaches();
  clearMaskedFills();
  clearGlyphCaches();
  clearBlurredMasks();
  clearSuperellipsePaths();
}

bool PainterCanvas::noSoftClipTouches(const QRectF& dev) const {
  const Frame& top = _frames.back();
  for (size_t i = top.softBase; i < _soft.size(); ++i) {
    const SoftClip& c = _soft[i];
    if (!c.inner.isEmpty() && holds(c.inner, dev)) continue;
    if (c.hasCorners && holds(c.bounds, dev) && missesCorners(c.corners, dev)) continue;
    return false;
  }
  return true;
}

PainterCanvas::PainterCanvas(QPainter* painter, QRectF deviceBounds) : _root(painter), _painter(painter) {
  setupPainter(*_root);
  Frame base;
  if (deviceBounds.isEmpty() && painter->device())
    deviceBounds = QRectF(0, 0, painter->device()->width(), painter->device()->height());
  base.deviceClip = deviceBounds;
  base.transform = painter->worldTransform();
  if (!painter->hasClipping() && painter->device())
    base.exactClip = QRect(0, 0, painter->device()->width(), painter->device()->height());
  _frames.reserve(16);
  _frames.push_back(std::move(base));
}

// The painter is left with the canvas's transform, as if it had been given every change.
PainterCanvas::~PainterCanvas() {
  releaseHeldFill(_frames);
  while (_frames.size() > 1) restore();
  syncTransform(_frames, _root);
}

QPainter* PainterCanvas::topPainter() const {
  for (auto it = _frames.rbegin(); it != _frames.rend(); ++it)
    if (it->layer) return it->layer->painter.get();
  return _root;
}

QTransform PainterCanvas::transform() const { return _frames.back().transform; }

QRectF PainterCanvas::localClipBounds() const {
  const QTransform& t = _frames.back().transform;
  const QRectF& clip = _frames.back().deviceClip;
  // A translation's inverse is its negated offset: the same arithmetic as inverting it.
  if (t.type() <= QTransform::TxTranslate) return QRectF(clip.x() - t.dx(), clip.y() - t.dy(), clip.width(), clip.height());
  bool ok = false;
  QTransform inv = t.inverted(&ok);
  if (!ok) return {};
  return mapRectOf(inv, clip);
}

int PainterCanvas::saveCount() const { return int(_frames.size()); }

void PainterCanvas::save() {
  // Grown first: the new frame is made from the one below in place.
  if (_frames.size() == _frames.capacity()) _frames.reserve(2 * _frames.size());
  _frames.emplace_back(_frames.back(), _soft.size());
}


void PainterCanvas::savePainterState() {
  Frame& top = _frames.back();
  // The base frame's state is the caller's painter's own, and a layer's painter ends with its
  // frame: neither is put back.
  if (top.painterSaved || _frames.size() == 1 || top.layer) return;
  painter()->save();
  top.painterSaved = true;
}

// The same product as QPainter::setWorldTransform(t, true) makes.
void PainterCanvas::concat(const QTransform& t) {
  Frame& top = _frames.back();
  top.transform = t * top.transform;
  top.moved = true;
  top.painterMatches = false;
}

void PainterCanvas::clip(const Shape& shape, bool antiAlias) {
  QPainter* p = painter();
  Frame& top = _frames.back();
  const QTransform& T = top.transform;
  const QTransform::TransformationType type = T.type();
  const bool aligned = type <= QTransform::TxScale;
  auto toDevice = [&](const QRectF& r) { return mapRectAs(type, T, r); };
  const QRectF devBounds = toDevice(shape.bounds());
  top.deviceClip = rect_ops::intersection(top.deviceClip, devBounds);
  if (shape.kind == Shape::Kind::rect && aligned) {
    top.pendingClips.push_back({shape.rect, T});
    top.painterHasClips = false;
    const QRect whole = devBounds.toRect();
    if (top.exactClip && QRectF(whole) == devBounds) top.exactClip = top.exactClip->intersected(whole);
    else top.exactClip.reset();
    return;
  }
  if (!antiAlias) {
    top.exactClip.reset();
    flushClips(_frames, p);
    savePainterState();
    p->setClipPath(shape.toPath(), Qt::IntersectClip);
    return;
  }
  SoftClip& c = _soft.emplace_back(shape, T, devBounds);
  if (aligned) {
    if (shape.kind == Shape::Kind::rrect) {
      const RRect rr = RRect(shape.rect, shape.radii).scaledRadii();
      c.inner = toDevice(fittedInnerRect(rr));
      const QRectF& b = rr.rect;
      const auto& r = rr.radii;
      c.corners = {toDevice(QRectF(b.left(), b.top(), r.topLeft.x, r.topLeft.y)),
                   toDevice(QRectF(b.right() - r.topRight.x, b.top(), r.topRight.x, r.topRight.y)),
                   toDevice(QRectF(b.left(), b.bottom() - r.bottomLeft.y, r.bottomLeft.x, r.bottomLeft.y)),
                   toDevice(QRectF(b.right() - r.bottomRight.x, b.bottom() - r.bottomRight.y, r.bottomRight.x,
                                    r.bottomRight.y))};
      c.hasCorners = true;
      const double sx = T.m11(), sy = T.m22();
      auto scaled = [&](const Radius& k) { return Radius{k.x * std::abs(sx), k.y * std::abs(sy)}; };
      c.deviceRRect = RRect(toDevice(rr.rect), BorderRadius{scaled(r.topLeft), scaled(r.topRight),
                                                             scaled(r.bottomLeft), scaled(r.bottomRight)});
    }
    else if (shape.kind == Shape::Kind::oval)
      c.inner = toDevice(ovalInner(shape.rect));
  }
}

template <class DrawFn>
void PainterCanvas::drawOp(const QRectF& dev, const Paint& paint, const Shape* shape, DrawFn&& draw) {
  Frame& top = _frames.back();
  if (!overlaps(dev, top.deviceClip) && !(dev.isEmpty() && top.deviceClip.contains(dev.topLeft()))) return;
  QVarLengthArray<const SoftClip*, 8> pending;
  QRectF rectClip;  // device rectangle that still applies, when a drawing misses all corners
  for (size_t i = top.softBase; i < _soft.size(); ++i) {
    const SoftClip& c = _soft[i];
    if (!c.inner.isEmpty() && holds(c.inner, dev)) continue;
    if (!overlaps(c.bounds, dev)) return;
    if (c.hasCorners && missesCorners(c.corners, dev)) {
      if (!holds(c.bounds, dev)) rectClip = rectClip.isNull() ? c.bounds : rectClip.intersected(c.bounds);
      continue;
    }
    pending.push_back(&c);
  }
  QPainter* p = painter();
  // A plain fill that covers the clip paints exactly the clip's outline, when the other
  // clips leave that outline whole.
  const bool fillsClip = pending.size() == 1 && shape && shape->kind == Shape::Kind::rect &&
                         paint.maskBlurSigma <= 0 && paint.style == PaintingStyle::fill &&
                         axisAligned(top.transform) && holds(dev, pending[0]->bounds) &&
                         (rectClip.isNull() || holds(rectClip, pending[0]->bounds));
  if (fillsClip && !paint.shader && paint.blendMode == BlendMode::srcOver && pending[0]->hasCorners &&
      pending[0]->transform.m11() > 0 && pending[0]->transform.m22() > 0 && p->opacity() >= 1.0) {
    // Blended straight into the surface within the exact clip: the painter's own clip is
    // not needed, so the rectangle clips stay pending.
    const auto& clip = top.exactClip;
    QPaintDevice* device = clip ? p->device() : nullptr;
    QImage* surface = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    if (surface && surface->format() == QImage::Format_ARGB32_Premultiplied &&
        fillRoundedRectCached(*p, pending[0]->deviceRRect, paint.color, surface, &*clip))
      return;
  }
  flushClips(_frames, p);
  if (pending.empty() && rectClip.isNull()) {
    // No clip to add: put back by hand the little a drawing changes, cheaper than save().
    // Every drawing sets its own pen and brush, and its transform (given back when next needed).
    const double opacity = p->opacity();
    const QPainter::CompositionMode mode = p->compositionMode();
    const bool antiAlias = p->testRenderHint(QPainter::Antialiasing);
    draw(p, QPointF(), false);
    top.painterMatches = false;
    if (p->opacity() != opacity) p->setOpacity(opacity);
    if (p->compositionMode() != mode) p->setCompositionMode(mode);
    if (p->testRenderHint(QPainter::Antialiasing) != antiAlias) p->setRenderHint(QPainter::Antialiasing, antiAlias);
    return;
  }
  if (pending.empty()) {
    p->save();
    if (!rectClip.isNull()) {
      const QTransform t = p->worldTransform();
      p->resetTransform();
      p->setClipRect(rectClip, Qt::IntersectClip);
      p->setWorldTransform(t);
    }
    draw(p, QPointF(), false);
    p->restore();
    return;
  }
  // The entry kept for this shape's drawing over `area` (its pixels once built); null when
  // the drawing is seen for the first time, which makes its entry.
  auto keptFill = [&](const QRect& area, bool outline) {
    QVarLengthArray<const QPainterPath*, 8> clips;
    for (const SoftClip* c : pending) clips.push_back(&c->path());
    return keptMaskedFill(*shape, paint, p->worldTransform(), area, outline, clips);
  };
  // Composites the part `shown` of `img` (laid at `area`) in the paint's blend mode.
  auto compositePart = [&](const QImage& img, const QRect& area, const QRect& shown) {
    p->save();
    p->resetTransform();
    p->setOpacity(1.0);
    p->setCompositionMode(toCompositionMode(paint.blendMode));
    drawImageUnscaled(*p, QPointF(shown.topLeft()), img, QRectF(shown.translated(-area.topLeft())));
    p->restore();
  };
  if (fillsClip) {
    const SoftClip& c = *pending[0];
    if (!paint.shader && paint.blendMode == BlendMode::srcOver && p->opacity() >= 1.0 && c.hasCorners &&
        c.transform.m11() > 0 && c.transform.m22() > 0 && fillRoundedRectCached(*p, c.deviceRRect, paint.color, nullptr, nullptr))
      return;
    const QTransform T = p->worldTransform();
    QBrush b = brushOf(paint);
    b.setTransform(T);
    const double opacity = paint.shader && paint.color.alpha() < 255 ? paint.color.alphaF() : 1.0;
    // A gradient drawn again over the same outline is composited from the pixels kept for it.
    // Filled onto transparency and laid over in source-over it blends as the direct fill does
    // (each pixel its colour times its coverage, over the rest).
    QRect area = c.bounds.toAlignedRect();
    if (p->device()) area = area.intersected(QRect(0, 0, p->device()->width(), p->device()->height()));
    const QRect shown = c.bounds.intersected(top.deviceClip).toAlignedRect().intersected(area);
    if (paint.shader && paint.blendMode == BlendMode::srcOver && !area.isEmpty() &&
        qint64(area.width()) * area.height() <= kMaxMaskedFillPixels) {
      if (shown.isEmpty()) return;
      MaskedFill* kept = keptFill(area, true);
      if (kept && kept->built) {
        compositePart(kept->pixels, area, shown);
        return;
      }
      QImage img(area.size(), QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      {
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing, true);
        ip.translate(-QPointF(area.topLeft()));
        ip.setOpacity(opacity);
        ip.fillPath(c.path(), b);
      }
      compositePart(img, area, shown);
      if (kept) {
        keepMaskedFill(*kept, std::move(img));
      }
      return;
    }
    p->save();
    p->resetTransform();
    p->setCompositionMode(toCompositionMode(paint.blendMode));
    p->setRenderHint(QPainter::Antialiasing, true);
    if (opacity < 1.0) p->setOpacity(opacity);
    p->fillPath(c.path(), b);
    p->restore();
    return;
  }
  // The soft clips whose corners the drawing misses still bound it.
  const QRectF bounded = rectClip.isNull() ? dev : dev.intersected(rectClip);
  QRectF region = bounded.intersected(top.deviceClip);
  for (auto* c : pending) region = region.intersected(c->bounds);
  const QRect aligned = region.toAlignedRect();
  if (aligned.isEmpty()) return;
  // A clip outline that meets none of the pixels drawn gives them no coverage: nothing to draw
  // (a card's shadow clipped to outside the card while only its interior repaints).
  for (auto* c : pending)
    if (!c->path().intersects(QRectF(aligned))) return;
  ++_offscreenMasks;
  QRect area = aligned;
  MaskedFill* kept = nullptr;
  if (shape) {
    // A shape small enough to keep is drawn over all that the soft clips and the surface leave
    // of it, not only the part repainted now, so that a frame repainting another part of it
    // reuses the pixels.
    QRectF whole = bounded;
    for (auto* c : pending) whole = whole.intersected(c->bounds);
    QRect full = whole.toAlignedRect();
    if (p->device()) full = full.intersected(QRect(0, 0, p->device()->width(), p->device()->height()));
    if (full.contains(aligned) && qint64(full.width()) * full.height() <= kMaxMaskedFillPixels) area = full;
  }
  if (shape && qint64(area.width()) * area.height() <= kMaxMaskedFillPixels) {
    // Only shapes: their drawing is a function of what the entry holds.
    kept = keptFill(area, false);
    if (kept && kept->built) {
      compositePart(kept->pixels, area, aligned);
      return;
    }
  }
  QImage img(area.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter ip(&img);
    setupPainter(ip);
    ip.setWorldTransform(p->worldTransform());
    draw(&ip, -QPointF(area.topLeft()), true);
  }
  const qsizetype stride = img.bytesPerLine();
  const QRect surface = p->device() ? QRect(0, 0, p->device()->width(), p->device()->height()) : QRect();
  for (auto* c : pending) {
    const QImage& mask = c->coverageHolding(area, surface);
    const QPoint from = area.topLeft() - c->coverageArea.topLeft();
    // Destination-in of the clip's mask as the raster engine does it (each channel times the
    // mask's alpha, rounded as scaleBy does), without handing it to its worker threads.
    uchar* bits = img.bits();
    for (int y = 0; y < area.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
      const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y + from.y())) + from.x();
      for (int x = 0; x < area.width(); ++x)
        if (const uint a = qAlpha(m[x]); a != 255) row[x] = a ? scaleBy(row[x], a) : 0;
    }
  }
  compositePart(img, area, aligned);
  if (kept) {
    keepMaskedFill(*kept, std::move(img));
  }
}

const QImage& PainterCanvas::SoftClip::coverageHolding(const QRect& area, const QRect& surface) const {
  if (!coverage.isNull() && coverageArea.contains(area)) return coverage;
  const QRect whole = bounds.toAlignedRect().intersected(surface);
  coverageArea = whole.contains(area) && qint64(whole.width()) * whole.height() <= 4 * qint64(area.width()) * area.height()
                     ? whole
                     : area;
  coverage = QImage(coverageArea.size(), QImage::Format_ARGB32_Premultiplied);
  coverage.fill(Qt::transparent);
  QPainter mp(&coverage);
  mp.setRenderHint(QPainter::Antialiasing, true);
  mp.translate(-QPointF(coverageArea.topLeft()));
  mp.fillPath(path(), Qt::black);
  return coverage;
}

void PainterCanvas::compositeImage(const QImage& image, const QRectF& deviceRect, double opacity, BlendMode mode) {
  flushClips(_frames, painter());
  QPainter* p = painter();
  p->save();
  p->resetTransform();
  p->setOpacity(opacity);
  p->setCompositionMode(toCompositionMode(mode));
  drawImageUnscaled(*p, deviceRect.topLeft(), image);
  p->restore();
}

void PainterCanvas::drawShape(const Shape& shape, const Paint& paint) {
  const QTransform& T = _frames.back().transform;
  double outset = paint.outset();
  if (shape.kind == Shape::Kind::line) outset = std::max(outset, 1.0);
  const QRectF local = shape.bounds().adjusted(-outset, -outset, outset, outset);
  const QRectF dev = mapRectOf(T, local);
  if (solidRectFill(shape, paint) && _frames.back().exactClip && overlaps(dev, _frames.back().deviceClip)) {
    // Taller fills of translucent colours would go to the raster engine's worker threads.
    const QRect whole = dev.toRect();
    if (QRectF(whole) == dev && noSoftClipTouches(dev) && fillOrHoldWholePixels(_frames, *painter(), T, paint, whole))
      return;
  }
  releaseHeldFill(_frames);
  if (drawGradientFromCache(shape, paint, dev)) return;
  if ((shape.kind == Shape::Kind::path || shape.kind == Shape::Kind::oval) && _frames.back().exactClip &&
      overlaps(dev, _frames.back().deviceClip) && noSoftClipTouches(dev)) {
    syncTransform(_frames, painter());
    if (drawPathFromCoverage(*painter(), *_frames.back().exactClip, shape, paint)) return;
  }
  drawOp(dev, paint, &shape, [&](QPainter* p, QPointF off, bool srcOverOnly) {
    const QTransform t = T * QTransform::fromTranslate(off.x(), off.y());
    if (paint.maskBlurSigma > 0) {
      drawBlurredShape(*p, shape, paint, t, local,
                       srcOverOnly ? QPainter::CompositionMode_SourceOver : toCompositionMode(paint.blendMode),
                       [](QPainter& q, const Shape& s, const Paint& solid) { rawShape(q, s, solid, true); });
      return;
    }
    p->setWorldTransform(t);
    rawShape(*p, shape, paint, srcOverOnly);
  });
}

void PainterCanvas::drawColor(QColor color, BlendMode mode) {
  releaseHeldFill(_frames);
  const QRectF dev = _frames.back().deviceClip;
  Paint paint = Paint::ofColor(color);
  paint.blendMode = mode;
  drawOp(dev, paint, nullptr, [&](QPainter* p, QPointF off, bool srcOverOnly) {
    p->setWorldTransform(QTransform::fromTranslate(off.x(), off.y()));
    p->setCompositionMode(srcOverOnly ? QPainter::CompositionMode_SourceOver : toCompositionMode(mode));
    p->fillRect(dev, color);
  });
}

void PainterCanvas::drawImageRect(const QImage& image, const QRectF& src, const QRectF& dst, const Paint& paint) {
  if (image.isNull()) return;
  releaseHeldFill(_frames);
  const QTransform T = _frames.back().transform;
  const QImage* img = &image;
  QImage filtered;
  if (paint.colorFilter) {
    filtered = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    applyColorMatrix(filtered, *paint.colorFilter);
    img = &filtered;
  }
  // Tilted images (snapshots seen in perspective) are resampled here: the raster engine's
  // projective path costs several times more and spreads each fill over its worker threads.
  if (T.type() == QTransform::TxProject && drawProjectedImage(*img, src, dst, paint)) return;
  drawOp(mapRectOf(T, dst), paint, nullptr, [&](QPainter* p, QPointF off, bool srcOverOnly) {
    p->setWorldTransform(T * QTransform::fromTranslate(off.x(), off.y()));
    p->setOpacity(paint.color.alphaF());
    p->setCompositionMode(srcOverOnly ? QPainter::CompositionMode_SourceOver : toCompositionMode(paint.blendMode));
    p->drawImage(dst, *img, src);
  });
}

void PainterCanvas::drawText(const std::shared_ptr<const TextBlock>& text, QPointF offset) {
  if (!text) return;
  releaseHeldFill(_frames);
  const QTransform& T = _frames.back().transform;
  const QRectF dev = mapRectOf(T, text->bounds().translated(offset));
  if (drawTextFromMask(text, offset, dev)) return;
  drawOp(dev, Paint{}, nullptr, [&](QPainter* p, QPointF off, bool) {
    p->setWorldTransform(T * QTransform::fromTranslate(off.x(), off.y()));
    text->draw(*p, offset);
  });
}

void PainterCanvas::saveLayer(const std::optional<QRectF>& bounds, const Paint& paint) {
  QPainter* p = painter();
  const QTransform T = _frames.back().transform;
  Frame& top = _frames.back();
  const double reach = paint.imageBlurSigma > 0 ? paint.imageBlurSigma * deviceScale(T) * 3.0 : 0.0;
  QRectF region = bounds ? mapRectOf(T, *bounds) : top.deviceClip;
  region = region.adjusted(-reach, -reach, reach, reach)
               .intersected(top.deviceClip.adjusted(-reach, -reach, reach, reach));
  const QRect aligned = region.toAlignedRect();
  Frame f;
  f.softCount = _soft.size();
  f.softBase = _soft.size();
  if (aligned.isEmpty()) {
    // Nothing of the layer can show: draw into a frame that culls everything.
    p->save();
    f.painterSaved = true;
    f.softBase = top.softBase;
    f.deviceClip = QRectF();
    f.painterHasClips = top.painterHasClips;
    f.transform = T;
    f.painterMatches = top.painterMatches;
    _frames.push_back(std::move(f));
    return;
  }
  auto layer = std::make_unique<Layer>();
  layer->image = QImage(aligned.size(), QImage::Format_ARGB32_Premultiplied);
  layer->image.fill(Qt::transparent);
  layer->painter = std::make_unique<QPainter>(&layer->image);
  setupPainter(*layer->painter);
  layer->painter->setWorldTransform(T * QTransform::fromTranslate(-aligned.left(), -aligned.top()));
  layer->deviceRect = QRectF(aligned);
  layer->paint = paint;
  f.deviceClip = top.deviceClip.adjusted(-reach, -reach, reach, reach)
                     .intersected(QRectF(aligned))
                     .translated(-QPointF(aligned.topLeft()));
  f.exactClip = QRect(QPoint(), aligned.size());
  f.transform = layer->painter->worldTransform();
  f.layer = std::move(layer);
  _frames.push_back(std::move(f));
  _painter = _frames.back().layer->painter.get();
}

void PainterCanvas::restore() {
  if (_frames.size() <= 1) return;
  Frame& top = _frames.back();
  if (top.layer) releaseHeldFill(_frames);  // before the layer's painter ends and its image is filtered
  _soft.resize(top.softCount);
  if (!top.layer) {
    // A restored painter holds the transform it had when saved, which need not be the one below.
    const bool matches = top.painterMatches && !top.moved && !top.painterSaved;
    if (top.painterSaved) painter()->restore();
    _frames.pop_back();
    _frames.back().painterMatches = matches;
    return;
  }
  Frame f = std::move(top);
  _frames.pop_back();
  _painter = topPainter();
  Layer& l = *f.layer;
  l.painter->end();
  if (l.paint.colorFilter) applyColorMatrix(l.image, *l.paint.colorFilter);
  if (l.paint.imageBlurSigma > 0) gaussianBlur(l.image, l.paint.imageBlurSigma * deviceScale(_frames.back().transform));
  const double opacity = l.paint.color.alphaF();
  if (opacity <= 0) return;
  Paint composite;
  composite.blendMode = l.paint.blendMode;
  const QImage& img = l.image;
  const QRectF rect = l.deviceRect;
  drawOp(rect, composite, nullptr, [&](QPainter* p, QPointF off, bool srcOverOnly) {
    p->resetTransform();
    p->setOpacity(opacity);
    p->setCompositionMode(srcOverOnly ? QPainter::CompositionMode_SourceOver : toCompositionMode(composite.blendMode));
    drawImageUnscaled(*p, rect.topLeft() + off, img);
  });
}

void PainterCanvas::drawBackdrop(const QRectF& bounds, const Paint& filter) {
  releaseHeldFill(_frames);
  QPainter* p = painter();
  auto* surface = dynamic_cast<QImage*>(p->device());
  if (!surface) return;
  const QTransform T = _frames.back().transform;
  const double reach = filter.imageBlurSigma > 0 ? filter.imageBlurSigma * deviceScale(T) * 3.0 : 0.0;
  const QRect target = mapRectOf(T, bounds).intersected(_frames.back().deviceClip).toAlignedRect()
                           .intersected(surface->rect());
  if (target.isEmpty()) return;
  const QRect sample = target.adjusted(-int(reach), -int(reach), int(reach), int(reach)).intersected(surface->rect());
  QImage img = surface->copy(sample).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (filter.imageBlurSigma > 0) gaussianBlur(img, filter.imageBlurSigma * deviceScale(T));
  if (filter.colorFilter) applyColorMatrix(img, *filter.colorFilter);
  const QImage cropped = img.copy(target.translated(-sample.topLeft()));
  // Laid over the unfiltered backdrop rather than replacing it, so a rounded clip's soft edge
  // blends instead of punching a hole; the window's frame is opaque, so the two agree.
  drawOp(QRectF(target), Paint{}, nullptr, [&](QPainter* q, QPointF off, bool) {
    q->resetTransform();
    drawImageUnscaled(*q, QPointF(target.topLeft()) + off, cropped);
  });
}


}  // namespace tk
