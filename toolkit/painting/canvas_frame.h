#pragma once
// Between the canvas's own sources only: the painter canvas's saved state, and the drawing
// helpers its units share.

#include "toolkit/painting/canvas.h"
#include "toolkit/painting/fast_fills.h"

#include <QPainter>
#include <QVarLengthArray>
#include <array>
#include <memory>
#include <optional>

namespace tk {

struct PainterCanvas::SoftClip {
  Shape shape;
  QTransform transform;  // to surface coordinates
  // The outline in surface coordinates; built on first use, as most drawings never need it.
  const QPainterPath& path() const {
    if (!devicePath) devicePath = transform.map(shape.toPath());
    return *devicePath;
  }
  mutable std::optional<QPainterPath> devicePath;
  QRectF bounds;
  QRectF inner;       // drawings inside this need no mask
  // For an axis-aligned rounded rectangle: its corner squares. A drawing that touches none
  // needs at most a rectangular clip to the bounds.
  std::array<QRectF, 4> corners;
  bool hasCorners = false;
  RRect deviceRRect;  // with corners: the shape in surface coordinates, radii fitted
  // The outline's anti-aliased coverage as the alpha of an ARGB32 image laid at `coverageArea`
  // (surface pixels), made by the first drawing masked with it that needs it and kept for the
  // next ones under the same clip (a card's several shadows): a mask holding `area`, made over
  // the clip's whole bounds within `surface` unless those are far larger.
  const QImage& coverageHolding(const QRect& area, const QRect& surface) const;
  mutable QImage coverage;
  mutable QRect coverageArea;

  SoftClip() = default;
  SoftClip(const Shape& shape, const QTransform& transform, const QRectF& bounds)
      : shape(shape), transform(transform), bounds(bounds) {}
};

struct PainterCanvas::Layer {
  QImage image;
  std::unique_ptr<QPainter> painter;
  QRectF deviceRect;  // in the parent surface
  Paint paint;
};

struct PainterCanvas::Frame {
  std::unique_ptr<Layer> layer;
  // The canvas's transform on this frame, to the surface's pixels. The painter is given it only
  // when it draws itself (most drawings blend into the surface from the device geometry).
  QTransform transform;
  bool moved = false;  // this frame changed the transform
  // On the top frame: whether the painter's own transform is `transform`.
  bool painterMatches = true;
  size_t softCount = 0;  // soft clips alive when this frame was pushed
  size_t softBase = 0;   // first soft clip that applies on this frame's surface
  QRectF deviceClip;
  // The painter is saved only once this frame changes more than its transform (a hard clip).
  bool painterSaved = false;
  // The painter's clip on this frame's surface when it is exactly this whole-pixel rectangle
  // (nothing else clips); unknown otherwise.
  std::optional<QRect> exactClip;
  // Rectangle clips of this frame (each under its transform) that the painter gets only when
  // it draws; whether the painter holds every such clip of this frame and those beneath it
  // that draw on the same surface.
  struct PendingClip {
    QRectF rect;
    QTransform transform;
  };
  QVarLengthArray<PendingClip, 1> pendingClips;
  bool painterHasClips = true;
  // An opaque fill of whole pixels waiting for the next drawing (the base frame's only): when
  // that is an opaque fill on the same surface, only the part it leaves uncovered is painted.
  std::optional<WholePixelFill> heldFill;

  Frame() = default;
  // Saved over `below`: its transform, clips and surface, no pending clip of its own, and the
  // soft clips alive now (`softCount`) put back when it goes.
  Frame(const Frame& below, size_t softCount)
      : transform(below.transform),
        painterMatches(below.painterMatches),
        softCount(softCount),
        softBase(below.softBase),
        deviceClip(below.deviceClip),
        exactClip(below.exactClip),
        painterHasClips(below.painterHasClips) {}
};

inline bool axisAligned(const QTransform& t) { return t.type() <= QTransform::TxScale; }

// Anti-aliased shapes, text and smoothly transformed images.
void setupPainter(QPainter& p);
// Draws `s` with the paint's brush (a fill) or pen (a stroke or a line), in the paint's blend
// mode unless `srcOverOnly`.
void rawShape(QPainter& p, const Shape& s, const Paint& paint, bool srcOverOnly);

}  // namespace tk
