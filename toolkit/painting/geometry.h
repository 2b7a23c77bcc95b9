#pragma once
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <algorithm>

namespace tk {

enum class TextDirection { ltr, rtl };
enum class Axis { horizontal, vertical };

struct EdgeInsets {
  double left = 0, top = 0, right = 0, bottom = 0;
  static EdgeInsets all(double v) { return {v, v, v, v}; }
  static EdgeInsets symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  static EdgeInsets only(double l = 0, double t = 0, double r = 0, double b = 0) { return {l, t, r, b}; }
  double horizontal() const { return left + right; }
  double vertical() const { return top + bottom; }
  QPointF topLeft() const { return {left, top}; }
  QRectF deflateRect(const QRectF& r) const {
    return QRectF(r.left() + left, r.top() + top, r.width() - horizontal(), r.height() - vertical());
  }
  QRectF inflateRect(const QRectF& r) const {
    return QRectF(r.left() - left, r.top() - top, r.width() + horizontal(), r.height() + vertical());
  }
  QSizeF deflateSize(QSizeF s) const { return {s.width() - horizontal(), s.height() - vertical()}; }
  EdgeInsets operator+(const EdgeInsets& o) const {
    return {left + o.left, top + o.top, right + o.right, bottom + o.bottom};
  }
  EdgeInsets operator-(const EdgeInsets& o) const {
    return {left - o.left, top - o.top, right - o.right, bottom - o.bottom};
  }
  EdgeInsets operator*(double f) const { return {left * f, top * f, right * f, bottom * f}; }
  EdgeInsets clampedNonNegative() const {
    return {std::max(0.0, left), std::max(0.0, top), std::max(0.0, right), std::max(0.0, bottom)};
  }
  bool operator==(const EdgeInsets&) const = default;
};

inline EdgeInsets lerpValue(const EdgeInsets& a, const EdgeInsets& b, double t) {
  return a + (b - a) * t;
}

// A point in a rectangle: (-1, -1) is the top left, (1, 1) the bottom right.
struct Alignment {
  double x = 0, y = 0;
  static constexpr Alignment topLeft() { return {-1, -1}; }
  static constexpr Alignment topCenter() { return {0, -1}; }
  static constexpr Alignment topRight() { return {1, -1}; }
  static constexpr Alignment centerLeft() { return {-1, 0}; }
  static constexpr Alignment center() { return {0, 0}; }
  static constexpr Alignment centerRight() { return {1, 0}; }
  static constexpr Alignment bottomLeft() { return {-1, 1}; }
  static constexpr Alignment bottomCenter() { return {0, 1}; }
  static constexpr Alignment bottomRight() { return {1, 1}; }
  // The offset of this point in a box of `size` (or of the free space `size`).
  QPointF alongSize(QSizeF size) const {
    return {size.width() / 2 + x * size.width() / 2, size.height() / 2 + y * size.height() / 2};
  }
  QPointF withinRect(const QRectF& r) const { return r.topLeft() + alongSize(r.size()); }
  // A rectangle of `size` placed at this alignment inside `rect`.
  QRectF inscribe(QSizeF size, const QRectF& rect) const {
    const QSizeF free = rect.size() - size;
    return QRectF(rect.topLeft() + alongSize(free), size);
  }
  bool operator==(const Alignment&) const = default;
};

inline Alignment lerpValue(const Alignment& a, const Alignment& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Insets whose horizontal sides follow the reading direction: `start` is the left side in
// left-to-right text and the right side in right-to-left text.
struct EdgeInsetsDirectional {
  double start = 0, top = 0, end = 0, bottom = 0;
  static EdgeInsetsDirectional all(double v) { return {v, v, v, v}; }
  static EdgeInsetsDirectional symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  static EdgeInsetsDirectional only(double s = 0, double t = 0, double e = 0, double b = 0) { return {s, t, e, b}; }
  double horizontal() const { return start + end; }
  double vertical() const { return top + bottom; }
  EdgeInsets resolve(TextDirection direction) const {
    return direction == TextDirection::rtl ? EdgeInsets{end, top, start, bottom} : EdgeInsets{start, top, end, bottom};
  }
  EdgeInsetsDirectional operator+(const EdgeInsetsDirectional& o) const {
    return {start + o.start, top + o.top, end + o.end, bottom + o.bottom};
  }
  EdgeInsetsDirectional operator-(const EdgeInsetsDirectional& o) const {
    return {start - o.start, top - o.top, end - o.end, bottom - o.bottom};
  }
  EdgeInsetsDirectional operator*(double f) const { return {start * f, top * f, end * f, bottom * f}; }
  EdgeInsetsDirectional clampedNonNegative() const {
    return {std::max(0.0, start), std::max(0.0, top), std::max(0.0, end), std::max(0.0, bottom)};
  }
  bool operator==(const EdgeInsetsDirectional&) const = default;
};

inline EdgeInsetsDirectional lerpValue(const EdgeInsetsDirectional& a, const EdgeInsetsDirectional& b, double t) {
  return a + (b - a) * t;
}

// Insets given absolutely, by reading direction, or as a sum of both (a directional padding
// plus absolute adjustments). Each horizontal side is its absolute part plus the directional
// part that lands on it; resolve() gives the absolute insets for a text direction.
struct EdgeInsetsGeometry {
  double left = 0, top = 0, right = 0, bottom = 0;
  double start = 0, end = 0;
  EdgeInsetsGeometry() = default;
  EdgeInsetsGeometry(const EdgeInsets& e) : left(e.left), top(e.top), right(e.right), bottom(e.bottom) {}  // NOLINT
  EdgeInsetsGeometry(const EdgeInsetsDirectional& e)  // NOLINT
      : top(e.top), bottom(e.bottom), start(e.start), end(e.end) {}
  // Whether the result depends on the text direction.
  bool isDirectional() const { return start != 0 || end != 0; }
  EdgeInsets resolve(TextDirection direction) const {
    const bool rtl = direction == TextDirection::rtl;
    return {left + (rtl ? end : start), top, right + (rtl ? start : end), bottom};
  }
  EdgeInsetsGeometry operator+(const EdgeInsetsGeometry& o) const {
    EdgeInsetsGeometry r;
    r.left = left + o.left, r.top = top + o.top, r.right = right + o.right, r.bottom = bottom + o.bottom;
    r.start = start + o.start, r.end = end + o.end;
    return r;
  }
  EdgeInsetsGeometry operator-(const EdgeInsetsGeometry& o) const { return *this + o * -1.0; }
  EdgeInsetsGeometry operator*(double f) const {
    EdgeInsetsGeometry r;
    r.left = left * f, r.top = top * f, r.right = right * f, r.bottom = bottom * f;
    r.start = start * f, r.end = end * f;
    return r;
  }
  // Clamps each part on its own. For insets that are purely absolute or purely directional
  // this is the same as clamping the resolved sides.
  EdgeInsetsGeometry clampedNonNegative() const {
    EdgeInsetsGeometry r;
    r.left = std::max(0.0, left), r.top = std::max(0.0, top), r.right = std::max(0.0, right);
    r.bottom = std::max(0.0, bottom), r.start = std::max(0.0, start), r.end = std::max(0.0, end);
    return r;
  }
  bool operator==(const EdgeInsetsGeometry&) const = default;
};

// A point in a rectangle whose horizontal coordinate follows the reading direction: start
// -1 is the leading edge, 1 the trailing one.
struct AlignmentDirectional {
  double start = 0, y = 0;
  static constexpr AlignmentDirectional topStart() { return {-1, -1}; }
  static constexpr AlignmentDirectional topCenter() { return {0, -1}; }
  static constexpr AlignmentDirectional topEnd() { return {1, -1}; }
  static constexpr AlignmentDirectional centerStart() { return {-1, 0}; }
  static constexpr AlignmentDirectional center() { return {0, 0}; }
  static constexpr AlignmentDirectional centerEnd() { return {1, 0}; }
  static constexpr AlignmentDirectional bottomStart() { return {-1, 1}; }
  static constexpr AlignmentDirectional bottomCenter() { return {0, 1}; }
  static constexpr AlignmentDirectional bottomEnd() { return {1, 1}; }
  Alignment resolve(TextDirection direction) const {
    return {direction == TextDirection::rtl ? -start : start, y};
  }
  bool operator==(const AlignmentDirectional&) const = default;
};

inline AlignmentDirectional lerpValue(const AlignmentDirectional& a, const AlignmentDirectional& b, double t) {
  return {a.start + (b.start - a.start) * t, a.y + (b.y - a.y) * t};
}

// An alignment given absolutely, by reading direction, or as a sum of both.
struct AlignmentGeometry {
  double x = 0, start = 0, y = 0;
  AlignmentGeometry() = default;
  AlignmentGeometry(const Alignment& a) : x(a.x), y(a.y) {}                      // NOLINT
  AlignmentGeometry(const AlignmentDirectional& a) : start(a.start), y(a.y) {}  // NOLINT
  bool isDirectional() const { return start != 0; }
  Alignment resolve(TextDirection direction) const {
    return {x + (direction == TextDirection::rtl ? -start : start), y};
  }
  AlignmentGeometry operator+(const AlignmentGeometry& o) const {
    AlignmentGeometry r;
    r.x = x + o.x, r.start = start + o.start, r.y = y + o.y;
    return r;
  }
  bool operator==(const AlignmentGeometry&) const = default;
};

struct Radius {
  double x = 0, y = 0;
  static Radius circular(double r) { return {r, r}; }
  static Radius elliptical(double x, double y) { return {x, y}; }
  bool isZero() const { return x <= 0 || y <= 0; }
  bool operator==(const Radius&) const = default;
};

struct RRect;

struct BorderRadius {
  Radius topLeft, topRight, bottomLeft, bottomRight;
  static BorderRadius all(Radius r) { return {r, r, r, r}; }
  static BorderRadius circular(double r) { return all(Radius::circular(r)); }
  static BorderRadius vertical(Radius top, Radius bottom) { return {top, top, bottom, bottom}; }
  static BorderRadius horizontal(Radius left, Radius right) { return {left, right, left, right}; }
  bool isZero() const {
    return topLeft.isZero() && topRight.isZero() && bottomLeft.isZero() && bottomRight.isZero();
  }
  RRect toRRect(const QRectF& rect) const;
  bool operator==(const BorderRadius&) const = default;
};

BorderRadius lerpValue(const BorderRadius& a, const BorderRadius& b, double t);

// A rectangle with four elliptical corners.
struct RRect {
  QRectF rect;
  BorderRadius radii;
  RRect() = default;
  RRect(const QRectF& r, const BorderRadius& b = {}) : rect(r), radii(b) {}
  RRect shifted(QPointF d) const { return RRect(rect.translated(d), radii); }
  // Radii scaled down where adjacent corners would overlap.
  RRect scaledRadii() const;
  // The largest axis-aligned rectangle inside the rounded shape that avoids every corner.
  QRectF safeInnerRect() const;
  QPainterPath toPath() const;
  bool contains(QPointF p) const;
  bool operator==(const RRect&) const = default;
};

// A rectangle with continuous (superellipse) corners: the curvature eases into the straight
// sides instead of jumping as a circular arc does.
QPainterPath superellipsePath(const RRect& shape);

inline QRectF rectFromSize(QSizeF s, QPointF origin = {}) { return QRectF(origin, s); }

}  // namespace tk
