#include "toolkit/painting/geometry.h"

#include <QPainterPath>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tk;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The outline flattened finely: each curve sampled at 200 points, so distances to it are the
// curve's own (Qt's own flattening is coarser than the tolerances here).
std::vector<QPointF> outlineOf(const QPainterPath& path) {
  std::vector<QPointF> pts;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isCurveTo()) {
      const QPointF p0 = pts.back(), p1 = e, p2 = path.elementAt(i + 1), p3 = path.elementAt(i + 2);
      for (int k = 1; k <= 200; ++k) {
        const double t = k / 200.0, u = 1 - t;
        pts.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t));
      }
      i += 2;
    } else {
      pts.push_back(e);
    }
  }
  return pts;
}

// The distance from `q` to the path's outline (its segments between flattened points).
double distanceToOutline(const QPainterPath& path, QPointF q) {
  const std::vector<QPointF> pts = outlineOf(path);
  double best = 1e9;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const QPointF a = pts[i], d = pts[i + 1] - a;
    const double len2 = QPointF::dotProduct(d, d);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(q - a, d) / len2, 0.0, 1.0) : 0.0;
    const QPointF e = a + d * t - q;
    best = std::min(best, std::hypot(e.x(), e.y()));
  }
  return best;
}

// The points the outline passes through (not the curves' control points).
std::vector<QPointF> onPoints(const QPainterPath& path) {
  std::vector<QPointF> pts;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isCurveTo()) {
      pts.push_back(path.elementAt(i + 2));
      i += 2;
    } else {
      pts.push_back(e);
    }
  }
  return pts;
}

// Where the top edge's straight run ends at the right: the largest x of points on the top line.
double topRunEnd(const QPainterPath& path, double top) {
  double end = -1e9;
  for (QPointF p : onPoints(path))
    if (std::abs(p.y() - top) < 1e-9) end = std::max(end, p.x());
  return end;
}

// Where the right edge's straight run starts at the top.
double rightRunStart(const QPainterPath& path, double right) {
  double start = 1e9;
  for (QPointF p : onPoints(path))
    if (std::abs(p.x() - right) < 1e-9) start = std::min(start, p.y());
  return start;
}

// How far the top-right corner's outline sits from the box's corner along the diagonal.
double diagonalInset(const QPainterPath& path, const QRectF& box) {
  // Walk in from the corner along the 45-degree line until inside.
  double t = 0;
  while (t < std::min(box.width(), box.height()) && !path.contains(QPointF(box.right() - t, box.top() + t))) t += 0.001;
  return t;
}

// Whether every turn along the flattened outline goes the same way (no dents, one loop).
bool convex(const QPainterPath& path) {
  std::vector<QPointF> pts = outlineOf(path);
  // Drop repeated points, which have no direction.
  std::vector<QPointF> clean;
  for (QPointF p : pts)
    if (clean.empty() || std::hypot(p.x() - clean.back().x(), p.y() - clean.back().y()) > 1e-6) clean.push_back(p);
  if (clean.size() > 1 && std::hypot(clean.front().x() - clean.back().x(), clean.front().y() - clean.back().y()) < 1e-6)
    clean.pop_back();
  const size_t n = clean.size();
  double turned = 0;
  for (size_t i = 0; i < n; ++i) {
    const QPointF a = clean[i], b = clean[(i + 1) % n], c = clean[(i + 2) % n];
    const QPointF u = b - a, v = c - b;
    const double cross = u.x() * v.y() - u.y() * v.x();
    if (cross < -1e-9 * std::hypot(u.x(), u.y()) * std::hypot(v.x(), v.y())) return false;
    turned += std::atan2(cross, QPointF::dotProduct(u, v));
  }
  return std::abs(turned - 2 * kPi) < 1e-6;  // once around, clockwise on screen
}

}  // namespace

// A radius past half the height (clamped) gives a stadium: both ends are half circles.
TEST(SuperellipsePathTest, APillsEndsAreHalfCircles) {
  for (const QRectF box : {QRectF(10, 20, 200, 40), QRectF(0.5, 3.25, 90, 31), QRectF(0, 0, 600, 300)}) {
    SCOPED_TRACE(box.width());
    const QPainterPath path = superellipsePath(RRect(box, BorderRadius::circular(1000)));
    const double r = box.height() / 2;
    for (const QPointF centre : {QPointF(box.left() + r, box.center().y()), QPointF(box.right() - r, box.center().y())}) {
      const double side = centre.x() < box.center().x() ? -1 : 1;
      for (const double deg : {-90.0, -67.5, -45.0, -20.0, 0.0, 30.0, 45.0, 80.0, 90.0}) {
        SCOPED_TRACE(deg);
        const double a = deg * kPi / 180;
        const QPointF on(centre.x() + side * r * std::cos(a), centre.y() + r * std::sin(a));
        EXPECT_LT(distanceToOutline(path, on), 0.05);
      }
    }
    EXPECT_TRUE(convex(path));
  }
}

// A small radius on a big box keeps its eased corner: the top edge runs straight until 1.6 r
// before the corner, and the corner passes near a circular arc's 45-degree point.
TEST(SuperellipsePathTest, ASmallRadiusEasesInFrom1Point6Radii) {
  for (const double r : {4.0, 12.0, 16.0, 40.0}) {
    SCOPED_TRACE(r);
    const QRectF box(0, 0, 400, 300);
    const QPainterPath path = superellipsePath(RRect(box, BorderRadius::circular(r)));
    EXPECT_NEAR(topRunEnd(path, box.top()), box.right() - 1.6 * r, 1e-9);
    // Through a circular corner's 45-degree point, 0.293 r in on each axis (the quartic
    // superellipse sits at 0.16 r), but off the circle nearer the edges: where a circle would
    // meet the top edge the outline has already left it.
    EXPECT_NEAR(diagonalInset(path, box) / r, 1 - std::sqrt(0.5), 0.01);
    EXPECT_FALSE(path.contains(QPointF(box.right() - r, box.top() + 0.005 * r)));
    // It still meets the edge tangentially: just before the run's end the outline is on the edge.
    EXPECT_LT(distanceToOutline(path, QPointF(box.right() - 1.7 * r, box.top())), 1e-6);
    EXPECT_TRUE(convex(path));
  }
}

// As the box gets shorter than the eased corners need, the smoothing gives way: the curve starts
// at half the height from the corner on the short edges, and at radius = half the height it is
// a circular quarter.
TEST(SuperellipsePathTest, TheSmoothingShrinksWithTheRoom) {
  const double r = 20;
  for (const double h : {80.0, 64.0, 56.0, 48.0, 44.0, 40.0}) {
    SCOPED_TRACE(h);
    const QRectF box(0, 0, 300, h);
    const QPainterPath path = superellipsePath(RRect(box, BorderRadius::circular(r)));
    EXPECT_NEAR(rightRunStart(path, box.right()), std::min(1.6 * r, h / 2), 1e-9);
    // The top edge has room for more, but the corner's one smoothing shrinks on it alike.
    const double s = std::clamp(h / 2 / r - 1, 0.0, 0.6);
    EXPECT_NEAR(topRunEnd(path, 0), box.right() - (1 + s) * r, 1e-9);
    EXPECT_NEAR(diagonalInset(path, box) / r, 1 - std::sqrt(0.5), 0.01);
    EXPECT_TRUE(convex(path));
  }
  // At radius = half the height the corner is a circular quarter: on the circle at every angle.
  const QRectF box(0, 0, 300, 40);
  const QPainterPath path = superellipsePath(RRect(box, BorderRadius::circular(r)));
  for (const double deg : {0.0, 15.0, 30.0, 60.0, 75.0, 90.0}) {
    const double a = deg * kPi / 180;
    EXPECT_LT(distanceToOutline(path, QPointF(box.right() - r + r * std::cos(a), box.top() + r - r * std::sin(a))), 0.05) << deg;
  }
}

// Uneven corners share their edges without crossing, and elliptical radii stretch the corner.
TEST(SuperellipsePathTest, UnevenAndEllipticalCornersStayOneConvexLoop) {
  struct Case {
    const char* name;
    QRectF box;
    BorderRadius radii;
  };
  const Case cases[] = {
      {"big beside small", QRectF(0, 0, 20, 100), BorderRadius{{17, 17}, {3, 3}, {0, 0}, {0, 0}}},
      {"one corner", QRectF(5, 5, 120, 60), BorderRadius{{0, 0}, {24, 24}, {0, 0}, {0, 0}}},
      {"elliptical", QRectF(0, 0, 200, 100), BorderRadius::all({40, 20})},
      {"over-large, uneven", QRectF(0, 0, 100, 50), BorderRadius{{80, 80}, {10, 10}, {30, 30}, {60, 60}}},
      {"zero on one axis", QRectF(0, 0, 100, 50), BorderRadius{{10, 0}, {10, 10}, {10, 10}, {10, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPainterPath path = superellipsePath(RRect(c.box, c.radii));
    EXPECT_TRUE(convex(path));
    // The outline reaches every side and stays within the box.
    const QRectF bounds = path.boundingRect();
    EXPECT_NEAR(bounds.left(), c.box.left(), 1e-9);
    EXPECT_NEAR(bounds.top(), c.box.top(), 1e-9);
    EXPECT_NEAR(bounds.right(), c.box.right(), 1e-9);
    EXPECT_NEAR(bounds.bottom(), c.box.bottom(), 1e-9);
    EXPECT_TRUE(path.contains(c.box.center()));
  }
  // Elliptical radii: the top edge eases in from 1.6 of the x radius, the side from 1.6 of y.
  const QRectF box(0, 0, 200, 100);
  const QPainterPath path = superellipsePath(RRect(box, BorderRadius::all({40, 20})));
  EXPECT_NEAR(topRunEnd(path, 0), 200 - 64, 1e-9);
}

// The outline is one closed loop; without radii it is the box.
TEST(SuperellipsePathTest, IsClosed) {
  const RRect shape(QRectF(3, 4, 150, 60), BorderRadius::circular(14));
  const QPainterPath a = superellipsePath(shape);
  ASSERT_GT(a.elementCount(), 2);
  const QPainterPath::Element first = a.elementAt(0), last = a.elementAt(a.elementCount() - 1);
  EXPECT_EQ(QPointF(first), QPointF(last));
  const QPainterPath square = superellipsePath(RRect(QRectF(0, 0, 10, 10), BorderRadius{}));
  EXPECT_EQ(square.boundingRect(), QRectF(0, 0, 10, 10));
}
