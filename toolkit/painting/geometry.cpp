#include "toolkit/painting/geometry.h"

#include <QCache>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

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

// How much of an edge of `length` each of its two corners may take: what each wants when both
// fit, else half each with what one leaves going to the other, and never less than a corner's
// radius (the fitted radii of one edge sum to at most its length).
std::pair<double, double> edgeShares(double length, double wantA, double wantB, double radiusA, double radiusB) {
  if (wantA + wantB <= length) return {wantA, wantB};
  double a = std::min(wantA, length / 2), b = std::min(wantB, length / 2);
  a = std::min(wantA, length - b);
  b = std::min(wantB, length - a);
  if (a < radiusA) a = radiusA, b = length - radiusA;
  if (b < radiusB) b = radiusB, a = length - radiusB;
  return {a, b};
}

// Appends the corner at `vertex`, met along `in` and left along `out` (unit axis directions),
// with radius `scaleIn` along `in` and `scaleOut` along `out`. The corner is built for radius 1
// and stretched per axis: from the edge point `p` = 1 + s before the vertex, a cubic eases into
// a circular arc of 90 (1 - s) degrees about the circle centre of a plain rounded corner, and the
// mirrored cubic eases out to `p` past the vertex along `out`. With s = 0 it is that circle's
// quarter.
void appendCorner(QPainterPath& path, QPointF vertex, QPointF in, QPointF out, double scaleIn, double scaleOut, double s) {
  const double p = 1.0 + s;
  // (u, v): u along `in` from the start point, v along `out`.
  auto at = [&](double u, double v) { return vertex + in * ((u - p) * scaleIn) + out * (v * scaleOut); };
  if (path.elementCount() == 0)
    path.moveTo(at(0, 0));
  else
    path.lineTo(at(0, 0));
  const double arcMeasure = 90.0 * (1.0 - s) * kPi / 180.0;
  const double arcSection = std::sin(arcMeasure / 2) * std::sqrt(2.0);
  const double half = 45.0 * s * kPi / 180.0;  // alpha and beta: the turn each cubic makes
  const double c = std::tan(half / 2) * std::cos(half);
  const double d = c * std::tan(half);
  const double b = (p - arcSection - c - d) / 3;
  const double a = 2 * b;
  const bool eased = s > 0;
  if (eased) path.cubicTo(at(a, 0), at(a + b, 0), at(a + b + c, d));
  // The arc about (p - 1, 1) from angle `half` to 90 degrees less `half`, a point at angle t
  // being the centre plus (sin t, -cos t); cubics of at most 45 degrees each.
  const double cu = p - 1, cv = 1;
  const int pieces = std::max(1, int(std::ceil(arcMeasure / (kPi / 4) - 1e-9)));
  const double step = arcMeasure / pieces, k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < pieces; ++i) {
    const double t0 = half + step * i, t1 = t0 + step;
    const double s0 = std::sin(t0), c0 = std::cos(t0), s1 = std::sin(t1), c1 = std::cos(t1);
    // Without easing the arc ends on the next edge: exactly there, so that edge stays straight.
    const QPointF end = i + 1 < pieces || eased ? at(cu + s1, cv - c1) : at(p, p);
    path.cubicTo(at(cu + s0 + k * c0, cv - c0 + k * s0), at(cu + s1 - k * c1, cv - c1 - k * s1), end);
  }
  if (eased) path.cubicTo(at(p, p - a - b), at(p, p - a), at(p, p));
}

QPainterPath buildSuperellipsePath(const RRect& shape) {
  const RRect fitted = shape.scaledRadii();
  const QRectF& box = fitted.rect;
  auto positive = [](Radius r) { return r.x > 0 && r.y > 0 ? r : Radius{0, 0}; };
  const Radius tl = positive(fitted.radii.topLeft), tr = positive(fitted.radii.topRight),
               bl = positive(fitted.radii.bottomLeft), br = positive(fitted.radii.bottomRight);
  QPainterPath path;
  if (tl.x == 0 && tr.x == 0 && bl.x == 0 && br.x == 0) {
    path.addRect(box);
    return path;
  }
  // Each corner's curve wants (1 + smoothing) of its radius along both of its edges; where an
  // edge has less room the corner's smoothing shrinks to what it gets, down to a circular arc.
  constexpr double smoothing = 0.6, want = 1.0 + smoothing;
  const auto [topL, topR] = edgeShares(box.width(), want * tl.x, want * tr.x, tl.x, tr.x);
  const auto [bottomL, bottomR] = edgeShares(box.width(), want * bl.x, want * br.x, bl.x, br.x);
  const auto [leftT, leftB] = edgeShares(box.height(), want * tl.y, want * bl.y, tl.y, bl.y);
  const auto [rightT, rightB] = edgeShares(box.height(), want * tr.y, want * br.y, tr.y, br.y);
  auto smoothingOf = [&](Radius r, double alongX, double alongY) {
    return std::clamp(std::min(alongX / r.x, alongY / r.y) - 1.0, 0.0, smoothing);
  };
  auto corner = [&](QPointF vertex, QPointF in, QPointF out, Radius r, double alongX, double alongY) {
    const bool inIsX = in.y() == 0;
    if (r.x == 0) {
      if (path.elementCount() == 0)
        path.moveTo(vertex);
      else
        path.lineTo(vertex);
      return;
    }
    appendCorner(path, vertex, in, out, inIsX ? r.x : r.y, inIsX ? r.y : r.x, smoothingOf(r, alongX, alongY));
  };
  const QPointF right(1, 0), down(0, 1), left(-1, 0), up(0, -1);
  corner(box.topRight(), right, down, tr, topR, rightT);
  corner(box.bottomRight(), down, left, br, bottomR, rightB);
  corner(box.bottomLeft(), left, up, bl, bottomL, leftB);
  corner(box.topLeft(), up, right, tl, topL, leftT);
  path.closeSubpath();
  return path;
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
// corners of sines and tangents; a kept path is also one the canvas recognises at once.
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
