#pragma once

#include <QRect>
#include <QRgb>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// AVX2 versions of the blending kernels, chosen at run time: the build targets baseline x86-64.
#if defined(__x86_64__) && defined(__GNUC__)
#define TK_BLEND_AVX2 1
#include <immintrin.h>
#endif

namespace tk {

// The instruction set of the canvas's own pixel blending on this thread: the widest this CPU
// has (AVX2 where present), or SSE2 alone. Both give the same pixels; SSE2 alone is there to
// compare the two.
enum class BlendKernels { widest, sse2 };
void setBlendKernels(BlendKernels kernels);
// Whether the widest kernels here are wider than SSE2.
bool widerBlendKernelsAvailable();

// Sets `n` pixels to `color`.
[[gnu::always_inline]] inline void fillRun(QRgb* dst, int n, QRgb color) {
  int x = 0;
#if defined(__SSE2__)
  if (n >= 4) {
    const __m128i c = _mm_set1_epi32(int(color));
    for (; x + 8 <= n; x += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), c);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 4), c);
    }
    if (x + 4 <= n) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), c), x += 4;
    // The last one to three pixels by one store ending at the run's end, over pixels already
    // set to the same colour.
    if (x < n) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 4), c);
    return;
  }
#endif
  for (; x < n; ++x) dst[x] = color;
}

// Sets the pixels of `area` to `color`: rows of 32-bit pixels `stride` bytes apart from `bits`,
// stored with the widest registers the chosen kernels have.
void fillArea(uchar* bits, qsizetype stride, const QRect& area, QRgb color);

// ---- between the painting units only: the pixel blending they share

// Whether this thread blends with AVX2: the widest kernels chosen and present.
bool useAvx2();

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

// Source-over of an opaque premultiplied colour through `n` coverage bytes onto `n` pixels.
void blendOpaqueRun(QRgb* dst, const uchar* cov, int n, QRgb color);
// Source-over of a premultiplied colour of any alpha through per-pixel coverage onto `n`
// pixels: s = colour * k, dst = s + dst * (255 - alpha of s), each product rounded as scaleBy
// does: the raster engine's solid span blend.
void blendColorThroughCoverage(QRgb* dst, const uchar* cov, int n, QRgb color);
// Source-over of a premultiplied colour of alpha below 255 onto `n` pixels: colour + dst *
// (255 - alpha), each product rounded as scaleBy does.
void blendColorRun(QRgb* dst, int n, QRgb color);
// blendColorRun over the pixels of `area`, rows `stride` bytes apart from `bits`, with the
// widest registers the chosen kernels have.
void blendColorArea(uchar* bits, qsizetype stride, const QRect& area, QRgb color);
// Blends `c` (opaque, premultiplied) through `rows` rows of `n` coverage bytes (`n` a multiple
// of four), `covStride` apart, onto the pixels at `dst`, rows `stride` bytes apart; with the
// widest kernels when `wide` (useAvx2(), asked once by a caller blending many glyphs).
void blendColumns(uchar* dst, qsizetype stride, const uchar* cov, int covStride, int rows, int n, QRgb c, bool wide);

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
#endif

}  // namespace tk
