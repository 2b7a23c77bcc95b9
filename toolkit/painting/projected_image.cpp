// PainterCanvas's resampling of images seen in perspective.
#include "toolkit/painting/blend_kernels.h"
#include "toolkit/painting/canvas_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tk {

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

}  // namespace tk
