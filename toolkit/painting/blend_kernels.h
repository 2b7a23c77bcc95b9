#pragma once

#include <QRect>
#include <QRgb>

#if defined(__SSE2__)
#include <emmintrin.h>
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

}  // namespace tk
