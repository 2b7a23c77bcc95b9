#include "toolkit/painting/fast_fills.h"

#include "toolkit/painting/blend_kernels.h"
#include "toolkit/painting/canvas_frame.h"
#include "toolkit/painting/coverage_mask.h"
#include "toolkit/painting/rect_ops.h"

#include <QCache>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tk {

namespace {

using rect_ops::mapRectOf;

// ---- rounded-rectangle coverage, kept across frames

// A rounded rectangle in device pixels, relative to the whole pixel its mask starts at.
struct CoverageKey {
  double fx, fy, w, h;
  std::array<double, 8> radii;
  bool operator==(const CoverageKey&) const = default;
};

// -0.0 and 0.0 hash apart, which costs at most a miss.
size_t qHash(const CoverageKey& k, size_t seed = 0) { return hashWords(k, seed); }
static_assert(sizeof(CoverageKey) == 12 * sizeof(double));

struct Coverage {
  QSize size;
  std::vector<uchar> alpha;  // row-major, one byte a pixel
  // Per row, the run [first, last) of fully covered pixels (empty when none), and the run of
  // pixels with any coverage, which holds it (the shape is convex).
  std::vector<std::pair<int, int>> solid;
  std::vector<std::pair<int, int>> inked;
  // Per row whose inked run holds at most two partly covered pixels at each end and four or
  // more pixels in all: the coverage of its first two and last two pixels (first pixel in
  // the low byte), blended as one group of four; the pixels between are fully covered.
  std::vector<std::optional<quint32>> ends;
  // Per row whose inked run holds at most four partly covered pixels at each end and eight or
  // more pixels in all: the groups of four pixels at its two ends, blended together where
  // AVX2 is present; the pixels between are fully covered.
  struct QuadEnds {
    int left, right;  // the groups' first pixels: the run's first and its last but three
    quint64 k8;       // their coverage, the left group's first pixel in the low byte
  };
  std::vector<std::optional<QuadEnds>> quadEnds;
};

QCache<CoverageKey, Coverage>& coverageCache() {
  thread_local QCache<CoverageKey, Coverage> cache(512);
  return cache;
}

// Where the rounded fills' masks are drawn, in opaque black over transparency, under no
// transform and anti-aliased. The raster engine rasterizes a path alike on any larger image, so
// a mask's pixels are the fill's own.
class CoverageScratch : public PainterScratch {
 public:
  // The painter over `size` pixels of transparency at the image's origin.
  QPainter& begin(QSize size) {
    if (_image.width() < size.width() || _image.height() < size.height()) {
      // Grown to hold this mask and the last ones, unless that would be far larger than a mask.
      QSize grown = size.expandedTo(_image.size()).expandedTo(QSize(64, 32));
      if (qint64(grown.width()) * grown.height() > 4 * kMaxCoveragePixels) grown = size;
      reopen(grown, endCoverageScratch).setRenderHint(QPainter::Antialiasing, true);
    }
    clearTopLeft(size);
    return *_painter;
  }

 private:
  static void endCoverageScratch();
};

CoverageScratch& coverageScratch() {
  thread_local CoverageScratch scratch;
  return scratch;
}

void CoverageScratch::endCoverageScratch() { coverageScratch().ended(); }

// Row `my` of an opaque colour's fill through `cov`, within its pixels [begin, end); `line` is
// the surface row at the mask's first column. Only the partly covered pixels at each end of a
// row are blended; the fully covered run between takes the colour itself, as the blend would
// give it.
[[gnu::always_inline]] inline void fillOpaqueRow(QRgb* line, const Coverage& cov, int my, int begin, int end,
                                                 const OpaqueBlend& blend, QRgb premul) {
  const uchar* a = cov.alpha.data() + size_t(my) * size_t(cov.size.width());
  const auto [inkFirst, inkLast] = cov.inked[size_t(my)];
  const auto [first, last] = cov.solid[size_t(my)];
#if defined(__SSE2__)
  if (const auto& k4 = cov.ends[size_t(my)]; k4 && begin <= inkFirst && inkLast <= end) {
    blend.ends(line + inkFirst, line + inkLast - 2, *k4);
    fillRun(line + inkFirst + 2, inkLast - inkFirst - 4, premul);
    return;
  }
#endif
  const int from = std::max(inkFirst, begin), to = std::min(inkLast, end);
  if (from >= to) return;
  const int solidBegin = std::clamp(first, from, to), solidEnd = std::clamp(last, solidBegin, to);
  if (solidBegin == solidEnd) {
    blend.run(line + from, a + from, to - from);
    return;
  }
  const int fillFrom = blend.edge(line, a, from, solidBegin, solidBegin, solidEnd, true);
  const int fillTo = blend.edge(line, a, solidEnd, to, solidBegin, solidEnd, false);
  if (fillFrom < fillTo) fillRun(line + fillFrom, fillTo - fillFrom, premul);
}

#if TK_BLEND_AVX2
// The rows [top, bottom) of an opaque fill (surface rows; the mask's origin at dx, dy), each
// row's two ends in one register where its ends allow.
[[gnu::target("avx2")]] void fillOpaqueRowsAvx2(uchar* bits, qsizetype stride, int dx, int dy, int top, int bottom, int begin,
                                                int end, const Coverage& cov, QRgb premul) {
  const OpaqueBlend8 blend8(premul);
  // The ends' coverage in 16-bit lanes, the colour's share of the blend and the destination's
  // weight, as twoQuads makes them; kept while rows repeat the coverage (a straight side).
  quint64 keptK8 = 0;
  __m256i klo = blend8.zero, khi = blend8.zero, colourLo = blend8.zero, colourHi = blend8.zero;
  __m256i weightLo = blend8.full, weightHi = blend8.full;
  // The last row's ends before and after the blend (`blended` whether they hold one under
  // keptK8): a row over the same pixels with the same coverage, as a straight side over a
  // plain background, takes the same pixels without the arithmetic.
  __m256i keptDst = blend8.zero, keptOut = blend8.zero;
  bool blended = false;
  // Taken once: the pixel stores below could alias the mask's vectors for all the compiler knows.
  const std::optional<Coverage::QuadEnds>* quadEnds = cov.quadEnds.data();
  for (int y = top; y < bottom; ++y) {
    const int my = y - dy;
    auto* line = reinterpret_cast<QRgb*>(bits + y * stride) + dx;
    if (const auto& e = quadEnds[my]; e && begin <= e->left && e->right + 4 <= end) {
      // twoQuads with the coverage's terms made once a run of equal rows; at coverage 0 and
      // 255 the blend gives the pixel and the colour themselves, as its shortcuts do.
      if (const quint64 k8 = e->k8) {
        if (k8 != keptK8) {
          const __m256i kv = _mm256_set1_epi64x(qint64(k8));
          klo = _mm256_shuffle_epi8(kv, blend8.lower), khi = _mm256_shuffle_epi8(kv, blend8.upper);
          colourLo = blend8.mul(blend8.c16, klo), colourHi = blend8.mul(blend8.c16, khi);
          weightLo = _mm256_sub_epi16(blend8.full, klo), weightHi = _mm256_sub_epi16(blend8.full, khi);
          keptK8 = k8;
          blended = false;
        }
        auto* pa = reinterpret_cast<__m128i*>(line + e->left);
        auto* pb = reinterpret_cast<__m128i*>(line + e->right);
        const __m256i d = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(pa)), _mm_loadu_si128(pb), 1);
        if (const __m256i changed = _mm256_xor_si256(d, keptDst); !blended || !_mm256_testz_si256(changed, changed)) {
          const __m256i lo = _mm256_add_epi16(colourLo, blend8.mul(_mm256_unpacklo_epi8(d, blend8.zero), weightLo));
          const __m256i hi = _mm256_add_epi16(colourHi, blend8.mul(_mm256_unpackhi_epi8(d, blend8.zero), weightHi));
          keptOut = _mm256_packus_epi16(lo, hi);
          keptDst = d;
          blended = true;
        }
        _mm_storeu_si128(pa, _mm256_castsi256_si128(keptOut));
        _mm_storeu_si128(pb, _mm256_extracti128_si256(keptOut, 1));
      }
      fillRunAvx2(line + e->left + 4, e->right - e->left - 4, blend8.solid, premul);
      continue;
    }
    // Made for the few rows that need it, so the common case keeps its terms in registers.
    fillOpaqueRow(line, cov, my, begin, end, OpaqueBlend(premul), premul);
  }
}
#endif

// ---- path coverage, kept across frames for paths drawn again at the same sub-pixel spot

// Whether two paths share their elements (one copy of the other, neither changed since): a
// path is implicitly shared, and a change to a shared path detaches it first, so a path held
// by a key keeps its elements while the key lives. A path is its shared data's address alone.
static_assert(sizeof(QPainterPath) == sizeof(void*));
bool sharesElements(const QPainterPath& a, const QPainterPath& b) {
  void *da, *db;
  std::memcpy(&da, &a, sizeof da);
  std::memcpy(&db, &b, sizeof db);
  return da == db && da;
}

// A path filled or stroked under one axis-aligned scale, at one spot within the whole pixel its
// mask starts at. The raster engine turns device coordinates into 1/64 px before it rasterizes,
// so moved by whole device pixels the path covers the same pixels alike (to the bit, save for a
// coordinate within a rounding step of 10^-12 px of that grid); a solid source-over drawing
// blended through the coverage kept for the key gives the engine's own pixels.
struct PathCoverageKey {
  QPainterPath path;  // empty for an oval
  QRectF oval;        // the oval's rectangle, in the shape's own coordinates
  size_t hash = 0;  // of the path's elements and fill rule
  double sx = 1, sy = 1, fx = 0, fy = 0;  // the scale, and the translation less the mask's origin
  bool stroke = false;
  double width = 0;
  int cap = 0, join = 0;
  // The mask's, in device pixels: one offset within a pixel can still round to boxes a pixel
  // apart elsewhere on the surface (the mapped edges are floating point).
  QSize size;
  bool operator==(const PathCoverageKey& o) const {
    if (hash != o.hash || sx != o.sx || sy != o.sy || fx != o.fx || fy != o.fy || stroke != o.stroke || width != o.width ||
        cap != o.cap || join != o.join || oval != o.oval || size != o.size)
      return false;
    if (sharesElements(path, o.path)) return true;
    if (path.elementCount() != o.path.elementCount() || path.fillRule() != o.path.fillRule()) return false;
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element a = path.elementAt(i), b = o.path.elementAt(i);
      if (a.type != b.type || a.x != b.x || a.y != b.y) return false;
    }
    return true;
  }
};

// Over the raw words of the fields (-0.0 and 0.0 hash apart, which costs at most a miss).
size_t qHash(const PathCoverageKey& k, size_t seed = 0) {
  struct Words {
    quint64 hash;
    double sx, sy, fx, fy, width, ox, oy, ow, oh;
    quint64 flags, size;
  } w{k.hash, k.sx, k.sy, k.fx, k.fy, k.width, k.oval.x(), k.oval.y(), k.oval.width(), k.oval.height(),
      quint64(k.stroke) | quint64(quint32(k.cap)) << 8 | quint64(quint32(k.join)) << 32,
      quint64(quint32(k.size.width())) | quint64(quint32(k.size.height())) << 32};
  static_assert(sizeof(Words) == 12 * sizeof(quint64));
  return hashWords(w, seed);
}

// Of the element count, the fill rule and about 17 elements spread over the path (the first
// and last among them): looked up for every path drawn, so it stays short for long paths;
// paths that differ elsewhere only share a bucket.
size_t hashOfPath(const QPainterPath& path) {
  const int n = path.elementCount();
  quint64 h = 0x9e3779b97f4a7c15ull ^ quint64(path.fillRule()) ^ quint64(n) << 8;
  auto mix = [&h](quint64 w) {
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  };
  const int step = std::max(1, (n - 1) / 16);
  auto element = [&](int i) {
    const QPainterPath::Element e = path.elementAt(i);
    quint64 x, y;
    std::memcpy(&x, &e.x, sizeof x);
    std::memcpy(&y, &e.y, sizeof y);
    mix(x ^ quint64(e.type) << 62);
    mix(y);
  };
  for (int i = 0; i < n; i += step) element(i);
  if (n > 1 && (n - 1) % step) element(n - 1);
  return size_t(h);
}

// The hashes of the paths drawn lately, by their shared data: a path redrawn unchanged (a still
// picture played back under a moving one) is hashed once. Each slot holds its path, so the
// address names the same elements while it is there.
struct PathHashSlot {
  QPainterPath path;
  size_t hash = 0;
};
std::array<PathHashSlot, 512>& pathHashSlots() {
  thread_local std::array<PathHashSlot, 512> slots;
  return slots;
}

size_t keptHashOfPath(const QPainterPath& path) {
  void* d;
  std::memcpy(&d, &path, sizeof d);
  if (!d) return hashOfPath(path);
  PathHashSlot& slot = pathHashSlots()[(quintptr(d) >> 4) % 512];
  if (sharesElements(slot.path, path)) return slot.hash;
  slot = {path, hashOfPath(path)};
  return slot.hash;
}

struct PathCoverage {
  bool built = false;  // seen once so far: drawn directly (a path drawn once is not worth a mask)
  QSize size;
  std::vector<uchar> alpha;
  std::vector<std::pair<int, int>> inked;  // per row, the run [first, last) holding any coverage
};

// Masks up to this size; the cache holds this many bytes of them and their paths.
constexpr qint64 kMaxPathCoveragePixels = 256 * 256;
constexpr qsizetype kPathCoverageBytes = 8 << 20;

QCache<PathCoverageKey, PathCoverage>& pathCoverageCache() {
  thread_local QCache<PathCoverageKey, PathCoverage> cache(kPathCoverageBytes);
  return cache;
}

// ---- large opaque gradient fills (window backgrounds), kept across frames

// A gradient rectangle drawn onto a surface of one size under one transform. Its pixels are
// rendered once under the very same transform into an image laid over the surface from its
// origin, so they are the pixels the raster engine gives when it fills the surface directly;
// as every colour is opaque, a source-over fill replaces what lies beneath, and a copy of
// the rows gives the same frame.
struct GradientFill {
  QBrush brush;
  QRectF rect;
  QTransform transform;
  QSize surface;
  bool built = false;  // seen once so far: drawn directly, pixels not kept yet
  QImage pixels;
};

// Fills smaller than this go to the raster engine each time.
constexpr qint64 kMinCachedGradientPixels = 64 * 1024;
constexpr size_t kGradientFills = 4;

std::vector<GradientFill>& gradientFills() {
  thread_local std::vector<GradientFill> fills;
  return fills;
}

bool opaqueGradient(const QBrush& brush) {
  const QGradient* g = brush.gradient();
  if (!g || g->coordinateMode() != QGradient::LogicalMode) return false;
  for (const auto& stop : g->stops())
    if (stop.second.alpha() != 255) return false;
  return !g->stops().isEmpty();
}

}  // namespace

bool fillRoundedRectCached(QPainter& p, const RRect& device, QColor color, QImage* surface, const QRect* clip) {
  const QRectF& r = device.rect;
  const double ox = std::floor(r.left()), oy = std::floor(r.top());
  const QSize size(int(std::ceil(r.right()) - ox), int(std::ceil(r.bottom()) - oy));
  if (size.isEmpty() || qint64(size.width()) * size.height() > kMaxCoveragePixels) return false;
  const BorderRadius& b = device.radii;
  const CoverageKey key{r.left() - ox, r.top() - oy, r.width(), r.height(),
                        {b.topLeft.x, b.topLeft.y, b.topRight.x, b.topRight.y, b.bottomLeft.x, b.bottomLeft.y,
                         b.bottomRight.x, b.bottomRight.y}};
  auto& cache = coverageCache();
  const Coverage* cov = cache.object(key);
  if (!cov) {
    QPainter& mp = coverageScratch().begin(size);
    mp.fillPath(device.shifted(QPointF(-ox, -oy)).toPath(), Qt::black);
    const QImage& mask = coverageScratch().image();
    auto* c = new Coverage{size, std::vector<uchar>(size_t(size.width()) * size_t(size.height())), {}, {}, {}, {}};
    c->ends.resize(size_t(size.height()));
    c->quadEnds.resize(size_t(size.height()));
    c->solid.resize(size_t(size.height()), {0, 0});
    c->inked.resize(size_t(size.height()), {0, 0});
    for (int y = 0; y < size.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
      uchar* out = c->alpha.data() + size_t(y) * size_t(size.width());
      int x = 0;
#if defined(__SSE2__)
      for (; x + 4 <= size.width(); x += 4) {
        // The alpha bytes of four pixels, the first pixel's lowest.
        const __m128i a = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), 24);
        const __m128i a16 = _mm_packs_epi32(a, a);
        const quint32 k4 = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(a16, a16)));
        std::memcpy(out + x, &k4, 4);
      }
#endif
      for (; x < size.width(); ++x) out[x] = uchar(qAlpha(row[x]));
      // The shape is convex, so its fully covered pixels of a row are one run.
      const uchar* first = std::find(out, out + size.width(), uchar(255));
      const uchar* last = first;
      while (last != out + size.width() && *last == 255) ++last;
      c->solid[size_t(y)] = {int(first - out), int(last - out)};
      int inkFirst = 0, inkLast = size.width();
      while (inkFirst < inkLast && !out[inkFirst]) ++inkFirst;
      while (inkLast > inkFirst && !out[inkLast - 1]) --inkLast;
      if (first == last) c->solid[size_t(y)] = {inkFirst, inkFirst};
      c->inked[size_t(y)] = {inkFirst, inkLast};
      const auto [solidFirst, solidLast] = c->solid[size_t(y)];
      if (solidFirst < solidLast && solidFirst - inkFirst <= 2 && inkLast - solidLast <= 2 && inkFirst + 4 <= inkLast)
        c->ends[size_t(y)] = quint32(out[inkFirst]) | quint32(out[inkFirst + 1]) << 8 |
                             quint32(out[inkLast - 2]) << 16 | quint32(out[inkLast - 1]) << 24;
      if (solidFirst < solidLast && solidFirst - inkFirst <= 4 && inkLast - solidLast <= 4 && inkFirst + 8 <= inkLast) {
        quint32 l, r;
        std::memcpy(&l, out + inkFirst, 4);
        std::memcpy(&r, out + inkLast - 4, 4);
        c->quadEnds[size_t(y)] = Coverage::QuadEnds{inkFirst, inkLast - 4, l | quint64(r) << 32};
      }
    }
    cov = c;
    cache.insert(key, c);
  }
  const QRgb premul = qPremultiply(color.rgba());
  if (surface && clip) {
    // Source-over of premul scaled by coverage, the same arithmetic as the raster engine's.
    // The mask's pixels within the clip and the surface, [left, right) x [top, bottom).
    const int dx = int(ox), dy = int(oy);  // mask x + dx = surface x
    const int left = std::max(dx, std::max(clip->left(), 0));
    const int right = std::min(dx + size.width(), std::min(clip->left() + clip->width(), surface->width()));
    const int top = std::max(dy, std::max(clip->top(), 0));
    const int bottom = std::min(dy + size.height(), std::min(clip->top() + clip->height(), surface->height()));
    if (left >= right || top >= bottom) return true;
    uchar* bits = surface->bits();
    const qsizetype stride = surface->bytesPerLine();
    const uint inverse = 255 - qAlpha(premul);
    const OpaqueBlend blend(premul);
    const int begin = left - dx, end = right - dx;
    const int w = size.width();
    if (inverse == 0) {
      // Only the partly covered pixels at each end of a row are blended; the fully covered
      // run between takes the colour itself, as the blend would give it.
#if TK_BLEND_AVX2
      if (useAvx2()) {
        fillOpaqueRowsAvx2(bits, stride, dx, dy, top, bottom, begin, end, *cov, premul);
        return true;
      }
#endif
      for (int y = top; y < bottom; ++y)
        fillOpaqueRow(reinterpret_cast<QRgb*>(bits + y * stride) + dx, *cov, y - dy, begin, end, blend, premul);
      return true;
    }
    for (int y = top; y < bottom; ++y) {
      const int my = y - dy;
      const uchar* a = cov->alpha.data() + size_t(my) * size_t(w);
      const auto [first, last] = cov->solid[size_t(my)];
      // Row pixels in mask coordinates, split at the fully covered run.
      auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
      const int solidBegin = std::clamp(first, begin, end), solidEnd = std::clamp(last, solidBegin, end);
      auto edge = [&](int from, int to) {
        if (from < to) blendColorThroughCoverage(line + from + dx, a + from, to - from, premul);
      };
      edge(begin, solidBegin);
      for (int x = solidBegin; x < solidEnd; ++x) line[x + dx] = premul + scaleBy(line[x + dx], inverse);
      edge(solidEnd, end);
    }
    return true;
  }
  thread_local QImage scratch;
  if (scratch.width() < size.width() || scratch.height() < size.height())
    scratch = QImage(std::max(size.width(), scratch.width()), std::max(size.height(), scratch.height()),
                     QImage::Format_ARGB32_Premultiplied);
  const uchar* a = cov->alpha.data();
  uchar* bits = scratch.bits();
  const qsizetype stride = scratch.bytesPerLine();
  for (int y = 0; y < size.height(); ++y, a += size.width()) {
    auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
    const auto [first, last] = cov->solid[size_t(y)];
    for (int x = 0; x < first; ++x) row[x] = scaleBy(premul, a[x]);
    std::fill(row + first, row + last, premul);
    for (int x = std::max(first, last); x < size.width(); ++x) row[x] = scaleBy(premul, a[x]);
  }
  // The mask is in device pixels.
  const QTransform t = p.worldTransform();
  p.resetTransform();
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  drawImageUnscaled(p, QPointF(ox, oy), scratch, QRectF(0, 0, size.width(), size.height()));
  p.setWorldTransform(t);
  return true;
}

bool drawPathFromCoverage(QPainter& p, const QRect& clip, const Shape& shape, const Paint& paint) {
  const bool stroke = paint.style == PaintingStyle::stroke;
  const bool oval = shape.kind == Shape::Kind::oval;
  if (paint.shader || paint.maskBlurSigma > 0 || paint.blendMode != BlendMode::srcOver || !paint.antiAlias ||
      (stroke && paint.strokeWidth <= 0) || p.opacity() < 1.0 || (!oval && shape.kind != Shape::Kind::path))
    return false;
  const QTransform& T = p.worldTransform();
  if (!axisAligned(T) || T.m11() <= 0 || T.m22() <= 0 || p.viewTransformEnabled()) return false;
  if (paint.color.alpha() < 255 && stroke && paint.strokeWidth * std::min(T.m11(), T.m22()) <= 1.0) return false;
  QImage* surface = p.device() && p.device()->devType() == QInternal::Image ? static_cast<QImage*>(p.device()) : nullptr;
  if (!surface || surface->format() != QImage::Format_ARGB32_Premultiplied || surface->devicePixelRatio() != 1)
    return false;
  // Every pixel the drawing can touch: the control points hold the curves, no cap or round or
  // bevel join reaches past the stroke's width, and a miter at most twice that (the pen's
  // limit); one pixel more for the anti-aliased edge.
  const double o = stroke ? paint.strokeWidth * (paint.strokeJoin == Qt::MiterJoin ? 2 : 1) : 0;
  const QRectF outline = oval ? shape.rect : shape.path.controlPointRect();
  const QRect area = mapRectOf(T, outline.adjusted(-o, -o, o, o)).toAlignedRect().adjusted(-1, -1, 1, 1);
  if (area.isEmpty() || qint64(area.width()) * area.height() > kMaxPathCoveragePixels) return false;
  const QRect target = area.intersected(clip).intersected(surface->rect());
  if (target.isEmpty()) return true;
  PathCoverageKey key{oval ? QPainterPath() : shape.path,
                      oval ? shape.rect : QRectF(),
                      oval ? 0 : keptHashOfPath(shape.path),
                      T.m11(),
                      T.m22(),
                      T.dx() - area.left(),
                      T.dy() - area.top(),
                      stroke,
                      stroke ? paint.strokeWidth : 0,
                      stroke ? int(paint.strokeCap) : 0,
                      stroke ? int(paint.strokeJoin) : 0,
                      area.size()};
  auto& cache = pathCoverageCache();
  PathCoverage* cov = cache.object(key);
  // Every entry holds its path: it counts with the mask's bytes.
  const qsizetype pathBytes = qsizetype(sizeof(PathCoverage) + sizeof(PathCoverageKey)) +
                              qsizetype(key.path.elementCount()) * qsizetype(sizeof(QPainterPath::Element));
  if (!cov) {
    cache.insert(key, new PathCoverage, pathBytes);
    return false;
  }
  if (!cov->built) {
    // Drawn alone by the raster engine at the same spot within its pixel, in one opaque colour.
    thread_local QImage scratch;
    if (scratch.width() < area.width() || scratch.height() < area.height())
      scratch = QImage(std::max(area.width(), scratch.width()), std::max(area.height(), scratch.height()),
                       QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    {
      QPainter sp(&scratch);
      setupPainter(sp);
      sp.setWorldTransform(QTransform(T.m11(), 0, 0, T.m22(), key.fx, key.fy));
      Paint solid = paint;
      solid.color = QColor(0, 0, 0);
      rawShape(sp, shape, solid, true);
    }
    auto* built = new PathCoverage{true, area.size(), {}, {}};
    readCoverage(scratch, QRect(QPoint(), area.size()), built->alpha, built->inked);
    cache.insert(key, built, pathBytes + qsizetype(built->alpha.size() + built->inked.size() * sizeof(built->inked[0])));
    cov = cache.object(key);
    if (!cov) return false;  // larger than the whole cache
  }
  // The colour premultiplied as the raster engine does it (at 16 bits a channel, then rounded).
  const QRgb premul = qPremultiply(paint.color.rgba64()).toArgb32();
  const bool opaque = qAlpha(premul) == 255;
  uchar* bits = surface->bits();
  const qsizetype stride = surface->bytesPerLine();
  for (int y = target.top(); y <= target.bottom(); ++y) {
    const int my = y - area.top();
    const auto [first, last] = cov->inked[size_t(my)];
    const int from = std::max(target.left(), area.left() + first), to = std::min(target.right() + 1, area.left() + last);
    if (from >= to) continue;
    auto* row = reinterpret_cast<QRgb*>(bits + y * stride) + from;
    const uchar* a = cov->alpha.data() + size_t(my) * size_t(area.width()) + (from - area.left());
    if (opaque) blendOpaqueRun(row, a, to - from, premul);
    else blendColorThroughCoverage(row, a, to - from, premul);
  }
  return true;
}

bool solidRectFill(const Shape& shape, const Paint& paint) {
  return shape.kind == Shape::Kind::rect && !paint.shader && paint.style == PaintingStyle::fill &&
         paint.maskBlurSigma <= 0 && paint.blendMode == BlendMode::srcOver && paint.color.spec() != QColor::ExtendedRgb;
}

std::optional<WholePixelFill> wholePixelFill(QPainter& p, const QTransform& T, const QRect& clip, const Paint& paint,
                                             const QRect& whole) {
  if (!axisAligned(T) || p.opacity() < 1.0) return std::nullopt;
  QImage* surface = p.device() && p.device()->devType() == QInternal::Image ? static_cast<QImage*>(p.device()) : nullptr;
  if (!surface || surface->format() != QImage::Format_ARGB32_Premultiplied) return std::nullopt;
  // The raster engine premultiplies the brush colour in 16 bits a channel, then rounds to 8.
  return WholePixelFill{surface, whole.intersected(clip).intersected(surface->rect()), qPremultiply(paint.color.rgba64()).toArgb32()};
}

void fillWholePixels(const WholePixelFill& fill) {
  const QRect& r = fill.rect;
  if (r.isEmpty() || fill.color == 0) return;
  uchar* bits = fill.surface->bits();
  const qsizetype stride = fill.surface->bytesPerLine();
  if (qAlpha(fill.color) == 255) fillArea(bits, stride, r, fill.color);
  else blendColorArea(bits, stride, r, fill.color);
}

bool PainterCanvas::drawGradientFromCache(const Shape& shape, const Paint& paint, const QRectF& dev) {
  if (shape.kind != Shape::Kind::rect || !paint.shader || paint.style != PaintingStyle::fill || paint.maskBlurSigma > 0 ||
      paint.blendMode != BlendMode::srcOver || paint.color.alpha() != 255)
    return false;
  QPainter* p = painter();
  const Frame& top = _frames.back();
  const QTransform& T = top.transform;
  if (!top.exactClip || !axisAligned(T) || p->opacity() < 1.0) return false;
  // Whole pixels only: every pixel of the rectangle is fully covered, so none blends.
  const QRect whole = dev.toRect();
  if (QRectF(whole) != dev) return false;
  QImage* surface = p->device() && p->device()->devType() == QInternal::Image ? static_cast<QImage*>(p->device()) : nullptr;
  if (!surface || surface->format() != QImage::Format_ARGB32_Premultiplied) return false;
  const QRect visible = whole.intersected(*top.exactClip).intersected(surface->rect());
  if (visible.isEmpty()) return true;
  // The kept image spans the surface from its origin to the rectangle's far corner; worth it
  // only for a large fill that covers most of that.
  const QRect kept = whole.intersected(surface->rect());
  const QSize extent(kept.right() + 1, kept.bottom() + 1);
  if (qint64(kept.width()) * kept.height() < kMinCachedGradientPixels ||
      qint64(kept.width()) * kept.height() * 2 < qint64(extent.width()) * extent.height())
    return false;
  const QBrush brush = paint.shader->brush();
  if (!opaqueGradient(brush) || !noSoftClipTouches(QRectF(visible))) return false;
  auto& fills = gradientFills();
  auto it = std::find_if(fills.begin(), fills.end(), [&](const GradientFill& f) {
    return f.surface == surface->size() && f.transform == T && f.rect == shape.rect && f.brush == brush;
  });
  if (it == fills.end()) {
    // A fill seen once is not worth keeping; one drawn again usually is drawn every frame.
    if (fills.size() >= kGradientFills) fills.erase(fills.begin());
    fills.push_back({brush, shape.rect, T, surface->size(), false, {}});
    return false;
  }
  std::rotate(it, it + 1, fills.end());  // most recently used last
  GradientFill& f = fills.back();
  if (!f.built) {
    f.pixels = QImage(extent, QImage::Format_ARGB32_Premultiplied);
    f.pixels.fill(Qt::transparent);
    QPainter fp(&f.pixels);
    setupPainter(fp);
    fp.setWorldTransform(T);
    rawShape(fp, shape, paint, true);
    fp.end();
    f.built = true;
  }
  uchar* bits = surface->bits();
  const qsizetype stride = surface->bytesPerLine();
  const size_t rowBytes = size_t(visible.width()) * sizeof(QRgb);
  for (int y = visible.top(); y <= visible.bottom(); ++y)
    std::memcpy(bits + y * stride + qsizetype(visible.left()) * 4, f.pixels.constScanLine(y) + qsizetype(visible.left()) * 4, rowBytes);
  return true;
}

void clearFillCaches() {
  coverageCache().clear();
  coverageScratch().clear();
  pathCoverageCache().clear();
  pathHashSlots() = {};
  gradientFills().clear();
}

}  // namespace tk
