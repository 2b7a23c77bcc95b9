#include "toolkit/painting/color_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tk {

ColorMatrix ColorMatrix::scaleRgb(double f, double offset255) {
  const float s = float(f), o = float(offset255);
  return {{s, 0, 0, 0, o, 0, s, 0, 0, o, 0, 0, s, 0, o, 0, 0, 0, 1, 0}};
}

ColorMatrix ColorMatrix::saturation(double s) {
  // Rec. 709 luma weights.
  const float r = 0.2126f, g = 0.7152f, b = 0.0722f, x = float(s), y = 1.0f - float(s);
  return {{r * y + x, g * y, b * y, 0, 0, r * y, g * y + x, b * y, 0, 0, r * y, g * y, b * y + x, 0, 0,
           0, 0, 0, 1, 0}};
}

ColorMatrix ColorMatrix::opacity(double a) {
  ColorMatrix m;
  m.m[18] = float(a);
  return m;
}

ColorMatrix ColorMatrix::tint(QColor c) {
  return {{0, 0, 0, 0, float(c.red()), 0, 0, 0, 0, float(c.green()), 0, 0, 0, 0, float(c.blue()), 0, 0, 0,
           float(c.alphaF()), 0}};
}

ColorMatrix ColorMatrix::operator*(const ColorMatrix& o) const {
  ColorMatrix r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 5; ++col) {
      float v = 0;
      for (int k = 0; k < 4; ++k) v += m[row * 5 + k] * o.m[k * 5 + col];
      if (col == 4) v += m[row * 5 + 4];
      r.m[row * 5 + col] = v;
    }
  }
  return r;
}

namespace {

// Replaces every pixel by `convert` of it. Backdrops hold long runs of one colour: a pixel equal
// to the last one takes its result. `convert` keeps a transparent pixel transparent, so the
// first pixel needs no result of its own.
template <class Convert>
void convertRuns(QImage& image, const Convert& convert) {
  QRgb last = 0, result = 0;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = line[x];
      if (px != last) {
        last = px;
        result = convert(px);
      }
      line[x] = result;
    }
  }
}

}  // namespace

void applyColorMatrix(QImage& image, const ColorMatrix& cm) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const auto& m = cm.m;
  // A matrix that mixes only the colour channels, without offsets, commutes with
  // premultiplication: it runs on the stored channels in fixed point, clamped to the alpha.
  const bool colourOnly = m[3] == 0 && m[4] == 0 && m[8] == 0 && m[9] == 0 && m[13] == 0 && m[14] == 0 &&
                          m[15] == 0 && m[16] == 0 && m[17] == 0 && m[18] == 1 && m[19] == 0;
  if (colourOnly) {
    int k[9];
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) k[row * 3 + col] = int(std::lround(m[row * 5 + col] * 65536.0f));
    // A saturation and brightness matrix: every row mixes the same luma, plus its own channel
    // scaled alike (the same sums in fewer products).
    const int d = k[0] - k[3];
    if (k[3] == k[6] && k[1] == k[7] && k[2] == k[5] && k[4] - k[1] == d && k[8] - k[2] == d) {
      convertRuns(image, [&](QRgb px) {
        const int a = qAlpha(px), r = qRed(px), g = qGreen(px), b = qBlue(px);
        const int luma = k[3] * r + k[1] * g + k[2] * b + 32768;
        auto ch = [&](int c) { return std::clamp((luma + d * c) >> 16, 0, a); };
        return qRgba(ch(r), ch(g), ch(b), a);
      });
      return;
    }
    convertRuns(image, [&](QRgb px) {
      const int a = qAlpha(px), r = qRed(px), g = qGreen(px), b = qBlue(px);
      auto ch = [&](int row) {
        const int v = (k[row * 3] * r + k[row * 3 + 1] * g + k[row * 3 + 2] * b + 32768) >> 16;
        return std::clamp(v, 0, a);
      };
      return qRgba(ch(0), ch(1), ch(2), a);
    });
    return;
  }
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = line[x];
      const int a = qAlpha(px);
      float r = 0, g = 0, b = 0;
      if (a > 0) {
        r = qRed(px) * 255.0f / a;
        g = qGreen(px) * 255.0f / a;
        b = qBlue(px) * 255.0f / a;
      }
      const float fa = float(a);
      auto ch = [&](int row) {
        const float* k = &m[row * 5];
        return std::clamp(k[0] * r + k[1] * g + k[2] * b + k[3] * fa + k[4], 0.0f, 255.0f);
      };
      const float nr = ch(0), ng = ch(1), nb = ch(2), na = ch(3);
      const float f = na / 255.0f;
      line[x] = qRgba(int(nr * f + 0.5f), int(ng * f + 0.5f), int(nb * f + 0.5f), int(na + 0.5f));
    }
  }
}

namespace {

// Pixels outside the image are transparent in every pass below. A pixel is `C` byte channels
// (four of a premultiplied ARGB32 pixel, one of an alpha mask), each blurred alone: the passes
// work on bytes, so a mask's channel comes out as the same channel of a colour image would. Each
// pass reads a copy of the image and writes the image, walking rows in memory order; the
// columns keep one running value per byte of a row. Working buffers are kept: a fresh large
// buffer costs a page fault per page.
struct BlurScratch {
  std::vector<uchar> copy;
  std::vector<float> acc;
  std::vector<int> sums;
  std::vector<quint8> quotient;
  int quotientWidth = 0;
};
BlurScratch& blurScratch() {
  thread_local BlurScratch s;
  return s;
}

// The image's rows, `n` bytes each, packed into the scratch copy.
const uchar* copyRows(const uchar* bits, qsizetype stride, size_t n, int h) {
  BlurScratch& s = blurScratch();
  s.copy.resize(n * size_t(h));
  for (int y = 0; y < h; ++y) std::memcpy(s.copy.data() + size_t(y) * n, bits + y * stride, n);
  return s.copy.data();
}

inline uchar clampedByte(float v) { return uchar(std::clamp(int(v + 0.5f), 0, 255)); }

// A 1-D convolution with `kernel` (odd length) along the rows, then down the columns.
template <int C>
void convolvePasses(uchar* bits, qsizetype stride, int w, int h, const std::vector<float>& kernel) {
  const int r = int(kernel.size() / 2);
  const size_t n = size_t(w) * C;
  BlurScratch& s = blurScratch();
  const uchar* copy = copyRows(bits, stride, n, h);
  for (int y = 0; y < h; ++y) {
    const uchar* src = copy + size_t(y) * n;
    uchar* dst = bits + y * stride;
    for (int i = 0; i < w; ++i) {
      float acc[C] = {};
      const int lo = std::max(0, i - r), hi = std::min(w - 1, i + r);
      for (int j = lo; j <= hi; ++j)
        for (int c = 0; c < C; ++c) acc[c] += kernel[size_t(j - i + r)] * float(src[j * C + c]);
      for (int c = 0; c < C; ++c) dst[i * C + c] = clampedByte(acc[c]);
    }
  }
  copy = copyRows(bits, stride, n, h);
  s.acc.resize(n);
  float* acc = s.acc.data();
  for (int i = 0; i < h; ++i) {
    std::fill(s.acc.begin(), s.acc.end(), 0.0f);
    const int lo = std::max(0, i - r), hi = std::min(h - 1, i + r);
    for (int j = lo; j <= hi; ++j) {
      const float k = kernel[size_t(j - i + r)];
      const uchar* src = copy + size_t(j) * n;
      for (size_t x = 0; x < n; ++x) acc[x] += k * float(src[x]);
    }
    uchar* dst = bits + i * stride;
    for (size_t x = 0; x < n; ++x) dst[x] = clampedByte(acc[x]);
  }
}

// (v + width / 2) / width for every sum v a box of `width` bytes can reach, made without
// dividing; the table of the last width asked for is kept.
const quint8* quotients(int width) {
  BlurScratch& s = blurScratch();
  if (s.quotientWidth != width) {
    s.quotient.resize(size_t(255 * width + 1));
    int q = 0, next = width - width / 2;  // the first sum with quotient q + 1
    for (int v = 0; v <= 255 * width; ++v) {
      if (v == next) ++q, next += width;
      s.quotient[size_t(v)] = quint8(q);
    }
    s.quotientWidth = width;
  }
  return s.quotient.data();
}

// Column sums of a row of bytes, added or taken away (apart, so that they vectorise).
void addBytes(int* __restrict sums, const uchar* __restrict row, size_t n) {
  for (size_t x = 0; x < n; ++x) sums[x] += row[x];
}
void subtractBytes(int* __restrict sums, const uchar* __restrict row, size_t n) {
  for (size_t x = 0; x < n; ++x) sums[x] -= row[x];
}

// A running-sum box blur of radius r along the rows, then down the columns; sums divided by
// the width rounding half up, through a table of every possible sum. A row is blurred from a
// copy of it between r transparent pixels each side; down the columns, each row's own pixels
// are kept in a ring of r + 1 rows until the sums let go of them, r rows later.
template <int C>
void boxPasses(uchar* bits, qsizetype stride, int w, int h, int r) {
  const int width = 2 * r + 1;
  const size_t n = size_t(w) * C;
  BlurScratch& s = blurScratch();
  const quint8* q = quotients(width);
  const size_t pad = size_t(r) * C;
  s.copy.assign(std::max(n + 2 * pad + C, size_t(r + 1) * n), 0);
  uchar* padded = s.copy.data();
  for (int y = 0; y < h; ++y) {
    uchar* row = bits + y * stride;
    std::memcpy(padded + pad, row, n);
    int sum[C] = {};
    for (size_t k = 0; k < 2 * pad; k += C)
      for (int c = 0; c < C; ++c) sum[c] += padded[k + size_t(c)];
    for (size_t k = 0; k < n; k += C) {
      for (int c = 0; c < C; ++c) {
        sum[c] += padded[k + 2 * pad + size_t(c)];
        row[k + size_t(c)] = q[sum[c]];
        sum[c] -= padded[k + size_t(c)];
      }
    }
  }
  uchar* ring = s.copy.data();  // row y's own pixels at slot y % (r + 1)
  s.sums.assign(n, 0);
  int* sums = s.sums.data();
  for (int j = 0; j < std::min(r, h); ++j) addBytes(sums, bits + j * stride, n);
  for (int i = 0; i < h; ++i) {
    uchar* dst = bits + i * stride;
    std::memcpy(ring + size_t(i % (r + 1)) * n, dst, n);
    if (i + r < h) addBytes(sums, bits + (i + r) * stride, n);  // not written yet: r rows below
    for (size_t x = 0; x < n; ++x) dst[x] = q[sums[x]];
    if (i - r >= 0) subtractBytes(sums, ring + size_t((i - r) % (r + 1)) * n, n);
  }
}

template <int C>
void blurChannels(QImage& image, double sigma) {
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int w = image.width(), h = image.height();
  if (sigma <= 2.0) {
    const int r = int(std::ceil(sigma * 3.0));
    std::vector<float> k(size_t(2 * r + 1));
    float total = 0;
    for (int i = -r; i <= r; ++i) total += k[size_t(i + r)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (auto& v : k) v /= total;
    convolvePasses<C>(bits, stride, w, h, k);
    return;
  }
  // Three box passes whose widths give the same variance as the Gaussian.
  const int n = 3;
  const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
  int wl = int(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const int m = int(std::lround((12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0)));
  for (int i = 0; i < n; ++i) boxPasses<C>(bits, stride, w, h, ((i < m ? wl : wu) - 1) / 2);
}

}  // namespace

// An Alpha8 image stays one and is blurred as the alpha of a colour image would be, to the bit.
void gaussianBlur(QImage& image, double sigma) {
  if (sigma <= 0.05 || image.isNull()) return;
  if (image.format() == QImage::Format_Alpha8) {
    blurChannels<1>(image, sigma);
    return;
  }
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  blurChannels<4>(image, sigma);
}

}  // namespace tk
