#include "toolkit/painting/blurred_mask.h"

#include "toolkit/painting/color_matrix.h"

#include <QCache>
#include <array>
#include <cmath>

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
      raw(ip, shape, solid);
    }
    gaussianBlur(img, sigma);
    ++c.stats.made;
    return img;
  };

  auto draw = [&](const QImage& img) {
    p.setCompositionMode(mode);
    if (axisAligned) {
      p.resetTransform();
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
    key.path = toMask.map(shape.path);
  } else {
    const QRectF r = toMask.mapRect(shape.rect);
    key.x = r.x(), key.y = r.y(), key.w = r.width(), key.h = r.height();
    if (shape.kind == Shape::Kind::rrect) {
      const double sx = toMask.m11(), sy = toMask.m22();
      const auto& b = shape.radii;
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
