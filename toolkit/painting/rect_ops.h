#pragma once
// Rectangle tests and mappings the canvas, recording and compositing run for every drawing,
// inline and with the same arithmetic as Qt's out-of-line ones.

#include <QRect>
#include <QRectF>
#include <QTransform>

namespace tk::rect_ops {

// QTransform::mapRect with its translate and scale cases inline, given the transform's type.
[[gnu::always_inline]] inline QRectF mapRectAs(QTransform::TransformationType type, const QTransform& t, const QRectF& r) {
  switch (type) {
    case QTransform::TxNone: return r;
    case QTransform::TxTranslate: return QRectF(r.x() + t.dx(), r.y() + t.dy(), r.width(), r.height());
    case QTransform::TxScale: {
      double x = t.m11() * r.x() + t.dx(), y = t.m22() * r.y() + t.dy();
      double w = t.m11() * r.width(), h = t.m22() * r.height();
      if (w < 0) {
        w = -w;
        x -= w;
      }
      if (h < 0) {
        h = -h;
        y -= h;
      }
      return QRectF(x, y, w, h);
    }
    default: return t.mapRect(r);
  }
}
[[gnu::always_inline]] inline QRectF mapRectOf(const QTransform& t, const QRectF& r) { return mapRectAs(t.type(), t, r); }

// QRectF::intersects and QRectF::contains(QRectF) (null rectangles and negative sizes included).
struct Span {
  double from, to;
};
[[gnu::always_inline]] inline Span spanOf(double at, double size) { return size < 0 ? Span{at + size, at} : Span{at, at + size}; }
[[gnu::always_inline]] inline bool overlaps(const QRectF& a, const QRectF& b) {
  const Span ax = spanOf(a.x(), a.width()), bx = spanOf(b.x(), b.width());
  if (ax.from == ax.to || bx.from == bx.to || ax.from >= bx.to || bx.from >= ax.to) return false;
  const Span ay = spanOf(a.y(), a.height()), by = spanOf(b.y(), b.height());
  return !(ay.from == ay.to || by.from == by.to || ay.from >= by.to || by.from >= ay.to);
}
[[gnu::always_inline]] inline bool holds(const QRectF& a, const QRectF& b) {
  const Span ax = spanOf(a.x(), a.width()), bx = spanOf(b.x(), b.width());
  if (ax.from == ax.to || bx.from == bx.to || bx.from < ax.from || bx.to > ax.to) return false;
  const Span ay = spanOf(a.y(), a.height()), by = spanOf(b.y(), b.height());
  return !(ay.from == ay.to || by.from == by.to || by.from < ay.from || by.to > ay.to);
}

// QRectF::toAlignedRect: the whole pixels from the floor of each left (top) edge to the
// ceiling of each right (bottom) one. Inline where every edge is well within int, Qt's own
// otherwise (huge, infinite or NaN edges).
[[gnu::always_inline]] inline QRect alignedRectOf(const QRectF& r) {
  const double x0 = r.x(), x1 = r.x() + r.width(), y0 = r.y(), y1 = r.y() + r.height();
  constexpr double kLimit = 1 << 30;
  if (!(x0 > -kLimit && x0 < kLimit && x1 > -kLimit && x1 < kLimit && y0 > -kLimit && y0 < kLimit && y1 > -kLimit &&
        y1 < kLimit))
    return r.toAlignedRect();
  // Truncation, stepped down (up) where it rounded towards zero past the value.
  auto floorOf = [](double v) { const int i = int(v); return i - (v < double(i)); };
  auto ceilOf = [](double v) { const int i = int(v); return i + (v > double(i)); };
  const int left = floorOf(x0), top = floorOf(y0);
  return QRect(left, top, ceilOf(x1) - left, ceilOf(y1) - top);
}

// QRect::intersected: inline for valid rectangles (neither reversed nor empty), Qt's own
// otherwise.
[[gnu::always_inline]] inline QRect intersection(const QRect& a, const QRect& b) {
  if (!a.isValid() || !b.isValid()) return a.intersected(b);
  if (a.left() > b.right() || b.left() > a.right() || a.top() > b.bottom() || b.top() > a.bottom()) return QRect();
  return QRect(QPoint(a.left() < b.left() ? b.left() : a.left(), a.top() < b.top() ? b.top() : a.top()),
               QPoint(a.right() < b.right() ? a.right() : b.right(), a.bottom() < b.bottom() ? a.bottom() : b.bottom()));
}

// QRectF::intersected and QRectF::united (operator& and operator|), step for step.
[[gnu::always_inline]] inline QRectF intersection(const QRectF& a, const QRectF& b) {
  const Span ax = spanOf(a.x(), a.width()), bx = spanOf(b.x(), b.width());
  if (ax.from == ax.to || bx.from == bx.to || ax.from >= bx.to || bx.from >= ax.to) return QRectF();
  const Span ay = spanOf(a.y(), a.height()), by = spanOf(b.y(), b.height());
  if (ay.from == ay.to || by.from == by.to || ay.from >= by.to || by.from >= ay.to) return QRectF();
  const double x = ax.from < bx.from ? bx.from : ax.from, y = ay.from < by.from ? by.from : ay.from;
  return QRectF(x, y, (ax.to < bx.to ? ax.to : bx.to) - x, (ay.to < by.to ? ay.to : by.to) - y);
}
[[gnu::always_inline]] inline QRectF unionOf(const QRectF& a, const QRectF& b) {
  if (a.isNull()) return b;
  if (b.isNull()) return a;
  const Span ax = spanOf(a.x(), a.width()), ay = spanOf(a.y(), a.height());
  const Span bx = spanOf(b.x(), b.width()), by = spanOf(b.y(), b.height());
  const double left = ax.from < bx.from ? ax.from : bx.from, right = ax.to < bx.to ? bx.to : ax.to;
  const double top = ay.from < by.from ? ay.from : by.from, bottom = ay.to < by.to ? by.to : ay.to;
  return QRectF(left, top, right - left, bottom - top);
}

}  // namespace tk::rect_ops
