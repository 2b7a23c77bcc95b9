/*
 * Builds closed outlines of cubic curves from vertex lists or ready-made features. The shape
 * factories compute vertices and hand them to fromVertices, which limits every corner's cut to
 * what its two sides can hold, turns each corner into cubics and links them with straight edges.
 * fromFeatures settles the centre, and the private constructor flattens the features into one
 * gapless loop. Bounds and paths are read from that loop, while transforms go back to the features
 * and flatten them again.
 */
#include "app/tavik_ui/shapes/rounded_polygon.h"

#include <algorithm>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace tavik {

namespace {

// Finds the point on the first line by projecting onto the normal of the second, which removes d1
// from the equation. For p0 (0, 0), d0 (1, 0), p1 (2, -1), d1 (0, 1) the ratio num / den is 2,
// giving (2, 0). Parallel lines give nullopt.
std::optional<Point> lineIntersection(Point p0, Point d0, Point p1, Point d1) {
  const Point rotatedD1 = d1.rotate90();
  const double den = d0.dot(rotatedD1);
  if (std::fabs(den) < kDistanceEpsilon) return std::nullopt;
  const double num = (p1 - p0).dot(rotatedD1);
  // A relative test as well: it also rejects lines so nearly parallel that the crossing would lie
  // more than 1 / kDistanceEpsilon steps of d0 away.
  if (std::fabs(den) < kDistanceEpsilon * std::fabs(num)) return std::nullopt;
  return p0 + d0 * (num / den);
}

// One vertex during construction: its cut-back along both sides and the arc that bridges it.
struct _RoundedCorner {
  Point p0, p1, p2;
  CornerRounding rounding;
  Point d1, d2;
  // These stay zero when a neighbouring vertex coincides with this one, and getCubics then treats
  // the corner as unrounded.
  double cornerRadius = 0, smoothing = 0, cosAngle = 0, sinAngle = 0, expectedRoundCut = 0;
  Point center;

  _RoundedCorner(Point prev, Point cur, Point next, CornerRounding r) : p0(prev), p1(cur), p2(next), rounding(r) {
    const Point v01 = p0 - p1, v21 = p2 - p1;
    const double d01 = v01.distance(), d21 = v21.distance();
    if (d01 > 0 && d21 > 0) {
      d1 = v01 / d01;
      d2 = v21 / d21;
      cornerRadius = r.radius;
      smoothing = r.smoothing;
      cosAngle = d1.dot(d2);
      // The clamp keeps a cosine that rounding pushed just past 1 from making the root NaN.
      sinAngle = std::sqrt(std::max(0.0, 1 - cosAngle * cosAngle));
      // The distance from the vertex to where a circle of this radius touches the sides, radius /
      // tan(angle / 2). A right angle gives the radius itself, a 60° corner 1.732 times it. Nearly
      // straight or folded-back corners get 0, as the division would blow up.
      expectedRoundCut = sinAngle > 1e-3 ? cornerRadius * (cosAngle + 1) / sinAngle : 0;
    }
  }

  double expectedCut() const { return (1 + smoothing) * expectedRoundCut; }

  // Smoothing gives way before the radius does. With a round cut of 10 and smoothing 0.6 the full
  // cut is 16, so an allowance of 13 leaves 0.6 * 3 / 6 = 0.3. The divisor is positive here,
  // because the allowance lies above the round cut and not above the full one.
  double actualSmoothing(double allowedCut) const {
    if (allowedCut > expectedCut()) return smoothing;
    if (allowedCut > expectedRoundCut)
      return smoothing * (allowedCut - expectedRoundCut) / (expectedCut() - expectedRoundCut);
    return 0;
  }

  // Leads from the straight side into the arc. Needs `center` to be set already, which getCubics
  // does before calling.
  Cubic flankingCurve(double actualRoundCut, double actualSmoothing, Point sideStart, Point arcPoint,
                      Point otherArcPoint, double actualR) const {
    const Point sideDirection = (sideStart - p1).getDirection();
    const Point curveStart = p1 + sideDirection * actualRoundCut * (1 + actualSmoothing);
    // Slides from the arc's end towards the chord's middle, and the next line pushes the point
    // back out onto the circle. Smoothing 0 keeps the whole arc; smoothing 1 reaches its middle,
    // leaving no arc between the two flanks.
    const Point p = interpolate(arcPoint, (arcPoint + otherArcPoint) / 2, actualSmoothing);
    const Point curveEnd = center + directionVector(p.x - center.x, p.y - center.y) * actualR;
    const Point tangent = (curveEnd - center).rotate90();
    // The last control point lies on both the side's line and the tangent at curveEnd, so the
    // curve joins both without a kink. With smoothing 0 those lines coincide, and arcPoint stands
    // in.
    const Point anchorEnd = lineIntersection(sideStart, sideDirection, curveEnd, tangent).value_or(arcPoint);
    const Point anchorStart = (curveStart + anchorEnd * 2) / 3;
    return Cubic(curveStart, anchorStart, anchorEnd, curveEnd);
  }

  // allowedCut0 belongs to the side towards the previous vertex, allowedCut1 to the one towards
  // the next. Also stores the arc's centre.
  std::vector<Cubic> getCubics(double allowedCut0, double allowedCut1) {
    const double allowedCut = std::min(allowedCut0, allowedCut1);
    if (expectedRoundCut < kDistanceEpsilon || allowedCut < kDistanceEpsilon || cornerRadius < kDistanceEpsilon) {
      center = p1;
      // A single zero-length cubic marks an unrounded corner: the polygon constructor does not
      // split it, and uses it only to pin the end of the preceding curve to the vertex.
      return {Cubic::straightLine(p1.x, p1.y, p1.x, p1.y)};
    }
    // The tighter side limits the round cut on both, since one circle must touch both sides at
    // equal distance. Smoothing may still differ per side.
    const double actualRoundCut = std::min(allowedCut, expectedRoundCut);
    const double s0 = actualSmoothing(allowedCut0), s1 = actualSmoothing(allowedCut1);
    // The radius shrinks with the cut: radius 10 with an expected cut of 10 and only 4 allowed
    // becomes radius 4.
    const double actualR = cornerRadius * actualRoundCut / expectedRoundCut;
    // Vertex, touching point and centre form a right triangle whose legs are the cut and the
    // radius.
    const double centerDistance = std::sqrt(actualR * actualR + actualRoundCut * actualRoundCut);
    center = p1 + ((d1 + d2) / 2).getDirection() * centerDistance;
    const Point arc0 = p1 + d1 * actualRoundCut, arc2 = p1 + d2 * actualRoundCut;
    const Cubic flanking0 = flankingCurve(actualRoundCut, s0, p0, arc0, arc2, actualR);
    // Built from the side inwards like the first flank, then reversed so that the outline keeps
    // running forwards from the arc to the next side.
    const Cubic flanking2 = flankingCurve(actualRoundCut, s1, p2, arc2, arc0, actualR).reverse();
    return {flanking0,
            Cubic::circularArc(center.x, center.y, flanking0.anchor1X(), flanking0.anchor1Y(), flanking2.anchor0X(),
                               flanking2.anchor0Y()),
            flanking2};
  }
};

double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

}  // namespace

Feature Feature::transformed(const PointTransformer& f) const {
  Feature out = *this;
  for (Cubic& c : out.cubics) c = c.transformed(f);
  return out;
}

RoundedPolygon::RoundedPolygon(std::vector<Feature> features, Point center)
    : _features(std::move(features)), _center(center) {
  // The outline starts mid-arc of the first corner when that corner is rounded, so that the
  // closing join falls on a smooth part of the curve.
  std::vector<Cubic> firstSplitStart, firstSplitEnd;
  bool split = false;
  // Three cubics mean flank, arc, flank. Only the flattened list starts mid-arc; _features keeps
  // the corner whole.
  if (!_features.empty() && _features[0].cubics.size() == 3) {
    const auto [start, end] = _features[0].cubics[1].split(0.5);
    firstSplitStart = {_features[0].cubics[0], start};
    firstSplitEnd = {end, _features[0].cubics[2]};
    split = true;
  }
  std::optional<Cubic> first, last;
  // Runs one step past the last feature to append the first half of the split corner, which closes
  // the loop.
  for (size_t i = 0; i <= _features.size(); ++i) {
    const std::vector<Cubic>* cubics;
    if (i == 0 && split) cubics = &firstSplitEnd;
    else if (i == _features.size()) {
      if (!split) break;
      cubics = &firstSplitStart;
    } else cubics = &_features[i].cubics;
    for (const Cubic& c : *cubics) {
      // Each cubic is held back in `last` until the next real one arrives. Zero-length cubics are
      // dropped, but their end point is moved onto the held one so no gap opens.
      if (!c.zeroLength()) {
        if (last) _cubics.push_back(*last);
        last = c;
        if (!first) first = c;
      } else if (last) {
        last = last->withAnchor1(c.anchor1());
      }
    }
  }
  // The final end is set to the exact starting point, so rounding errors cannot leave the outline
  // open. If every cubic had zero length, one empty cubic at the centre keeps _cubics from being
  // empty.
  if (first && last) _cubics.push_back(last->withAnchor1(first->anchor0()));
  else _cubics.push_back(Cubic::empty(center.x, center.y));
}

RoundedPolygon RoundedPolygon::fromFeatures(std::vector<Feature> features, double centerX, double centerY) {
  if (features.size() < 2) throw std::invalid_argument("Polygons must have at least 2 features.");
  // The two coordinates are handled separately, so a caller may fix one and leave the other to be
  // derived.
  if (std::isnan(centerX) || std::isnan(centerY)) {
    double sx = 0, sy = 0;
    size_t n = 0;
    for (const Feature& f : features)
      for (const Cubic& c : f.cubics) {
        sx += c.anchor0X();
        sy += c.anchor0Y();
        ++n;
      }
    if (std::isnan(centerX)) centerX = sx / double(n);
    if (std::isnan(centerY)) centerY = sy / double(n);
  }
  return RoundedPolygon(std::move(features), {centerX, centerY});
}

RoundedPolygon RoundedPolygon::fromVertices(const std::vector<double>& v, const VertexOptions& o) {
  if (v.size() < 6) throw std::invalid_argument("Polygons must have at least 3 vertices.");
  if (v.size() % 2 == 1) throw std::invalid_argument("The vertices array should have even size.");
  const size_t n = v.size() / 2;
  if (!o.perVertexRounding.empty() && o.perVertexRounding.size() != n)
    throw std::invalid_argument(
        "perVertexRounding list should be either null or the same size as the number of vertices "
        "(vertices.size / 2).");
  auto vertex = [&](size_t i) { return Point{v[2 * i], v[2 * i + 1]}; };

  std::vector<_RoundedCorner> corners;
  corners.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const CornerRounding r = o.perVertexRounding.empty() ? o.rounding : o.perVertexRounding[i];
    // Adding n before subtracting keeps the unsigned index from wrapping below zero at the first
    // vertex.
    corners.emplace_back(vertex((i + n - 1) % n), vertex(i), vertex((i + 1) % n), r);
  }

  // Per side: how much of each corner's round cut and of its smoothing fits.
  std::vector<std::pair<double, double>> cutRatios(n);
  // Entry i covers the side from vertex i to the next, shared by two corners. On a side of 10 with
  // round cuts of 8 each, the ratio 10 / 16 leaves 5 each and no smoothing. On a side of 24 with
  // round cuts of 10 and full cuts of 15, radii stay whole and smoothing gets (24 - 20) / (30 -
  // 20) = 0.4, so each corner takes 12.
  for (size_t i = 0; i < n; ++i) {
    const double roundCut = corners[i].expectedRoundCut + corners[(i + 1) % n].expectedRoundCut;
    const double fullCut = corners[i].expectedCut() + corners[(i + 1) % n].expectedCut();
    const double side = (vertex(i) - vertex((i + 1) % n)).distance();
    if (roundCut > side) cutRatios[i] = {side / roundCut, 0};
    else if (fullCut > side) cutRatios[i] = {1, (side - roundCut) / (fullCut - roundCut)};
    else cutRatios[i] = {1, 1};
  }

  std::vector<std::vector<Cubic>> cornerCubics(n);
  for (size_t i = 0; i < n; ++i) {
    double allowed[2];
    for (int delta = 0; delta < 2; ++delta) {
      // Delta 0 reads the side before this vertex, delta 1 the side after it, matching getCubics'
      // argument order.
      const auto [roundRatio, smoothRatio] = cutRatios[(i + n - 1 + delta) % n];
      allowed[delta] = corners[i].expectedRoundCut * roundRatio +
                       (corners[i].expectedCut() - corners[i].expectedRoundCut) * smoothRatio;
    }
    cornerCubics[i] = corners[i].getCubics(allowed[0], allowed[1]);
  }

  std::vector<Feature> features;
  features.reserve(2 * n);
  // Corners and edges alternate starting with a corner, which is what lets the constructor find a
  // corner in the first feature.
  for (size_t i = 0; i < n; ++i) {
    const Point prev = vertex((i + n - 1) % n), cur = vertex(i), next = vertex((i + 1) % n);
    features.push_back(Feature::corner(cornerCubics[i], cross(cur - prev, next - cur) > 0));
    // Where two cuts use up the whole side, this edge has zero length and vanishes from the
    // flattened outline.
    const Point a = cornerCubics[i].back().anchor1(), b = cornerCubics[(i + 1) % n].front().anchor0();
    features.push_back(Feature::edge(Cubic::straightLine(a.x, a.y, b.x, b.y)));
  }

  double cx, cy;
  if (o.centerX && o.centerY) {
    cx = *o.centerX;
    cy = *o.centerY;
  } else {
    // Averages the raw vertices, so rounding does not shift the centre as averaging the curve
    // anchors could.
    double sx = 0, sy = 0;
    for (size_t i = 0; i < n; ++i) {
      sx += v[2 * i];
      sy += v[2 * i + 1];
    }
    cx = sx / double(n);
    cy = sy / double(n);
  }
  return fromFeatures(std::move(features), cx, cy);
}

RoundedPolygon RoundedPolygon::fromVerticesNum(int numVertices, double radius, double centerX, double centerY,
                                               CornerRounding rounding, std::vector<CornerRounding> perVertex) {
  std::vector<double> v;
  // A negative count would become a huge size_t. Clamped, it leaves the list empty and
  // fromVertices throws its own error.
  v.reserve(size_t(std::max(0, numVertices)) * 2);
  for (int i = 0; i < numVertices; ++i) {
    const Point p = directionVectorFromAngle(std::numbers::pi / numVertices * 2 * i) * radius;
    v.push_back(p.x + centerX);
    v.push_back(p.y + centerY);
  }
  return fromVertices(v, {rounding, std::move(perVertex), centerX, centerY});
}

RoundedPolygon RoundedPolygon::circle(int numVertices, double radius, double centerX, double centerY) {
  if (numVertices < 3) throw std::invalid_argument("Circle must have at least three vertices");
  const double theta = std::numbers::pi / numVertices;
  // Dividing by the cosine puts the middle of every side at `radius` from the centre. Each corner
  // then cuts exactly half a side: for 4 vertices and radius 1 they lie at 1.414, the sides are 2
  // long and each cut is 1, so nothing straight remains beyond rounding error.
  return fromVerticesNum(numVertices, radius / std::cos(theta), centerX, centerY, {radius, 0});
}

RoundedPolygon RoundedPolygon::star(int n, double radius, double innerRadius, CornerRounding rounding,
                                    double centerX, double centerY) {
  std::vector<double> v;
  v.reserve(size_t(std::max(0, n)) * 4);
  // Inner points sit half a step after their outer ones: with n = 5, outer at 0° and 72°, inner at
  // 36° between them.
  for (int i = 0; i < n; ++i) {
    const Point outer = directionVectorFromAngle(std::numbers::pi / n * 2 * i) * radius;
    const Point inner = directionVectorFromAngle(std::numbers::pi / n * (2 * i + 1)) * innerRadius;
    v.insert(v.end(), {outer.x + centerX, outer.y + centerY, inner.x + centerX, inner.y + centerY});
  }
  return fromVertices(v, {rounding, {}, centerX, centerY});
}

RoundedPolygon RoundedPolygon::rectangle(double width, double height, CornerRounding rounding, double centerX,
                                         double centerY) {
  const double left = centerX - width / 2, top = centerY - height / 2;
  const double right = centerX + width / 2, bottom = centerY + height / 2;
  return fromVertices({right, bottom, left, bottom, left, top, right, top}, {rounding, {}, centerX, centerY});
}

std::array<double, 4> RoundedPolygon::calculateBounds() const {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // An inside-out box, so the first cubic replaces every bound.
  std::array<double, 4> b = {inf, inf, -inf, -inf};
  for (const Cubic& c : _cubics) {
    const auto cb = c.calculateBounds();
    b[0] = std::min(b[0], cb[0]);
    b[1] = std::min(b[1], cb[1]);
    b[2] = std::max(b[2], cb[2]);
    b[3] = std::max(b[3], cb[3]);
  }
  return b;
}

// Bounds (0, 0, 4, 2) give side 4 and offsets 0 and 1, so (4, 2) lands on (1, 0.75). As the bounds
// come from control points, the curve itself may stop short of the unit square's edges.
RoundedPolygon RoundedPolygon::normalized() const {
  const auto b = calculateBounds();
  const double width = b[2] - b[0], height = b[3] - b[1];
  const double side = std::max(width, height);
  const double offsetX = (side - width) / 2 - b[0], offsetY = (side - height) / 2 - b[1];
  return transformed([=](Point p) { return Point{(p.x + offsetX) / side, (p.y + offsetY) / side}; });
}

RoundedPolygon RoundedPolygon::transformed(const PointTransformer& f) const {
  std::vector<Feature> features;
  features.reserve(_features.size());
  for (const Feature& feat : _features) features.push_back(feat.transformed(f));
  // The centre is mapped directly rather than averaged anew, so it keeps its place relative to the
  // outline.
  return RoundedPolygon(std::move(features), f(_center));
}

QPainterPath RoundedPolygon::toPath() const { return pathOfCubics(_cubics); }

QPainterPath pathOfCubics(const std::vector<Cubic>& cubics) {
  QPainterPath path;
  if (cubics.empty()) return path;
  // Only the first cubic's starting anchor is read; the others are taken to begin where their
  // predecessor ends.
  path.moveTo(cubics.front().anchor0X(), cubics.front().anchor0Y());
  for (const Cubic& c : cubics)
    path.cubicTo(c.control0X(), c.control0Y(), c.control1X(), c.control1Y(), c.anchor1X(), c.anchor1Y());
  path.closeSubpath();
  return path;
}

}  // namespace tavik
