/*
 * Builds outlines in which pills and rounded rectangles melt together where they come close.
 * Shapes are given as signed distances, and smoothMin blends two of them into a field whose zero
 * line is the fluid edge. neck traces that edge between two pills of a row, bridge along rays from
 * a pill's centre. Both yield only the joining area, which gooOutline and gooPairOutline unite
 * with the plain shapes.
 */
#include "app/tavik_ui/goo/goo_outline.h"

#include "toolkit/painting/geometry.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <cmath>
#include <numbers>

namespace tavik {

namespace goo_detail {

// From a difference of k on, h clamps and the result is the plain minimum; equal distances give k
// / 4 less. With a = b = 1 and k = 8 that is -1: outside both shapes, yet inside the blend. k must
// not be 0, so neck and bridge leave early on k <= 0.
double smoothMin(double a, double b, double k) {
  const double h = std::clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
  return b + (a - b) * h - k * h * (1 - h);
}

// Capping the radius turns an oversized one into a pill. A 100 by 40 rectangle at the origin with
// radius 20 and the point (110, 20) give qx = 30, qy = 0 and a distance of 10.
double roundedDistance(const QRectF& r, QPointF p, double radius) {
  radius = std::min(radius, std::min(r.width(), r.height()) / 2);
  const QPointF c = r.center();
  const double qx = std::abs(p.x() - c.x()) - r.width() / 2 + radius;
  const double qy = std::abs(p.y() - c.y()) - r.height() / 2 + radius;
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

double pillDistance(const QRectF& r, QPointF p) { return roundedDistance(r, p, std::min(r.width(), r.height()) / 2); }

// Measures to the endless line through a and b, not the segment. If they coincide, as the ends of
// a full ring in bridge do, the distance to a is used.
double offChord(QPointF a, QPointF b, QPointF p) {
  const QPointF d = b - a;
  const double len = std::hypot(d.x(), d.y());
  if (len == 0) return std::hypot(p.x() - a.x(), p.y() - a.y());
  const QPointF v = p - a;
  return std::abs(v.x() * d.y() - v.y() * d.x()) / len;
}

namespace {

// Marks the point farthest from the chord if it exceeds the tolerance, then repeats on either side
// of it.
void split(const std::vector<QPointF>& pts, size_t first, size_t last, double tol, std::vector<bool>& keep) {
  if (last <= first + 1) return;
  double best = 0;
  size_t at = 0;
  for (size_t i = first + 1; i < last; ++i) {
    const double d = offChord(pts[first], pts[last], pts[i]);
    if (d > best) best = d, at = i;
  }
  if (at == 0 || best <= tol) return;
  keep[at] = true;
  split(pts, first, at, tol, keep);
  split(pts, at, last, tol, keep);
}

QPainterPath polygon(const std::vector<QPointF>& pts) {
  QPainterPath p;
  if (pts.empty()) return p;
  p.moveTo(pts.front());
  for (size_t i = 1; i < pts.size(); ++i) p.lineTo(pts[i]);
  p.closeSubpath();
  return p;
}

QPainterPath roundedShape(const QRectF& r, double radius) {
  return tk::superellipsePath(tk::RRect(r, tk::BorderRadius::circular(std::min(radius, std::min(r.width(), r.height()) / 2))));
}

QPainterPath pill(const QRectF& r) { return roundedShape(r, std::min(std::abs(r.width()), std::abs(r.height())) / 2); }

double shortest(const QRectF& r) { return std::min(std::abs(r.width()), std::abs(r.height())); }

}  // namespace

std::vector<QPointF> douglasPeucker(const std::vector<QPointF>& points, double tolerance) {
  if (points.size() < 3) return points;
  std::vector<bool> keep(points.size(), false);
  keep.front() = keep.back() = true;
  split(points, 0, points.size() - 1, tolerance, keep);
  std::vector<QPointF> out;
  for (size_t i = 0; i < points.size(); ++i)
    if (keep[i]) out.push_back(points[i]);
  return out;
}

QPainterPath neck(const QRectF& a, const QRectF& b, double k) {
  const double xA = a.right() - shortest(a) / 2, xB = b.left() + shortest(b) / 2;
  QPainterPath out;
  // A gap of k or more leaves nothing to blend. For wide, level pills with k = 8 the field halfway
  // across a gap g is g / 2 - 2, so gaps under 4 give one neck and wider ones two separate tips.
  if (k <= 0 || xA >= xB || b.left() - a.right() >= k) return out;
  const double yA = a.center().y(), yB = b.center().y();
  auto axis = [&](double x) { return yA + (yB - yA) * (x - xA) / (xB - xA); };
  auto field = [&](QPointF p) { return smoothMin(pillDistance(a, p), pillDistance(b, p), k); };
  const double half = std::max(a.height(), b.height()) / 2 + k;
  const double span = xB - xA;
  const int n = std::max(int(std::ceil(span / 0.5)), 2);
  // Bisects outwards from the axis, which must be inside. With 40-high pills and k = 8, sixteen
  // halvings of 28 leave about 0.0004.
  auto edge = [&](QPointF centre, double dir) {
    double in = 0, outEnd = half;
    for (int i = 0; i < 16; ++i) {
      const double mid = (in + outEnd) / 2;
      (field(centre + QPointF(0, dir * mid)) < 0 ? in : outEnd) = mid;
    }
    return centre + QPointF(0, dir * (in + outEnd) / 2);
  };
  auto tip = [&](QPointF inside, QPointF outside) {
    for (int i = 0; i < 16; ++i) {
      const QPointF mid = (inside + outside) / 2;
      (field(mid) < 0 ? inside : outside) = mid;
    }
    return (inside + outside) / 2;
  };
  std::vector<QPointF> upper, lower;
  bool inPiece = false;
  // The ring runs along upper and back along lower, so a tip is added to upper alone.
  auto close = [&] {
    if (!upper.empty()) {
      std::vector<QPointF> ring = upper;
      ring.insert(ring.end(), lower.rbegin(), lower.rend());
      out.addPath(polygon(ring));
    }
    upper.clear();
    lower.clear();
    inPiece = false;
  };
  QPointF prev;
  bool prevInside = false;
  for (int i = 0; i <= n; ++i) {
    const double x = xA + i * span / n;
    const QPointF p(x, axis(x));
    const bool inside = field(p) < 0;
    bool belongs = false;
    QPointF up, down;
    if (inside) {
      up = edge(p, -1);
      down = edge(p, 1);
      // Outside this band smoothMin is the plain minimum, and the pills already draw the edge.
      belongs = std::abs(pillDistance(a, up) - pillDistance(b, up)) < k ||
                std::abs(pillDistance(a, down) - pillDistance(b, down)) < k;
    }
    if (belongs) {
      if (!inPiece && i > 0 && !prevInside) upper.push_back(tip(p, prev));
      inPiece = true;
      upper.push_back(up);
      lower.push_back(down);
    } else if (inPiece) {
      if (!inside) upper.push_back(tip(prev, p));
      close();
    }
    prev = p;
    prevInside = inside;
  }
  close();
  return out;
}

QPainterPath bridge(const QRectF& a, const QRectF& b, int rays, double radiusA, double k, double tolerance) {
  QPainterPath out;
  if (k <= 0 || !(b.left() < b.right()) || !(b.top() < b.bottom())) return out;
  auto dA = [&](QPointF p) { return roundedDistance(a, p, radiusA); };
  auto field = [&](QPointF p) { return smoothMin(dA(p), pillDistance(b, p), k); };
  const QPointF o = b.center();
  const double reachMax = std::max(b.width(), b.height()) / 2 + std::max(a.width(), a.height()) + k;
  auto reach = [&](QPointF u) {
    double t = 0, prev = 0;
    while (true) {
      if (t >= reachMax) return o + u * prev;
      const QPointF p = o + u * t;
      if (dA(p) < -k) return p;
      const double f = field(p);
      if (f >= 0) {
        double in = prev, outT = t;
        for (int i = 0; i < 4; ++i) {
          const double mid = (in + outT) / 2;
          (field(o + u * mid) < 0 ? in : outT) = mid;
        }
        return o + u * in;
      }
      prev = t;
      // Distances change by at most the length moved, so the computed step cannot skip the edge;
      // the floor of 0.5 prevents stalling, and an overshoot is bisected above.
      t += std::max(std::min(-f, dA(p) + k), 0.5);
    }
  };
  enum Class { deep, flowing, clear };
  std::vector<std::optional<QPointF>> point(static_cast<size_t>(rays));
  std::vector<double> depth(static_cast<size_t>(rays), 0.0);
  // Judged by the distance from the ray's end to a: with k = 8, -10 is deep, 3 flowing and 8
  // clear.
  auto classOf = [&](int i) { const double d = depth[size_t(i % rays)]; return d < -k ? deep : d < k ? flowing : clear; };
  auto cast = [&](int i) {
    const int r = i % rays;
    const double angle = 2 * std::numbers::pi * r / rays;
    point[size_t(r)] = reach(QPointF(std::cos(angle), std::sin(angle)));
    depth[size_t(r)] = dA(*point[size_t(r)]);
  };
  // Skipped rays lose their point but take the class of l, so they stay in a run without adding a
  // vertex.
  auto fill = [&](int l, int r, int except = -1) {
    for (int i = l + 1; i < r; ++i)
      if (i != except) point[size_t(i % rays)].reset(), depth[size_t(i % rays)] = depth[size_t(l % rays)];
  };
  std::function<void(int, int)> refine = [&](int l, int r) {
    if (r - l < 2) return;
    if (classOf(l) == classOf(r) && classOf(l) != flowing) {
      fill(l, r);
      return;
    }
    const int m = (l + r) / 2;
    cast(m);
    if (classOf(l) == flowing && classOf(r) == flowing && classOf(m) == flowing && point[size_t(l % rays)] &&
        point[size_t(r % rays)] && offChord(*point[size_t(l % rays)], *point[size_t(r % rays)], *point[size_t(m)]) <= tolerance) {
      fill(l, r, m);
      return;
    }
    refine(l, m);
    refine(m, r);
  };
  // Casts every fourth ray, then refines the gaps between. rays must be a multiple of 4, so that
  // the last j + 4 wraps to ray 0.
  for (int i = 0; i < rays; i += 4) cast(i);
  for (int j = 0; j < rays; j += 4) refine(j, j + 4);
  auto touched = [&](int i) { return classOf(i) != clear; };
  int start = -1;
  // Starting at a clear ray keeps a run from being cut where the indices wrap.
  for (int i = 0; i < rays; ++i)
    if (!touched(i)) {
      start = i;
      break;
    }
  if (start < 0 && !touched(0)) return out;
  bool any = false;
  for (int i = 0; i < rays; ++i) any = any || touched(i);
  if (!any) return out;
  if (start < 0) start = 0;
  std::vector<int> run;
  auto closeRun = [&] {
    if (run.size() >= 2) {
      std::vector<QPointF> pts;
      for (size_t j = 0; j < run.size(); ++j) {
        const int r = run[j] % rays;
        if (!point[size_t(r)]) continue;
        const bool ends = j == 0 || j + 1 == run.size();
        // A deep point between deep neighbours lies well within a and shapes no visible edge.
        if (!ends && classOf(run[j - 1]) == deep && classOf(run[j]) == deep && classOf(run[j + 1]) == deep) continue;
        pts.push_back(*point[size_t(r)]);
      }
      pts = douglasPeucker(pts, tolerance);
      pts.insert(pts.begin(), o);
      out.addPath(polygon(pts));
    }
    run.clear();
  };
  // Goes one step past the full turn: if every ray is touched, the first is taken again and closes
  // the ring.
  for (int step = 0; step <= rays; ++step) {
    const int i = start + step;
    if (touched(i)) run.push_back(i);
    else closeRun();
  }
  closeRun();
  return out;
}

}  // namespace goo_detail

using namespace goo_detail;

QPainterPath gooOutline(const std::vector<QRectF>& rects, const std::vector<double>& joins) {
  QPainterPath path;
  for (const QRectF& r : rects) path.addPath(pill(r));
  for (size_t j = 1; j < rects.size(); ++j) {
    // A missing join counts as 0 and gives no neck. neck takes the left pill first, so a row must
    // be ordered left to right.
    const QPainterPath n = neck(rects[j - 1], rects[j], j - 1 < joins.size() ? joins[j - 1] : 0);
    if (!n.isEmpty()) path = path.united(n);
  }
  return path;
}

// The rounded shape is convex, so the worst corner decides for the whole of b. With a 100 by 100,
// radius 20, b from 30 to 70 on both axes and margin 8, each corner is 30 deep and the result is
// 22.
double gooPairDepth(const QRectF& a, const QRectF& b, double radiusA, double margin) {
  double worst = -std::numeric_limits<double>::infinity();
  for (const QPointF& c : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()})
    worst = std::max(worst, roundedDistance(a, c, radiusA));
  return -worst - margin;
}

QPainterPath gooPairOutline(const QRectF& a, const QRectF& b, bool coarse, double radiusA, double k) {
  const QPainterPath pa = roundedShape(a, radiusA), pb = pill(b);
  // Once one shape lies at least k inside the other, blending cannot alter the outer edge, so the
  // outer shape is the whole answer.
  if (gooPairDepth(a, b, radiusA, k) >= 0) return pa;
  if (gooPairDepth(b, a, shortest(b) / 2, k) >= 0) return pb;
  const QPainterPath br = bridge(a, b, coarse ? 64 : 128, radiusA, k, coarse ? 0.15 : 0.05);
  QPainterPath both = pa;
  both.addPath(pb);
  if (!br.isEmpty()) return both.united(br);
  return pa.united(pb);
}

}  // namespace tavik
