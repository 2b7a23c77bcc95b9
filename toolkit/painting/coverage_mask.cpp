/*
 * Keeps a scratch image with an open painter for drawing shapes, and turns what was drawn into one
 * byte of coverage per pixel. A caller gets a painter from reopen, blanks the corner it needs with
 * clearTopLeft, draws there, and passes the image to readCoverage. The readback also gives each
 * row's inked span.
 */
#include "toolkit/painting/coverage_mask.h"

#include <QCoreApplication>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tk {

QPainter& PainterScratch::reopen(QSize size, void (*end)()) {
  // The old painter must go before its image is replaced, as a painter may not outlive its device.
  _painter.reset();
  _image = QImage(size, QImage::Format_ARGB32_Premultiplied);
  _painter = std::make_unique<QPainter>(&_image);
  if (!_endsWithApplication && QCoreApplication::instance()) {
    qAddPostRoutine(end);
    _endsWithApplication = true;
  }
  return *_painter;
}

void PainterScratch::clearTopLeft(QSize size) {
  uchar* bits = _image.bits();
  const qsizetype stride = _image.bytesPerLine();
  for (int y = 0; y < size.height(); ++y) std::memset(bits + y * stride, 0, size_t(size.width()) * sizeof(QRgb));
}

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
      // Each byte of k4 is one pixel, so bit counts over 8 give pixel positions: for 0x00FF8000,
      // 15 / 8 = 1 and 8 / 8 = 1, so the span runs from x + 1 up to, not including, x + 3.
      if (first == w) first = x + std::countr_zero(k4) / 8;
      last = x + 4 - std::countl_zero(k4) / 8;
    }
#endif
    for (; x < w; ++x) {
      out[x] = uchar(qAlpha(row[x]));
      if (out[x]) first = std::min(first, x), last = x + 1;
    }
    // A blank row keeps {0, 0}, an empty span.
    if (first < last) inked[size_t(y)] = {first, last};
  }
}

}  // namespace tk
