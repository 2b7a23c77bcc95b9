#include "toolkit/painting/geometry.h"

#include <QCache>
#include <cmath>
#include <cstring>

namespace tk {

namespace {
Radius lerpRadius(Radius a, Radius b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
constexpr double kPi = 3.14159265358979323846;
}  // namespace

BorderRadius lerpValue(const BorderRadius& a, const BorderRadius& b, double t) {
  return {lerpRadius(a.topLeft, b.topLeft, t), lerpRadius(a.topRight, b.topRight, t),
          lerpRadius(a.bottomLeft, b.bottomLeft, t), lerpRadius(a.bottomRight, b.bottomRight, t)};
}

RRect BorderRadius::toRRect(const QRectF& rect) const { return RRect(rect, *this); }

RRect RRect::scaledRadii() const {
  const double w = rect.width(), h = rect.height();
  // Positive radii that fit already: the result is this rounded rectangle as it is.
  const BorderRadius& k = radii;
  if (k.topLeft.x > 0 && k.topLeft.y > 0 && k.topRight.x > 0 && k.topRight.y > 0 && k.bottomLeft.x > 0 &&
      k.bottomLeft.y > 0 && k.bottomRight.x > 0 && k.bottomRight.y > 0 && k.topLeft.x + k.topRight.x <= w &&
      k.bottomLeft.x + k.bottomRight.x <= w && k.topLeft.y + k.bottomLeft.y <= h && k.topRight.y + k.bottomRight.y <= h)
    return *this;
  auto pos = [](Radius r) { return Radius{std::max(0.0, r.x), std::max(0.0, r.y)}; };
  BorderRadius r{pos(radii.topLeft), pos(radii.topRight), pos(radii.bottomLeft), pos(radii.bottomRight)};
  double scale = 1.0;
  auto limit = [&](double sum, double length) {
    if (sum > 0 && sum > length) scale = std::min(scale, length / sum);
  };
  limit(r.topLeft.x + r.topRight.x, w);
  limit(r.bottomLeft.x + r.bottomRight.x, w);
  limit(r.topLeft.y + r.bottomLeft.y, h);
  limit(r.topRight.y + r.bottomRight.y, h);
  if (scale < 1.0) {
    for (Radius* c : {&r.topLeft, &r.topRight, &r.bottomLeft, &r.bottomRight}) c->x *= scale, c->y *= scale;
  }
  return RRect(rect, r);
}

QRectF RRect::safeInnerRect() const {
  const RRect s = scaledRadii();
  // Corners' arcs stay outside the rectangle inset by 29.3% (1 - 1/sqrt 2) of each radius
  // along both axes; using the full radius on one axis is enough and simpler.
  const auto& r = s.radii;
  const double k = 1.0 - std::sqrt(0.5);
  const double left = std::max(r.topLeft.x, r.bottomLeft.x) * k;
  const double right = std::max(r.topRight.x, r.bottomRight.x) * k;
  const double top = std::max(r.topLeft.y, r.topRight.y) * k;
  const double bottom = std::max(r.bottomLeft.y, r.bottomRight.y) * k;
  return QRectF(rect.left() + left, rect.top() + top, rect.width() - left - right,
                rect.height() - top - bottom);
}

QPainterPath RRect::toPath() const {
  QPainterPath p;
  const RRect s = scaledRadii();
  const QRectF& b = s.rect;
  const auto& r = s.radii;
  if (r.isZero()) {
    p.addRect(b);
    return p;
  }
  p.moveTo(b.left() + r.topLeft.x, b.top());
  p.lineTo(b.right() - r.topRight.x, b.top());
  if (!r.topRight.isZero())
    p.arcTo(QRectF(b.right() - 2 * r.topRight.x, b.top(), 2 * r.topRight.x, 2 * r.topRight.y), 90, -90);
  p.lineTo(b.right(), b.bottom() - r.bottomRight.y);
  if (!r.bottomRight.isZero())
    p.arcTo(QRectF(b.right() - 2 * r.bottomRight.x, b.bottom() - 2 * r.bottomRight.y, 2 * r.bottomRight.x,
                   2 * r.bottomRight.y), 0, -90);
  p.lineTo(b.left() + r.bottomLeft.x, b.bottom());
  if (!r.bottomLeft.isZero())
    p.arcTo(QRectF(b.left(), b.bottom() - 2 * r.bottomLeft.y, 2 * r.bottomLeft.x, 2 * r.bottomLeft.y), 270, -90);
  p.lineTo(b.left(), b.top() + r.topLeft.y);
  if (!r.topLeft.isZero())
    p.arcTo(QRectF(b.left(), b.top(), 2 * r.topLeft.x, 2 * r.topLeft.y), 180, -90);
  p.closeSubpath();
  return p;
}

bool RRect::contains(QPointF pt) const {
  if (!rect.contains(pt)) return false;
  const RRect s = scaledRadii();
  const auto& r = s.radii;
  const QRectF& b = s.rect;
  auto inCorner = [&](Radius rad, QPointF centre) {
    if (rad.isZero()) return true;
    const double dx = (pt.x() - centre.x()) / rad.x, dy = (pt.y() - centre.y()) / rad.y;
    return dx * dx + dy * dy <= 1.0;
  };
  if (pt.x() < b.left() + r.topLeft.x && pt.y() < b.top() + r.topLeft.y)
    return inCorner(r.topLeft, {b.left() + r.topLeft.x, b.top() + r.topLeft.y});
  if (pt.x() > b.right() - r.topRight.x && pt.y() < b.top() + r.topRight.y)
    return inCorner(r.topRight, {b.right() - r.topRight.x, b.top() + r.topRight.y});
  if (pt.x() < b.left() + r.bottomLeft.x && pt.y() > b.bottom() - r.bottomLeft.y)
    return inCorner(r.bottomLeft, {b.left() + r.bottomLeft.x, b.bottom() - r.bottomLeft.y});
  if (pt.x() > b.right() - r.bottomRight.x && pt.y() > b.bottom() - r.bottomRight.y)
    return inCorner(r.bottomRight, {b.right() - r.bottomRight.x, b.bottom() - r.bottomRight.y});
  return true;
}

namespace {

QPainterPath buildSuperellipsePath(const RRect& shape) {
  const RRect s = shape.scaledRadii();
  const QRectF& b = s.rect;
  const auto& r = s.radii;
  QPainterPath p;
  if (r.isZero()) {
    p.addRect(b);
    return p;
  }
  // Each corner is a quarter of |x/a|^n + |y/b|^n = 1 with n = 4, sampled; 12 steps keep the
  // polygon within a hundredth of a pixel of the curve at kit-sized radii.
  constexpr double n = 4.0;
  constexpr int steps = 12;
  auto corner = [&](QPointF centre, Radius rad, double startDeg) {
    for (int i = 0; i <= steps; ++i) {
      const double a = (startDeg + 90.0 * i / steps) * kPi / 180.0;
      const double c = std::cos(a), sn = std::sin(a);
      const double x = std::copysign(std::pow(std::abs(c), 2.0 / n), c) * rad.x;
      const double y = std::copysign(std::pow(std::abs(sn), 2.0 / n), sn) * rad.y;
      const QPointF pt(centre.x() + x, centre.y() + y);
      if (p.elementCount() == 0)
        p.moveTo(pt);
      else
        p.lineTo(pt);
    }
  };
  corner({b.right() - r.topRight.x, b.top() + r.topRight.y}, r.topRight, 270);
  corner({b.right() - r.bottomRight.x, b.bottom() - r.bottomRight.y}, r.bottomRight, 0);
  corner({b.left() + r.bottomLeft.x, b.bottom() - r.bottomLeft.y}, r.bottomLeft, 90);
  corner({b.left() + r.topLeft.x, b.top() + r.topLeft.y}, r.topLeft, 180);
  p.closeSubpath();
  return p;
}

}  // namespace

// Over the shape's twelve coordinates (-0.0 and 0.0 hash apart, which costs at most a miss).
// Internal linkage, found beside RRect by the cache's lookup.
static size_t qHash(const RRect& r, size_t seed = 0) {
  const double words[12] = {r.rect.x(),        r.rect.y(),        r.rect.width(),       r.rect.height(),
                            r.radii.topLeft.x, r.radii.topLeft.y, r.radii.topRight.x,   r.radii.topRight.y,
                            r.radii.bottomLeft.x, r.radii.bottomLeft.y, r.radii.bottomRight.x, r.radii.bottomRight.y};
  quint64 h = quint64(seed) ^ 0x9e3779b97f4a7c15ull;
  for (double d : words) {
    quint64 w;
    std::memcpy(&w, &d, sizeof w);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  return size_t(h);
}

namespace {
// Surfaces and clips ask for the same outlines every frame they repaint, and each costs four
// corners of powers and sines; a kept path is also one the canvas recognises at once.
QCache<RRect, QPainterPath>& keptSuperellipses() {
  thread_local QCache<RRect, QPainterPath> kept(512);
  return kept;
}
}  // namespace

void clearSuperellipsePaths() { keptSuperellipses().clear(); }

QPainterPath superellipsePath(const RRect& shape) {
  auto& kept = keptSuperellipses();
  if (const QPainterPath* p = kept.object(shape)) return *p;
  QPainterPath p = buildSuperellipsePath(shape);
  kept.insert(shape, new QPainterPath(p));
  return p;
}

}  // namespace tk
