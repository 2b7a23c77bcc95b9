#include "toolkit/painting/blurred_mask.h"

#include "toolkit/painting/blend_kernels.h"
#include "toolkit/painting/color_matrix.h"

#include <QCache>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace tk {

namespace {

struct MaskKey {
  Shape::Kind kind;
  int width, height;          // of the mask, pixels
  double x, y, w, h;          // the shape's rectangle in mask pixels (rect, rrect, oval)
  std::array<double, 8> radii;
  double sigma;               // mask pixels
  QRgb color;
  bool antiAlias;
  QPainterPath path;          // kind path: in mask pixels
  bool operator==(const MaskKey& o) const {
    return kind == o.kind && width == o.width && height == o.height && x == o.x && y == o.y && w == o.w &&
           h == o.h && radii == o.radii && sigma == o.sigma && color == o.color && antiAlias == o.antiAlias &&
           path == o.path;
  }
};

size_t qHash(const MaskKey& k, size_t seed = 0) {
  size_t h = qHashMulti(seed, int(k.kind), k.width, k.height, k.x, k.y, k.w, k.h, k.sigma, k.color, k.antiAlias);
  for (double r : k.radii) h = qHashMulti(h, r);
  for (int i = 0; i < k.path.elementCount(); ++i) {
    const QPainterPath::Element e = k.path.elementAt(i);
    h = qHashMulti(h, int(e.type), e.x, e.y);
  }
  return h;
}

struct MaskCache {
  QCache<MaskKey, QImage> masks{int(kBlurredMaskCacheBytes >> 10)};  // cost in KiB
  BlurredMaskStats stats;
};

MaskCache& cache() {
  thread_local MaskCache c;
  return c;
}

int costOf(const QImage& img) { return int(std::max<qint64>(1, img.sizeInBytes() >> 10)); }

double deviceScale(const QTransform& t) { return std::sqrt(std::abs(t.determinant())); }

// ---- slicing large masks
//
// Along a stretch of a shape's outline that is a straight line parallel to one axis, every
// column (or row) of the shape's raster is alike; a blur keeps them alike wherever its reach
// meets nothing else. So a large shape's mask is made for the shape with that stretch cut short,
// and drawn in up to nine pieces whose middle column and row are stretched over what was cut:
// the same pixels as the whole mask, blurred over a fraction of its area.

// One axis's cut: mask column (row) `at` stands for `cut` + 1 of them.
struct Cut {
  int at = 0, cut = 0;
};

// How far a blur of `sigma` spreads a pixel, with a pixel for the edge's anti-aliasing: the
// Gaussian's 3 sigma, or the three box passes' radii (each at most sigma + 1).
int blurReach(double sigma) { return int(std::ceil(3 * sigma)) + 5; }

// The widest gap along one axis between `busy` ranges (which it sorts), or none.
std::optional<std::pair<double, double>> widestGap(std::vector<std::pair<double, double>>& busy) {
  if (busy.size() < 2) return std::nullopt;
  std::sort(busy.begin(), busy.end());
  std::optional<std::pair<double, double>> best;
  double reached = busy.front().second;
  for (const auto& [lo, hi] : busy) {
    if (lo > reached && (!best || lo - reached > best->second - best->first)) best = std::pair(reached, lo);
    reached = std::max(reached, hi);
  }
  return best;
}

// The stretch where only lines parallel to x (for `horizontal`) cross a path: the gap between
// the x ranges of all its other segments (implicit closing lines included).
std::optional<std::pair<double, double>> straightStretch(const QPainterPath& path, bool horizontal) {
  std::vector<std::pair<double, double>> busy;
  auto along = [horizontal](QPointF p) { return horizontal ? p.x() : p.y(); };
  auto across = [horizontal](QPointF p) { return horizontal ? p.y() : p.x(); };
  auto segment = [&](std::initializer_list<QPointF> pts, bool line) {
    const QPointF a = *pts.begin(), b = *(pts.end() - 1);
    if (line && across(a) == across(b)) return;  // parallel to the axis: alike all along
    double lo = along(a), hi = lo;
    for (QPointF q : pts) lo = std::min(lo, along(q)), hi = std::max(hi, along(q));
    busy.emplace_back(lo, hi);
  };
  QPointF start, at;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        if (at != start) segment({at, start}, true);
        start = at = e;
        break;
      case QPainterPath::LineToElement:
        segment({at, e}, true);
        at = e;
        break;
      case QPainterPath::CurveToElement: {
        if (i + 2 >= path.elementCount()) return std::nullopt;
        const QPointF c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
        segment({at, e, c2, end}, false);
        at = end;
        i += 2;
        break;
      }
      case QPainterPath::CurveToDataElement: return std::nullopt;
    }
  }
  if (at != start) segment({at, start}, true);
  return widestGap(busy);
}

// The cut of a straight stretch [lo, hi] of mask pixels, keeping `reach` clear on both sides;
// none when too little would be cut to pay for the pieces.
Cut cutOf(std::optional<std::pair<double, double>> stretch, int reach) {
  if (!stretch) return {};
  const int at = int(std::ceil(stretch->first)) + reach;
  const int cut = int(std::floor(stretch->second)) - reach - at;
  return cut >= 16 ? Cut{at, cut} : Cut{};
}

double shiftedBy(double v, const Cut& c) { return v > c.at ? v - c.cut : v; }

// `shape` (in mask pixels) with both cuts taken out.
Shape cutShape(const Shape& shape, const Cut& x, const Cut& y) {
  Shape out = shape;
  if (shape.kind == Shape::Kind::path) {
    for (int i = 0; i < out.path.elementCount(); ++i) {
      const QPainterPath::Element e = out.path.elementAt(i);
      out.path.setElementPositionAt(i, shiftedBy(e.x, x), shiftedBy(e.y, y));
    }
  } else {
    out.rect = QRectF(QPointF(shape.rect.left(), shape.rect.top()),
                      QPointF(shiftedBy(shape.rect.right(), x), shiftedBy(shape.rect.bottom(), y)));
  }
  return out;
}

// Draws the cut mask `img` with its top left at device pixel `at`, its cut column and row
// stretched back over what was cut.
void drawCutMask(QPainter& p, QPoint at, const QImage& img, const Cut& x, const Cut& y) {
  struct Span {
    int from, length, to, toLength;
  };
  auto spans = [](int size, const Cut& c) {
    if (!c.cut) return std::vector<Span>{{0, size, 0, size}};
    return std::vector<Span>{{0, c.at, 0, c.at}, {c.at, 1, c.at, c.cut + 1}, {c.at + 1, size - c.at - 1, c.at + c.cut + 1, size - c.at - 1}};
  };
  const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // stretched pieces repeat their pixels
  for (const Span& row : spans(img.height(), y)) {
    for (const Span& col : spans(img.width(), x)) {
      if (row.length <= 0 || col.length <= 0) continue;
      const QRect from(col.from, row.from, col.length, row.length);
      if (col.length == col.toLength && row.length == row.toLength) {
        drawImageUnscaled(p, QPointF(at.x() + col.to, at.y() + row.to), img, from);
      } else if (col.length > 1 || row.length > 1 || qAlpha(img.pixel(col.from, row.from)) != 0) {
        p.drawImage(QRect(at.x() + col.to, at.y() + row.to, col.toLength, row.toLength), img, from);
      }
    }
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

// Lays the alpha mask `img` (a black shape's blur), cut short as `x` and `y` say, with its top
// left at device pixel `at` onto `surface` in source-over: each pixel black at the mask's alpha
// over what is there, rounded as the raster engine blends, and the cut column and row repeated
// over what was cut. The pixels of drawing its pieces through a painter without clip or
// opacity, in one pass on this thread with no stretched copies of them.
void blendCutAlphaMask(QImage& surface, QPoint at, const QImage& img, const Cut& x, const Cut& y) {
  const QRect target = QRect(at, QSize(img.width() + x.cut, img.height() + y.cut)).intersected(surface.rect());
  if (target.isEmpty()) return;
  thread_local std::vector<uchar> expanded;
  if (x.cut) expanded.resize(size_t(img.width() + x.cut));
  uchar* bits = surface.bits();
  const qsizetype stride = surface.bytesPerLine();
  const OpaqueBlend black(0xff000000);
  int madeRow = -1;  // the mask row `expanded` holds
  for (int dy = target.top(); dy <= target.bottom(); ++dy) {
    const int my = dy - at.y();
    const int sy = my <= y.at ? my : std::max(y.at, my - y.cut);
    const uchar* row = img.constScanLine(sy);
    if (x.cut) {
      if (sy != madeRow) {
        std::memcpy(expanded.data(), row, size_t(x.at));
        std::memset(expanded.data() + x.at, row[x.at], size_t(x.cut + 1));
        std::memcpy(expanded.data() + x.at + x.cut + 1, row + x.at + 1, size_t(img.width() - x.at - 1));
        madeRow = sy;
      }
      row = expanded.data();
    }
    black.run(reinterpret_cast<QRgb*>(bits + dy * stride) + target.left(), row + (target.left() - at.x()), target.width());
  }
}

// The image `p` paints on, when a mask can be blended straight into it: an ARGB32
// premultiplied image in device pixels with no clip, at full opacity, in source-over.
QImage* plainSurfaceOf(QPainter& p, QPainter::CompositionMode mode) {
  if (mode != QPainter::CompositionMode_SourceOver || p.opacity() < 1.0 || p.hasClipping()) return nullptr;
  QPaintDevice* device = p.device();
  if (!device || device->devType() != QInternal::Image || !p.deviceTransform().isIdentity()) return nullptr;
  auto* surface = static_cast<QImage*>(device);
  return surface->format() == QImage::Format_ARGB32_Premultiplied ? surface : nullptr;
}

}  // namespace

void drawBlurredShape(QPainter& p, const Shape& shape, const Paint& paint, const QTransform& t, const QRectF& local,
                      QPainter::CompositionMode mode, RawShapeFn raw) {
  const bool axisAligned = t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
  // toMask maps the shape's coordinates to mask pixels; maskToDevice places the mask.
  QTransform toMask, maskToDevice;
  QSize size;
  double sigma = 0;
  if (axisAligned) {
    const QRect area = t.mapRect(local).toAlignedRect();
    toMask = t * QTransform::fromTranslate(-area.left(), -area.top());
    maskToDevice = QTransform::fromTranslate(area.left(), area.top());
    size = area.size();
    sigma = paint.maskBlurSigma * deviceScale(t);
  } else {
    // Quarter steps of scale: a transform that changes every frame mostly keeps its mask.
    const double q = std::max(0.25, std::ceil(deviceScale(t) * 4.0) / 4.0);
    toMask = QTransform::fromTranslate(-local.left(), -local.top()) * QTransform::fromScale(q, q);
    maskToDevice = QTransform::fromScale(1.0 / q, 1.0 / q) * QTransform::fromTranslate(local.left(), local.top()) * t;
    size = QSize(int(std::ceil(local.width() * q)), int(std::ceil(local.height() * q)));
    sigma = paint.maskBlurSigma * q;
  }
  if (size.isEmpty()) return;

  // A large device-pixel mask of a shape with straight stretches is made cut short (see above).
  Cut cutX, cutY;
  Shape cutSource;
  const Shape* source = &shape;
  if (axisAligned && !paint.shader && paint.style == PaintingStyle::fill &&
      (shape.kind == Shape::Kind::path || shape.kind == Shape::Kind::rect || shape.kind == Shape::Kind::rrect)) {
    Shape inMask = shape;
    std::optional<std::pair<double, double>> alongX, alongY;
    if (shape.kind == Shape::Kind::path) {
      inMask.path = toMask.map(shape.path);
      alongX = straightStretch(inMask.path, true);
      alongY = straightStretch(inMask.path, false);
    } else {
      inMask.rect = toMask.mapRect(shape.rect);
      const double sx = toMask.m11(), sy = toMask.m22();
      BorderRadius& b = inMask.radii;
      for (Radius* r : {&b.topLeft, &b.topRight, &b.bottomLeft, &b.bottomRight}) *r = Radius{r->x * sx, r->y * sy};
      const QRectF& r = inMask.rect;
      const bool round = shape.kind == Shape::Kind::rrect;
      alongX = std::pair(r.left() + (round ? std::max(b.topLeft.x, b.bottomLeft.x) : 0),
                         r.right() - (round ? std::max(b.topRight.x, b.bottomRight.x) : 0));
      alongY = std::pair(r.top() + (round ? std::max(b.topLeft.y, b.topRight.y) : 0),
                         r.bottom() - (round ? std::max(b.bottomLeft.y, b.bottomRight.y) : 0));
    }
    const int reach = blurReach(sigma);
    cutX = cutOf(alongX, reach);
    cutY = cutOf(alongY, reach);
    if (cutX.cut || cutY.cut) {
      cutSource = cutShape(inMask, cutX, cutY);
      source = &cutSource;
      toMask = QTransform();
      size -= QSize(cutX.cut, cutY.cut);
    }
  }

  // A black shape's blurred pixels are black at every alpha, and an alpha-only image draws as
  // black at its alpha: its alpha alone is blurred and kept, the same pixels at a quarter of the
  // work and bytes. Only for masks laid on in device pixels: drawn through a rotation or
  // perspective, an alpha-only image is sampled by another path than a colour one.
  const bool alphaOnly = axisAligned && !paint.shader && (paint.color.rgba() & RGB_MASK) == 0;
  MaskCache& c = cache();
  auto make = [&] {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter ip(&img);
      ip.setRenderHint(QPainter::Antialiasing, true);
      ip.setRenderHint(QPainter::SmoothPixmapTransform, true);
      ip.setWorldTransform(toMask);
      Paint solid = paint;
      solid.maskBlurSigma = 0;
      raw(ip, *source, solid);
    }
    if (alphaOnly) img = img.convertToFormat(QImage::Format_Alpha8);
    gaussianBlur(img, sigma);
    ++c.stats.made;
    return img;
  };

  auto draw = [&](const QImage& img) {
    p.setCompositionMode(mode);
    if (axisAligned) {
      p.resetTransform();
      const QPoint at(int(maskToDevice.dx()), int(maskToDevice.dy()));
      if (QImage* surface = img.format() == QImage::Format_Alpha8 ? plainSurfaceOf(p, mode) : nullptr)
        blendCutAlphaMask(*surface, at, img, cutX, cutY);
      else if (cutX.cut || cutY.cut)
        drawCutMask(p, at, img, cutX, cutY);
      else
        drawImageUnscaled(p, QPointF(maskToDevice.dx(), maskToDevice.dy()), img);
    } else {
      p.setWorldTransform(maskToDevice);
      p.drawImage(QPointF(), img);
    }
  };

  const bool cacheable = !paint.shader && paint.style == PaintingStyle::fill && shape.kind != Shape::Kind::line;
  if (!cacheable) {
    draw(make());
    return;
  }
  MaskKey key{shape.kind, size.width(), size.height(), 0, 0, 0, 0, {}, sigma, paint.color.rgba(), paint.antiAlias, {}};
  if (shape.kind == Shape::Kind::path) {
    key.path = toMask.map(source->path);
  } else {
    const QRectF r = toMask.mapRect(source->rect);
    key.x = r.x(), key.y = r.y(), key.w = r.width(), key.h = r.height();
    if (shape.kind == Shape::Kind::rrect) {
      const double sx = toMask.m11(), sy = toMask.m22();
      const auto& b = source->radii;
      key.radii = {b.topLeft.x * sx,    b.topLeft.y * sy,    b.topRight.x * sx,    b.topRight.y * sy,
                   b.bottomLeft.x * sx, b.bottomLeft.y * sy, b.bottomRight.x * sx, b.bottomRight.y * sy};
    }
  }
  if (const QImage* hit = c.masks.object(key)) {
    ++c.stats.reused;
    draw(*hit);
    return;
  }
  auto* img = new QImage(make());
  draw(*img);
  const int cost = costOf(*img);
  if (cost > c.masks.maxCost()) {
    delete img;  // larger than the whole cache: used once
    return;
  }
  c.masks.insert(key, img, cost);
}

BlurredMaskStats blurredMaskStats() {
  MaskCache& c = cache();
  BlurredMaskStats s = c.stats;
  s.bytes = qint64(c.masks.totalCost()) << 10;
  return s;
}

void clearBlurredMasks() {
  MaskCache& c = cache();
  c.masks.clear();
  c.stats = {};
}

}  // namespace tk
