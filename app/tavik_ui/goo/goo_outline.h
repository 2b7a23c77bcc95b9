#pragma once
// Fluid outlines: rounded rectangles that flow together where they come close, like drops of a
// liquid. Pure functions of their arguments.
#include <QPainterPath>
#include <QRectF>
#include <vector>

namespace tavik {

// The outline of a row of pills; joins[j] is the blend radius between rects[j] and rects[j + 1]
// (0: no joining).
QPainterPath gooOutline(const std::vector<QRectF>& rects, const std::vector<double>& joins);
// The rounded shape of `a` (corner radius `radiusA`) flowing into the pill of `b` with blend
// radius k; `coarse` casts 64 rays instead of 128.
QPainterPath gooPairOutline(const QRectF& a, const QRectF& b, bool coarse, double radiusA, double k);
// How far every corner of `b` lies inside the rounded shape of `a`, less `margin`; 0 or more
// means `b` is swallowed.
double gooPairDepth(const QRectF& a, const QRectF& b, double radiusA, double margin);

namespace goo_detail {
double smoothMin(double a, double b, double k);
// Signed distance to the rounded rectangle (negative inside).
double roundedDistance(const QRectF& r, QPointF p, double radius);
double pillDistance(const QRectF& r, QPointF p);
double offChord(QPointF a, QPointF b, QPointF p);
std::vector<QPointF> douglasPeucker(const std::vector<QPointF>& points, double tolerance);
// The neck between a left pill A and a right pill B (empty when they do not join).
QPainterPath neck(const QRectF& a, const QRectF& b, double k);
// Fans from the centre of `b` covering where it flows into `a`; empty when there is no bridge.
QPainterPath bridge(const QRectF& a, const QRectF& b, int rays, double radiusA, double k, double tolerance);
}  // namespace goo_detail

}  // namespace tavik
