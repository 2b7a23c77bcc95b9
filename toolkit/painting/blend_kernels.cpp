/*
 * Blends and fills runs and rectangles of 32-bit pixels, choosing AVX2 or narrower code at run
 * time. The choice is kept per thread; useAvx2() joins it with what the CPU reports. fillArea and
 * blendColorArea ask once per call, while blendColumns is told by its caller. The single-run
 * functions don't ask and use SSE2 wherever the build has it. The paths round their products
 * alike, so where a run is split between them doesn't show in the pixels.
 */
#include "toolkit/painting/blend_kernels.h"

#include <cstring>

namespace tk {

namespace {

// Each thread starts at the widest kernels, and a change made on one thread leaves the others as
// they were.
thread_local BlendKernels chosenBlendKernels = BlendKernels::widest;

bool cpuHasAvx2() {
#if TK_BLEND_AVX2
  // The CPU is asked on the first call only; later calls, from whichever thread, read the stored
  // answer.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace

bool useAvx2() { return chosenBlendKernels == BlendKernels::widest && cpuHasAvx2(); }
void setBlendKernels(BlendKernels kernels) { chosenBlendKernels = kernels; }
bool widerBlendKernelsAvailable() { return cpuHasAvx2(); }

void blendOpaqueRun(QRgb* dst, const uchar* cov, int n, QRgb color) { OpaqueBlend(color).run(dst, cov, n); }

void blendColorThroughCoverage(QRgb* dst, const uchar* cov, int n, QRgb color) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(color)), zero);
  const __m128i half = _mm_set1_epi16(0x80);
  const __m128i full = _mm_set1_epi16(255);
  auto mul = [&](__m128i v, __m128i k) {
    const __m128i t = _mm_mullo_epi16(v, k);  // at most 255 * 255: no 16-bit overflow below
    // Divides by 255 with rounding, without a division: 200 * 128 = 25600, plus 100 plus 128 is
    // 25828, and >> 8 gives 100 (exactly 100.39). The largest sum, 65025 + 254 + 128 = 65407,
    // still fits an unsigned 16-bit lane.
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_add_epi16(_mm_srli_epi16(t, 8), half)), 8);
  };
  // Two pixels (16-bit lanes) under their coverage lanes `k`.
  auto pair = [&](__m128i d, __m128i k) {
    const __m128i s = mul(c16, k);
    // Copies each pixel's alpha (lane 3 of its four) over all its lanes, so every channel of the
    // destination is scaled by the same 255 - alpha.
    const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_add_epi16(s, mul(d, _mm_sub_epi16(full, sa)));
  };
  for (; x + 4 <= n; x += 4) {
    quint32 k4;
    std::memcpy(&k4, cov + x, 4);
    // Four uncovered pixels would come out unchanged, so their load and store are spared.
    if (!k4) continue;
    auto* at = reinterpret_cast<__m128i*>(dst + x);
    const __m128i k = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(k4)), zero);
    // Coverage bytes a b c d become a a b b c c d d here; the 32-bit unpacks below then give a
    // four times and b four times for `lo`, c and d for `hi`.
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
    // The plain 32-bit sum needs a premultiplied colour: no channel of s exceeds its alpha, and
    // the scaled destination is at most 255 - alpha, so no channel carries into the next.
    dst[x] = s + scaleBy(dst[x], 255 - qAlpha(s));
  }
}

void blendColorRun(QRgb* dst, int n, QRgb color) {
  // One factor serves the whole run: at alpha 128 it is 127, so a destination channel of 255
  // becomes 127 and leaves room for a colour channel of up to 128.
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

#if TK_BLEND_AVX2
namespace {

// The target attribute lets this function use AVX2 in a baseline build, so it may be called only
// once the CPU is known to have it.
[[gnu::target("avx2")]] void blendColumnsAvx2(uchar* dst, qsizetype stride, const uchar* cov, int covStride, int rows, int n,
                                              QRgb c) {
  blendColumnsWith(OpaqueBlend8(c), dst, stride, cov, covStride, rows, n);
}

[[gnu::target("avx2")]] void fillAreaAvx2(uchar* bits, qsizetype stride, const QRect& area, QRgb color) {
  const __m256i solid = _mm256_set1_epi32(int(color));
  // QRect's bottom() is the last row itself, hence <=; an area of no height runs no rows. Nothing
  // is clipped here: the area must lie within the pixels at `bits`.
  for (int y = area.top(); y <= area.bottom(); ++y)
    fillRunAvx2(reinterpret_cast<QRgb*>(bits + y * stride) + area.left(), area.width(), solid, color);
}

// 16-bit lanes `v` times k / 255, rounded as scaleBy does.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i scaleLanesAvx2(__m256i v, __m256i k, __m256i half) {
  const __m256i t = _mm256_mullo_epi16(v, k);  // at most 255 * 255
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_add_epi16(_mm256_srli_epi16(t, 8), half)), 8);
}

// blendColorRun eight pixels a step; the products as its SSE2 lanes make them, lane for lane.
[[gnu::target("avx2")]] void blendColorAreaAvx2(uchar* bits, qsizetype stride, const QRect& area, QRgb color) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c = _mm256_set1_epi32(int(color));
  const __m256i k = _mm256_set1_epi16(short(255 - qAlpha(color)));
  const __m256i half = _mm256_set1_epi16(0x80);
  const int n = area.width();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* dst = reinterpret_cast<QRgb*>(bits + y * stride) + area.left();
    int x = 0;
    for (; x + 8 <= n; x += 8) {
      auto* at = reinterpret_cast<__m256i*>(dst + x);
      const __m256i d = _mm256_loadu_si256(at);
      // Unpacking and packing within each 128-bit half keeps the pixels in their places.
      const __m256i lo = scaleLanesAvx2(_mm256_unpacklo_epi8(d, zero), k, half);
      const __m256i hi = scaleLanesAvx2(_mm256_unpackhi_epi8(d, zero), k, half);
      _mm256_storeu_si256(at, _mm256_add_epi32(c, _mm256_packus_epi16(lo, hi)));
    }
    // The last one to seven pixels can't be done by an overlapping store as in a fill, since
    // blending a pixel twice would change it.
    if (x < n) blendColorRun(dst + x, n - x, color);
  }
}

}  // namespace
#endif

void blendColorArea(uchar* bits, qsizetype stride, const QRect& area, QRgb color) {
#if TK_BLEND_AVX2
  if (useAvx2()) return blendColorAreaAvx2(bits, stride, area, color);
#endif
  for (int y = area.top(); y <= area.bottom(); ++y)
    blendColorRun(reinterpret_cast<QRgb*>(bits + y * stride) + area.left(), area.width(), color);
}

void blendColumns(uchar* dst, qsizetype stride, const uchar* cov, int covStride, int rows, int n, QRgb c, bool wide) {
#if TK_BLEND_AVX2
  // `wide` is not checked against the CPU here: true where AVX2 is absent would run instructions
  // the CPU lacks.
  if (wide) return blendColumnsAvx2(dst, stride, cov, covStride, rows, n, c);
#else
  Q_UNUSED(wide);
#endif
  const OpaqueBlend blend(c);
  for (int y = 0; y < rows; ++y, dst += stride, cov += covStride) blend.quads(reinterpret_cast<QRgb*>(dst), cov, n);
}

void fillArea(uchar* bits, qsizetype stride, const QRect& area, QRgb color) {
#if TK_BLEND_AVX2
  if (useAvx2()) return fillAreaAvx2(bits, stride, area, color);
#endif
  for (int y = area.top(); y <= area.bottom(); ++y)
    fillRun(reinterpret_cast<QRgb*>(bits + y * stride) + area.left(), area.width(), color);
}

}  // namespace tk
