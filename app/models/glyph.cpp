/*
 * Computes the drawn geometry of links and polylines, and answers questions about a shape by
 * visiting whichever kind its variant holds. Both geometries rest on stepTowards, which moves a
 * point along a line. The outline walks the vertices and takes the cut ends of each rounded corner
 * from corner().
 */
#include "app/models/glyph.h"

#include <algorithm>
#include <cmath>

namespace ov {

namespace {

// `from` moved towards `towards` by `distance`, or `from` itself when the two coincide (a
// direction of zero length has none to move along).
GlyphPoint stepTowards(GlyphPoint from, GlyphPoint towards, double distance) {
  const double dx = towards.x - from.x;
  const double dy = towards.y - from.y;
  const double length = std::hypot(dx, dy);
  if (length == 0) return from;
  return {from.x + dx / length * distance, from.y + dy / length * distance};
}

double distanceBetween(GlyphPoint a, GlyphPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

GlyphLink::Segment GlyphLink::segment() const {
  // With points 10 apart and an inset of 2 the cut is 3.8, so the drawn part runs from 3.8 to 6.2.
  const double cut = inset + kBaseStroke;
  return {stepTowards(from, to, cut), stepTowards(to, from, cut)};
}

GlyphPolyline::Corner GlyphPolyline::corner(qsizetype k) const {
  const qsizetype n = vertices.size();
  const GlyphVertex& v = vertices[k];
  const GlyphPoint p = v.offset();
  // Adding n keeps the index from going negative: for k = 0 and n = 4 it gives 3.
  const GlyphPoint prev = vertices[(k + n - 1) % n].offset();
  const GlyphPoint next = vertices[(k + 1) % n].offset();
  return {stepTowards(p, prev, std::min(v.radius, distanceBetween(p, prev) / 2)),
          stepTowards(p, next, std::min(v.radius, distanceBetween(p, next) / 2))};
}

QList<GlyphPathOp> GlyphPolyline::outline() const {
  using Kind = GlyphPathOp::Kind;
  const qsizetype n = vertices.size();
  QList<GlyphPathOp> ops;
  if (n == 0) return ops;
  ops.append({Kind::moveTo, {}, closed ? corner(0).exit : vertices[0].offset()});
  // A closed outline starts at the exit of corner 0 and needs one more step to draw that corner:
  // with n = 3 the order is 1, 2, 0.
  const qsizetype last = closed ? n : n - 1;
  for (qsizetype i = 1; i <= last; ++i) {
    const qsizetype k = i % n;
    if (!closed && i == n - 1) {
      ops.append({Kind::lineTo, {}, vertices[k].offset()});
      break;
    }
    const Corner c = corner(k);
    ops.append({Kind::lineTo, {}, c.entry});
    ops.append({Kind::quadTo, vertices[k].offset(), c.exit});
  }
  if (closed) ops.append({Kind::close, {}, {}});
  return ops;
}

GlyphRole GlyphShape::role() const {
  return std::visit([](const auto& s) { return s.role; }, _shape);
}

bool GlyphShape::solid() const {
  return std::visit([](const auto& s) { return s.solid; }, _shape);
}

size_t GlyphShape::hash(size_t seed) const {
  return std::visit([&](const auto& shape) { return hashValue(shape, seed); }, _shape);
}

QString GlyphShape::toText() const {
  return std::visit([](const auto& s) { return textOf(s); }, _shape);
}

}  // namespace ov
