#include "toolkit/painting/canvas.h"

#include "toolkit/painting/blend_kernels.h"
#include "toolkit/painting/blurred_mask.h"
#include "toolkit/painting/glyph_coverage.h"
#include "toolkit/painting/masked_fill.h"
#include "toolkit/painting/picture.h"
#include "toolkit/painting/rect_ops.h"
#include "toolkit/painting/text_painter.h"

#include <QCache>
#include <QCoreApplication>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 versions of the blending kernels, chosen at run time: the build targets baseline x86-64.
#if defined(__x86_64__) && defined(__GNUC__)
#define TK_BLEND_AVX2 1
#include <immintrin.h>
#endif

namespace tk {

QRectF Shape::bounds() const {
  switch (kind) {
    case Kind::rect:
    case Kind::rrect:
    case Kind::oval: return rect;
    case Kind::path: return path.boundingRect();
    case Kind::line: return QRectF(p1, p2).normalized();
  }
  return {};
}

QPainterPath Shape::toPath() const {
  QPainterPath p;
  switch (kind) {
    case Kind::rect: p.addRect(rect); break;
    case Kind::rrect: return RRect(rect, radii).toPath();
    case Kind::oval: p.addEllipse(rect); break;
    case Kind::path: return path;
    case Kind::line:
      p.moveTo(p1);
      p.lineTo(p2);
      break;
  }
  return p;
}

void Canvas::rotate(double radians) {
  QTransform t;
  t.rotateRadians(radians);
  concat(t);
}

void Canvas::drawImage(const QImage& image, QPointF offset, const Paint& paint) {
  drawImageRect(image, QRectF(QPointF(), image.size()), QRectF(offset, image.size()), paint);
}

void Canvas::drawPicture(const PictureRef& picture) {
  if (picture) picture->playback(*this);
}

struct PainterCanvas::SoftClip {
  Shape shape;
  QTransform transform;  // to surface coordinates
  // The outline in surface coordinates; built on first use, as most drawings never need it.
  const QPainterPath& path() const {
    if (!devicePath) devicePath = transform.map(shape.toPath());
    return *devicePath;
  }
  mutable std::optional<QPainterPath> devicePath;
  QRectF bounds;
  QRectF inner;       // drawings inside this need no mask
  // For an axis-aligned rounded rectangle: its corner squares. A drawing that touches none
  // needs at most a rectangular clip to the bounds.
  std::array<QRectF, 4> corners;
  bool hasCorners = false;
  RRect deviceRRect;  // with corners: the shape in surface coordinates, radii fitted

  SoftClip() = default;
  SoftClip(const Shape& shape, const QTransform& transform, const QRectF& bounds)
      : shape(shape), transform(transform), bounds(bounds) {}
};

struct PainterCanvas::Layer {
  QImage image;
  std::unique_ptr<QPainter> painter;
  QRectF deviceRect;  // in the parent surface
  Paint paint;
};

struct PainterCanvas::Frame {
  std::unique_ptr<Layer> layer;
  // The canvas's transform on this frame, to the surface's pixels. The painter is given it only
  // when it draws itself (most drawings blend into the surface from the device geometry).
  QTransform transform;
  bool moved = false;  // this frame changed the transform
  // On the top frame: whether the painter's own transform is `transform`.
  bool painterMatches = true;
  size_t softCount = 0;  // soft clips alive when this frame was pushed
  size_t softBase = 0;   // first soft clip that applies on this frame's surface
  QRectF deviceClip;
  // The painter is saved only once this frame changes more than its transform (a hard clip).
  bool painterSaved = false;
  // The painter's clip on this frame's surface when it is exactly this whole-pixel rectangle
  // (nothing else clips); unknown otherwise.
  std::optional<QRect> exactClip;
  // Rectangle clips of this frame (each under its transform) that the painter gets only when
  // it draws; whether the painter holds every such clip of this frame and those beneath it
  // that draw on the same surface.
  struct PendingClip {
    QRectF rect;
    QTransform transform;
  };
  QVarLengthArray<PendingClip, 1> pendingClips;
  bool painterHasClips = true;

  Frame() = default;
  // Saved over `below`: its transform, clips and surface, no pending clip of its own, and the
  // soft clips alive now (`softCount`) put back when it goes.
  Frame(const Frame& below, size_t softCount)
      : transform(below.transform),
        painterMatches(below.painterMatches),
        softCount(softCount),
        softBase(below.softBase),
        deviceClip(below.deviceClip),
        exactClip(below.exactClip),
        painterHasClips(below.painterHasClips) {}
};

namespace {

bool axisAligned(const QTransform& t) { return t.type() <= QTransform::TxScale; }

using rect_ops::mapRectAs;
using rect_ops::mapRectOf;

double deviceScale(const QTransform& t) { return std::sqrt(std::abs(t.determinant())); }

using rect_ops::holds;
using rect_ops::overlaps;

void setupPainter(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
}

}  // namespace

void drawImageUnscaled(QPainter& p, QPointF at, const QImage& image, const QRectF& source) {
  const QTransform& t = p.worldTransform();
  const double x = at.x() + t.dx(), y = at.y() + t.dy();
  const bool whole = t.type() <= QTransform::TxTranslate && x == std::floor(x) && y == std::floor(y) &&
                     (source.isEmpty() || (source.x() == std::floor(source.x()) && source.y() == std::floor(source.y())));
  const bool smooth = whole && p.testRenderHint(QPainter::SmoothPixmapTransform);
  if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (source.isEmpty()) p.drawImage(at, image);
  else p.drawImage(at, image, source);
  if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

namespace {

QBrush brushOf(const Paint& paint) {
  if (paint.shader) {
    QBrush b = paint.shader->brush();
    return b;
  }
  return QBrush(paint.color);
}

void rawShape(QPainter& p, const Shape& s, const Paint& paint, bool srcOverOnly) {
  p.setRenderHint(QPainter::Antialiasing, paint.antiAlias);
  p.setCompositionMode(srcOverOnly ? QPainter::CompositionMode_SourceOver : toCompositionMode(paint.blendMode));
  if (paint.shader && paint.color.alpha() < 255) p.setOpacity(p.opacity() * paint.color.alphaF());
  if (paint.style == PaintingStyle::fill && s.kind != Shape::Kind::line) {
    p.setPen(Qt::NoPen);
    p.setBrush(brushOf(paint));
  } else {
    QPen pen(brushOf(paint), paint.strokeWidth, Qt::SolidLine, paint.strokeCap, paint.strokeJoin);
    if (paint.strokeWidth <= 0) pen.setCosmetic(true), pen.setWidthF(1.0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
  }
  switch (s.kind) {
    case Shape::Kind::rect: p.drawRect(s.rect); break;
    case Shape::Kind::rrect: {
      const auto& r = s.radii;
      if (r.topLeft == r.topRight && r.topLeft == r.bottomLeft && r.topLeft == r.bottomRight) {
        const RRect rr = RRect(s.rect, r).scaledRadii();
        p.drawRoundedRect(s.rect, rr.radii.topLeft.x, rr.radii.topLeft.y);
      } else {
        p.drawPath(RRect(s.rect, r).toPath());
      }
      break;
    }
    case Shape::Kind::oval: p.drawEllipse(s.rect); break;
    case Shape::Kind::path: p.drawPath(s.path); break;
    case Shape::Kind::line: p.drawLine(s.p1, s.p2); break;
  }
}

// Whether `dev` stays inside the rounded shape within each corner square: the point of `dev`
// nearest the square's outer vertex lies inside the corner's ellipse (the shape is convex
// there, so every other point of `dev` in the square does too).
bool missesCorners(const std::array<QRectF, 4>& corners, const QRectF& dev) {
  // The tests of QRectF::isEmpty and overlaps() with the drawing's spans taken once.
  const rect_ops::Span dx = rect_ops::spanOf(dev.x(), dev.width()), dy = rect_ops::spanOf(dev.y(), dev.height());
  if (dx.from == dx.to || dy.from == dy.to) return true;  // it overlaps no square
  for (int i = 0; i < 4; ++i) {
    const QRectF& k = corners[size_t(i)];
    const double kw = k.width(), kh = k.height();
    if (kw <= 0 || kh <= 0) continue;
    // Not negative: the square spans from its left (top) edge to its right (bottom) one.
    const double kl = k.x(), kr = kl + kw, kt = k.y(), kb = kt + kh;
    if (kl == kr || kl >= dx.to || dx.from >= kr || kt == kb || kt >= dy.to || dy.from >= kb) continue;
    const bool left = i == 0 || i == 2, top = i == 0 || i == 1;
    const double cx = left ? kr : kl, cy = top ? kb : kt;
    const double px = left ? std::max(dev.left(), kl) : std::min(dev.right(), kr);
    const double py = top ? std::max(dev.top(), kt) : std::min(dev.bottom(), kb);
    const double nx = (px - cx) / kw, ny = (py - cy) / kh;
    if (nx * nx + ny * ny > 1.0) return false;
  }
  return true;
}

// ---- rounded-rectangle coverage, kept across frames

// A rounded rectangle in device pixels, relative to the whole pixel its mask starts at.
struct CoverageKey {
  double fx, fy, w, h;
  std::array<double, 8> radii;
  bool operator==(const CoverageKey&) const = default;
};

// Over the raw words of a key without padding, one multiply a word: these keys are looked up
// for every shape drawn, and a general byte hash costs more than the rest of the lookup.
template <class Key>
size_t hashWords(const Key& k, size_t seed) {
  static_assert(sizeof(Key) % sizeof(quint64) == 0);
  std::array<quint64, sizeof(Key) / sizeof(quint64)> words;
  std::memcpy(words.data(), &k, sizeof k);
  quint64 h = quint64(seed) ^ 0x9e3779b97f4a7c15ull;
  for (quint64 w : words) {
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  return size_t(h);
}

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

// Masks of small shapes only: past this the rasterizer's fixed cost no longer dominates.
constexpr int kMaxCoveragePixels = 128 * 128;

QCache<CoverageKey, Coverage>& coverageCache() {
  thread_local QCache<CoverageKey, Coverage> cache(512);
  return cache;
}

// An image drawn into by a painter left open between uses: beginning a painter on a new image
// costs more than a small drawing. Both are dropped with the application, not at the exit of
// the thread after it (the painter's state holds fonts of the application's font cache).
class PainterScratch {
 public:
  const QImage& image() const { return _image; }
  void clear() {
    _painter.reset();
    _image = QImage();
  }

 protected:
  // A new image of `size` and its painter; `end` clears the thread's scratch when the
  // application ends.
  QPainter& reopen(QSize size, void (*end)()) {
    _painter.reset();
    _image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    _painter = std::make_unique<QPainter>(&_image);
    if (!_endsWithApplication && QCoreApplication::instance()) {
      qAddPostRoutine(end);
      _endsWithApplication = true;
    }
    return *_painter;
  }
  // `size` pixels of transparency at the image's origin, cleared in place: the raster engine
  // draws straight into the image, nothing held back.
  void clearTopLeft(QSize size) {
    uchar* bits = _image.bits();
    const qsizetype stride = _image.bytesPerLine();
    for (int y = 0; y < size.height(); ++y) std::memset(bits + y * stride, 0, size_t(size.width()) * sizeof(QRgb));
  }
  void ended() {
    clear();
    _endsWithApplication = false;  // a later application registers again
  }

  QImage _image;
  std::unique_ptr<QPainter> _painter;

 private:
  bool _endsWithApplication = false;
};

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

// Multiplies each channel of a premultiplied pixel by a / 255, rounded like the raster
// engine's own coverage blending (exact at 0 and 255).
[[gnu::always_inline]] inline QRgb scaleBy(QRgb c, uint a) {
  uint rb = (c & 0xff00ff) * a;
  rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  uint ag = ((c >> 8) & 0xff00ff) * a;
  ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return ag | rb;
}

// Source-over of an opaque premultiplied colour through per-pixel coverage: dst = colour * k +
// dst * (255 - k), each product rounded as scaleBy does, so the result is the same to the bit
// as the scalar form (exact at k = 0 and 255: a pixel under no coverage keeps its value).
// Made once per drawing, its constants serve every row.
class OpaqueBlend {
 public:
  explicit OpaqueBlend(QRgb color)
      : _color(color)
#if defined(__SSE2__)
        ,
        _zero(_mm_setzero_si128()),
        _c16(_mm_unpacklo_epi8(_mm_set1_epi32(int(color)), _zero)),
        _half(_mm_set1_epi16(0x80)),
        _full(_mm_set1_epi16(255)),
        _solid(_mm_set1_epi32(int(color)))
#endif
  {
  }

  // `n` pixels under `n` coverage bytes.
  [[gnu::always_inline]] void run(QRgb* dst, const uchar* cov, int n) const {
    int x = 0;
#if defined(__SSE2__)
    x = quads(dst, cov, n);
    if (x < n) {
      // The last one to three pixels go through a copy padded with empty coverage.
      const int rest = n - x;
      QRgb tmp[4] = {dst[x], 0, 0, 0};
      quint32 k4 = cov[x];
      if (rest > 1) tmp[1] = dst[x + 1], k4 |= quint32(cov[x + 1]) << 8;
      if (rest > 2) tmp[2] = dst[x + 2], k4 |= quint32(cov[x + 2]) << 16;
      if (k4) {
        quad(tmp, k4);
        dst[x] = tmp[0];
        if (rest > 1) dst[x + 1] = tmp[1];
        if (rest > 2) dst[x + 2] = tmp[2];
      }
      return;
    }
#endif
    for (; x < n; ++x) {
      const uint k = cov[x];
      if (k == 255) dst[x] = _color;
      else if (k) dst[x] = scaleBy(_color, k) + scaleBy(dst[x], 255 - k);
    }
  }

  // One pixel under coverage `k`.
  [[gnu::always_inline]] void pixel(QRgb* dst, uint k) const {
    if (k == 255) *dst = _color;
    else if (k) *dst = scaleBy(_color, k) + scaleBy(*dst, 255 - k);
  }

  // The partly covered pixels [from, to) of a row at one end of its fully covered run
  // [solidBegin, solidEnd) (`left`: the run follows them). Up to two go one by one; more go in
  // groups of four that may reach into the run (where the blend gives the colour itself), if
  // they stay in it. Returns the end of the run's part so covered (`left`), else its start.
  [[gnu::always_inline]] int edge(QRgb* line, const uchar* cov, int from, int to, int solidBegin, int solidEnd,
                                  bool left) const {
    const int n = to - from;
#if defined(__SSE2__)
    if (n > 2) {
      const int m = (n + 3) & ~3;
      if (left && from + m <= solidEnd) {
        quads(line + from, cov + from, m);
        return from + m;
      }
      if (!left && to - m >= solidBegin) {
        quads(line + to - m, cov + to - m, m);
        return to - m;
      }
    }
#endif
    for (int x = from; x < to; ++x) pixel(line + x, cov[x]);
    return left ? solidBegin : solidEnd;
  }

  // The whole groups of four of `n` pixels; returns how many pixels that blended.
  [[gnu::always_inline]] int quads(QRgb* dst, const uchar* cov, int n) const {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= n; x += 4) {
      quint32 k4;
      std::memcpy(&k4, cov + x, 4);
      if (k4) quad(dst + x, k4);
    }
#else
    (void)dst, (void)cov, (void)n;
#endif
    return x;
  }

 private:
#if defined(__SSE2__)
  [[gnu::always_inline]] __m128i mul(__m128i v, __m128i k) const {
    const __m128i t = _mm_mullo_epi16(v, k);  // at most 255 * 255: no 16-bit overflow below
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_add_epi16(_mm_srli_epi16(t, 8), _half)), 8);
  }
  // Four pixels `d` under the coverage bytes `k4`.
  [[gnu::always_inline]] __m128i blend4(__m128i d, quint32 k4) const {
    const __m128i k = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(k4)), _zero);
    const __m128i kk = _mm_unpacklo_epi16(k, k);
    const __m128i klo = _mm_unpacklo_epi32(kk, kk), khi = _mm_unpackhi_epi32(kk, kk);
    const __m128i lo = _mm_add_epi16(mul(_c16, klo), mul(_mm_unpacklo_epi8(d, _zero), _mm_sub_epi16(_full, klo)));
    const __m128i hi = _mm_add_epi16(mul(_c16, khi), mul(_mm_unpackhi_epi8(d, _zero), _mm_sub_epi16(_full, khi)));
    return _mm_packus_epi16(lo, hi);
  }
  // Four pixels at `px` under the coverage bytes `k4`.
  [[gnu::always_inline]] void quad(QRgb* px, quint32 k4) const {
    auto* at = reinterpret_cast<__m128i*>(px);
    if (k4 == 0xffffffffu) {
      _mm_storeu_si128(at, _solid);
      return;
    }
    _mm_storeu_si128(at, blend4(_mm_loadu_si128(at), k4));
  }

 public:
  // Two pixels at `a` and two at `b` (apart) under the coverage bytes `k4`, `a`'s first.
  [[gnu::always_inline]] void ends(QRgb* a, QRgb* b, quint32 k4) const {
    auto* pa = reinterpret_cast<__m128i*>(a);
    auto* pb = reinterpret_cast<__m128i*>(b);
    const __m128i out = blend4(_mm_unpacklo_epi64(_mm_loadl_epi64(pa), _mm_loadl_epi64(pb)), k4);
    _mm_storel_epi64(pa, out);
    _mm_storel_epi64(pb, _mm_unpackhi_epi64(out, out));
  }

 private:
#endif
  QRgb _color;
#if defined(__SSE2__)
  __m128i _zero, _c16, _half, _full, _solid;
#endif
};

// The same onto one run of `n` pixels.
void blendOpaqueRun(QRgb* dst, const uchar* cov, int n, QRgb color) { OpaqueBlend(color).run(dst, cov, n); }

thread_local BlendKernels chosenBlendKernels = BlendKernels::widest;

bool cpuHasAvx2() {
#if TK_BLEND_AVX2
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

bool useAvx2() { return chosenBlendKernels == BlendKernels::widest && cpuHasAvx2(); }

#if TK_BLEND_AVX2
// OpaqueBlend's arithmetic on eight pixels, lane by lane: each 128-bit half of a register holds
// four pixels as OpaqueBlend's own register does, so every rounding is the same.
struct OpaqueBlend8 {
  __m256i zero, c16, half, full, solid, lower, upper;

  [[gnu::target("avx2"), gnu::always_inline]] inline explicit OpaqueBlend8(QRgb color) {
    zero = _mm256_setzero_si256();
    solid = _mm256_set1_epi32(int(color));
    c16 = _mm256_unpacklo_epi8(solid, zero);
    half = _mm256_set1_epi16(0x80);
    full = _mm256_set1_epi16(255);
    // From the eight coverage bytes, repeated in each half, the 16-bit coverage of each
    // channel of the half's first two pixels (`lower`) and last two (`upper`).
    constexpr char z = char(0x80);  // a zero byte
    lower = _mm256_setr_epi8(0, z, 0, z, 0, z, 0, z, 1, z, 1, z, 1, z, 1, z,  //
                             4, z, 4, z, 4, z, 4, z, 5, z, 5, z, 5, z, 5, z);
    upper = _mm256_setr_epi8(2, z, 2, z, 2, z, 2, z, 3, z, 3, z, 3, z, 3, z,  //
                             6, z, 6, z, 6, z, 6, z, 7, z, 7, z, 7, z, 7, z);
  }
  [[gnu::target("avx2"), gnu::always_inline]] inline __m256i mul(__m256i v, __m256i k) const {
    const __m256i t = _mm256_mullo_epi16(v, k);  // at most 255 * 255: no 16-bit overflow below
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_add_epi16(_mm256_srli_epi16(t, 8), half)), 8);
  }
  // Four pixels at `a` and four at `b` under the coverage bytes `k8`, `a`'s first.
  [[gnu::target("avx2"), gnu::always_inline]] inline void twoQuads(QRgb* a, QRgb* b, quint64 k8) const {
    if (!k8) return;
    auto* pa = reinterpret_cast<__m128i*>(a);
    auto* pb = reinterpret_cast<__m128i*>(b);
    __m256i out = solid;
    if (k8 != ~quint64(0)) {
      const __m256i d = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(pa)), _mm_loadu_si128(pb), 1);
      const __m256i kv = _mm256_set1_epi64x(qint64(k8));
      const __m256i klo = _mm256_shuffle_epi8(kv, lower), khi = _mm256_shuffle_epi8(kv, upper);
      const __m256i lo = _mm256_add_epi16(mul(c16, klo), mul(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, klo)));
      const __m256i hi = _mm256_add_epi16(mul(c16, khi), mul(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, khi)));
      out = _mm256_packus_epi16(lo, hi);
    }
    _mm_storeu_si128(pa, _mm256_castsi256_si128(out));
    _mm_storeu_si128(pb, _mm256_extracti128_si256(out, 1));
  }
};

// Eight pixels of one row at `px` under their coverage bytes `k8`, the first pixel's lowest:
// OpaqueBlend8::twoQuads(px, px + 4, k8) in one load and one store.
[[gnu::target("avx2"), gnu::always_inline]] inline void blendOctet(const OpaqueBlend8& b, QRgb* px, quint64 k8) {
  if (!k8) return;
  auto* p = reinterpret_cast<__m256i*>(px);
  __m256i out = b.solid;
  if (k8 != ~quint64(0)) {
    const __m256i d = _mm256_loadu_si256(p);
    const __m256i kv = _mm256_set1_epi64x(qint64(k8));
    const __m256i klo = _mm256_shuffle_epi8(kv, b.lower), khi = _mm256_shuffle_epi8(kv, b.upper);
    const __m256i lo = _mm256_add_epi16(b.mul(b.c16, klo), b.mul(_mm256_unpacklo_epi8(d, b.zero), _mm256_sub_epi16(b.full, klo)));
    const __m256i hi = _mm256_add_epi16(b.mul(b.c16, khi), b.mul(_mm256_unpackhi_epi8(d, b.zero), _mm256_sub_epi16(b.full, khi)));
    out = _mm256_packus_epi16(lo, hi);
  }
  _mm256_storeu_si256(p, out);
}

// blendColumns two rows at a time, a group of four pixels of each in one register, a last odd
// row as both halves of it (each half gets the same pixels and result, so the second store
// rewrites the first's); eight pixels of a row in one register when the columns are eight,
// as most small glyphs' are.
[[gnu::target("avx2"), gnu::always_inline]] inline void blendColumnsWith(const OpaqueBlend8& blend, uchar* dst, qsizetype stride,
                                                                          const uchar* cov, int covStride, int rows, int n) {
  if (n == 8) {
    for (int y = 0; y < rows; ++y, dst += stride, cov += covStride) {
      quint64 k8;
      std::memcpy(&k8, cov, 8);
      blendOctet(blend, reinterpret_cast<QRgb*>(dst), k8);
    }
    return;
  }
  int y = 0;
  for (; y + 2 <= rows; y += 2, dst += 2 * stride, cov += 2 * covStride) {
    auto* a = reinterpret_cast<QRgb*>(dst);
    auto* b = reinterpret_cast<QRgb*>(dst + stride);
    for (int x = 0; x < n; x += 4) {
      quint32 ka, kb;
      std::memcpy(&ka, cov + x, 4);
      std::memcpy(&kb, cov + covStride + x, 4);
      blend.twoQuads(a + x, b + x, ka | quint64(kb) << 32);
    }
  }
  if (y < rows) {
    auto* a = reinterpret_cast<QRgb*>(dst);
    for (int x = 0; x < n; x += 4) {
      quint32 ka;
      std::memcpy(&ka, cov + x, 4);
      blend.twoQuads(a + x, a + x, ka | quint64(ka) << 32);
    }
  }
}

[[gnu::target("avx2")]] void blendColumnsAvx2(uchar* dst, qsizetype stride, const uchar* cov, int covStride, int rows, int n,
                                              QRgb c) {
  blendColumnsWith(OpaqueBlend8(c), dst, stride, cov, covStride, rows, n);
}
#endif

// Source-over of a premultiplied colour of any alpha through per-pixel coverage onto `n`
// pixels: s = colour * k, dst = s + dst * (255 - alpha of s), each product rounded as scaleBy
// does: the raster engine's solid span blend.
void blendColorThroughCoverage(QRgb* dst, const uchar* cov, int n, QRgb color) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zero);
  const __m128i half = _mm_set1_epi16(0x80);
  const __m128i full = _mm_set1_epi16(255);
  auto mul = [&](__m128i v, __m128i k) {
    const __m128i t = _mm_mullo_epi16(v, k);  // at most 255 * 255: no 16-bit overflow below
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_add_epi16(_mm_srli_epi16(t, 8), half)), 8);
  };
  // Two pixels (16-bit lanes) under their coverage lanes `k`.
  auto pair = [&](__m128i d, __m128i k) {
    const __m128i s = mul(c16, k);
    const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_add_epi16(s, mul(d, _mm_sub_epi16(full, sa)));
  };
  for (; x + 4 <= n; x += 4) {
    quint32 k4;
    std::memcpy(&k4, cov + x, 4);
    if (!k4) continue;
    auto* at = reinterpret_cast<__m128i*>(dst + x);
    const __m128i k = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(k4)), zero);
    const __m128i kk = _mm_unpacklo_epi16(k, k);
    const __m128i d = _mm_loadu_si128(at);
    const __m128i lo = pair(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(kk, kk));
    const __m128i hi = pair(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(kk, kk));
    _mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
  }
#endif
  for (; x < n; ++x) {
    if (!cov[x]) continue;
    const QRgb s = scaleBy(color, cov[x]);
    dst[x] = s + scaleBy(dst[x], 255 - qAlpha(s));
  }
}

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
// fillRun eight pixels a store; `solid` holds `color` in each of its eight.
[[gnu::target("avx2"), gnu::always_inline]] inline void fillRunAvx2(QRgb* dst, int n, __m256i solid, QRgb color) {
  if (n >= 8) {
    // Up to sixteen (a small rounded fill's run) by one store from each end, overlapping.
    if (n <= 16) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), solid);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 8), solid);
      return;
    }
    // Up to thirty-two by two stores from each end, overlapping.
    if (n <= 32) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), solid);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 8), solid);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 16), solid);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 8), solid);
      return;
    }
    int x = 0;
    for (; x + 32 <= n; x += 32) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), solid);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x + 8), solid);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x + 16), solid);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x + 24), solid);
    }
    for (; x + 8 <= n; x += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), solid);
    // The last one to seven by one store ending at the run's end, over pixels already set.
    if (x < n) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + n - 8), solid);
    return;
  }
  if (n >= 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(solid));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 4), _mm256_castsi256_si128(solid));
    return;
  }
  for (int x = 0; x < n; ++x) dst[x] = color;
}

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

// Fills an axis-aligned rounded rectangle (device coordinates, radii already fitted) with a
// solid colour in source-over, through a coverage mask rasterized once per shape and
// sub-pixel position. Returns false when the shape is not one it caches.
// With `surface` (the painter's own premultiplied image) and `clip` (exactly the painter's
// clip there), blends straight into the pixels instead of through drawImage.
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

// ---- text coverage, kept across frames for text drawn again at the same sub-pixel spot

// One text block at a device scale and sub-pixel position.
struct GlyphMaskKey {
  const TextBlock* block;
  double fx, fy, sx, sy;
  bool operator==(const GlyphMaskKey&) const = default;
};

size_t qHash(const GlyphMaskKey& k, size_t seed = 0) { return hashWords(k, seed); }
static_assert(sizeof(GlyphMaskKey) == sizeof(void*) + 4 * sizeof(double));

struct GlyphMask {
  std::weak_ptr<const TextBlock> owner;  // the key's address means this block only while it lives
  bool built = false;                    // seen once so far: drawn directly, mask not made yet
  bool glyphsOnly = false;               // overlapping glyphs: drawn from their own coverage each time
  QPoint origin;                         // of the mask, from the whole pixel the text starts in
  QSize size;
  std::vector<uchar> alpha;
  std::vector<std::pair<int, int>> inked;  // per row, the run [first, last) holding any coverage
};

QCache<GlyphMaskKey, GlyphMask>& glyphMaskCache() {
  thread_local QCache<GlyphMaskKey, GlyphMask> cache(4096);
  return cache;
}

// ---- single glyphs' coverage, for text drawn for the first time

// A glyph of one font under one device scale at one spot within its pixel. The raster engine
// places each glyph at its device position in 26.6 fixed point, so its pixels depend on the
// spot only through that grid. The spot is kept in steps of 1/128 px: a step never straddles
// a line of the grid (1/64 px, or 1/128 px were it rounded), so at positions of zero and more
// every spot within a step gives the pixels of the step's start, where the glyph is drawn.
struct GlyphKey {
  quint32 font = 0;  // the font's index among the kept coverages' fonts
  quint32 glyph = 0;
  qint32 fx = 0, fy = 0;  // in 1/128 px
  double sx = 1, sy = 1;
  bool operator==(const GlyphKey&) const = default;
};
static_assert(sizeof(GlyphKey) == 4 * sizeof(quint64));

constexpr double kGlyphSpotSteps = 128;
// Past this size a glyph's mask costs more than the raster engine's own drawing saves.
constexpr double kMaxMaskedGlyphPixels = 64;
constexpr qsizetype kMaxGlyphCoverages = 4096;
constexpr size_t kMaxGlyphFonts = 64;

// The whole groups of four columns [from, from + n) of a mask `width` pixels wide that hold the
// ink of every row (`inked`) and lie within the mask; n is 0 when there are none such.
struct InkColumns {
  int from = 0, n = 0;
};

template <class Rows>
InkColumns inkColumnsOf(int width, const Rows& inked, size_t top, size_t bottom) {
  int first = width, last = 0;
  for (size_t y = top; y < bottom; ++y) {
    const auto [f, l] = inked[y];
    if (f < l) first = std::min(first, f), last = std::max(last, l);
  }
  const int n = (last - first + 3) & ~3;
  if (first >= last || n > width) return {};
  return {std::min(first, width - n), n};
}

struct GlyphCoverage {
  QPoint origin;  // of the mask, from the whole pixel the glyph's position lies in
  QSize size;
  std::vector<uchar> alpha;
  std::vector<std::pair<int, int>> inked;  // per row, the run [first, last) holding any coverage
  InkColumns columns;                      // of all rows
};

struct GlyphCoverages {
  // The fonts the keys name by index, held so that an index keeps meaning one font engine;
  // dropped only with every coverage.
  std::vector<QRawFont> fonts;
  // The coverages, at addresses that stay while they are kept: never more than reserved.
  std::vector<GlyphCoverage> store;
  // Looked up for every glyph drawn: open addressing over twice the most coverages kept, so at
  // most half the slots are taken and a probe stops after a slot or two. A slot without a
  // coverage is free; none is ever freed alone (all are dropped together).
  struct Slot {
    GlyphKey key;
    const GlyphCoverage* coverage = nullptr;
  };
  static constexpr size_t kSlots = 2 * size_t(kMaxGlyphCoverages);
  static_assert(std::has_single_bit(kSlots));
  std::unique_ptr<Slot[]> slots;
  std::vector<quint32> taken;  // the slots holding a coverage, to free them without a sweep

  // The glyph and spot mixed by multiplying, the slot taken from the top bits; the scales
  // mostly repeat, so they only join in.
  static size_t hashOf(const GlyphKey& key) {
    std::array<quint64, 4> w;
    std::memcpy(w.data(), &key, sizeof key);
    const quint64 h = ((w[0] * 0x9e3779b97f4a7c15ull) ^ w[1]) * 0xff51afd7ed558ccdull;
    return size_t((h ^ w[2] ^ (w[3] >> 7)) * 0xc4ceb9fe1a85ec53ull >> (64 - std::countr_zero(kSlots)));
  }
  size_t slotOf(const GlyphKey& key) const {
    size_t i = hashOf(key);
    while (slots[i].coverage && !(slots[i].key == key)) i = (i + 1) & (kSlots - 1);
    return i;
  }
  const GlyphCoverage* find(const GlyphKey& key) const { return slots ? slots[slotOf(key)].coverage : nullptr; }
  // Keeps `coverage` for `key`, which is not kept yet; fewer than kMaxGlyphCoverages are kept.
  const GlyphCoverage* insert(const GlyphKey& key, GlyphCoverage&& coverage) {
    if (!slots) {
      slots = std::make_unique<Slot[]>(kSlots);
      store.reserve(size_t(kMaxGlyphCoverages));
    }
    const size_t i = slotOf(key);
    store.push_back(std::move(coverage));
    slots[i] = {key, &store.back()};
    taken.push_back(quint32(i));
    return slots[i].coverage;
  }
  qsizetype size() const { return qsizetype(store.size()); }
  quint32 fontIndex(const QRawFont& font) {
    for (size_t i = fonts.size(); i-- > 0;)
      if (fonts[i] == font) return quint32(i);
    fonts.push_back(font);
    return quint32(fonts.size() - 1);
  }
  void clear() {
    for (quint32 i : taken) slots[i].coverage = nullptr;
    taken.clear();
    store.clear();
    fonts.clear();
  }
};

GlyphCoverages& glyphCoverages() {
  thread_local GlyphCoverages kept;
  return kept;
}

// Where glyphs not kept yet are drawn alone, in opaque black over transparency.
class GlyphScratch : public PainterScratch {
 public:
  // The painter, in `hints`, over `size` pixels of transparency. Its state is changed only
  // where it differs, as a change makes the raster engine set up its pen again.
  QPainter& begin(QSize size, QPainter::RenderHints hints) {
    if (_image.width() < size.width() || _image.height() < size.height()) {
      reopen(QSize(std::max(size.width(), 256), std::max(size.height(), 32)), endGlyphScratch).setPen(QColor(0, 0, 0));
      _transform = {1, 1, 0, 0};
    }
    QPainter& p = *_painter;
    if (p.renderHints() != hints) {
      p.setRenderHints(~hints, false);
      p.setRenderHints(hints, true);
    }
    clearTopLeft(size);
    return p;
  }
  // Puts the painter under the scale (sx, sy) and then the translation (dx, dy).
  void setTransform(double sx, double sy, double dx, double dy) {
    const std::array<double, 4> t{sx, sy, dx, dy};
    if (t == _transform) return;
    _painter->setWorldTransform(QTransform(sx, 0, 0, sy, dx, dy));
    _transform = t;
  }

 private:
  static void endGlyphScratch();
  std::array<double, 4> _transform{1, 1, 0, 0};  // the painter's, as setTransform takes it
};

GlyphScratch& glyphScratch() {
  thread_local GlyphScratch scratch;
  return scratch;
}

void GlyphScratch::endGlyphScratch() { glyphScratch().ended(); }

// QTransform::map for the translations and scales glyphs are drawn under, inline (the same
// arithmetic): it runs for every glyph.
inline QPointF mapPointOf(const QTransform& t, QTransform::TransformationType type, QPointF p) {
  switch (type) {
    case QTransform::TxNone: return p;
    case QTransform::TxTranslate: return QPointF(p.x() + t.dx(), p.y() + t.dy());
    case QTransform::TxScale: return QPointF(t.m11() * p.x() + t.dx(), t.m22() * p.y() + t.dy());
    default: return t.map(p);
  }
}

// Blends `c` (opaque, premultiplied) through `rows` rows of `n` coverage bytes (`n` a multiple
// of four), `covStride` apart, onto the pixels at `dst`, rows `stride` bytes apart; with the
// widest kernels when `wide` (useAvx2(), asked once by a caller blending many glyphs).
void blendColumns(uchar* dst, qsizetype stride, const uchar* cov, int covStride, int rows, int n, QRgb c, bool wide) {
#if TK_BLEND_AVX2
  if (wide) return blendColumnsAvx2(dst, stride, cov, covStride, rows, n, c);
#else
  Q_UNUSED(wide);
#endif
  const OpaqueBlend blend(c);
  for (int y = 0; y < rows; ++y, dst += stride, cov += covStride) blend.quads(reinterpret_cast<QRgb*>(dst), cov, n);
}

// Blends `c` (opaque, premultiplied) through `mask` placed at `at` into `surface`, inside `clip`.
// `bits` and `stride` are the surface's; `wide` as blendColumns takes it.
template <class Mask>
void blendMask(uchar* bits, qsizetype stride, const QRect& clip, QPoint at, const Mask& mask, QRgb c, bool wide) {
  const int w = mask.size.width(), h = mask.size.height();
  // The mask's pixels within the clip, in surface coordinates: [left, right) x [top, bottom).
  const int left = std::max(at.x(), clip.left()), right = std::min(at.x() + w, clip.left() + clip.width());
  const int top = std::max(at.y(), clip.top()), bottom = std::min(at.y() + h, clip.top() + clip.height());
  if (left >= right || top >= bottom) return;
  // With the mask's whole width inside the clip, every row is blended over the same whole
  // groups of four columns, which hold the ink of all rows and lie within the mask: the
  // pixels added lie under no coverage and keep their value.
  if (left == at.x() && right == at.x() + w) {
    InkColumns columns;
    if constexpr (requires { mask.columns; }) columns = mask.columns;
    else columns = inkColumnsOf(w, mask.inked, size_t(top - at.y()), size_t(bottom - at.y()));
    if (columns.n) {
      blendColumns(bits + top * stride + qsizetype(left + columns.from) * qsizetype(sizeof(QRgb)), stride,
                   mask.alpha.data() + size_t(top - at.y()) * size_t(w) + size_t(columns.from), w, bottom - top, columns.n, c,
                   wide);
      return;
    }
  }
  const QRect target(QPoint(left, top), QPoint(right - 1, bottom - 1));
  const OpaqueBlend blend(c);
  for (int y = target.top(); y <= target.bottom(); ++y) {
    const uchar* a = mask.alpha.data() + size_t(y - at.y()) * size_t(w);
    const auto [first, last] = mask.inked[size_t(y - at.y())];
    if (first >= last) continue;
    auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
    const int from = std::max(target.left(), at.x() + first), to = std::min(target.right() + 1, at.x() + last);
    if (from < to) blend.run(row + from, a + (from - at.x()), to - from);
  }
}

// Blends `c` (opaque, premultiplied) through the coverage of each of `count` glyphs at `glyphs`
// (`coverage`, placed at `whole` plus its origin) in turn, as blendMask does, inside `clip`.
// The widest kernel is set up once for them all: small glyphs take a few registers each.
#if TK_BLEND_AVX2
template <class Glyph>
[[gnu::target("avx2")]] void blendGlyphsAvx2(uchar* bits, qsizetype stride, const QRect& clip, const Glyph* glyphs, qsizetype count, QRgb c) {
  const OpaqueBlend8 blend(c);
  for (const Glyph* g = glyphs; g != glyphs + count; ++g) {
    const GlyphCoverage& mask = *g->coverage;
    const QPoint at = g->whole + mask.origin;
    const int w = mask.size.width(), h = mask.size.height();
    const int top = std::max(at.y(), clip.top()), bottom = std::min(at.y() + h, clip.top() + clip.height());
    // blendMask's case of the mask's whole width inside the clip, with columns of ink.
    if (mask.columns.n && top < bottom && at.x() >= clip.left() && at.x() + w <= clip.left() + clip.width()) {
      const InkColumns columns = mask.columns;
      blendColumnsWith(blend, bits + top * stride + qsizetype(at.x() + columns.from) * qsizetype(sizeof(QRgb)), stride,
                       mask.alpha.data() + size_t(top - at.y()) * size_t(w) + size_t(columns.from), w, bottom - top, columns.n);
      continue;
    }
    blendMask(bits, stride, clip, at, mask, c, true);
  }
}
#endif

template <class Glyph>
void blendGlyphs(uchar* bits, qsizetype stride, const QRect& clip, const Glyph* glyphs, qsizetype count, QRgb c, bool wide) {
#if TK_BLEND_AVX2
  if (wide) return blendGlyphsAvx2(bits, stride, clip, glyphs, count, c);
#endif
  for (const Glyph* g = glyphs; g != glyphs + count; ++g)
    blendMask(bits, stride, clip, g->whole + g->coverage->origin, *g->coverage, c, wide);
}

// Reads the coverage of `area` of `scratch` (drawn in one opaque colour over transparency).
void readCoverage(const QImage& scratch, const QRect& area, std::vector<uchar>& alpha, std::vector<std::pair<int, int>>& inked) {
  const int w = area.width();
  alpha.resize(size_t(w) * size_t(area.height()));
  inked.assign(size_t(area.height()), {0, 0});
  for (int y = 0; y < area.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(area.top() + y)) + area.left();
    uchar* out = alpha.data() + size_t(y) * size_t(w);
    int first = w, last = 0;
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= w; x += 4) {
      // The alpha bytes of four pixels, the first pixel's lowest.
      const __m128i a = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), 24);
      const __m128i a16 = _mm_packs_epi32(a, a);
      const quint32 k4 = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(a16, a16)));
      std::memcpy(out + x, &k4, 4);
      if (!k4) continue;
      if (first == w) first = x + std::countr_zero(k4) / 8;
      last = x + 4 - std::countl_zero(k4) / 8;
    }
#endif
    for (; x < w; ++x) {
      out[x] = uchar(qAlpha(row[x]));
      if (out[x]) first = std::min(first, x), last = x + 1;
    }
    if (first < last) inked[size_t(y)] = {first, last};
  }
}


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
  bool operator==(const PathCoverageKey& o) const {
    if (hash != o.hash || sx != o.sx || sy != o.sy || fx != o.fx || fy != o.fy || stroke != o.stroke || width != o.width ||
        cap != o.cap || join != o.join || oval != o.oval)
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
    quint64 flags;
  } w{k.hash, k.sx, k.sy, k.fx, k.fy, k.width, k.oval.x(), k.oval.y(), k.oval.width(), k.oval.height(),
      quint64(k.stroke) | quint64(quint32(k.cap)) << 8 | quint64(quint32(k.join)) << 32};
  static_assert(sizeof(Words) == 11 * sizeof(quint64));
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

// Fills or strokes a path or an oval with a solid colour in source-over from the coverage kept
// for it, straight into the painter's premultiplied image surface whose clip is exactly `clip`
// (no anti-aliased clip reaching it); false when the drawing is not one it keeps, or is seen for
// the first time (the caller draws it).
// A translucent colour is kept only where the raster engine touches each pixel once (fills, and
// strokes over one device pixel wide, which it fills as outlines): its thin-line stroker can
// blend a pixel twice, which no single coverage reproduces.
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
                      stroke ? int(paint.strokeJoin) : 0};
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

// ---- shape fills masked by soft clips, kept across frames

// A shape drawn offscreen and masked by the soft clips over it. Its pixels depend only on the
// shape, the paint, the transform, the offscreen area and the clips' outlines, so a drawing
// that repeats all of them (a still part of a frame redrawn under a moving one) composites the
// pixels kept from before: the same image, without the fill and masks that the raster engine
// spreads over its worker threads once they are a hundred rows tall.
struct MaskedFill {
  Shape shape;
  Paint paint;
  QTransform transform;
  QRect area;
  bool outline = false;  // the clip's outline filled with the paint, not the shape masked
  std::vector<QPainterPath> clips;
  bool built = false;  // seen once so far: drawn directly, pixels not kept yet
  QImage pixels;
};

constexpr size_t kMaskedFills = 8;
constexpr qint64 kMaxMaskedFillPixels = 512 * 512;

struct MaskedFills {
  std::vector<MaskedFill> fills;
  MaskedFillStats stats;
};

MaskedFills& maskedFills() {
  thread_local MaskedFills kept;
  return kept;
}

bool sameShape(const Shape& a, const Shape& b) {
  return a.kind == b.kind && a.rect == b.rect && a.radii == b.radii && a.p1 == b.p1 && a.p2 == b.p2 && a.path == b.path;
}

// Whether two paints draw a shape alike (the layer-only fields aside).
bool samePaint(const Paint& a, const Paint& b) {
  return a.color == b.color && a.style == b.style && a.strokeWidth == b.strokeWidth && a.strokeCap == b.strokeCap &&
         a.strokeJoin == b.strokeJoin && a.blendMode == b.blendMode && a.maskBlurSigma == b.maskBlurSigma &&
         a.antiAlias == b.antiAlias && bool(a.shader) == bool(b.shader) &&
         (!a.shader || a.shader == b.shader || a.shader->brush() == b.shader->brush());
}

// RRect::safeInnerRect of a rounded rectangle whose radii were fitted: where they are all
// positive and fit, fitting them again gives them back as they are, and the rectangle is reckoned
// from them with the same arithmetic (without fitting them again).
QRectF fittedInnerRect(const RRect& rr) {
  const BorderRadius& r = rr.radii;
  const double w = rr.rect.width(), h = rr.rect.height();
  if (!(r.topLeft.x > 0 && r.topLeft.y > 0 && r.topRight.x > 0 && r.topRight.y > 0 && r.bottomLeft.x > 0 &&
        r.bottomLeft.y > 0 && r.bottomRight.x > 0 && r.bottomRight.y > 0 && r.topLeft.x + r.topRight.x <= w &&
        r.bottomLeft.x + r.bottomRight.x <= w && r.topLeft.y + r.bottomLeft.y <= h && r.topRight.y + r.bottomRight.y <= h))
    return rr.safeInnerRect();
  const double k = 1.0 - std::sqrt(0.5);
  const double left = std::max(r.topLeft.x, r.bottomLeft.x) * k;
  const double right = std::max(r.topRight.x, r.bottomRight.x) * k;
  const double top = std::max(r.topLeft.y, r.topRight.y) * k;
  const double bottom = std::max(r.bottomLeft.y, r.bottomRight.y) * k;
  const QRectF& b = rr.rect;
  return QRectF(b.left() + left, b.top() + top, b.width() - left - right, b.height() - top - bottom);
}

QRectF ovalInner(const QRectF& r) {
  const double k = (1.0 - std::sqrt(0.5)) / 2.0;
  return r.adjusted(r.width() * k, r.height() * k, -r.width() * k, -r.height() * k);
}

}  // namespace

GlyphCoverageTarget*& glyphCoverageTarget() {
  thread_local GlyphCoverageTarget* target = nullptr;
  return target;
}

// Glyph after glyph, each blended over the last, as the raster engine draws them; the glyphs
// not kept yet are drawn once by it, alone, at their spot. The painter's transform is
// axis-aligned with positive scales. Not drawn so: decorated runs, large glyphs, glyphs left
// of or above the surface's origin.
bool drawGlyphsFromCoverage(const QPainter& p, const TextBlock& text, QPointF offset, GlyphCoverageTarget& target) {
  const QTransform& T = target.transform ? *target.transform : p.worldTransform();
  const QTransform::TransformationType type = T.type();
  const double sx = T.m11(), sy = T.m22();
  struct Placed {
    const GlyphCoverage* coverage;  // null while the glyph is missing
    qsizetype missing;              // then its index among the missing glyphs
    QPoint whole;
  };
  // Glyphs of this text not kept before, until drawn: few, so found by a scan.
  struct Missing {
    GlyphKey key;
    GlyphCoverage coverage;
    QRect area;  // in the scratch image
  };
  auto& coverages = glyphCoverages();
  // Dropped before any key of this text names a font by index.
  if (coverages.size() >= kMaxGlyphCoverages || coverages.fonts.size() >= kMaxGlyphFonts) coverages.clear();
  QVarLengthArray<Placed, 32> placed;
  QVarLengthArray<Missing, 8> missing;
  QSize scratchSize(0, 0);
  const bool all = text.forEachRun([&](const QRawFont& font, const quint32* glyphAt, const QPointF* positionAt, qsizetype count,
                                       QPointF origin, bool decorated) {
    if (decorated) return false;
    if (!font.isValid() || font.pixelSize() * std::max(sx, sy) > kMaxMaskedGlyphPixels) return false;
    const QPointF base = offset + origin;  // the position the raster engine's drawing is given
    const quint32 fontIndex = coverages.fontIndex(font);
    for (qsizetype k = 0; k < count; ++k) {
      const QPointF dev = mapPointOf(T, type, base + positionAt[k]);
      if (!(dev.x() >= 0 && dev.y() >= 0 && dev.x() < 1e6 && dev.y() < 1e6)) return false;
      // Of values of zero and more, the integer part is the floor.
      const QPoint whole(int(dev.x()), int(dev.y()));
      const GlyphKey key{fontIndex, glyphAt[k], qint32((dev.x() - whole.x()) * kGlyphSpotSteps),
                         qint32((dev.y() - whole.y()) * kGlyphSpotSteps), sx, sy};
      if (const GlyphCoverage* kept = coverages.find(key)) {
        placed.append({kept, 0, whole});
        continue;
      }
      qsizetype m = 0;
      while (m < missing.size() && !(missing[m].key == key)) ++m;
      if (m == missing.size()) {
        // The store holds no more than it reserved: a text of more new glyphs than fit is left
        // to the raster engine, with room made for the next.
        if (coverages.size() + missing.size() >= kMaxGlyphCoverages) {
          coverages.clear();
          return false;
        }
        // The glyph's outline bounds at its scale with two pixels round for hinting and edges,
        // widened to whole groups of four columns (read and blended four at a time).
        const QRectF b = font.boundingRect(key.glyph);
        const QPoint topLeft(int(std::floor(b.left() * sx)) - 2, int(std::floor(b.top() * sy)) - 2);
        const QPoint bottomRight(int(std::ceil(b.right() * sx)) + 2, int(std::ceil(b.bottom() * sy)) + 2);
        const QSize size((bottomRight.x() - topLeft.x() + 4) & ~3, bottomRight.y() - topLeft.y() + 1);
        Missing& added = missing.emplace_back(Missing{key, {}, QRect(QPoint(scratchSize.width(), 0), size)});
        added.coverage.origin = topLeft;
        added.coverage.size = size;
        scratchSize = QSize(scratchSize.width() + size.width(), std::max(scratchSize.height(), size.height()));
      }
      placed.append({nullptr, m, whole});
    }
    return true;
  });
  if (!all) return false;
  if (!missing.isEmpty()) {
    if (qint64(scratchSize.width()) * scratchSize.height() > 4 * kMaxCoveragePixels) return false;
    GlyphScratch& scratch = glyphScratch();
    {
      QPainter& mp = scratch.begin(scratchSize, p.renderHints());
      QGlyphRun one;
      quint32 font = ~0u;
      for (const Missing& m : missing) {
        const GlyphKey& key = m.key;
        const GlyphCoverage& c = m.coverage;
        // The glyph's device position, exactly the start of its step: its own position when
        // unscaled (the painter's transform stays as it is), else the transform's translation.
        const QPointF spot(m.area.left() - c.origin.x() + key.fx / kGlyphSpotSteps,
                           m.area.top() - c.origin.y() + key.fy / kGlyphSpotSteps);
        const bool unscaled = key.sx == 1 && key.sy == 1;
        scratch.setTransform(key.sx, key.sy, unscaled ? 0 : spot.x(), unscaled ? 0 : spot.y());
        const QPointF at = unscaled ? spot : QPointF(0, 0);
        if (key.font != font) one.setRawFont(coverages.fonts[font = key.font]);
        one.setRawData(&key.glyph, &at, 1);
        mp.drawGlyphRun(QPointF(0, 0), one);
      }
    }
    for (Missing& m : missing) {
      GlyphCoverage& c = m.coverage;
      readCoverage(scratch.image(), m.area, c.alpha, c.inked);
      // Rows under no coverage above and below the ink are dropped: every later drawing of
      // the glyph would step over them.
      const auto inked = [](const std::pair<int, int>& r) { return r.first < r.second; };
      const auto top = std::find_if(c.inked.begin(), c.inked.end(), inked);
      if (top != c.inked.end()) {
        const int from = int(top - c.inked.begin());
        const int to = int(std::find_if(c.inked.rbegin(), c.inked.rend(), inked).base() - c.inked.begin());
        const size_t w = size_t(c.size.width());
        c.alpha.erase(c.alpha.begin() + qsizetype(size_t(to) * w), c.alpha.end());
        c.alpha.erase(c.alpha.begin(), c.alpha.begin() + qsizetype(size_t(from) * w));
        c.inked.erase(c.inked.begin() + to, c.inked.end());
        c.inked.erase(c.inked.begin(), c.inked.begin() + from);
        c.origin.ry() += from;
        c.size.setHeight(to - from);
      }
      c.columns = inkColumnsOf(c.size.width(), c.inked, 0, c.inked.size());
    }
    QVarLengthArray<const GlyphCoverage*, 8> added;
    for (Missing& m : missing) added.append(coverages.insert(m.key, std::move(m.coverage)));
    for (Placed& g : placed)
      if (!g.coverage) g.coverage = added[g.missing];
  }
  if (!target.compose) {
    QImage& surface = *target.surface;
    const QRect& within = target.clip;  // inside the surface already
    uchar* bits = surface.bits();
    const qsizetype stride = surface.bytesPerLine();
    blendGlyphs(bits, stride, within, placed.constData(), placed.size(), target.color, useAvx2());
    return true;
  }
  ComposedCoverage& out = *target.compose;
  QRect united;
  for (const Placed& g : placed) united |= QRect(g.whole + g.coverage->origin, g.coverage->size);
  out.origin = united.topLeft() - target.whole;
  out.size = united.size();
  out.alpha.assign(size_t(united.width()) * size_t(united.height()), 0);
  out.inked.assign(size_t(united.height()), {0, 0});
  for (const Placed& g : placed) {
    const GlyphCoverage& c = *g.coverage;
    const QPoint at = g.whole + c.origin - united.topLeft();
    for (int y = 0; y < c.size.height(); ++y) {
      const auto [first, last] = c.inked[size_t(y)];
      if (first >= last) continue;
      const uchar* a = c.alpha.data() + size_t(y) * size_t(c.size.width());
      uchar* row = out.alpha.data() + size_t(at.y() + y) * size_t(united.width()) + at.x();
      for (int x = first; x < last; ++x) {
        if (!a[x]) continue;
        // Blended one over the other, two glyphs' edges round apart from one mask of both.
        if (row[x]) {
          target.overlaps = true;
          return false;
        }
        row[x] = a[x];
      }
      auto& inked = out.inked[size_t(at.y() + y)];
      inked = inked.first < inked.second ? std::pair{std::min(inked.first, at.x() + first), std::max(inked.second, at.x() + last)}
                                         : std::pair{at.x() + first, at.x() + last};
    }
  }
  return true;
}

#if TK_BLEND_AVX2
namespace {
[[gnu::target("avx2")]] void fillAreaAvx2(uchar* bits, qsizetype stride, const QRect& area, QRgb color) {
  const __m256i solid = _mm256_set1_epi32(int(color));
  for (int y = area.top(); y <= area.bottom(); ++y)
    fillRunAvx2(reinterpret_cast<QRgb*>(bits + y * stride) + area.left(), area.width(), solid, color);
}
}  // namespace
#endif

void fillArea(uchar* bits, qsizetype stride, const QRect& area, QRgb color) {
#if TK_BLEND_AVX2
  if (useAvx2()) return fillAreaAvx2(bits, stride, area, color);
#endif
  for (int y = area.top(); y <= area.bottom(); ++y)
    fillRun(reinterpret_cast<QRgb*>(bits + y * stride) + area.left(), area.width(), color);
}

void setBlendKernels(BlendKernels kernels) { chosenBlendKernels = kernels; }
bool widerBlendKernelsAvailable() { return cpuHasAvx2(); }

// The superellipse outlines kept on this thread (geometry.cpp), dropped with the masks.
void clearSuperellipsePaths();

// Also drops the kept superellipse outlines, so a cold frame builds them again.
void PainterCanvas::clearCaches() {
  coverageCache().clear();
  coverageScratch().clear();
  pathCoverageCache().clear();
  pathHashSlots() = {};
  gradientFills().clear();
  maskedFills() = {};
  glyphMaskCache().clear();
  glyphCoverages().clear();
  glyphScratch().clear();
  clearBlurredMasks();
  clearSuperellipsePaths();
}

MaskedFillStats maskedFillStats() { return maskedFills().stats; }

bool PainterCanvas::noSoftClipTouches(const QRectF& dev) const {
  const Frame& top = _frames.back();
  for (size_t i = top.softBase; i < _soft.size(); ++i) {
    const SoftClip& c = _soft[i];
    if (!c.inner.isEmpty() && holds(c.inner, dev)) continue;
    if (c.hasCorners && holds(c.bounds, dev) && missesCorners(c.corners, dev)) continue;
    return false;
  }
  return true;
}

bool PainterCanvas::drawTextFromMask(const std::shared_ptr<const TextBlock>& text, QPointF offset, const QRectF& dev) {
  QPainter* p = painter();
  const Frame& top = _frames.back();
  const QTransform& T = top.transform;
  if (!top.exactClip || !overlaps(dev, top.deviceClip) || !axisAligned(T) || T.m11() <= 0 || T.m22() <= 0)
    return false;
  if (p->opacity() < 1.0 || p->compositionMode() != QPainter::CompositionMode_SourceOver) return false;
  QPaintDevice* device = p->device();
  QImage* surface = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
  if (!surface || surface->format() != QImage::Format_ARGB32_Premultiplied) return false;
  const std::optional<QColor> color = text->uniformColor();
  if (!color || color->alpha() != 255) return false;
  const QRect aligned = rect_ops::alignedRectOf(dev);
  if (aligned.isEmpty() || qint64(aligned.width()) * aligned.height() > kMaxCoveragePixels) return false;
  if (!noSoftClipTouches(dev)) return false;
  const QPointF start = T.map(offset);
  const QPoint whole(int(std::floor(start.x())), int(std::floor(start.y())));
  const GlyphMaskKey key{text.get(), start.x() - whole.x(), start.y() - whole.y(), T.m11(), T.m22()};
  // From the coverage of single glyphs kept across texts, glyph after glyph.
  const bool glyphsAllowed = surface->devicePixelRatio() == 1 && !p->viewTransformEnabled();
  auto drawFromGlyphs = [&] {
    if (!glyphsAllowed) return false;
    GlyphCoverageTarget target;
    target.surface = surface;
    target.clip = rect_ops::intersection(*top.exactClip, surface->rect());
    target.color = color->rgba();
    target.transform = &T;
    glyphCoverageTarget() = &target;
    text->draw(*p, offset);
    glyphCoverageTarget() = nullptr;  // taken by the draw already
    return target.drawn;
  };
  // Text drawn once is not worth a mask of its own (text drawn again usually is drawn every
  // frame): it is drawn from its glyphs' coverage. The block remembers its first spot, the
  // cache any other; a block never drawn has no mask (one under its address is an earlier
  // block's, dropped when this one is drawn again).
  if (!text->firstDrawnAt) {
    text->firstDrawnAt = TextBlock::Spot{key.fx, key.fy, key.sx, key.sy};
    return drawFromGlyphs();
  }
  auto& cache = glyphMaskCache();
  GlyphMask* mask = cache.object(key);
  if (mask && mask->owner.lock() != text) {
    cache.remove(key);  // an earlier block at the same address
    mask = nullptr;
  }
  if (!mask) {
    const TextBlock::Spot spot{key.fx, key.fy, key.sx, key.sy};
    auto* seen = new GlyphMask;
    seen->owner = text;
    cache.insert(key, seen);
    if (*text->firstDrawnAt != spot) return drawFromGlyphs();
    mask = cache.object(key);
    if (!mask) return drawFromGlyphs();
  }
  if (mask->glyphsOnly) return drawFromGlyphs();
  if (!mask->built && glyphsAllowed) {
    // The text's mask made of its glyphs' coverage; where glyphs overlap, no single mask gives
    // the pixels of one blended over the other, so such text keeps being drawn glyph by glyph.
    ComposedCoverage composed;
    GlyphCoverageTarget target;
    target.compose = &composed;
    target.whole = whole;
    target.transform = &T;
    glyphCoverageTarget() = &target;
    text->draw(*p, offset);
    glyphCoverageTarget() = nullptr;
    if (target.overlaps) {
      mask->glyphsOnly = true;
      return drawFromGlyphs();
    }
    if (target.drawn) {
      mask->origin = composed.origin;
      mask->size = composed.size;
      mask->alpha = std::move(composed.alpha);
      mask->inked = std::move(composed.inked);
      mask->built = true;
    }
  }
  if (!mask->built) {
    QImage img(aligned.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter mp(&img);
      setupPainter(mp);
      mp.setWorldTransform(T * QTransform::fromTranslate(-aligned.left(), -aligned.top()));
      text->draw(mp, offset);
    }
    readCoverage(img, img.rect(), mask->alpha, mask->inked);
    mask->origin = aligned.topLeft() - whole;
    mask->size = aligned.size();
    mask->built = true;
  }
  // Opaque: the colour is premultiplied already.
  blendMask(surface->bits(), surface->bytesPerLine(), rect_ops::intersection(*top.exactClip, surface->rect()), whole + mask->origin,
            *mask, color->rgba(), useAvx2());
  return true;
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

namespace {

// Source-over of a premultiplied colour of alpha below 255 onto `n` pixels: colour + dst *
// (255 - alpha), each product rounded as scaleBy does.
void blendColorRun(QRgb* dst, int n, QRgb color) {
  const uint inverse = 255 - qAlpha(color);
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i c = _mm_set1_epi32(int(color));
  const __m128i k = _mm_set1_epi16(short(inverse));
  const __m128i half = _mm_set1_epi16(0x80);
  auto mul = [&](__m128i v) {
    const __m128i t = _mm_mullo_epi16(v, k);  // at most 255 * 255
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_add_epi16(_mm_srli_epi16(t, 8), half)), 8);
  };
  for (; x + 4 <= n; x += 4) {
    auto* at = reinterpret_cast<__m128i*>(dst + x);
    const __m128i d = _mm_loadu_si128(at);
    const __m128i scaled = _mm_packus_epi16(mul(_mm_unpacklo_epi8(d, zero)), mul(_mm_unpackhi_epi8(d, zero)));
    _mm_storeu_si128(at, _mm_add_epi32(c, scaled));  // no channel carries: colour + scaled <= 255
  }
#endif
  for (; x < n; ++x) dst[x] = color + scaleBy(dst[x], inverse);
}

// Whether the canvas fills `shape` with `paint` itself when it covers whole device pixels.
bool solidRectFill(const Shape& shape, const Paint& paint) {
  return shape.kind == Shape::Kind::rect && !paint.shader && paint.style == PaintingStyle::fill &&
         paint.maskBlurSigma <= 0 && paint.blendMode == BlendMode::srcOver && paint.color.spec() != QColor::ExtendedRgb;
}

// Fills the whole device pixels `whole` with the paint's colour in source-over, straight into
// the painter's image surface whose clip is exactly `clip`, as the raster engine blends them
// (every pixel fully covered, with or without anti-aliasing); false when it cannot. `T` is the
// drawing's transform.
bool fillWholePixelRect(QPainter& p, const QTransform& T, const QRect& clip, const Paint& paint, const QRect& whole) {
  if (!axisAligned(T) || p.opacity() < 1.0) return false;
  QImage* surface = p.device() && p.device()->devType() == QInternal::Image ? static_cast<QImage*>(p.device()) : nullptr;
  if (!surface || surface->format() != QImage::Format_ARGB32_Premultiplied) return false;
  const QRect visible = whole.intersected(clip).intersected(surface->rect());
  if (visible.isEmpty()) return true;
  // The raster engine premultiplies the brush colour in 16 bits a channel, then rounds to 8.
  const QRgb color = qPremultiply(paint.color.rgba64()).toArgb32();
  if (color == 0) return true;
  uchar* bits = surface->bits();
  const qsizetype stride = surface->bytesPerLine();
  for (int y = visible.top(); y <= visible.bottom(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(bits + y * stride) + visible.left();
    if (qAlpha(color) == 255) std::fill(row, row + visible.width(), color);
    else blendColorRun(row, visible.width(), color);
  }
  return true;
}

}  // namespace

namespace {

// The four channels of a premultiplied pixel spread to 16-bit lanes (blue, red, green, alpha),
// so a weight of up to 256 times a channel stays inside its lane.
inline quint64 spread(QRgb c) { return quint64(c & 0x00ff00ffu) | (quint64(c & 0xff00ff00u) << 24); }
inline QRgb unspread(quint64 e) { return QRgb(e & 0x00ff00ffu) | QRgb((e >> 24) & 0xff00ff00u); }

// Bilinear blend of four pixels with weights out of 256 (fx, fy: the fraction toward the
// right and lower pixels, 0..256).
inline QRgb bilinear(QRgb tl, QRgb tr, QRgb bl, QRgb br, uint fx, uint fy) {
  const uint wbr = (fx * fy) >> 8, wtr = fx - wbr, wbl = fy - wbr, wtl = 256 - wtr - wbl - wbr;
  const quint64 sum = spread(tl) * wtl + spread(tr) * wtr + spread(bl) * wbl + spread(br) * wbr;
  return unspread((sum >> 8) & 0x00ff00ff00ff00ffull);
}

// The same blend of two rows of two pixels each (left pixel in the low half), vertically then
// horizontally in 16-bit lanes; each step truncates, which keeps every channel within alpha.
[[gnu::always_inline]] inline QRgb bilinearPairs(quint64 top, quint64 bottom, uint fx, uint fy) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i t = _mm_unpacklo_epi8(_mm_cvtsi64_si128(qint64(top)), zero);
  const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi64_si128(qint64(bottom)), zero);
  // 255 * 256 fits an unsigned 16-bit lane, and so does the sum of the two weighted rows.
  const __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, _mm_set1_epi16(short(256 - fy))),
                                                 _mm_mullo_epi16(b, _mm_set1_epi16(short(fy)))), 8);
  const __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - fx)), _mm_set1_epi16(short(fx)));
  __m128i hsum = _mm_mullo_epi16(v, wx);
  hsum = _mm_srli_epi16(_mm_add_epi16(hsum, _mm_srli_si128(hsum, 8)), 8);
  return QRgb(_mm_cvtsi128_si32(_mm_packus_epi16(hsum, hsum)));
#else
  return bilinear(QRgb(top), QRgb(top >> 32), QRgb(bottom), QRgb(bottom >> 32), fx, fy);
#endif
}

// One sample of the 2x2 taps at `r0` (and the row below, `stride` bytes on) at the 16.16
// position (u, v) (its fractions), laid over `dst`.
[[gnu::always_inline]] inline void projectSample(QRgb& dst, const uchar* r0, qsizetype stride, int u, int v) {
  quint64 top, bottom;
  std::memcpy(&top, r0, 8);
  std::memcpy(&bottom, r0 + stride, 8);
  QRgb px;
  if (((top | bottom) & 0x00ffffff00ffffffull) == 0) {
    // Black taps of alpha alone: a soft shadow, changing by a few levels a pixel at most, so
    // the nearest tap stands for the blend (within those levels).
    const quint64 near = (v & 0x8000) ? bottom : top;
    px = (u & 0x8000) ? QRgb(near >> 32) : QRgb(near);
  } else {
    px = (top == bottom && QRgb(top) == QRgb(top >> 32))
             ? QRgb(top)
             : bilinearPairs(top, bottom, uint(u >> 8) & 0xffu, uint(v >> 8) & 0xffu);
  }
  const uint alpha = px >> 24;
  if (alpha == 255) dst = px;
  else if (px) dst = px + scaleBy(dst, 255 - alpha);
}

// Source-over of `n` samples onto `dst`, each from the 2x2 taps at (u, v) 16.16 (stepping by
// du, dv a pixel), every tap inside the image; `base` is the image's first pixel less one row
// and one pixel, as the coordinates are offset by one; `stride` counts bytes.
void projectInteriorSpan(QRgb* __restrict dst, int n, const uchar* __restrict base, qsizetype stride, int u, int v, int du,
                         int dv) {
  for (int i = 0; i < n; ++i, u += du, v += dv)
    projectSample(dst[i], base + qsizetype(v >> 16) * stride + qsizetype(u >> 16) * 4, stride, u, v);
}

// dst = src + dst * (255 - src alpha) / 255, for premultiplied pixels.
inline QRgb sourceOver(QRgb s, QRgb d) {
  const uint a = qAlpha(s);
  if (a == 255) return s;
  if (s == 0) return d;
  return s + scaleBy(d, 255 - a);
}

}  // namespace

bool PainterCanvas::drawProjectedImage(const QImage& image, const QRectF& src, const QRectF& dst, const Paint& paint) {
  QPainter* p = painter();
  const Frame& top = _frames.back();
  if (!top.exactClip || p->opacity() < 1.0 || paint.color.alpha() != 255 || paint.blendMode != BlendMode::srcOver ||
      image.format() != QImage::Format_ARGB32_Premultiplied || src != QRectF(image.rect()) || image.width() < 2 ||
      image.height() < 2 || dst.isEmpty())
    return false;
  QImage* surface = p->device() && p->device()->devType() == QInternal::Image ? static_cast<QImage*>(p->device()) : nullptr;
  if (!surface || surface->format() != QImage::Format_ARGB32_Premultiplied) return false;
  // Image pixels to device pixels.
  const QTransform toDevice = QTransform::fromScale(dst.width() / src.width(), dst.height() / src.height()) *
                              QTransform::fromTranslate(dst.x(), dst.y()) * top.transform;
  if (toDevice.type() != QTransform::TxProject) return false;
  bool invertible = false;
  const QTransform inv = toDevice.inverted(&invertible);
  if (!invertible) return false;
  const QRectF devBounds = toDevice.mapRect(QRectF(image.rect()));
  const QRect box = devBounds.toAlignedRect().intersected(*top.exactClip).intersected(surface->rect());
  if (box.isEmpty()) return true;
  if (!noSoftClipTouches(QRectF(box))) return false;
  const int w = image.width(), h = image.height();
  const uchar* pixels = image.constBits();
  const qsizetype sstride = image.bytesPerLine();
  auto at = [&](int x, int y) -> QRgb {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return reinterpret_cast<const QRgb*>(pixels + y * sstride)[x];
  };
  uchar* bits = surface->bits();
  const qsizetype stride = surface->bytesPerLine();
  const double a = inv.m11(), b = inv.m12(), c = inv.m13();
  for (int y = box.top(); y <= box.bottom(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
    // The pixel centres of the row mapped back into the image: X, Y and W are linear along the
    // row, so the pixels whose sample can touch the image (-1 < u < w, -1 < v < h, W > 0) form
    // one run, found first; each pixel of it is checked again exactly.
    const double cx = box.left() + 0.5, cy = y + 0.5;
    // Only to find the run; the samples themselves come from each pixel's own position.
    const double X0 = inv.m11() * cx + inv.m21() * cy + inv.m31();
    const double Y0 = inv.m12() * cx + inv.m22() * cy + inv.m32();
    const double W0 = inv.m13() * cx + inv.m23() * cy + inv.m33();
    double lo = 0, hi = box.width() - 1;
    auto keep = [&](double p0, double q) {  // p0 + q * i > 0
      if (q > 0) lo = std::max(lo, std::floor(-p0 / q));
      else if (q < 0) hi = std::min(hi, std::ceil(p0 / -q));
      else if (p0 <= 0) hi = -1;
    };
    keep(W0, c);
    keep(X0 + W0, a + c);
    keep(w * W0 - X0, w * c - a);
    keep(Y0 + W0, b + c);
    keep(h * W0 - Y0, h * c - b);
    if (!(lo <= hi)) continue;
    // Where the centre of the row's pixel `x` (device) falls in the image (u, v: image pixels,
    // from the first tap's centre), from that pixel alone so that any clip gives the same;
    // true when its sample touches the image.
    auto sample = [&](int x, double& u, double& v) {
      const double px = x + 0.5;
      const double W = inv.m13() * px + inv.m23() * cy + inv.m33();
      if (W <= 1e-12) return false;  // behind the eye
      u = (inv.m11() * px + inv.m21() * cy + inv.m31()) / W - 0.5;
      v = (inv.m12() * px + inv.m22() * cy + inv.m32()) / W - 0.5;
      return u > -1.0 && v > -1.0 && u < w && v < h;
    };
    int first = box.left() + int(lo), last = box.left() + int(hi);
    double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    while (first <= last && !sample(first, u0, v0)) ++first;
    while (last >= first && !sample(last, u1, v1)) --last;
    if (first > last) continue;
    // The pixels between two that sample the image do too (the conditions are convex along
    // the row). The mapping is exact at every kStep-th device pixel and linear in between, in
    // 16.16 fixed point: over so few pixels the perspective bends the path by far less than a
    // weight step.
    constexpr int kStep = 16;
    // Each step's far anchor is the next step's near one: its sample is taken once.
    int sampled = std::numeric_limits<int>::min();
    double su = 0, sv = 0;
    for (int x = first; x <= last;) {
      const int anchor = x & ~(kStep - 1), end = std::min(last, anchor + kStep - 1);
      double ua = 0, va = 0, ub = 0, vb = 0;
      if (anchor == sampled) ua = su, va = sv;
      else sample(anchor, ua, va);
      sample(anchor + kStep, ub, vb);
      sampled = anchor + kStep, su = ub, sv = vb;
      const bool linear = inv.m13() * (anchor + 0.5) + inv.m23() * cy + inv.m33() > 1e-12 &&
                          inv.m13() * (anchor + kStep + 0.5) + inv.m23() * cy + inv.m33() > 1e-12;
      // Offset by one so that the values stay positive (both exceed -1).
      const qint64 ufa = qint64((ua + 1.0) * 65536.0), vfa = qint64((va + 1.0) * 65536.0);
      const qint64 du = qint64((ub - ua) * (65536.0 / kStep)), dv = qint64((vb - va) * (65536.0 / kStep));
      qint64 uf = ufa + du * (x - anchor), vf = vfa + dv * (x - anchor);
      // A span whose two ends sample inside the image lies inside it whole (the path is
      // straight): no tap of it needs a bounds check.
      auto interior = [&](qint64 u, qint64 v) {
        return uint(int(u >> 16) - 1) < uint(w - 1) && uint(int(v >> 16) - 1) < uint(h - 1);
      };
      if (linear && interior(uf, vf) && interior(uf + du * (end - x), vf + dv * (end - x))) {
        // In range of int: inside the image.
        projectInteriorSpan(row + x, end - x + 1, pixels - sstride - 4, sstride, int(uf), int(vf), int(du), int(dv));
        x = end + 1;
        continue;
      }
      for (; x <= end; ++x, uf += du, vf += dv) {
        if (!linear) {
          double u = 0, v = 0;
          sample(x, u, v);
          uf = qint64((u + 1.0) * 65536.0);
          vf = qint64((v + 1.0) * 65536.0);
        }
        const int x0 = int(uf >> 16) - 1, y0 = int(vf >> 16) - 1;
        const uint fx = uint(uf >> 8) & 0xffu, fy = uint(vf >> 8) & 0xffu;
        if (uint(x0) < uint(w - 1) && uint(y0) < uint(h - 1)) {
          // Sampled as in an interior span, so that a pixel's value never depends on the clip.
          projectSample(row[x], pixels + y0 * sstride + qsizetype(x0) * 4, sstride, int(uf), int(vf));
          continue;
        }
        const QRgb tl = at(x0, y0), tr = at(x0 + 1, y0), bl = at(x0, y0 + 1), br = at(x0 + 1, y0 + 1);
        const QRgb s = (tl == tr && tl == bl && tl == br) ? tl : bilinear(tl, tr, bl, br, fx, fy);
        if (s) row[x] = sourceOver(s, row[x]);
      }
    }
  }
  return true;
}

namespace {

// Hands the painter `p` of the top frame the rectangle clips not given to it yet (the painter
// needs them only to draw itself; most drawings blend into the surface within the exact clip):
// those of the frames above the last one whose painter state holds them all, up to the frame
// that made this surface's layer, given within the top frame's own saved state.
// Gives the painter `p` of the top frame the canvas's transform, for it to draw itself.
template <class Frames>
void syncTransform(Frames& frames, QPainter* p) {
  auto& top = frames.back();
  if (top.painterMatches) return;
  p->setWorldTransform(top.transform);
  top.painterMatches = true;
}

// Also gives the painter the canvas's transform: it is about to draw itself.
template <class Frames>
void flushClips(Frames& frames, QPainter* p) {
  syncTransform(frames, p);
  auto& top = frames.back();
  if (top.painterHasClips) return;
  size_t from = frames.size() - 1;
  while (from > 0 && !frames[from - 1].painterHasClips && !frames[from].layer) --from;
  // The base frame's state is the caller's painter's own, and a layer's painter ends with its
  // frame: neither is put back.
  if (!top.painterSaved && frames.size() > 1 && !top.layer) {
    p->save();
    top.painterSaved = true;
  }
  const QTransform current = p->worldTransform();
  bool moved = false;
  for (size_t i = from; i < frames.size(); ++i)
    for (const auto& c : frames[i].pendingClips) {
      if (c.transform != p->worldTransform()) {
        p->setWorldTransform(c.transform);
        moved = true;
      }
      p->setClipRect(c.rect, Qt::IntersectClip);
    }
  if (moved) p->setWorldTransform(current);
  top.painterHasClips = true;
}

}  // namespace

PainterCanvas::PainterCanvas(QPainter* painter, QRectF deviceBounds) : _root(painter), _painter(painter) {
  setupPainter(*_root);
  Frame base;
  if (deviceBounds.isEmpty() && painter->device())
    deviceBounds = QRectF(0, 0, painter->device()->width(), painter->device()->height());
  base.deviceClip = deviceBounds;
  base.transform = painter->worldTransform();
  if (!painter->hasClipping() && painter->device())
    base.exactClip = QRect(0, 0, painter->device()->width(), painter->device()->height());
  _frames.reserve(16);
  _frames.push_back(std::move(base));
}

// The painter is left with the canvas's transform, as if it had been given every change.
PainterCanvas::~PainterCanvas() {
  while (_frames.size() > 1) restore();
  syncTransform(_frames, _root);
}

QPainter* PainterCanvas::topPainter() const {
  for (auto it = _frames.rbegin(); it != _frames.rend(); ++it)
    if (it->layer) return it->layer->painter.get();
  return _root;
}

QTransform PainterCanvas::transform() const { return _frames.back().transform; }

QRectF PainterCanvas::localClipBounds() const {
  const QTransform& t = _frames.back().transform;
  const QRectF& clip = _frames.back().deviceClip;
  // A translation's inverse is its negated offset: the same arithmetic as inverting it.
  if (t.type() <= QTransform::TxTranslate) return QRectF(clip.x() - t.dx(), clip.y() - t.dy(), clip.width(), clip.height());
  bool ok = false;
  QTransform inv = t.inverted(&ok);
  if (!ok) return {};
  return mapRectOf(inv, clip);
}

int PainterCanvas::saveCount() const { return int(_frames.size()); }

void PainterCanvas::save() {
  // Grown first: the new frame is made from the one below in place.
  if (_frames.size() == _frames.capacity()) _frames.reserve(2 * _frames.size());
  _frames.emplace_back(_frames.back(), _soft.size());
}


void PainterCanvas::savePainterState() {
  Frame& top = _frames.back();
  // The base frame's state is the caller's painter's own, and a layer's painter ends with its
  // frame: neither is put back.
  if (top.painterSaved || _frames.size() == 1 || top.layer) return;
  painter()->save();
  top.painterSaved = true;
}

// The same product as QPainter::setWorldTransform(t, true) makes.
void PainterCanvas::concat(const QTransform& t) {
  Frame& top = _frames.back();
  top.transform = t * top.transform;
  top.moved = true;
  top.painterMatches = false;
}

void PainterCanvas::clip(const Shape& shape, bool antiAlias) {
  QPainter* p = painter();
  Frame& top = _frames.back();
  const QTransform& T = top.transform;
  const QTransform::TransformationType type = T.type();
  const bool aligned = type <= QTransform::TxScale;
  auto toDevice = [&](const QRectF& r) { return mapRectAs(type, T, r); };
  const QRectF devBounds = toDevice(shape.bounds());
  top.deviceClip = rect_ops::intersection(top.deviceClip, devBounds);
  if (shape.kind == Shape::Kind::rect && aligned) {
    top.pendingClips.push_back({shape.rect, T});
    top.painterHasClips = false;
    const QRect whole = devBounds.toRect();
    if (top.exactClip && QRectF(whole) == devBounds) top.exactClip = top.exactClip->intersected(whole);
    else top.exactClip.reset();
    return;
  }
  if (!antiAlias) {
    top.exactClip.reset();
    flushClips(_frames, p);
    savePainterState();
    p->setClipPath(shape.toPath(), Qt::IntersectClip);
    return;
  }
  SoftClip& c = _soft.emplace_back(shape, T, devBounds);
  if (aligned) {
    if (shape.kind == Shape::Kind::rrect) {
      const RRect rr = RRect(shape.rect, shape.radii).scaledRadii();
      c.inner = toDevice(fittedInnerRect(rr));
      const QRectF& b = rr.rect;
      const auto& r = rr.radii;
      c.corners = {toDevice(QRectF(b.left(), b.top(), r.topLeft.x, r.topLeft.y)),
                   toDevice(QRectF(b.right() - r.topRight.x, b.top(), r.topRight.x, r.topRight.y)),
                   toDevice(QRectF(b.left(), b.bottom() - r.bottomLeft.y, r.bottomLeft.x, r.bottomLeft.y)),
                   toDevice(QRectF(b.right() - r.bottomRight.x, b.bottom() - r.bottomRight.y, r.bottomRight.x,
                                    r.bottomRight.y))};
      c.hasCorners = true;
      const double sx = T.m11(), sy = T.m22();
      auto scaled = [&](const Radius& k) { return Radius{k.x * std::abs(sx), k.y * std::abs(sy)}; };
      c.deviceRRect = RRect(toDevice(rr.rect), BorderRadius{scaled(r.topLeft), scaled(r.topRight),
                                                             scaled(r.bottomLeft), scaled(r.bottomRight)});
    }
    else if (shape.kind == Shape::Kind::oval)
      c.inner = toDevice(ovalInner(shape.rect));
  }
}

template <class DrawFn>
void PainterCanvas::drawOp(const QRectF& dev, const Paint& paint, const Shape* shape, DrawFn&& draw) {
  Frame& top = _frames.back();
  if (!overlaps(dev, top.deviceClip) && !(dev.isEmpty() && top.deviceClip.contains(dev.topLeft()))) return;
  QVarLengthArray<const SoftClip*, 8> pending;
  QRectF rectClip;  // device rectangle that still applies, when a drawing misses all corners
  for (size_t i = top.softBase; i < _soft.size(); ++i) {
    const SoftClip& c = _soft[i];
    if (!c.inner.isEmpty() && holds(c.inner, dev)) continue;
    if (!overlaps(c.bounds, dev)) return;
    if (c.hasCorners && missesCorners(c.corners, dev)) {
      if (!holds(c.bounds, dev)) rectClip = rectClip.isNull() ? c.bounds : rectClip.intersected(c.bounds);
      continue;
    }
    pending.push_back(&c);
  }
  QPainter* p = painter();
  // A plain fill that covers the clip paints exactly the clip's outline, when the other
  // clips leave that outline whole.
  const bool fillsClip = pending.size() == 1 && shape && shape->kind == Shape::Kind::rect &&
                         paint.maskBlurSigma <= 0 && paint.style == PaintingStyle::fill &&
                         axisAligned(top.transform) && holds(dev, pending[0]->bounds) &&
                         (rectClip.isNull() || holds(rectClip, pending[0]->bounds));
  if (fillsClip && !paint.shader && paint.blendMode == BlendMode::srcOver && pending[0]->hasCorners &&
      pending[0]->transform.m11() > 0 && pending[0]->transform.m22() > 0 && p->opacity() >= 1.0) {
    // Blended straight into the surface within the exact clip: the painter's own clip is
    // not needed, so the rectangle clips stay pending.
    const auto& clip = top.exactClip;
    QPaintDevice* device = clip ? p->device() : nullptr;
    QImage* surface = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    if (surface && surface->format() == QImage::Format_ARGB32_Premultiplied &&
        fillRoundedRectCached(*p, pending[0]->deviceRRect, paint.color, surface, &*clip))
      return;
  }
  flushClips(_frames, p);
  if (pending.empty() && rectClip.isNull()) {
    // No clip to add: put back by hand the little a drawing changes, cheaper than save().
    // Every drawing sets its own pen and brush, and its transform (given back when next needed).
    const double opacity = p->opacity();
    const QPainter::CompositionMode mode = p->compositionMode();
    const bool antiAlias = p->testRenderHint(QPainter::Antialiasing);
    draw(p, QPointF(), false);
    top.painterMatches = false;
    if (p->opacity() != opacity) p->setOpacity(opacity);
    if (p->compositionMode() != mode) p->setCompositionMode(mode);
    if (p->testRenderHint(QPainter::Antialiasing) != antiAlias) p->setRenderHint(QPainter::Antialiasing, antiAlias);
    return;
  }
  if (pending.empty()) {
    p->save();
    if (!rectClip.isNull()) {
      const QTransform t = p->worldTransform();
      p->resetTransform();
      p->setClipRect(rectClip, Qt::IntersectClip);
      p->setWorldTransform(t);
    }
    draw(p, QPointF(), false);
    p->restore();
    return;
  }
  // The entry kept for this shape's drawing over `area` (its pixels once built); null when
  // the drawing is seen for the first time, which makes its entry.
  auto keptFill = [&](const QRect& area, bool outline) -> MaskedFill* {
    auto& fills = maskedFills().fills;
    const QTransform& T = p->worldTransform();
    auto it = std::find_if(fills.begin(), fills.end(), [&](const MaskedFill& f) {
      if (f.area != area || f.outline != outline || f.clips.size() != size_t(pending.size()) || f.transform != T ||
          !sameShape(f.shape, *shape) || !samePaint(f.paint, paint))
        return false;
      for (size_t i = 0; i < f.clips.size(); ++i)
        if (f.clips[i] != pending[qsizetype(i)]->path()) return false;
      return true;
    });
    if (it == fills.end()) {
      if (fills.size() >= kMaskedFills) fills.erase(fills.begin());
      MaskedFill f{*shape, paint, T, area, outline, {}, false, {}};
      f.paint.colorFilter.reset();
      for (auto* c : pending) f.clips.push_back(c->path());
      fills.push_back(std::move(f));
      return nullptr;
    }
    std::rotate(it, it + 1, fills.end());  // most recently used last
    MaskedFill* kept = &fills.back();
    if (kept->built) ++maskedFills().stats.reused;
    return kept;
  };
  // Composites the part `shown` of `img` (laid at `area`) in the paint's blend mode.
  auto compositePart = [&](const QImage& img, const QRect& area, const QRect& shown) {
    p->save();
    p->resetTransform();
    p->setOpacity(1.0);
    p->setCompositionMode(toCompositionMode(paint.blendMode));
    drawImageUnscaled(*p, QPointF(shown.topLeft()), img, QRectF(shown.translated(-area.topLeft())));
    p->restore();
  };
  if (fillsClip) {
    const SoftClip& c = *pending[0];
    if (!paint.shader && paint.blendMode == BlendMode::srcOver && p->opacity() >= 1.0 && c.hasCorners &&
        c.transform.m11() > 0 && c.transform.m22() > 0 && fillRoundedRectCached(*p, c.deviceRRect, paint.color, nullptr, nullptr))
      return;
    const QTransform T = p->worldTransform();
    QBrush b = brushOf(paint);
    b.setTransform(T);
    const double opacity = paint.shader && paint.color.alpha() < 255 ? paint.color.alphaF() : 1.0;
    // A gradient drawn again over the same outline is composited from the pixels kept for it.
    // Filled onto transparency and laid over in source-over it blends as the direct fill does
    // (each pixel its colour times its coverage, over the rest).
    QRect area = c.bounds.toAlignedRect();
    if (p->device()) area = area.intersected(QRect(0, 0, p->device()->width(), p->device()->height()));
    const QRect shown = c.bounds.intersected(top.deviceClip).toAlignedRect().intersected(area);
    if (paint.shader && paint.blendMode == BlendMode::srcOver && !area.isEmpty() &&
        qint64(area.width()) * area.height() <= kMaxMaskedFillPixels) {
      if (shown.isEmpty()) return;
      MaskedFill* kept = keptFill(area, true);
      if (kept && kept->built) {
        compositePart(kept->pixels, area, shown);
        return;
      }
      QImage img(area.size(), QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      {
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing, true);
        ip.translate(-QPointF(area.topLeft()));
        ip.setOpacity(opacity);
        ip.fillPath(c.path(), b);
      }
      compositePart(img, area, shown);
      if (kept) {
        kept->pixels = std::move(img);
        kept->built = true;
        ++maskedFills().stats.kept;
      }
      return;
    }
    p->save();
    p->resetTransform();
    p->setCompositionMode(toCompositionMode(paint.blendMode));
    p->setRenderHint(QPainter::Antialiasing, true);
    if (opacity < 1.0) p->setOpacity(opacity);
    p->fillPath(c.path(), b);
    p->restore();
    return;
  }
  // The soft clips whose corners the drawing misses still bound it.
  const QRectF bounded = rectClip.isNull() ? dev : dev.intersected(rectClip);
  QRectF region = bounded.intersected(top.deviceClip);
  for (auto* c : pending) region = region.intersected(c->bounds);
  const QRect aligned = region.toAlignedRect();
  if (aligned.isEmpty()) return;
  ++_offscreenMasks;
  QRect area = aligned;
  MaskedFill* kept = nullptr;
  if (shape) {
    // A shape small enough to keep is drawn over all that the soft clips and the surface leave
    // of it, not only the part repainted now, so that a frame repainting another part of it
    // reuses the pixels.
    QRectF whole = bounded;
    for (auto* c : pending) whole = whole.intersected(c->bounds);
    QRect full = whole.toAlignedRect();
    if (p->device()) full = full.intersected(QRect(0, 0, p->device()->width(), p->device()->height()));
    if (full.contains(aligned) && qint64(full.width()) * full.height() <= kMaxMaskedFillPixels) area = full;
  }
  if (shape && qint64(area.width()) * area.height() <= kMaxMaskedFillPixels) {
    // Only shapes: their drawing is a function of what the entry holds.
    kept = keptFill(area, false);
    if (kept && kept->built) {
      compositePart(kept->pixels, area, aligned);
      return;
    }
  }
  QImage img(area.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter ip(&img);
    setupPainter(ip);
    ip.setWorldTransform(p->worldTransform());
    draw(&ip, -QPointF(area.topLeft()), true);
  }
  QImage mask(area.size(), QImage::Format_ARGB32_Premultiplied);
  const qsizetype stride = img.bytesPerLine();
  for (auto* c : pending) {
    mask.fill(Qt::transparent);
    {
      QPainter mp(&mask);
      mp.setRenderHint(QPainter::Antialiasing, true);
      mp.translate(-QPointF(area.topLeft()));
      mp.fillPath(c->path(), Qt::black);
    }
    // Destination-in of the clip's mask as the raster engine does it (each channel times the
    // mask's alpha, rounded as scaleBy does), without handing it to its worker threads.
    uchar* bits = img.bits();
    const uchar* mbits = mask.constBits();
    for (int y = 0; y < area.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
      const auto* m = reinterpret_cast<const QRgb*>(mbits + y * stride);
      for (int x = 0; x < area.width(); ++x)
        if (const uint a = qAlpha(m[x]); a != 255) row[x] = a ? scaleBy(row[x], a) : 0;
    }
  }
  compositePart(img, area, aligned);
  if (kept) {
    kept->pixels = std::move(img);
    kept->built = true;
    ++maskedFills().stats.kept;
  }
}

void PainterCanvas::compositeImage(const QImage& image, const QRectF& deviceRect, double opacity, BlendMode mode) {
  flushClips(_frames, painter());
  QPainter* p = painter();
  p->save();
  p->resetTransform();
  p->setOpacity(opacity);
  p->setCompositionMode(toCompositionMode(mode));
  drawImageUnscaled(*p, deviceRect.topLeft(), image);
  p->restore();
}

void PainterCanvas::drawShape(const Shape& shape, const Paint& paint) {
  const QTransform& T = _frames.back().transform;
  double outset = paint.outset();
  if (shape.kind == Shape::Kind::line) outset = std::max(outset, 1.0);
  const QRectF local = shape.bounds().adjusted(-outset, -outset, outset, outset);
  const QRectF dev = mapRectOf(T, local);
  if (drawGradientFromCache(shape, paint, dev)) return;
  if (solidRectFill(shape, paint) && _frames.back().exactClip && overlaps(dev, _frames.back().deviceClip)) {
    // Taller fills of translucent colours would go to the raster engine's worker threads.
    const QRect whole = dev.toRect();
    if (QRectF(whole) == dev && noSoftClipTouches(dev) &&
        fillWholePixelRect(*painter(), T, *_frames.back().exactClip, paint, whole))
      return;
  }
  if ((shape.kind == Shape::Kind::path || shape.kind == Shape::Kind::oval) && _frames.back().exactClip &&
      overlaps(dev, _frames.back().deviceClip) && noSoftClipTouches(dev)) {
    syncTransform(_frames, painter());
    if (drawPathFromCoverage(*painter(), *_frames.back().exactClip, shape, paint)) return;
  }
  drawOp(dev, paint, &shape, [&](QPainter* p, QPointF off, bool srcOverOnly) {
    const QTransform t = T * QTransform::fromTranslate(off.x(), off.y());
    if (paint.maskBlurSigma > 0) {
      drawBlurredShape(*p, shape, paint, t, local,
                       srcOverOnly ? QPainter::CompositionMode_SourceOver : toCompositionMode(paint.blendMode),
                       [](QPainter& q, const Shape& s, const Paint& solid) { rawShape(q, s, solid, true); });
      return;
    }
    p->setWorldTransform(t);
    rawShape(*p, shape, paint, srcOverOnly);
  });
}

void PainterCanvas::drawColor(QColor color, BlendMode mode) {
  const QRectF dev = _frames.back().deviceClip;
  Paint paint = Paint::ofColor(color);
  paint.blendMode = mode;
  drawOp(dev, paint, nullptr, [&](QPainter* p, QPointF off, bool srcOverOnly) {
    p->setWorldTransform(QTransform::fromTranslate(off.x(), off.y()));
    p->setCompositionMode(srcOverOnly ? QPainter::CompositionMode_SourceOver : toCompositionMode(mode));
    p->fillRect(dev, color);
  });
}

void PainterCanvas::drawImageRect(const QImage& image, const QRectF& src, const QRectF& dst, const Paint& paint) {
  if (image.isNull()) return;
  const QTransform T = _frames.back().transform;
  const QImage* img = &image;
  QImage filtered;
  if (paint.colorFilter) {
    filtered = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    applyColorMatrix(filtered, *paint.colorFilter);
    img = &filtered;
  }
  // Tilted images (snapshots seen in perspective) are resampled here: the raster engine's
  // projective path costs several times more and spreads each fill over its worker threads.
  if (T.type() == QTransform::TxProject && drawProjectedImage(*img, src, dst, paint)) return;
  drawOp(mapRectOf(T, dst), paint, nullptr, [&](QPainter* p, QPointF off, bool srcOverOnly) {
    p->setWorldTransform(T * QTransform::fromTranslate(off.x(), off.y()));
    p->setOpacity(paint.color.alphaF());
    p->setCompositionMode(srcOverOnly ? QPainter::CompositionMode_SourceOver : toCompositionMode(paint.blendMode));
    p->drawImage(dst, *img, src);
  });
}

void PainterCanvas::drawText(const std::shared_ptr<const TextBlock>& text, QPointF offset) {
  if (!text) return;
  const QTransform& T = _frames.back().transform;
  const QRectF dev = mapRectOf(T, text->bounds().translated(offset));
  if (drawTextFromMask(text, offset, dev)) return;
  drawOp(dev, Paint{}, nullptr, [&](QPainter* p, QPointF off, bool) {
    p->setWorldTransform(T * QTransform::fromTranslate(off.x(), off.y()));
    text->draw(*p, offset);
  });
}

void PainterCanvas::saveLayer(const std::optional<QRectF>& bounds, const Paint& paint) {
  QPainter* p = painter();
  const QTransform T = _frames.back().transform;
  Frame& top = _frames.back();
  const double reach = paint.imageBlurSigma > 0 ? paint.imageBlurSigma * deviceScale(T) * 3.0 : 0.0;
  QRectF region = bounds ? mapRectOf(T, *bounds) : top.deviceClip;
  region = region.adjusted(-reach, -reach, reach, reach)
               .intersected(top.deviceClip.adjusted(-reach, -reach, reach, reach));
  const QRect aligned = region.toAlignedRect();
  Frame f;
  f.softCount = _soft.size();
  f.softBase = _soft.size();
  if (aligned.isEmpty()) {
    // Nothing of the layer can show: draw into a frame that culls everything.
    p->save();
    f.painterSaved = true;
    f.softBase = top.softBase;
    f.deviceClip = QRectF();
    f.painterHasClips = top.painterHasClips;
    f.transform = T;
    f.painterMatches = top.painterMatches;
    _frames.push_back(std::move(f));
    return;
  }
  auto layer = std::make_unique<Layer>();
  layer->image = QImage(aligned.size(), QImage::Format_ARGB32_Premultiplied);
  layer->image.fill(Qt::transparent);
  layer->painter = std::make_unique<QPainter>(&layer->image);
  setupPainter(*layer->painter);
  layer->painter->setWorldTransform(T * QTransform::fromTranslate(-aligned.left(), -aligned.top()));
  layer->deviceRect = QRectF(aligned);
  layer->paint = paint;
  f.deviceClip = top.deviceClip.adjusted(-reach, -reach, reach, reach)
                     .intersected(QRectF(aligned))
                     .translated(-QPointF(aligned.topLeft()));
  f.exactClip = QRect(QPoint(), aligned.size());
  f.transform = layer->painter->worldTransform();
  f.layer = std::move(layer);
  _frames.push_back(std::move(f));
  _painter = _frames.back().layer->painter.get();
}

void PainterCanvas::restore() {
  if (_frames.size() <= 1) return;
  Frame& top = _frames.back();
  _soft.resize(top.softCount);
  if (!top.layer) {
    // A restored painter holds the transform it had when saved, which need not be the one below.
    const bool matches = top.painterMatches && !top.moved && !top.painterSaved;
    if (top.painterSaved) painter()->restore();
    _frames.pop_back();
    _frames.back().painterMatches = matches;
    return;
  }
  Frame f = std::move(top);
  _frames.pop_back();
  _painter = topPainter();
  Layer& l = *f.layer;
  l.painter->end();
  if (l.paint.colorFilter) applyColorMatrix(l.image, *l.paint.colorFilter);
  if (l.paint.imageBlurSigma > 0) gaussianBlur(l.image, l.paint.imageBlurSigma * deviceScale(_frames.back().transform));
  const double opacity = l.paint.color.alphaF();
  if (opacity <= 0) return;
  Paint composite;
  composite.blendMode = l.paint.blendMode;
  const QImage& img = l.image;
  const QRectF rect = l.deviceRect;
  drawOp(rect, composite, nullptr, [&](QPainter* p, QPointF off, bool srcOverOnly) {
    p->resetTransform();
    p->setOpacity(opacity);
    p->setCompositionMode(srcOverOnly ? QPainter::CompositionMode_SourceOver : toCompositionMode(composite.blendMode));
    drawImageUnscaled(*p, rect.topLeft() + off, img);
  });
}

void PainterCanvas::drawBackdrop(const QRectF& bounds, const Paint& filter) {
  QPainter* p = painter();
  auto* surface = dynamic_cast<QImage*>(p->device());
  if (!surface) return;
  const QTransform T = _frames.back().transform;
  const double reach = filter.imageBlurSigma > 0 ? filter.imageBlurSigma * deviceScale(T) * 3.0 : 0.0;
  const QRect target = mapRectOf(T, bounds).intersected(_frames.back().deviceClip).toAlignedRect()
                           .intersected(surface->rect());
  if (target.isEmpty()) return;
  const QRect sample = target.adjusted(-int(reach), -int(reach), int(reach), int(reach)).intersected(surface->rect());
  QImage img = surface->copy(sample).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (filter.imageBlurSigma > 0) gaussianBlur(img, filter.imageBlurSigma * deviceScale(T));
  if (filter.colorFilter) applyColorMatrix(img, *filter.colorFilter);
  const QImage cropped = img.copy(target.translated(-sample.topLeft()));
  // Laid over the unfiltered backdrop rather than replacing it, so a rounded clip's soft edge
  // blends instead of punching a hole; the window's frame is opaque, so the two agree.
  drawOp(QRectF(target), Paint{}, nullptr, [&](QPainter* q, QPointF off, bool) {
    q->resetTransform();
    drawImageUnscaled(*q, QPointF(target.topLeft()) + off, cropped);
  });
}

}  // namespace tk
